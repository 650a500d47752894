/* Compiled by header_matrix.cmake in every language standard, alone, after each Windows
 * header that makes SetCurrentDirectory a macro, and before <windows.h>: the header must
 * declare everything without a warning, and each function's pointer type must take the
 * function that the header declares. */
#if defined(WITH_WINDOWS)
#include <windows.h>
#elif defined(WITH_WINBASE)
#include <windef.h>
#include <winbase.h>
#elif defined(WITH_PROCESSENV)
#include <processenv.h>
#endif
#include "carrylib.h"
#ifdef WINDOWS_AFTER
#include <windows.h>
#endif

/* One of each pointer type, taking the function it is for. */
struct EveryFunction {
    InitFileLibFn init;
    CloseFileLibFn close;
    SetCurrentDirectoryFn setDir;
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
    CarrySetCurrentDirectoryFn setDirOldName;
    CarryGetFileSizeExFn sizeOldName;
};

int main(void) {
    struct EveryFunction every;
    TFileInfoRec rec;
    CarryString text;
    every.init = InitFileLib;
    every.close = CloseFileLib;
    every.setDir = CarrySetCurrentDirectory;
    every.setMask = SetCurrentMask;
    every.count = GetFilesCount;
    every.rescan = RescanSearchDirectory;
    every.first = GetFirstFile;
    every.arcName = GetArcName;
    every.arcFileName = GetArcFileName;
    every.exists = IsFileExists;
    every.size = CarryGetFileSizeEx;
    every.date = GetFileDateEx;
    every.setAttr = SetFileAttr;
    every.remove = DeleteFileEx;
    every.copy = CopyFileExt;
    every.copy2 = CopyFileExt2;
    every.error = GetCopyFileErr;
    every.setDirOldName = every.setDir;
    every.sizeOldName = every.size;
#ifndef SetCurrentDirectory
    /* No Windows header made the name a macro: the export's own name is declared too. */
    every.setDir = SetCurrentDirectory;
#endif
    text.Length = 0;
    rec.NameLength = 0;
    return (int)(sizeof rec + sizeof text + sizeof every) - 303 - (int)sizeof every +
           (int)CARRYLIB_VERSION_MAJOR - 1;
}
