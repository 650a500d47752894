// The one way into <windows.h>; only files of platform/ include this header.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <windows.h>
// The system's random generator (RtlGenRandom, exported as SystemFunction036).
#include <ntsecapi.h>
