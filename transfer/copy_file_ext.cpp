// CopyFileExt: checks, the up-to-date test, prefixes, the copy into one or two targets
// (the main one possibly staged), dating, the final move and the deletion of the source.
#include "transfer/copy_file_ext.h"

#include <new>

#include "fileops/queries.h"
#include "frame/interface_types.h"
#include "frame/messages.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "queue/workdir.h"
#include "transfer/copy_loop.h"
#include "transfer/dest_prep.h"
#include "transfer/target_guard.h"

namespace carry {
namespace {

using platform::Access;
using platform::Disposition;
using platform::File;

// Free space first, then every directory, so that a missing destination on a full drive
// reports the free-space text.
bool DestinationsUsable(TFileInstance& instance, const TransferArgs& args) {
    if (!CheckFreeSpace(instance, args.DestDir, args.Rec.Size)) return false;
    if (!args.SecondDir.empty() && !CheckFreeSpace(instance, args.SecondDir, args.Rec.Size))
        return false;
    for (const std::string* dir : {&args.SourceDir, &args.DestDir, &args.TempDir, &args.SecondDir}) {
        const bool optional = dir == &args.TempDir || dir == &args.SecondDir;
        if (optional && dir->empty()) continue;
        if (!IsDirExists(*dir)) {
            instance.LastError = msg::DirNotFound;
            return false;
        }
    }
    return true;
}

// True when DestDir already holds the file with the record's size and date. CurrentDir
// is switched to DestDir for the queries and put back exactly as it was. Asked only when
// a file of that name is there.
bool DestinationIsCurrent(TFileInstance& instance, const TransferArgs& args) {
    const ShortString saved = instance.CurrentDir;
    bool current = false;
    if (SetCurrentDirectory(instance, args.DestDir))
        current = IsFileExists(instance, args.Rec) == 0 &&
                  GetFileDateEx(instance, args.Rec) == args.Rec.Time;
    instance.CurrentDir = saved;
    return current;
}

bool SamePath(const std::string& a, const std::string& b) {
    return platform::UpperAnsi(a) == platform::UpperAnsi(b);
}

// Creates a target; a failure leaves its reason in LastError.
bool CreateTarget(TFileInstance& instance, CreatedTarget& target, const std::string& path,
                  bool replace) {
    target = CreatedTarget::Create(path, replace);
    if (target.IsOpen()) return true;
    // A final path is never replaced: a name taken since its prefix was chosen (another
    // duplicate under the same stamp, say) refuses the transfer.
    instance.LastError = target.FailedAsTaken() ? msg::TargetExists : msg::OpenOrCreateFailed;
    return false;
}

// Dates a complete target and closes it; a copy that cannot be dated or closed fails.
bool FinishTarget(TFileInstance& instance, CreatedTarget& target, uint32_t dosDateTime) {
    if (!target.file().SetLastWriteDos(dosDateTime)) {
        instance.LastError = msg::DateFailed + target.path();
        return false;
    }
    if (!target.file().Close()) {
        instance.LastError = msg::StreamWriteError;
        return false;
    }
    return true;
}

// Everything from the buffer to the final move. Targets that this call created are
// removed on every way out except success.
bool CopyAndPlace(TFileInstance& instance, const TransferArgs& args, bool mainTaken,
                  bool mainIsCurrent) {
    const std::string name = RecName(args.Rec);
    const std::string sourcePath = args.SourceDir + name;
    const std::string tempPath = args.TempDir + name;
    const bool hasSecond = !args.SecondDir.empty();
    const bool staging = !args.TempDir.empty() && !mainIsCurrent;

    platform::Buffer buffer = platform::Buffer::Allocate(CopyBlockSize);
    if (!buffer) {
        instance.LastError = msg::NoMemory;
        return false;
    }

    std::string mainPrefix;
    if (!mainIsCurrent) {
        mainPrefix = GetDestPrefixFor(instance, args.DestDir, name, args.DestDubl, mainTaken);
        if (args.DestDubl) instance.ArcName = mainPrefix;
        if (mainPrefix.empty()) return false;
    }
    std::string secondPath;
    if (hasSecond) {
        const std::string secondPrefix =
            GetDestPrefix(instance, args.SecondDir, name, args.SecondDubl);
        if (args.SecondDubl) instance.ArcName = secondPrefix;
        if (secondPrefix.empty()) return false;
        secondPath = secondPrefix + name;
    }
    const std::string finalPath = mainPrefix + name;
    const std::string mainPath = staging ? tempPath : finalPath;
    if (staging && FileExistsAt(finalPath)) {
        instance.LastError = msg::TargetExists;
        return false;
    }
    // The staged copy replaces a leftover of an earlier transfer, unless the staging
    // directory is a destination itself.
    const bool replaceStaged =
        staging && !SamePath(tempPath, finalPath) && !(hasSecond && SamePath(tempPath, secondPath));

    File source = File::Open(sourcePath, Access::Read, platform::ShareNone,
                             Disposition::OpenExisting);
    if (!source.IsOpen()) {
        instance.LastError = msg::OpenOrCreateFailed;
        return false;
    }
    CreatedTarget mainTarget;
    CreatedTarget secondTarget;
    if (!mainIsCurrent && !CreateTarget(instance, mainTarget, mainPath, replaceStaged))
        return false;
    if (hasSecond && !CreateTarget(instance, secondTarget, secondPath, false)) return false;

    switch (CopyBlocks(source, mainIsCurrent ? nullptr : &mainTarget.file(),
                       hasSecond ? &secondTarget.file() : nullptr, buffer.data())) {
        case CopyOutcome::ReadFailed:
            instance.LastError = msg::ReadFailed + sourcePath;
            return false;
        case CopyOutcome::WriteFailed:
            instance.LastError = msg::StreamWriteError;
            return false;
        case CopyOutcome::Done:
            break;
    }
    source.Close();
    if (!mainIsCurrent && !FinishTarget(instance, mainTarget, args.Rec.Time)) return false;
    if (hasSecond && !FinishTarget(instance, secondTarget, args.Rec.Time)) return false;

    SetCurrentDirectory(instance, args.SourceDir);
    buffer.Release();
    if (staging && !platform::MovePath(tempPath, finalPath)) {
        // The staged copy and the second copy go with the failed transfer.
        instance.LastError = msg::MoveFailed + name + msg::MoveFrom + tempPath + msg::MoveTo +
                             mainPrefix + msg::MoveEnd;
        return false;
    }
    mainTarget.Commit();
    secondTarget.Commit();
    return true;
}

}  // namespace

bool CopyFileExt(TFileInstance& instance, const TransferArgs& args) {
    instance.ArcName.clear();
    if (!DestinationsUsable(instance, args)) return false;

    const std::string sourcePath = args.SourceDir + RecName(args.Rec);
    const bool mainTaken = FileExistsAt(args.DestDir + RecName(args.Rec));
    const bool mainIsCurrent = mainTaken && DestinationIsCurrent(instance, args);
    if (mainIsCurrent && args.SecondDir.empty()) return true;

    bool result = false;
    try {
        result = CopyAndPlace(instance, args, mainTaken, mainIsCurrent);
    } catch (const std::bad_alloc&) {
        instance.LastError = msg::NoMemory;
        result = false;
    }
    // A source that cannot be deleted stays; the transfer itself has succeeded.
    if (result && args.DeleteSource && FileExistsAt(sourcePath)) platform::DeletePath(sourcePath);
    return result;
}

}  // namespace carry
