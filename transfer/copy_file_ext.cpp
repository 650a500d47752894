// CopyFileExt: checks, the up-to-date test, prefixes, the copy into one or two targets
// (the main one possibly staged), dating, the final move and the deletion of the source.
#include "transfer/copy_file_ext.h"

#include <new>
#include <vector>

#include "fileops/queries.h"
#include "frame/interface_types.h"
#include "frame/messages.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "queue/listed_name.h"
#include "queue/workdir.h"
#include "transfer/compare_dest.h"
#include "transfer/copy_loop.h"
#include "transfer/copy_time.h"
#include "transfer/dest_prep.h"
#include "transfer/held_source.h"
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

// True when DestDir already holds the file with the record's size and date; `isSource`
// is set when that file is the source itself (a destination that is the source
// directory). A file that cannot be opened for reading (held exclusively elsewhere, or a
// copy that another transfer is still writing) is not current, save `source`: held open
// by this call with no sharing, it is such a file, and answers through its own handle.
bool DestinationIsCurrent(const TransferArgs& args, HeldSource* source, bool& isSource) {
    const std::string path = args.DestDir + RecName(args.Rec);
    uint32_t size = 0, date = 0;
    isSource = false;
    if (!platform::SizeAndDateOf(path, size, date)) {
        if (source == nullptr || !platform::IsOpenFileAt(source->file(), path)) return false;
        isSource = true;
        size = source->file().Size32();
        if (!source->file().LastWriteDos(date)) date = 0;
    }
    return size == static_cast<uint32_t>(args.Rec.Size) && date == args.Rec.Time;
}

// A file found in a destination is this file delivered already when it has the record's
// size and date and the bytes of the source, read through the handle that holds it. A
// file that cannot be read so (held elsewhere, or a copy still being written) is none.
bool IsDeliveredCopy(const TransferArgs& args, HeldSource& source, const std::string& path) {
    uint32_t size = 0, date = 0;
    bool same = false;
    return platform::SizeAndDateOf(path, size, date) &&
           size == static_cast<uint32_t>(args.Rec.Size) && date == args.Rec.Time &&
           SameBytes(source.file(), path, same) && same;
}

// Gives a complete target, still open, the time that every copy carries.
bool DateTarget(TFileInstance& instance, CreatedTarget& target, const platform::FileTime& time) {
    if (target.file().SetLastWrite(time)) return true;
    instance.LastError = msg::DateFailed + target.path();
    return false;
}

// Writes a dated target out to the disk and takes back its deletion mark, or closes it;
// a copy that cannot be written out or closed fails.
bool SealTarget(TFileInstance& instance, CreatedTarget& target) {
    if (target.Seal()) return true;
    instance.LastError = msg::StreamWriteError;
    return false;
}
bool CloseTarget(TFileInstance& instance, CreatedTarget& target) {
    if (target.file().Close()) return true;
    instance.LastError = msg::StreamWriteError;
    return false;
}

// SecondOnly: DestDir already held the file, and only the second copy was written.
enum class Outcome { Failed, Transferred, SecondOnly, AlreadyCurrent };

// Where the copies go, as the prefixes decide it.
struct Plan {
    bool mainIsCurrent = false;
    bool mainIsSource = false;  // DestDir's file is the source itself
    bool secondDelivered = false;  // SecondDir holds this file already
    std::string mainPrefix;    // empty while undecided, and when the main copy is current
    std::string secondPrefix;
};

// The main prefix, decided the long way: the up-to-date test, then GetDestPrefix.
// `taken`: a file of the name stands in DestDir; `source`: the source when this call
// holds it. In a move, a file current by size and date is the copy delivered only when
// its bytes are the source's: one that differs, or that cannot be compared, counts as a
// taken name. Answers Failed with the reason in LastError, AlreadyCurrent when the main
// copy is not to be written, Transferred to go on.
Outcome DecideMain(TFileInstance& instance, const TransferArgs& args, const std::string& openPath,
                   bool taken, Plan& plan, HeldSource* source) {
    plan.mainIsCurrent = taken && DestinationIsCurrent(args, source, plan.mainIsSource);
    if (plan.mainIsCurrent && args.DeleteSource && !plan.mainIsSource) {
        if (source == nullptr) {
            // Held elsewhere: nothing can be compared, and the move cannot complete.
            if (platform::IsExistingFile(openPath)) {
                instance.LastError = msg::OpenOrCreateFailed;
                return Outcome::Failed;
            }
        } else {
            plan.mainIsCurrent = IsDeliveredCopy(args, *source, args.DestDir + RecName(args.Rec));
        }
    }
    if (plan.mainIsCurrent) return Outcome::AlreadyCurrent;
    plan.mainPrefix = GetDestPrefixFor(instance, args.DestDir, args.DestDubl, taken);
    if (args.DestDubl) instance.ArcName = plan.mainPrefix;
    return plan.mainPrefix.empty() ? Outcome::Failed : Outcome::Transferred;
}

// The second prefix by GetDestPrefix, unless SecondDir holds this file already (only
// told when the source is held); false leaves the reason in LastError.
bool DecideSecond(TFileInstance& instance, const TransferArgs& args, Plan& plan,
                  HeldSource* source) {
    if (args.SecondDir.empty()) return true;
    const std::string found = args.SecondDir + RecName(args.Rec);
    const bool taken = FileExistsAt(found);
    if (taken && source != nullptr && IsDeliveredCopy(args, *source, found)) {
        plan.secondDelivered = true;
        plan.secondPrefix = args.SecondDir;
    } else {
        plan.secondPrefix =
            GetDestPrefixFor(instance, args.SecondDir, args.SecondDubl, taken);
    }
    if (args.SecondDubl) instance.ArcName = plan.secondPrefix;
    return !plan.secondPrefix.empty();
}

// Fails a move whose source changed since it was noted (a writer outside the sharing
// rules), or whose copy read another number of bytes than it had (`copied`, when a copy
// was made); the copies, still open, go with their guards.
bool SourceUnchanged(TFileInstance& instance, const TransferArgs& args, HeldSource& source,
                     const uint64_t* copied, const std::string& sourcePath) {
    if (!args.DeleteSource || source.Unchanged(copied)) return true;
    instance.LastError = msg::SourceChangedLead + sourcePath + msg::SourceChangedTail;
    return false;
}

// The transfer after the checks. Targets that this call created are removed on every way
// out except success.
//
// The refusals come in this order: the up-to-date test, the main prefix, the second
// prefix, the source's open, the main target's creation, the second's. The source is
// opened first all the same (it is held from then on, so no other process can take it
// meanwhile), and when DestDir is written straight into, the main target's creation is
// the test of a free name, the one search of DestDir that the copy needs. Whenever one of
// these fails early, the decisions due before it are made before the failure is reported.
//
// A move completes what an interrupted one began: a destination that holds this file
// already (size, date and bytes) gets no copy, and the source goes once every
// destination holds it.
Outcome Transfer(TFileInstance& instance, const TransferArgs& args) {
    const std::string name = RecName(args.Rec);
    const std::string sourcePath = args.SourceDir + name;
    const std::string openPath = SourceOpenPath(instance, args.SourceDir, args.Rec);
    const std::string tempPath = args.TempDir + name;
    const bool hasSecond = !args.SecondDir.empty();
    const bool staging = !args.TempDir.empty();

    platform::Buffer buffer = platform::Buffer::Allocate(CopyBlockSize);
    if (!buffer) {
        instance.LastError = msg::NoMemory;
        return Outcome::Failed;
    }

    Plan plan;
    HeldSource source = HeldSource::Open(openPath, args.DeleteSource);
    if (!source.IsOpen()) {
        const Outcome main = DecideMain(instance, args, openPath,
                                        FileExistsAt(args.DestDir + name), plan, nullptr);
        if (main == Outcome::Failed || (main == Outcome::AlreadyCurrent && !hasSecond))
            return main;
        if (!DecideSecond(instance, args, plan, nullptr)) return Outcome::Failed;
        instance.LastError = msg::OpenOrCreateFailed;
        return Outcome::Failed;
    }
    // A move notes what it copies, so that a source changed meanwhile is never deleted.
    if (args.DeleteSource && !source.NoteState()) {
        instance.LastError = msg::ReadFailed + sourcePath;
        return Outcome::Failed;
    }
    auto delivered = [&](const std::string& path) { return IsDeliveredCopy(args, source, path); };

    CreatedTarget mainTarget;
    CreatedTarget secondTarget;
    bool decided = false;
    bool taken = false;
    if (!staging && args.DestDir.find(DublMarker) == std::string::npos) {
        mainTarget = CreatedTarget::Create(args.DestDir + name, false);
        taken = mainTarget.FailedAsTaken();
        if (!taken) {
            // The name is free: the main prefix is DestDir whether or not the target could
            // be created; a failed creation answers after the second prefix.
            plan.mainPrefix = args.DestDir;
            if (args.DestDubl) instance.ArcName = plan.mainPrefix;
            if (!mainTarget.IsOpen()) {
                if (!DecideSecond(instance, args, plan, &source)) return Outcome::Failed;
                instance.LastError = msg::OpenOrCreateFailed;
                return Outcome::Failed;
            }
            if (hasSecond) {
                const PlaceOutcome placed =
                    CreateInDestination(instance, secondTarget, args.SecondDir, name,
                                        args.SecondDubl, plan.secondPrefix, delivered);
                if (args.SecondDubl) instance.ArcName = plan.secondPrefix;
                if (placed == PlaceOutcome::Failed) return Outcome::Failed;
                plan.secondDelivered = placed == PlaceOutcome::Delivered;
            }
            decided = true;
        }
    } else {
        taken = FileExistsAt(args.DestDir + name);
    }
    if (!decided) {
        const Outcome main = DecideMain(instance, args, openPath, taken, plan, &source);
        if (main == Outcome::Failed) return main;
        if (!DecideSecond(instance, args, plan, &source)) return Outcome::Failed;
        if (!plan.mainIsCurrent) {
            const std::string finalPath = plan.mainPrefix + name;
            if (!staging) {
                if (!CreateTarget(instance, mainTarget, finalPath, false)) return Outcome::Failed;
            } else {
                // Refused now rather than after the copy, when the move would fail.
                if (FileExistsAt(finalPath)) {
                    instance.LastError = msg::TargetExists;
                    return Outcome::Failed;
                }
                std::vector<std::string> keep = {openPath, args.DestDir + name, finalPath};
                if (hasSecond) {
                    keep.push_back(args.SecondDir + name);
                    keep.push_back(plan.secondPrefix + name);
                }
                switch (CreateStagedCopy(mainTarget, tempPath, keep)) {
                    case StageOutcome::Created: break;
                    case StageOutcome::NameKept:
                        instance.LastError = msg::TargetExists;
                        return Outcome::Failed;
                    case StageOutcome::Failed:
                        instance.LastError = msg::OpenOrCreateFailed;
                        return Outcome::Failed;
                }
            }
        }
        if (hasSecond && !plan.secondDelivered &&
            !CreateTarget(instance, secondTarget, plan.secondPrefix + name, false))
            return Outcome::Failed;
    }
    const bool mainIsCurrent = plan.mainIsCurrent;
    const bool staged = staging && !mainIsCurrent;
    const bool writesSecond = hasSecond && !plan.secondDelivered;
    // The source goes only when every destination holds it and the file that DestDir
    // holds is not the source itself (a destination that is the source directory).
    const bool deletes = args.DeleteSource && !(mainIsCurrent && plan.mainIsSource);

    if (mainIsCurrent && !writesSecond) {
        // Every destination holds this file already: nothing is written. A move that
        // was interrupted after its copies were made completes here.
        if (!deletes) return Outcome::AlreadyCurrent;
        if (!SourceUnchanged(instance, args, source, nullptr, sourcePath)) return Outcome::Failed;
        source.Delete();
        return Outcome::AlreadyCurrent;
    }

    // The copy starts at the source's start, whatever a comparison read before it.
    uint64_t copied = 0;
    if (!source.file().Rewind()) {
        instance.LastError = msg::ReadFailed + sourcePath;
        return Outcome::Failed;
    }
    switch (CopyBlocks(source.file(), mainIsCurrent ? nullptr : &mainTarget.file(),
                       writesSecond ? &secondTarget.file() : nullptr, buffer.data(),
                       YieldAfterBlock::Yes, copied)) {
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
    if (!SourceUnchanged(instance, args, source, &copied, sourcePath)) return Outcome::Failed;
    platform::FileTime time;
    if (!CopyTimeFor(args.Rec.Time, source.file(), time)) {
        instance.LastError =
            msg::DateFailed + (mainIsCurrent ? secondTarget.path() : mainTarget.path());
        return Outcome::Failed;
    }
    // Both copies are dated and written out before either is closed, so that until the
    // last step a failure discards them through their handles.
    if (!mainIsCurrent && !DateTarget(instance, mainTarget, time)) return Outcome::Failed;
    if (writesSecond && !DateTarget(instance, secondTarget, time)) return Outcome::Failed;
    if (!mainIsCurrent && !SealTarget(instance, mainTarget)) return Outcome::Failed;
    if (writesSecond && !SealTarget(instance, secondTarget)) return Outcome::Failed;
    // Checked again once the copies are on disk, the last moment before the deletion at
    // which they can still go through their handles.
    if (!SourceUnchanged(instance, args, source, &copied, sourcePath)) return Outcome::Failed;

    // Switching to the directory that CurrentDir already names changes nothing, whether
    // or not it still exists: the test of the directory is spared.
    if (instance.CurrentDir.str() != args.SourceDir)
        SetCurrentDirectory(instance, args.SourceDir);
    buffer.Release();
    // A copy keeps its targets open no longer than it must; a move keeps them open until
    // its source is gone, so that a source found changed discards them through their
    // handles, and no other program can open one before the transfer is decided.
    if (staged || !deletes) {
        if (!mainIsCurrent && !CloseTarget(instance, mainTarget)) return Outcome::Failed;
    }
    if (staged && !platform::MovePath(tempPath, plan.mainPrefix + name)) {
        // The staged copy and the second copy go with the failed transfer.
        instance.LastError = msg::MoveFailed + name + msg::MoveFrom + tempPath + msg::MoveTo +
                             plan.mainPrefix + msg::MoveEnd;
        return Outcome::Failed;
    }
    if (staged) mainTarget.MovedTo(plan.mainPrefix + name);
    if (!deletes) {
        if (writesSecond && !CloseTarget(instance, secondTarget)) return Outcome::Failed;
        mainTarget.Commit();
        secondTarget.Commit();
        return mainIsCurrent ? Outcome::SecondOnly : Outcome::Transferred;
    }
    // Every copy is on disk. A source that cannot be deleted stays, and the transfer
    // still succeeded. The copies were written out before: a close that fails now loses
    // nothing, and they stay.
    source.Delete();
    mainTarget.Commit();
    secondTarget.Commit();
    mainTarget.file().Close();
    secondTarget.file().Close();
    return mainIsCurrent ? Outcome::SecondOnly : Outcome::Transferred;
}

}  // namespace

bool CopyFileExt(TFileInstance& instance, const TransferArgs& given) {
    const TransferArgs args = WithTrailingBackslashes(given);
    instance.ArcName.clear();
    if (!DestinationsUsable(instance, args)) return false;

    Outcome outcome = Outcome::Failed;
    try {
        outcome = Transfer(instance, args);
    } catch (const std::bad_alloc&) {
        instance.LastError = msg::NoMemory;
    }
    return outcome != Outcome::Failed;
}

}  // namespace carry
