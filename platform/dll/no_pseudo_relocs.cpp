// The DLL is linked without auto-import (a reference to another DLL's data that lacks its
// import declaration fails the link), so its image holds no pseudo-relocations. The C
// run-time's start-up would still walk their empty list with a routine that imports
// VirtualProtect and VirtualQuery; this one, which has nothing to apply, takes its place.
extern "C" void _pei386_runtime_relocator(void) {}
