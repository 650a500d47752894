// Every export: copy the strings, find the instance, forward to its operation.
#include "frame/exports.h"

#include "fileops/date_delete.h"
#include "fileops/queries.h"
#include "frame/interface_types.h"
#include "frame/registry.h"
#include "queue/scan.h"
#include "queue/workdir.h"
#include "transfer/copy_file_ext.h"
#include "transfer/copy_file_ext2.h"

using carry::ArgText;
using carry::AsBool;
using carry::FindInstance;
using carry::InstanceRef;
using carry::PutText;
using carry::Shield;
using carry::ShieldVoid;
using carry::TFileInstance;
using carry::TransferArgs;

namespace {

// A Boolean argument counts by its low byte only.
bool FlagArg(uint32_t slot) { return (slot & 0xFFu) != 0; }

// The frame of both transfers: copy the strings, find the instance, forward.
uint8_t ForwardTransfer(bool (*transfer)(TFileInstance&, const TransferArgs&), int32_t key,
                        const CarryString* source, const CarryString* dest,
                        const CarryString* second, const TFileInfoRec& rec,
                        const CarryString* temp, uint32_t deleteSource, uint32_t destDubl,
                        uint32_t secondDubl) {
    // A throw, an unknown key and a failed transfer all come back as 0. The string copies are made
    // inside the shield too, so running out of memory there also ends in 0.
    return Shield<uint8_t>(0, [&] {
        // The values fill the members of TransferArgs by position, so a change of order there must
        // be repeated here. A flag slot of 0x100 gives false, 0x101 gives true.
        const TransferArgs args{ArgText(source), ArgText(dest),      ArgText(second),
                                rec,             ArgText(temp),      FlagArg(deleteSource),
                                FlagArg(destDubl), FlagArg(secondDubl)};
        // Stays in scope until the transfer has returned, not just for the lookup.
        InstanceRef instance = FindInstance(key);
        return instance ? AsBool(transfer(*instance, args)) : uint8_t{0};
    });
}

}  // namespace

// Hands the key on without FindInstance, as CloseFileLib does; the remaining exports need an
// instance to be found under it.
CARRY_EXPORT uint8_t carrylib_InitFileLib(int32_t Key, uint32_t BatchLimit) {
    return Shield<uint8_t>(0, [&] { return AsBool(carry::InitFileLib(Key, BatchLimit)); });
}

CARRY_EXPORT void carrylib_CloseFileLib(int32_t Key) {
    ShieldVoid([&] { carry::CloseFileLib(Key); });
}

CARRY_EXPORT uint8_t carrylib_SetCurrentDirectory(int32_t Key, const CarryString* Dir) {
    return Shield<uint8_t>(0, [&] {
        // Not const, unlike the other copied strings, because it is moved into the call below and
        // must not be read afterwards.
        std::string dir = ArgText(Dir);
        InstanceRef instance = FindInstance(Key);
        // Mixing uint8_t with a plain 0 makes the lambda return int; the type named on Shield
        // turns it back into a byte.
        return instance ? AsBool(carry::SetCurrentDirectory(*instance, std::move(dir))) : 0;
    });
}

CARRY_EXPORT void carrylib_SetCurrentMask(int32_t Key, const CarryString* Mask) {
    ShieldVoid([&] {
        const std::string mask = ArgText(Mask);
        InstanceRef instance = FindInstance(Key);
        // An unknown key is passed over in silence, since the call has no result to report it
        // with.
        if (instance) carry::SetCurrentMask(*instance, mask);
    });
}

CARRY_EXPORT int32_t carrylib_GetFilesCount(int32_t Key) {
    // A count of 0 also stands for an unknown key or a throw, so it does not prove that the
    // instance exists.
    return Shield<int32_t>(0, [&] {
        InstanceRef instance = FindInstance(Key);
        return instance ? carry::GetFilesCount(*instance) : 0;
    });
}

CARRY_EXPORT void carrylib_RescanSearchDirectory(int32_t Key) {
    ShieldVoid([&] {
        InstanceRef instance = FindInstance(Key);
        if (instance) carry::RescanSearchDirectory(*instance);
    });
}

CARRY_EXPORT void carrylib_GetFirstFile(TFileInfoRec* Result, int32_t Key) {
    if (Result == nullptr) return;
    *Result = TFileInfoRec{};
    // Result already holds an empty record here, so an unknown key or a throw leaves that and not
    // the caller's old bytes.
    ShieldVoid([&] {
        InstanceRef instance = FindInstance(Key);
        if (instance) *Result = carry::GetFirstFile(*instance);
    });
}

CARRY_EXPORT void carrylib_GetArcName(CarryString* Result, int32_t Key) {
    ShieldVoid([&] {
        InstanceRef instance = FindInstance(Key);
        // With an unknown key Result keeps what the caller had in it, whereas GetCopyFileErr
        // empties it first. A null Result is tested here, inside the shield.
        if (instance && Result) PutText(Result, instance->ArcName.str());
    });
}

CARRY_EXPORT void carrylib_GetArcFileName(CarryString* Result, int32_t Key) {
    ShieldVoid([&] {
        InstanceRef instance = FindInstance(Key);
        // Follows the same rule as GetArcName: nothing is written unless the key is known and
        // Result is not null.
        if (instance && Result) PutText(Result, instance->ArcFileName);
    });
}

CARRY_EXPORT uint8_t carrylib_IsFileExists(int32_t Key, TFileInfoRec Rec) {
    // The fallback is 1, no file, because 0 would claim that the file is present with the right
    // size.
    return Shield<uint8_t>(1, [&] {
        InstanceRef instance = FindInstance(Key);
        return instance ? carry::IsFileExists(*instance, Rec) : uint8_t{1};
    });
}

CARRY_EXPORT int32_t carrylib_GetFileSizeEx(int32_t Key, TFileInfoRec Rec) {
    // The fallback of 0 reads like a missing or empty file; -1 is left to mean a file that could
    // not be opened.
    return Shield<int32_t>(0, [&] {
        InstanceRef instance = FindInstance(Key);
        return instance ? carry::GetFileSizeEx(*instance, Rec) : 0;
    });
}

CARRY_EXPORT uint32_t carrylib_GetFileDateEx(int32_t Key, TFileInfoRec Rec) {
    // 0 is also what the query gives when it can read no date, so callers have one value to test.
    return Shield<uint32_t>(0, [&] {
        InstanceRef instance = FindInstance(Key);
        return instance ? carry::GetFileDateEx(*instance, Rec) : 0u;
    });
}

CARRY_EXPORT uint8_t carrylib_SetFileAttr(int32_t Key, TFileInfoRec Rec) {
    return Shield<uint8_t>(0, [&] {
        InstanceRef instance = FindInstance(Key);
        // An unknown key gives 0 and leaves no error text, as there is no instance to hold it.
        return instance ? AsBool(carry::SetFileAttr(*instance, Rec)) : 0;
    });
}

CARRY_EXPORT uint8_t carrylib_DeleteFileEx(int32_t Key, const CarryString* FileName) {
    return Shield<uint8_t>(0, [&] {
        const std::string name = ArgText(FileName);
        InstanceRef instance = FindInstance(Key);
        // An unknown key answers 0, while a known key with no such file answers 1, because nothing
        // is left to delete.
        return instance ? AsBool(carry::DeleteFileEx(*instance, name)) : 0;
    });
}

CARRY_EXPORT uint8_t carrylib_CopyFileExt(int32_t Key, const CarryString* SourceDir,
                                          const CarryString* DestDir,
                                          const CarryString* SecondDir, TFileInfoRec Rec,
                                          const CarryString* TempDir, uint32_t DeleteSource,
                                          uint32_t DestDubl, uint32_t SecondDubl) {
    // The two transfers differ only in the function passed here. The three flags share one type,
    // so the compiler would not notice if two were swapped.
    return ForwardTransfer(carry::CopyFileExt, Key, SourceDir, DestDir, SecondDir, Rec, TempDir,
                           DeleteSource, DestDubl, SecondDubl);
}

CARRY_EXPORT uint8_t carrylib_CopyFileExt2(int32_t Key, const CarryString* SourceDir,
                                           const CarryString* DestDir,
                                           const CarryString* SecondDir, TFileInfoRec Rec,
                                           const CarryString* TempDir, uint32_t DeleteSource,
                                           uint32_t DestDubl, uint32_t SecondDubl) {
    return ForwardTransfer(carry::CopyFileExt2, Key, SourceDir, DestDir, SecondDir, Rec, TempDir,
                           DeleteSource, DestDubl, SecondDubl);
}

CARRY_EXPORT void carrylib_GetCopyFileErr(CarryString* Result, int32_t Key) {
    if (Result == nullptr) return;
    // Emptied before the lookup, so an unknown key or a throw reads as no text. It stands outside
    // the shield because a plain assignment cannot throw.
    Result->Length = 0;
    ShieldVoid([&] {
        InstanceRef instance = FindInstance(Key);
        if (instance) PutText(Result, instance->LastError.str());
    });
}
