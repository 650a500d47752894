// CopyFileExt: checks, the up-to-date test, prefixes, the copy into one or two targets
// (the main one possibly staged), dating, the final move and the deletion of the source.
#include "transfer/copy_file_ext.h"

#include <functional>
#include <new>
#include <vector>

#include "fileops/queries.h"
#include "frame/interface_types.h"
#include "frame/messages.h"
#include "platform/file.h"
#include "platform/listing.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "queue/listed_name.h"
#include "queue/workdir.h"
#include "transfer/compare_dest.h"
#include "transfer/copy_loop.h"
#include "transfer/copy_time.h"
#include "transfer/deferred_look.h"
#include "transfer/dest_prep.h"
#include "transfer/held_source.h"
#include "transfer/move_commit.h"
#include "transfer/target_guard.h"
#include "transfer/target_open.h"
#include "transfer/temp_names.h"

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
        // A directory of 255 characters has no room for its backslash: its paths would
        // leave it, so it counts as missing.
        if (dir->empty() || dir->back() != '\\' || !IsDirExists(*dir)) {
            instance.LastError = msg::DirNotFound;
            return false;
        }
    }
    return true;
}

// What one look at a destination name found there.
struct Found {
    platform::Probe kind = platform::Probe::Missing;
    uint64_t size = 0;
    uint32_t date = 0;
    // Only a file takes a name: a directory of that name leaves it free.
    bool Taken() const {
        return kind == platform::Probe::File || kind == platform::Probe::Unopenable;
    }
};

Found Look(const std::string& path) {
    Found found;
    found.kind = platform::ProbePath(path, found.size, found.date);
    return found;
}

// The size that a file current in a destination must have: the source's whole size
// when this call holds it, the record's otherwise.
bool WantedSize(const TransferArgs& args, HeldSource* source, uint64_t& size) {
    if (source == nullptr) {
        size = static_cast<uint32_t>(args.Rec.Size);
        return true;
    }
    return source->Size(size);
}

// True when the file found at `path` in DestDir has the source's size and the record's
// date; `isSource` is set when that file is the source itself (a destination that is
// the source directory). A file that cannot be opened for reading (held exclusively
// elsewhere, or a copy that another transfer is still writing) is not current, save
// `source`: held open by this call with no sharing, it is such a file, and answers
// through its own handle.
bool IsCurrentFile(const TransferArgs& args, HeldSource* source, const std::string& path,
                   const Found& found, bool& isSource) {
    isSource = false;
    uint64_t size = found.size;
    uint32_t date = found.date;
    if (found.kind != platform::Probe::File) {
        if (found.kind != platform::Probe::Unopenable || source == nullptr ||
            !platform::IsOpenFileAt(source->file(), path))
            return false;
        isSource = true;
        if (!source->Size(size)) return false;
        if (!source->file().LastWriteDos(date)) date = 0;
    }
    uint64_t wanted = 0;
    return WantedSize(args, source, wanted) && size == wanted && date == args.Rec.Time;
}

// A file found in a destination is this file delivered already when it has the source's
// size, the record's date and the source's bytes, read through the handle that holds
// it. A file that cannot be read so (held elsewhere, or a copy still being written) is
// none.
bool IsDeliveredCopy(const TransferArgs& args, HeldSource& source, const std::string& path) {
    uint64_t size = 0, wanted = 0;
    uint32_t date = 0;
    bool same = false;
    return platform::ProbePath(path, size, date) == platform::Probe::File &&
           source.Size(wanted) && size == wanted && date == args.Rec.Time &&
           SameBytes(source.file(), path, same) && same;
}

// Looks in the duplicates folder of `dir` for this file delivered already: a name made
// of a time stamp, "-" and the record's name, with the source's size, the record's date
// and the source's bytes. True puts its prefix (the folder, the stamp and "-") into
// `prefix`.
bool FindDeliveredDuplicate(const TransferArgs& args, HeldSource& source, const std::string& dir,
                            std::string& prefix) {
    const std::string name = RecName(args.Rec);
    const std::string folder = dir + std::string(DublFolder);
    const std::string tail = std::string(StampSeparator) + name;
    uint64_t wanted = 0;
    if (!source.Size(wanted)) return false;
    platform::DirListing listing(folder + "*" + tail);
    platform::DirEntry entry;
    while (listing.Next(entry)) {
        if (entry.IsDirectory() || entry.name.size() <= tail.size()) continue;
        const size_t stampLength = entry.name.size() - tail.size();
        if (entry.name.compare(stampLength, tail.size(), tail) != 0) continue;
        const std::string stamp = entry.name.substr(0, stampLength);
        if (ExtractDigits(stamp) != stamp) continue;
        if (entry.size != static_cast<uint32_t>(wanted) || entry.dosTime != args.Rec.Time)
            continue;
        if (IsDeliveredCopy(args, source, folder + entry.name)) {
            prefix = folder + stamp + std::string(StampSeparator);
            return true;
        }
    }
    return false;
}

// Gives a complete target, still open, the time that every copy carries; a failure
// names the path that the copy was to have.
bool DateTarget(TFileInstance& instance, CreatedTarget& target, const platform::FileTime& time,
                const std::string& path) {
    if (target.file().SetLastWrite(time)) return true;
    instance.LastError = msg::DateFailed + path;
    return false;
}

// Writes a dated target out to the disk and takes back its deletion mark; a copy that
// cannot be written out fails.
bool SealTarget(TFileInstance& instance, CreatedTarget& target) {
    if (target.Seal()) return true;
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

// The main prefix, from what a look at DestDir's name `found`: the up-to-date test,
// then GetDestPrefix. `source`: the source when this call holds it. In a move, a file
// current by size and date is the copy delivered only when its bytes are the source's:
// one that differs, or that cannot be compared, counts as a taken name. With DestDubl a
// taken name is also looked for in the duplicates folder, where a copy of this file
// delivered by an earlier transfer counts as the main copy. Answers Failed with the
// reason in LastError, AlreadyCurrent when the main copy is not to be written,
// Transferred to go on.
Outcome DecideMain(TFileInstance& instance, const TransferArgs& args, const std::string& openPath,
                   const Found& found, Plan& plan, HeldSource* source) {
    const std::string path = args.DestDir + RecName(args.Rec);
    const bool taken = found.Taken();
    plan.mainPrefix.clear();
    plan.mainIsCurrent = taken && IsCurrentFile(args, source, path, found, plan.mainIsSource);
    if (plan.mainIsCurrent && args.DeleteSource && !plan.mainIsSource) {
        if (source == nullptr) {
            // Held elsewhere: nothing can be compared, and the move cannot complete.
            if (platform::IsExistingFile(openPath)) {
                instance.LastError = msg::OpenOrCreateFailed;
                return Outcome::Failed;
            }
        } else {
            plan.mainIsCurrent = IsDeliveredCopy(args, *source, path);
        }
    }
    if (plan.mainIsCurrent) return Outcome::AlreadyCurrent;
    if (taken && args.DestDubl && source != nullptr &&
        FindDeliveredDuplicate(args, *source, args.DestDir, plan.mainPrefix)) {
        plan.mainIsCurrent = true;
        instance.ArcName = plan.mainPrefix;
        return Outcome::AlreadyCurrent;
    }
    plan.mainPrefix = GetDestPrefixFor(instance, args.DestDir, args.DestDubl, taken);
    if (args.DestDubl) instance.ArcName = plan.mainPrefix;
    return plan.mainPrefix.empty() ? Outcome::Failed : Outcome::Transferred;
}

// The second prefix by GetDestPrefix, unless SecondDir holds this file already under
// its name or, with SecondDubl, in its duplicates folder (only told when the source is
// held); false leaves the reason in LastError.
bool DecideSecond(TFileInstance& instance, const TransferArgs& args, Plan& plan,
                  HeldSource* source) {
    if (args.SecondDir.empty()) return true;
    const std::string found = args.SecondDir + RecName(args.Rec);
    const bool taken = Look(found).Taken();
    plan.secondDelivered = false;
    if (taken && source != nullptr && IsDeliveredCopy(args, *source, found)) {
        plan.secondDelivered = true;
        plan.secondPrefix = args.SecondDir;
    } else if (taken && args.SecondDubl && source != nullptr &&
               FindDeliveredDuplicate(args, *source, args.SecondDir, plan.secondPrefix)) {
        plan.secondDelivered = true;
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

// Renames a sealed temporary copy to `prefix` + `name`. A name found taken there since
// it was looked at is decided as a taken name by
// `decide`, which answers false with LastError set, or true with `prefix` set anew, or
// empty when the destination holds this file already (the copy then goes). Inside a
// duplicates folder a taken stamped name is refused.
bool PlaceCopy(TFileInstance& instance, CreatedTarget& target, const std::string& dir,
               std::string& prefix, const std::string& name,
               const std::function<bool()>& decide) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (target.Place(prefix + name)) {
            case CreatedTarget::Placed::Done: return true;
            case CreatedTarget::Placed::Failed:
                instance.LastError = msg::OpenOrCreateFailed;
                return false;
            case CreatedTarget::Placed::Taken: break;
        }
        if (attempt > 0 || prefix != dir) break;
        if (!decide()) return false;
        if (prefix.empty()) {
            target = CreatedTarget();
            return true;
        }
    }
    instance.LastError = msg::TargetExists;
    return false;
}

// The transfer after the checks. Targets that this call created are removed on every way
// out except success.
//
// Every copy is written under a temporary name in the temporary folder of the directory
// it is written in (a destination, or TempDir for a staged copy), dated, written out to
// the disk, and only then renamed to its final name without replacing: a power cut leaves
// either a whole copy under a final name or none. The refusals come in this order: the
// up-to-date test, the main prefix, the second prefix, the source's open, the temporary
// copies. The source is opened first all
// the same (it is held from then on, so no other process can take it meanwhile); when
// it cannot be, the decisions due before its refusal are made before it is reported.
//
// A move completes what an interrupted one began: a destination that holds this file
// already (size, date and bytes, under its name or in the duplicates folder) gets no
// copy, and the source goes once every destination holds it.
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
        const Outcome main =
            DecideMain(instance, args, openPath, Look(args.DestDir + name), plan, nullptr);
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

    // What earlier transfers left under temporary names goes, once per directory.
    SweepLeftovers(instance, args.DestDir);
    if (hasSecond) SweepLeftovers(instance, args.SecondDir);
    // A move's source is renamed into its own directory's folder before it is deleted.
    if (args.DeleteSource) SweepLeftovers(instance, source.Dir());
    if (staging) SweepLeftovers(instance, args.TempDir);
    // One look at each destination name serves the up-to-date test, the taken-name test
    // and the prefix; the rename into place is the last test of a free name. A move that
    // is not staged leaves the look at DestDir's name to that rename.
    const bool looksFirst = LooksBeforeCopy(args);
    if (DecideMain(instance, args, openPath, looksFirst ? Look(args.DestDir + name) : Found{},
                   plan, &source) == Outcome::Failed)
        return Outcome::Failed;
    DeferredLook deferred(!looksFirst, [&] {
        const Found found = Look(args.DestDir + name);
        if (!found.Taken()) return;
        const std::string failure = instance.LastError;
        Plan late;
        if (DecideMain(instance, args, openPath, found, late, &source) != Outcome::Failed)
            instance.LastError = failure;
    });
    if (!DecideSecond(instance, args, plan, &source)) return Outcome::Failed;

    const bool staged = staging && !plan.mainIsCurrent;
    CreatedTarget mainTarget;
    CreatedTarget secondTarget;
    if (plan.mainIsCurrent && !(hasSecond && !plan.secondDelivered)) {
        // Every destination holds this file already: nothing is written. A move that
        // was interrupted after its copies were made completes here.
        if (!args.DeleteSource || plan.mainIsSource) return Outcome::AlreadyCurrent;
        if (CommitMove(source, nullptr) == MoveCommit::Changed) {
            instance.LastError = msg::SourceChangedLead + sourcePath + msg::SourceChangedTail;
            return Outcome::Failed;
        }
        return Outcome::AlreadyCurrent;
    }
    if (!plan.mainIsCurrent) {
        if (staged) {
            // DestDir's own name was looked at above; a stamped name in the duplicates
            // folder is tested by the rename into place, without replacing (a look-up of
            // it now would read the whole folder once more).
            const std::string finalPath = plan.mainPrefix + name;
            std::vector<std::string> keep = {openPath, args.DestDir + name, finalPath};
            if (hasSecond) {
                keep.push_back(args.SecondDir + name);
                keep.push_back(plan.secondPrefix + name);
            }
            RemoveStagedLeftover(tempPath, keep);
        }
        // A staged copy is written in the staging directory's temporary folder.
        mainTarget = CreatedTarget::CreateTemp(staged ? args.TempDir : args.DestDir);
        if (!mainTarget.IsOpen()) {
            instance.LastError = msg::OpenOrCreateFailed;
            return Outcome::Failed;
        }
    }
    bool writesSecond = hasSecond && !plan.secondDelivered;
    if (writesSecond) {
        secondTarget = CreatedTarget::CreateTemp(args.SecondDir);
        if (!secondTarget.IsOpen()) {
            instance.LastError = msg::OpenOrCreateFailed;
            return Outcome::Failed;
        }
    }

    // The copy starts at the source's start, whatever a comparison read before it.
    uint64_t copied = 0;
    if (!source.file().Rewind()) {
        instance.LastError = msg::ReadFailed + sourcePath;
        return Outcome::Failed;
    }
    switch (CopyBlocks(source.file(), plan.mainIsCurrent ? nullptr : &mainTarget.file(),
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
    const std::string mainPath = staged ? tempPath : plan.mainPrefix + name;
    const std::string secondPath = plan.secondPrefix + name;
    platform::FileTime time;
    if (!CopyTimeFor(args.Rec.Time, source.file(), time)) {
        instance.LastError = msg::DateFailed + (plan.mainIsCurrent ? secondPath : mainPath);
        return Outcome::Failed;
    }
    // Dated, then written out to the disk, before any copy takes its final name.
    if (!plan.mainIsCurrent && !DateTarget(instance, mainTarget, time, mainPath))
        return Outcome::Failed;
    if (writesSecond && !DateTarget(instance, secondTarget, time, secondPath))
        return Outcome::Failed;
    if (!plan.mainIsCurrent && !SealTarget(instance, mainTarget)) return Outcome::Failed;
    if (writesSecond && !SealTarget(instance, secondTarget)) return Outcome::Failed;
    if (!SourceUnchanged(instance, args, source, &copied, sourcePath)) return Outcome::Failed;

    // Switching to the directory that CurrentDir already names changes nothing, whether
    // or not it still exists: the test of the directory is spared.
    if (instance.CurrentDir.str() != args.SourceDir)
        SetCurrentDirectory(instance, args.SourceDir);
    buffer.Release();

    // Into place: the main copy first, then the second. Each copy is renamed through the
    // handle that wrote it, and a move holds each until its source is gone, so that a
    // source found changed takes the copies with it through their handles and no other
    // program opens one before that.
    if (staged) {
        // From the staging directory into DestDir's prefix: a rename, so on one drive. The
        // staged copy and the second copy go with a failed transfer; a stamped name taken
        // in the duplicates folder is refused as a taken name.
        const CreatedTarget::Placed placed = mainTarget.Place(plan.mainPrefix + name);
        if (placed == CreatedTarget::Placed::Taken && plan.mainPrefix != args.DestDir) {
            instance.LastError = msg::TargetExists;
            return Outcome::Failed;
        }
        if (placed != CreatedTarget::Placed::Done) {
            instance.LastError = msg::MoveFailed + name + msg::MoveFrom + tempPath +
                                 msg::MoveTo + plan.mainPrefix + msg::MoveEnd;
            return Outcome::Failed;
        }
    } else if (!plan.mainIsCurrent) {
        auto decide = [&] {
            if (DecideMain(instance, args, openPath, Look(args.DestDir + name), plan, &source) ==
                Outcome::Failed)
                return false;
            if (plan.mainIsCurrent) plan.mainPrefix.clear();
            return true;
        };
        if (!PlaceCopy(instance, mainTarget, args.DestDir, plan.mainPrefix, name, decide))
            return Outcome::Failed;
        deferred.Placed();
    }
    if (writesSecond) {
        auto decide = [&] {
            if (!DecideSecond(instance, args, plan, &source)) return false;
            if (plan.secondDelivered) plan.secondPrefix.clear();
            return true;
        };
        if (!PlaceCopy(instance, secondTarget, args.SecondDir, plan.secondPrefix, name, decide))
            return Outcome::Failed;
    }
    const bool mainIsCurrent = plan.mainIsCurrent;
    // The source goes only when every destination holds it and the file that DestDir
    // holds is not the source itself (a destination that is the source directory).
    const bool deletes = args.DeleteSource && !(mainIsCurrent && plan.mainIsSource);
    if (!deletes) {
        mainTarget.file().Close();
        secondTarget.file().Close();
        mainTarget.Commit();
        secondTarget.Commit();
        return mainIsCurrent ? Outcome::SecondOnly : Outcome::Transferred;
    }
    // Every copy is on disk under its final name. A source that cannot be deleted stays,
    // and the transfer still succeeded.
    if (CommitMove(source, &copied) == MoveCommit::Changed) {
        instance.LastError = msg::SourceChangedLead + sourcePath + msg::SourceChangedTail;
        return Outcome::Failed;
    }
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
