// The exported functions under their internal names; the DLL's export table gives each
// its public name. Contracts: include/carrylib.h.
#pragma once
#include <cstdint>

#include "carrylib.h"
#include "frame/export_frame.h"

// The functions are stdcall with C linkage, so parameter types and their order are part of the
// binary interface and cannot change without rebuilding the callers.
CARRY_EXPORT uint8_t carrylib_InitFileLib(int32_t Key, uint32_t BatchLimit);
CARRY_EXPORT void carrylib_CloseFileLib(int32_t Key);
CARRY_EXPORT uint8_t carrylib_SetCurrentDirectory(int32_t Key, const CarryString* Dir);
CARRY_EXPORT void carrylib_SetCurrentMask(int32_t Key, const CarryString* Mask);
CARRY_EXPORT int32_t carrylib_GetFilesCount(int32_t Key);
CARRY_EXPORT void carrylib_RescanSearchDirectory(int32_t Key);
// Results that are records or strings go through a pointer placed ahead of Key, to storage the
// caller provides. A null Result makes this call do nothing.
CARRY_EXPORT void carrylib_GetFirstFile(TFileInfoRec* Result, int32_t Key);
CARRY_EXPORT void carrylib_GetArcName(CarryString* Result, int32_t Key);
CARRY_EXPORT void carrylib_GetArcFileName(CarryString* Result, int32_t Key);
// Rec is passed by value, so a change to the size of TFileInfoRec alters the argument layout of
// each function that takes one.
CARRY_EXPORT uint8_t carrylib_IsFileExists(int32_t Key, TFileInfoRec Rec);
CARRY_EXPORT int32_t carrylib_GetFileSizeEx(int32_t Key, TFileInfoRec Rec);
CARRY_EXPORT uint32_t carrylib_GetFileDateEx(int32_t Key, TFileInfoRec Rec);
CARRY_EXPORT uint8_t carrylib_SetFileAttr(int32_t Key, TFileInfoRec Rec);
CARRY_EXPORT uint8_t carrylib_DeleteFileEx(int32_t Key, const CarryString* FileName);
// The flags are full 32-bit slots of which the low byte alone counts.
CARRY_EXPORT uint8_t carrylib_CopyFileExt(int32_t Key, const CarryString* SourceDir,
                                          const CarryString* DestDir,
                                          const CarryString* SecondDir, TFileInfoRec Rec,
                                          const CarryString* TempDir, uint32_t DeleteSource,
                                          uint32_t DestDubl, uint32_t SecondDubl);
CARRY_EXPORT uint8_t carrylib_CopyFileExt2(int32_t Key, const CarryString* SourceDir,
                                           const CarryString* DestDir,
                                           const CarryString* SecondDir, TFileInfoRec Rec,
                                           const CarryString* TempDir, uint32_t DeleteSource,
                                           uint32_t DestDubl, uint32_t SecondDubl);
// Reads the text now held by the instance, so ask with the same Key before another operation
// replaces it.
CARRY_EXPORT void carrylib_GetCopyFileErr(CarryString* Result, int32_t Key);
