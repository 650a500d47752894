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
#include "queue/workdir.h"
#include "transfer/copy_loop.h"
#include "transfer/dest_prep.h"
#include "transfer/target_guard.h"
#include "transfer/target_open.h"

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
// is switched to DestDir for the queries and put back exactly as it was.
bool DestinationIsCurrent(TFileInstance& instance, const TransferArgs& args) {
    const ShortString saved = instance.CurrentDir;
    bool current = false;
    if (SetCurrentDirectory(instance, args.DestDir))
        current = IsFileExists(instance, args.Rec) == 0 &&
                  GetFileDateEx(instance, args.Rec) == args.Rec.Time;
    instance.CurrentDir = saved;
    return current;
}

File OpenSource(const std::string& path) {
    return File::Open(path, Access::Read, platform::ShareNone, Disposition::OpenExisting);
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

// SecondOnly: DestDir already held the file, and only the second copy was written.
enum class Outcome { Failed, Transferred, SecondOnly, AlreadyCurrent };

// The transfer after the checks. Targets that this call created are removed on every way
// out except success.
Outcome Transfer(TFileInstance& instance, const TransferArgs& args) {
    const std::string name = RecName(args.Rec);
    const std::string sourcePath = args.SourceDir + name;
    const std::string tempPath = args.TempDir + name;
    const bool hasSecond = !args.SecondDir.empty();
    const bool staging = !args.TempDir.empty();

    platform::Buffer buffer = platform::Buffer::Allocate(CopyBlockSize);
    if (!buffer) {
        instance.LastError = msg::NoMemory;
        return Outcome::Failed;
    }

    File source;
    CreatedTarget mainTarget;
    std::string mainPrefix;
    bool mainIsCurrent = false;
    bool staged = false;

    // Written straight into DestDir, a free name is found by creating the target, which
    // is the one search of DestDir that the copy needs anyway. A name found taken goes
    // the long way below: the up-to-date test, then the prefix.
    if (!staging && args.DestDir.find(DublMarker) == std::string::npos) {
        source = OpenSource(sourcePath);
        if (source.IsOpen()) {
            mainTarget = CreatedTarget::Create(args.DestDir + name, false);
            if (mainTarget.IsOpen())
                mainPrefix = args.DestDir;
            else
                source.Close();
        }
    }
    if (!mainTarget.IsOpen()) {
        const bool taken = FileExistsAt(args.DestDir + name);
        mainIsCurrent = taken && DestinationIsCurrent(instance, args);
        if (mainIsCurrent && !hasSecond) return Outcome::AlreadyCurrent;
        if (!mainIsCurrent) {
            mainPrefix = GetDestPrefixFor(instance, args.DestDir, args.DestDubl, taken);
            if (args.DestDubl) instance.ArcName = mainPrefix;
            if (mainPrefix.empty()) return Outcome::Failed;
            staged = staging;
            // Refused now rather than after the copy, when the move would fail.
            if (staged && FileExistsAt(mainPrefix + name)) {
                instance.LastError = msg::TargetExists;
                return Outcome::Failed;
            }
        }
        source = OpenSource(sourcePath);
        if (!source.IsOpen()) {
            instance.LastError = msg::OpenOrCreateFailed;
            return Outcome::Failed;
        }
        if (!mainIsCurrent) {
            // The staged copy replaces a leftover of an earlier transfer, unless the
            // staging directory is a destination itself.
            const std::string mainPath = staged ? tempPath : mainPrefix + name;
            const bool replace = staged && !platform::SameFile(tempPath, mainPrefix + name) &&
                                 !(hasSecond && platform::SameFile(tempPath, args.SecondDir + name));
            if (!CreateTarget(instance, mainTarget, mainPath, replace)) return Outcome::Failed;
        }
    } else if (args.DestDubl) {
        instance.ArcName = mainPrefix;
    }

    CreatedTarget secondTarget;
    if (hasSecond) {
        std::string secondPrefix;
        const bool created = CreateInDestination(instance, secondTarget, args.SecondDir, name,
                                                 args.SecondDubl, secondPrefix);
        if (args.SecondDubl) instance.ArcName = secondPrefix;
        if (!created) return Outcome::Failed;
    }

    switch (CopyBlocks(source, mainIsCurrent ? nullptr : &mainTarget.file(),
                       hasSecond ? &secondTarget.file() : nullptr, buffer.data(),
                       YieldAfterBlock::Yes)) {
        case CopyOutcome::ReadFailed:
            instance.LastError = msg::ReadFailed + sourcePath;
            return Outcome::Failed;
        case CopyOutcome::MainWriteFailed:
        case CopyOutcome::SecondWriteFailed:
            instance.LastError = msg::StreamWriteError;
            return Outcome::Failed;
        case CopyOutcome::Done:
            break;
    }
    source.Close();
    if (!mainIsCurrent && !FinishTarget(instance, mainTarget, args.Rec.Time))
        return Outcome::Failed;
    if (hasSecond && !FinishTarget(instance, secondTarget, args.Rec.Time)) return Outcome::Failed;

    SetCurrentDirectory(instance, args.SourceDir);
    buffer.Release();
    if (staged && !platform::MovePath(tempPath, mainPrefix + name)) {
        // The staged copy and the second copy go with the failed transfer.
        instance.LastError = msg::MoveFailed + name + msg::MoveFrom + tempPath + msg::MoveTo +
                             mainPrefix + msg::MoveEnd;
        return Outcome::Failed;
    }
    mainTarget.Commit();
    secondTarget.Commit();
    return mainIsCurrent ? Outcome::SecondOnly : Outcome::Transferred;
}

}  // namespace

bool CopyFileExt(TFileInstance& instance, const TransferArgs& args) {
    instance.ArcName.clear();
    if (!DestinationsUsable(instance, args)) return false;

    Outcome outcome = Outcome::Failed;
    try {
        outcome = Transfer(instance, args);
    } catch (const std::bad_alloc&) {
        instance.LastError = msg::NoMemory;
    }
    // Nothing is deleted when the destination already held the file and nothing was copied,
    // nor when the file the destination holds is the source itself (a destination that is
    // the source directory): deleting it would leave no copy there.
    const std::string name = RecName(args.Rec);
    const std::string sourcePath = args.SourceDir + name;
    const bool copied = outcome == Outcome::Transferred ||
                        (outcome == Outcome::SecondOnly &&
                         !platform::SameFile(sourcePath, args.DestDir + name));
    if (copied && args.DeleteSource && FileExistsAt(sourcePath))
        platform::DeletePath(sourcePath);  // a source that cannot be deleted stays
    return outcome != Outcome::Failed;
}

}  // namespace carry
