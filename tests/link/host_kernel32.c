/* kernel32's side of the two-file host: the system's own GetFileSizeEx, declared the way
 * <windows.h> declares it, in a file that never sees carrylib.h. With CARRY_NO_CRT the
 * program has no C run-time (the MSVC-format build): its entry point and the two memory
 * routines that the compiler may call are here. */
#include "host_kernel32.h"

#include <stddef.h>

#define KERNEL32 __declspec(dllimport) __stdcall
KERNEL32 void* CreateFileA(const char*, uint32_t, uint32_t, void*, uint32_t, uint32_t, void*);
KERNEL32 int GetFileSizeEx(void* file, int64_t* size);
KERNEL32 int CloseHandle(void* handle);
KERNEL32 char* GetCommandLineA(void);

int KernelFileSize(const char* path, int64_t* size) {
    /* GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING */
    void* file = CreateFileA(path, 0x80000000u, 1, 0, 3, 0, 0);
    int ok;
    if (file == (void*)(intptr_t)-1) return 0;
    ok = GetFileSizeEx(file, size);
    CloseHandle(file);
    return ok;
}

const char* LastArgument(void) {
    static char last[300];
    const char* line = GetCommandLineA();
    const char* start = line;
    unsigned n = 0;
    int quoted = 0;
    for (; *line != '\0'; ++line) {
        if (*line == '"') quoted = !quoted;
        else if (*line == ' ' && !quoted) start = line + 1;
    }
    for (line = start; *line != '\0' && n < sizeof last - 1; ++line)
        if (*line != '"') last[n++] = *line;
    last[n] = '\0';
    return last;
}

#ifdef CARRY_NO_CRT
void* memset(void* to, int value, size_t n);
void* memcpy(void* to, const void* from, size_t n);
void* memset(void* to, int value, size_t n) {
    unsigned char* p = (unsigned char*)to;
    while (n--) *p++ = (unsigned char)value;
    return to;
}
void* memcpy(void* to, const void* from, size_t n) {
    unsigned char* p = (unsigned char*)to;
    const unsigned char* q = (const unsigned char*)from;
    while (n--) *p++ = *q++;
    return to;
}
/* The entry point: its result is the process's exit code. */
int HostEntry(void) { return RunHost(LastArgument()); }
#else
int main(void) { return RunHost(LastArgument()); }
#endif
