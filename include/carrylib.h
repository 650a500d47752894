/*
 * carrylib: drains an incoming directory file by file into destination directories.
 *
 * Every function is stdcall, exported by its undecorated name. Strings are
 * length-prefixed: byte 0 holds the length (0..255), the characters follow, one
 * byte each in the system's ANSI code page. Booleans are one byte (0 or 1); a Boolean
 * argument occupies a 32-bit slot of which only the low byte counts. Messages are
 * Russian text in Windows-1251. Directories are used as text prefixes: pass them with
 * a trailing backslash. Separate instances may be used from separate threads at once;
 * calls on one instance take turns.
 *
 * Two exports have a second, link-time name in the import libraries: GetFileSizeEx is
 * CarryGetFileSizeEx (kernel32 has a GetFileSizeEx of its own) and SetCurrentDirectory is
 * also CarrySetCurrentDirectory (a macro of the Windows headers). Each function has a
 * pointer type NameFn for hosts that look the exports up with GetProcAddress. The header
 * compiles as C89 and later and as C++98 and later, before or after any Windows header.
 * The DLL needs Windows 7 or later.
 *
 * The 64-bit DLL has the same names and layouts under the one x64 calling convention
 * (CARRYLIB_API has no effect there): a record argument is passed as the address of a
 * copy that the caller makes, and of a Boolean argument's register or 8-byte slot only
 * the low byte counts.
 */
#ifndef CARRYLIB_H
#define CARRYLIB_H

#include <stddef.h>
#include <stdint.h>

/* The library's version, the same as in the version resource of the DLL. */
#define CARRYLIB_VERSION_MAJOR 1
#define CARRYLIB_VERSION_MINOR 1
#define CARRYLIB_VERSION_PATCH 0
#define CARRYLIB_VERSION_STRING "1.1.0"

#if defined(__GNUC__)
#define CARRYLIB_API __attribute__((stdcall))
#else
#define CARRYLIB_API __stdcall
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A length-prefixed string: Length, then Length characters; 256 bytes in all. */
typedef struct CarryString {
    uint8_t Length;      /* number of characters that follow, 0..255 */
    char Chars[255];     /* the characters; bytes past Length carry no meaning */
} CarryString;

#pragma pack(push, 1)
/* One file as the queue hands it out: 47 bytes, no alignment gaps, little-endian. */
typedef struct TFileInfoRec {
    uint8_t NameLength;  /* 0..30; a larger value is read as 30 */
    char Name[30];       /* file name without directory; zero past NameLength */
    int32_t Size;        /* low 32 bits of the file's size in bytes */
    uint32_t Time;       /* last write, local time, MS-DOS date (high 16) and time (low 16) */
    uint8_t Reserved[8]; /* zero in records the library produces, ignored on input */
} TFileInfoRec;
#pragma pack(pop)

/* Layout checks, in every language standard: static_assert from C++11, _Static_assert
   from C11, and before them an array type whose size is negative when a check fails. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))
#define CARRYLIB_CHECK(name, condition) static_assert(condition, #name)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define CARRYLIB_CHECK(name, condition) _Static_assert(condition, #name)
#else
#define CARRYLIB_CHECK(name, condition) typedef char carrylib_check_##name[(condition) ? 1 : -1]
#endif
CARRYLIB_CHECK(TFileInfoRec_is_47_bytes, sizeof(TFileInfoRec) == 47);
CARRYLIB_CHECK(Size_at_offset_31, offsetof(TFileInfoRec, Size) == 31);
CARRYLIB_CHECK(Time_at_offset_35, offsetof(TFileInfoRec, Time) == 35);
CARRYLIB_CHECK(Reserved_at_offset_39, offsetof(TFileInfoRec, Reserved) == 39);
CARRYLIB_CHECK(CarryString_is_256_bytes, sizeof(CarryString) == 256);
#undef CARRYLIB_CHECK

/* Registers a new instance under Key (keys need not be unique); only the low 16 bits
   of BatchLimit count. 1, or 0 when memory runs out (nothing is registered then). */
uint8_t CARRYLIB_API InitFileLib(int32_t Key, uint32_t BatchLimit);
/* Releases the first instance registered under Key; nothing happens for an unknown key. */
void CARRYLIB_API CloseFileLib(int32_t Key);
/* Makes Dir the working directory when it names an existing directory (a backslash is
   appended when missing and Dir is shorter than 255); 0 and nothing changed otherwise.
   Declared as CarrySetCurrentDirectory always, and as SetCurrentDirectory where no
   Windows header has made that name a macro. */
uint8_t CARRYLIB_API CarrySetCurrentDirectory(int32_t Key, const CarryString* Dir);
#ifndef SetCurrentDirectory
uint8_t CARRYLIB_API SetCurrentDirectory(int32_t Key, const CarryString* Dir);
#endif
/* Replaces the mask list by the comma-separated masks of Mask. */
void CARRYLIB_API SetCurrentMask(int32_t Key, const CarryString* Mask);
/* Counts the ready files of the working directory (once per matching mask). */
int32_t CARRYLIB_API GetFilesCount(int32_t Key);
/* Empties the queue and scans the working directory for the next batch. */
void CARRYLIB_API RescanSearchDirectory(int32_t Key);
/* Writes the next queued record into *Result; 47 zero bytes when nothing is left. */
void CARRYLIB_API GetFirstFile(TFileInfoRec* Result, int32_t Key);
/* Writes the destination prefix that the last transfer reported; unknown key: untouched. */
void CARRYLIB_API GetArcName(CarryString* Result, int32_t Key);
/* Writes the archive copy's file name that the last CopyFileExt2 reported. */
void CARRYLIB_API GetArcFileName(CarryString* Result, int32_t Key);
/* 0: present with Rec.Size; 1: no such file; 2: present, other size; 3: present but
   cannot be opened for reading. */
uint8_t CARRYLIB_API IsFileExists(int32_t Key, TFileInfoRec Rec);
/* The export GetFileSizeEx, linked as CarryGetFileSizeEx so that it never takes the place
   of kernel32's GetFileSizeEx: the current size (low 32 bits); 0 when missing, -1 when
   it cannot be opened for reading and writing. */
int32_t CARRYLIB_API CarryGetFileSizeEx(int32_t Key, TFileInfoRec Rec);
/* Last-write time as a local MS-DOS date-time; 0 for a missing file or a directory. */
uint32_t CARRYLIB_API GetFileDateEx(int32_t Key, TFileInfoRec Rec);
/* Gives the file the record's Time; 0 with a message when it cannot be opened for
   writing, 0 with the message unchanged when the system refuses the time. */
uint8_t CARRYLIB_API SetFileAttr(int32_t Key, TFileInfoRec Rec);
/* Deletes a file of the working directory; 1 when no file of that name is left. */
uint8_t CARRYLIB_API DeleteFileEx(int32_t Key, const CarryString* FileName);
/* Copies or moves one file; refuses a taken name or diverts it into the "DUBL\" folder. */
uint8_t CARRYLIB_API CopyFileExt(int32_t Key, const CarryString* SourceDir,
                                 const CarryString* DestDir, const CarryString* SecondDir,
                                 TFileInfoRec Rec, const CarryString* TempDir,
                                 uint8_t DeleteSource, uint8_t DestDubl, uint8_t SecondDubl);
/* Copies or moves one file; a taken name is compared by size and CRC-32. */
uint8_t CARRYLIB_API CopyFileExt2(int32_t Key, const CarryString* SourceDir,
                                  const CarryString* DestDir, const CarryString* SecondDir,
                                  TFileInfoRec Rec, const CarryString* TempDir,
                                  uint8_t DeleteSource, uint8_t DestDubl, uint8_t SecondDubl);
/* Writes the message of the most recent reported failure; empty for an unknown key. */
void CARRYLIB_API GetCopyFileErr(CarryString* Result, int32_t Key);

/* The types of the exports, by export name, for GetProcAddress, cast through void (*)(void)
   (a direct cast fails gcc's -Wcast-function-type, in C and C++):
     InitFileLibFn init = (InitFileLibFn)(void (*)(void))GetProcAddress(dll, "InitFileLib"); */
typedef uint8_t(CARRYLIB_API* InitFileLibFn)(int32_t Key, uint32_t BatchLimit);
typedef void(CARRYLIB_API* CloseFileLibFn)(int32_t Key);
typedef uint8_t(CARRYLIB_API* SetCurrentDirectoryFn)(int32_t Key, const CarryString* Dir);
typedef void(CARRYLIB_API* SetCurrentMaskFn)(int32_t Key, const CarryString* Mask);
typedef int32_t(CARRYLIB_API* GetFilesCountFn)(int32_t Key);
typedef void(CARRYLIB_API* RescanSearchDirectoryFn)(int32_t Key);
typedef void(CARRYLIB_API* GetFirstFileFn)(TFileInfoRec* Result, int32_t Key);
typedef void(CARRYLIB_API* GetArcNameFn)(CarryString* Result, int32_t Key);
typedef void(CARRYLIB_API* GetArcFileNameFn)(CarryString* Result, int32_t Key);
typedef uint8_t(CARRYLIB_API* IsFileExistsFn)(int32_t Key, TFileInfoRec Rec);
typedef int32_t(CARRYLIB_API* GetFileSizeExFn)(int32_t Key, TFileInfoRec Rec);
typedef uint32_t(CARRYLIB_API* GetFileDateExFn)(int32_t Key, TFileInfoRec Rec);
typedef uint8_t(CARRYLIB_API* SetFileAttrFn)(int32_t Key, TFileInfoRec Rec);
typedef uint8_t(CARRYLIB_API* DeleteFileExFn)(int32_t Key, const CarryString* FileName);
typedef uint8_t(CARRYLIB_API* CopyFileExtFn)(int32_t Key, const CarryString* SourceDir,
                                              const CarryString* DestDir,
                                              const CarryString* SecondDir, TFileInfoRec Rec,
                                              const CarryString* TempDir, uint8_t DeleteSource,
                                              uint8_t DestDubl, uint8_t SecondDubl);
typedef uint8_t(CARRYLIB_API* CopyFileExt2Fn)(int32_t Key, const CarryString* SourceDir,
                                               const CarryString* DestDir,
                                               const CarryString* SecondDir, TFileInfoRec Rec,
                                               const CarryString* TempDir, uint8_t DeleteSource,
                                               uint8_t DestDubl, uint8_t SecondDubl);
typedef void(CARRYLIB_API* GetCopyFileErrFn)(CarryString* Result, int32_t Key);
/* The names that two of these types had first, kept for the hosts that use them. */
typedef SetCurrentDirectoryFn CarrySetCurrentDirectoryFn;
typedef GetFileSizeExFn CarryGetFileSizeExFn;

#ifdef __cplusplus
}
#endif

#endif /* CARRYLIB_H */
