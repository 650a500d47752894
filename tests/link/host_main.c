/* A host in two source files, as a host developer writes one: this file drives carrylib
 * through its header, host_kernel32.c asks kernel32 about the same file. Linked with the
 * GNU import library (mingw-w64) or the MSVC-format one (clang and lld-link, with no C
 * run-time), it checks that each call reaches its own DLL:
 *   link_host DIR    (DIR with its final backslash; it holds SIZE.DAT of 12,345 bytes)
 * Exits 0 when every answer is right, else the number of the first wrong one. */
#include "carrylib.h"
#include "host_kernel32.h"

static CarryString Str(const char* text) {
    CarryString s;
    unsigned n = 0;
    while (text[n] != '\0' && n < 255) {
        s.Chars[n] = text[n];
        ++n;
    }
    s.Length = (uint8_t)n;
    return s;
}

/* Every function of the header, so that the import table holds every import that the
 * import library gives; the link check reads it. */
const struct {
    InitFileLibFn init;
    CloseFileLibFn close;
    SetCurrentDirectoryFn setDir, setDirOwnName;
    SetCurrentMaskFn setMask;
    GetFilesCountFn count;
    RescanSearchDirectoryFn rescan;
    GetFirstFileFn first;
    GetArcNameFn arcName;
    GetArcFileNameFn arcFileName;
    IsFileExistsFn exists;
    GetFileSizeExFn size;
    GetFileDateExFn date;
    SetFileAttrFn setAttr;
    DeleteFileExFn remove;
    CopyFileExtFn copy;
    CopyFileExt2Fn copy2;
    GetCopyFileErrFn error;
} EveryImport = {InitFileLib,    CloseFileLib,   CarrySetCurrentDirectory, SetCurrentDirectory,
                 SetCurrentMask, GetFilesCount,  RescanSearchDirectory,    GetFirstFile,
                 GetArcName,     GetArcFileName, IsFileExists,             CarryGetFileSizeEx,
                 GetFileDateEx,  SetFileAttr,    DeleteFileEx,             CopyFileExt,
                 CopyFileExt2,   GetCopyFileErr};

int RunHost(const char* dir) {
    const int32_t key = 0x11E;
    const char name[] = "SIZE.DAT";
    CarryString where = Str(dir);
    CarryString mask = Str("*.dat");
    TFileInfoRec rec;
    char path[300];
    unsigned n = 0, i;
    int64_t size = -7;

    /* kernel32's GetFileSizeEx, called from the other source file. */
    for (i = 0; dir[i] != '\0' && n < 280; ++i) path[n++] = dir[i];
    for (i = 0; name[i] != '\0'; ++i) path[n++] = name[i];
    path[n] = '\0';
    if (!KernelFileSize(path, &size)) return 2;
    if (size != 12345) return 3;

    /* carrylib's, under its link name, on the same file. */
    if (InitFileLib(key, 10) != 1) return 4;
    if (CarrySetCurrentDirectory(key, &where) != 1) return 5;
    SetCurrentMask(key, &mask);
    if (GetFilesCount(key) != 1) return 6;
    GetFirstFile(&rec, key);
    if (rec.NameLength != 8 || rec.Size != 12345) return 7;
    if (CarryGetFileSizeEx(key, rec) != 12345) return 8;
    if (IsFileExists(key, rec) != 0) return 9;
    /* The export's own name reaches the same function as its link name. */
    if (EveryImport.setDirOwnName(key, &where) != 1) return 10;
    CloseFileLib(key);
    return 0;
}
