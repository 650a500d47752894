/* The host's own use of kernel32 (host_kernel32.c), declared without <windows.h>. */
#ifndef HOST_KERNEL32_H
#define HOST_KERNEL32_H
#include <stdint.h>

/* Asks kernel32's GetFileSizeEx for the size of the file at `path`; 0 on failure. */
int KernelFileSize(const char* path, int64_t* size);
/* The last argument of the program's command line, without quotes. */
const char* LastArgument(void);
int RunHost(const char* dir);

#endif
