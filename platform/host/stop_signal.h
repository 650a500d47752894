// The console's requests to stop (Ctrl-C, Ctrl-Break, the console window closing), turned
// into a flag that a polling loop reads between files.
#pragma once

namespace carry::host {

enum class StopSignal { None, CtrlC, CtrlBreak, ConsoleClosed };

// Installs the handler; false when the system refuses it (the program then stops only
// by other means). After it, Ctrl-C and Ctrl-Break no longer end the process at once.
bool InstallStopHandler();
// The first stop request received so far, or None.
StopSignal PendingStopSignal();
// Tells a handler that waits on the console's closing that the program has finished its
// work; the system ends the process once that handler returns.
void StopCompleted();

}  // namespace carry::host
