// CopyFileExt: the checks, then the transfer as a sequence of steps (hold the source,
// decide each destination, create the copies, copy, date and seal, place, commit), with
// ArcName and the working directory settled once, at the end.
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
#include "transfer/transfer_sweep.h"

namespace carry {
namespace {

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

// Where the copies go, as the decisions on each destination leave it.
struct Plan {
    bool mainIsCurrent = false;    // DestDir (or its duplicates folder) holds the file
    bool mainIsSource = false;     // DestDir's file is the source itself
    bool secondDecided = false;    // the second destination was decided, refused or not
    bool secondDelivered = false;  // SecondDir holds this file already
    std::string mainPrefix;    // empty while undecided, when refused, and when current
    std::string mainArc;       // what ArcName reports of the main decision (DestDubl)
    std::string secondPrefix;  // empty when refused; also ArcName's with SecondDubl
};

// Refused: LastError says why; Current: the destination holds the file already, and no
// copy is written there; Copy: the copy goes under the prefix decided.
enum class Decision { Refused, Current, Copy };

// The main decision, from what a look at DestDir's name `found`: the up-to-date test,
// then GetDestPrefix. `source`: the source when this call holds it. In a move, a file
// current by size and date is the copy delivered only when its bytes are the source's:
// one that differs, or that cannot be compared, counts as a taken name. With DestDubl a
// taken name is also looked for in the duplicates folder, where a copy of this file
// delivered by an earlier transfer counts as the main copy. Refused leaves the reason in
// LastError.
Decision DecideMain(TFileInstance& instance, const TransferArgs& args, const std::string& openPath,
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
                return Decision::Refused;
            }
        } else {
            plan.mainIsCurrent = IsDeliveredCopy(args, *source, path);
        }
    }
    if (plan.mainIsCurrent) return Decision::Current;
    std::string delivered;
    if (taken && args.DestDubl && source != nullptr &&
        FindDeliveredDuplicate(args, *source, args.DestDir, delivered)) {
        plan.mainIsCurrent = true;
        plan.mainArc = delivered;
        return Decision::Current;
    }
    plan.mainPrefix = GetDestPrefixFor(instance, args.DestDir, args.DestDubl, taken);
    plan.mainArc = plan.mainPrefix;
    return plan.mainPrefix.empty() ? Decision::Refused : Decision::Copy;
}

// The second prefix by GetDestPrefix, unless SecondDir holds this file already under
// its name or, with SecondDubl, in its duplicates folder (only told when the source is
// held); false leaves the reason in LastError.
bool DecideSecond(TFileInstance& instance, const TransferArgs& args, Plan& plan,
                  HeldSource* source) {
    if (args.SecondDir.empty()) return true;
    const std::string found = args.SecondDir + RecName(args.Rec);
    const bool taken = Look(found).Taken();
    plan.secondDecided = true;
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
    return !plan.secondPrefix.empty();
}

// Renames a sealed temporary copy to `prefix` + `name`. A name found taken there since
// it was looked at is decided as a taken name by `decide`, which answers false with
// LastError set, or true with `prefix` set anew, or `delivered` when the destination
// holds this file already (the copy then goes). Inside a duplicates folder a taken
// stamped name is refused.
bool PlaceCopy(TFileInstance& instance, CreatedTarget& target, const std::string& dir,
               const std::string& prefix, const std::string& name,
               const std::function<bool(std::string& prefix, bool& delivered)>& decide) {
    std::string at = prefix;
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (target.Place(at + name)) {
            case CreatedTarget::Placed::Done: return true;
            case CreatedTarget::Placed::Failed:
                instance.LastError = msg::OpenOrCreateFailed;
                return false;
            case CreatedTarget::Placed::Taken: break;
        }
        if (attempt > 0 || at != dir) break;
        bool delivered = false;
        if (!decide(at, delivered)) return false;
        if (delivered) {
            target = CreatedTarget();
            return true;
        }
    }
    instance.LastError = msg::TargetExists;
    return false;
}

// The transfer once the checks have passed. Each step answers false with the reason in
// LastError; the copies that it created are removed on every way out but success,
// through the handles that wrote them.
//
// Every copy is written under a temporary name in the temporary folder of the directory
// it is written in (a destination, or TempDir for a staged copy), dated, written out to
// the disk, and only then renamed to its final name without replacing: a power cut leaves
// either a whole copy under a final name or none. The refusals come in this order: the
// up-to-date test, the main prefix, the second prefix, the source's open, the temporary
// copies. The source is opened first all the same (it is held from then on, so no other
// process can take it meanwhile); when it cannot be, the decisions due before its refusal
// are made before it is reported.
//
// A move completes what an interrupted one began: a destination that holds this file
// already (size, date and bytes, under its name or in the duplicates folder) gets no
// copy, and the source goes once every destination holds it.
class Transfer {
public:
    Transfer(TFileInstance& instance, const TransferArgs& args)
        : instance_(instance), args_(args), name_(RecName(args.Rec)),
          sourcePath_(args.SourceDir + name_),
          openPath_(SourceOpenPath(instance, args.SourceDir, args.Rec)),
          hasSecond_(!args.SecondDir.empty()), looksFirst_(LooksBeforeCopy(args)) {}

    bool Run();
    // ArcName from the decisions made (the main prefix with DestDubl, the second with
    // SecondDubl, which wins), and the working directory: the source directory once the
    // copies were whole, as it was otherwise.
    void Settle();

private:
    // The steps, in their order. Each answers false with the reason in LastError.
    bool AllocateBuffer();
    // Opens the source with no sharing (and, for a move, delete access): held from here to
    // its deletion, so that no other program can read, change or take it meanwhile.
    bool HoldSource();
    // A source that cannot be held is refused after the decisions due before its open.
    bool RefuseUnheldSource();
    // A move notes the source's size and times, so that one changed meanwhile is kept.
    bool NoteSourceOfMove();
    // The main decision: by a look at DestDir's name, or, for a move into DestDir alone,
    // DestDir itself, the rename into place being the look.
    bool DecideDestDir();
    bool DecideSecondDir();
    // The look at DestDir's name that a failed move makes when it left the look to the
    // rename into place: a refusal there answers instead of the later failure.
    void LateLook();
    bool EveryDestinationHoldsIt() const;
    // Every destination holds the file already: nothing is written, and a move's source goes.
    bool CompleteWithoutCopy();
    // A temporary copy for each destination still to be served, marked to go with its
    // handle; a staged one in TempDir's folder.
    bool CreateTemporaryCopies();
    // The whole source into every copy, from the same reads; a move's source unchanged.
    bool CopySource();
    // Every copy dated and written out to the disk; a move's source still unchanged.
    bool DateAndWriteOut();
    // Each copy under its final name, by a rename that replaces nothing; a name taken
    // since it was looked at is decided as a taken name.
    bool PlaceMainCopy();
    bool PlaceSecondCopy();
    // A taken main name found at the rename, decided as a taken name.
    bool DecideMainAtRename(std::string& prefix, bool& delivered);
    // The copies kept; a move's source deleted, once proven unchanged.
    bool CommitTransfer();
    bool Failure(const std::string& message);
    // For a move: the source is still as it was noted, `copied_` bytes read whole.
    bool SourceAsCopied();

    TFileInstance& instance_;
    const TransferArgs& args_;
    const std::string name_;
    const std::string sourcePath_;  // as the record names it, for the messages
    const std::string openPath_;    // the same file, by the name it was listed under
    const bool hasSecond_;
    // A move into DestDir alone leaves the look at DestDir's name to its rename into place.
    const bool looksFirst_;
    bool staged_ = false;       // the main copy is written in TempDir
    bool writesSecond_ = false;
    bool copiesWhole_ = false;  // every copy written, dated and sealed
    uint64_t copied_ = 0;
    Plan plan_;
    platform::Buffer buffer_;
    HeldSource source_;
    CreatedTarget main_;
    CreatedTarget second_;
};

bool Transfer::Run() {
    if (!AllocateBuffer()) return false;
    if (!HoldSource()) return RefuseUnheldSource();
    if (!NoteSourceOfMove()) return false;
    SweepTransferLeftovers(instance_, args_, source_);
    if (!DecideDestDir()) return false;
    DeferredLook deferred(!looksFirst_, [this] { LateLook(); });
    if (!DecideSecondDir()) return false;
    if (EveryDestinationHoldsIt()) return CompleteWithoutCopy();
    if (!CreateTemporaryCopies() || !CopySource() || !DateAndWriteOut()) return false;
    copiesWhole_ = true;
    buffer_.Release();
    // Into place: the main copy first, then the second. Each copy is renamed through the
    // handle that wrote it, and a move holds each until its source is gone, so that a
    // source found changed takes the copies with it through their handles and no other
    // program opens one before that.
    if (!PlaceMainCopy()) return false;
    deferred.Placed();
    if (!PlaceSecondCopy()) return false;
    return CommitTransfer();
}

void Transfer::Settle() {
    if (args_.DestDubl) instance_.ArcName = plan_.mainArc;
    if (args_.SecondDubl && plan_.secondDecided) instance_.ArcName = plan_.secondPrefix;
    // Switching to the directory that CurrentDir already names changes nothing, whether
    // or not it still exists: the test of the directory is spared.
    if (copiesWhole_ && instance_.CurrentDir.str() != args_.SourceDir)
        SetCurrentDirectory(instance_, args_.SourceDir);
}

bool Transfer::Failure(const std::string& message) {
    instance_.LastError = message;
    return false;
}

bool Transfer::SourceAsCopied() {
    return !args_.DeleteSource || SourceAsNoted(instance_, source_, &copied_, sourcePath_);
}

bool Transfer::AllocateBuffer() {
    buffer_ = platform::Buffer::Allocate(CopyBlockSize);
    return buffer_ ? true : Failure(msg::NoMemory);
}

bool Transfer::HoldSource() {
    source_ = HeldSource::Open(openPath_, args_.DeleteSource);
    return source_.IsOpen();
}

bool Transfer::RefuseUnheldSource() {
    const Decision main =
        DecideMain(instance_, args_, openPath_, Look(args_.DestDir + name_), plan_, nullptr);
    if (main == Decision::Refused) return false;
    if (main == Decision::Current && !hasSecond_) return true;  // nothing to copy
    if (!DecideSecond(instance_, args_, plan_, nullptr)) return false;
    return Failure(msg::OpenOrCreateFailed);
}

bool Transfer::NoteSourceOfMove() {
    // A move notes what it copies, so that a source changed meanwhile is never deleted.
    if (!args_.DeleteSource || source_.NoteState()) return true;
    return Failure(msg::ReadFailed + sourcePath_);
}

bool Transfer::DecideDestDir() {
    // One look at each destination name serves the up-to-date test, the taken-name test
    // and the prefix; the rename into place is the last test of a free name. A move that
    // is not staged leaves the look at DestDir's name to that rename.
    const Found found = looksFirst_ ? Look(args_.DestDir + name_) : Found{};
    return DecideMain(instance_, args_, openPath_, found, plan_, &source_) != Decision::Refused;
}

bool Transfer::DecideSecondDir() { return DecideSecond(instance_, args_, plan_, &source_); }

void Transfer::LateLook() {
    const Found found = Look(args_.DestDir + name_);
    if (!found.Taken()) return;
    // One look: a name found free leaves the decision, and the failure's reason, as they were.
    const std::string failure = instance_.LastError;
    Plan late = plan_;
    if (DecideMain(instance_, args_, openPath_, found, late, &source_) != Decision::Refused)
        instance_.LastError = failure;
    plan_.mainArc = late.mainArc;
}

bool Transfer::EveryDestinationHoldsIt() const {
    return plan_.mainIsCurrent && !(hasSecond_ && !plan_.secondDelivered);
}

bool Transfer::CompleteWithoutCopy() {
    // Nothing is written. A move that was interrupted after its copies were made
    // completes here: the source goes, unless DestDir's file is the source itself.
    if (!args_.DeleteSource || plan_.mainIsSource) return true;
    return CommitMove(instance_, source_, nullptr, sourcePath_) != MoveCommit::Changed;
}

bool Transfer::CreateTemporaryCopies() {
    staged_ = !args_.TempDir.empty() && !plan_.mainIsCurrent;
    writesSecond_ = hasSecond_ && !plan_.secondDelivered;
    if (!plan_.mainIsCurrent) {
        if (staged_) {
            // DestDir's own name was looked at above; a stamped name in the duplicates
            // folder is tested by the rename into place, without replacing (a look-up of
            // it now would read the whole folder once more).
            const std::string finalPath = plan_.mainPrefix + name_;
            std::vector<std::string> keep = {openPath_, args_.DestDir + name_, finalPath};
            if (hasSecond_) {
                keep.push_back(args_.SecondDir + name_);
                keep.push_back(plan_.secondPrefix + name_);
            }
            RemoveStagedLeftover(args_.TempDir + name_, keep);
        }
        // A staged copy is written in the staging directory's temporary folder.
        main_ = CreatedTarget::CreateTemp(staged_ ? args_.TempDir : args_.DestDir);
        if (!main_.IsOpen()) return Failure(main_.RefusalMessage(msg::OpenOrCreateFailed));
    }
    if (writesSecond_) {
        second_ = CreatedTarget::CreateTemp(args_.SecondDir);
        if (!second_.IsOpen()) return Failure(second_.RefusalMessage(msg::OpenOrCreateFailed));
    }
    return true;
}

bool Transfer::CopySource() {
    // The copy starts at the source's start, whatever a comparison read before it.
    if (!source_.file().Rewind()) return Failure(msg::ReadFailed + sourcePath_);
    switch (CopyBlocks(source_.file(), main_.IsOpen() ? &main_.file() : nullptr,
                       writesSecond_ ? &second_.file() : nullptr, buffer_.data(),
                       YieldAfterBlock::Yes, copied_)) {
        case CopyOutcome::ReadFailed: return Failure(msg::ReadFailed + sourcePath_);
        case CopyOutcome::MainWriteFailed:
        case CopyOutcome::SecondWriteFailed: return Failure(msg::StreamWriteError);
        case CopyOutcome::Done: break;
    }
    return SourceAsCopied();
}

bool Transfer::DateAndWriteOut() {
    // The paths that the copies are to have: the messages name them.
    const std::string mainPath = staged_ ? args_.TempDir + name_ : plan_.mainPrefix + name_;
    const std::string secondPath = plan_.secondPrefix + name_;
    platform::FileTime time;
    if (!CopyTimeFor(args_.Rec.Time, source_.file(), time))
        return Failure(msg::DateFailed + (main_.IsOpen() ? mainPath : secondPath));
    // Dated, then written out to the disk, before any copy takes its final name.
    if (main_.IsOpen() && !main_.file().SetLastWrite(time))
        return Failure(msg::DateFailed + mainPath);
    if (writesSecond_ && !second_.file().SetLastWrite(time))
        return Failure(msg::DateFailed + secondPath);
    if (main_.IsOpen() && !main_.Seal()) return Failure(msg::StreamWriteError);
    if (writesSecond_ && !second_.Seal()) return Failure(msg::StreamWriteError);
    return SourceAsCopied();
}

bool Transfer::PlaceMainCopy() {
    if (!main_.IsOpen()) return true;
    if (staged_) {
        // From the staging directory into DestDir's prefix: a rename, so on one drive. The
        // staged copy and the second copy go with a failed transfer.
        const CreatedTarget::Placed placed = main_.Place(plan_.mainPrefix + name_);
        if (placed == CreatedTarget::Placed::Done) return true;
        if (placed == CreatedTarget::Placed::Taken && plan_.mainPrefix != args_.DestDir) {
            // A stamped name taken in the duplicates folder: refused as a look before the
            // copy would have refused it, the working directory unchanged.
            copiesWhole_ = false;
            return Failure(msg::TargetExists);
        }
        return Failure(msg::MoveFailed + name_ + msg::MoveFrom + args_.TempDir + name_ +
                       msg::MoveTo + plan_.mainPrefix + msg::MoveEnd);
    }
    return PlaceCopy(instance_, main_, args_.DestDir, plan_.mainPrefix, name_,
                     [this](std::string& prefix, bool& delivered) {
                         return DecideMainAtRename(prefix, delivered);
                     });
}

bool Transfer::DecideMainAtRename(std::string& prefix, bool& delivered) {
    // Where this rename is the only look at DestDir's name, what it finds is answered as
    // a look before the copy would have answered it: a refusal, or a file delivered
    // already, leaves ArcName and the working directory as that look would.
    if (!looksFirst_) {
        copiesWhole_ = false;
        plan_.mainArc.clear();
    }
    const Decision main =
        DecideMain(instance_, args_, openPath_, Look(args_.DestDir + name_), plan_, &source_);
    if (main == Decision::Refused) return false;
    delivered = main == Decision::Current;
    prefix = plan_.mainPrefix;
    if (!delivered) copiesWhole_ = true;
    return true;
}

bool Transfer::PlaceSecondCopy() {
    if (!writesSecond_) return true;
    return PlaceCopy(instance_, second_, args_.SecondDir, plan_.secondPrefix, name_,
                     [this](std::string& prefix, bool& delivered) {
                         if (!DecideSecond(instance_, args_, plan_, &source_)) return false;
                         delivered = plan_.secondDelivered;
                         prefix = plan_.secondPrefix;
                         return true;
                     });
}

bool Transfer::CommitTransfer() {
    // The source goes only when every destination holds it and the file that DestDir
    // holds is not the source itself (a destination that is the source directory).
    if (!args_.DeleteSource || (plan_.mainIsCurrent && plan_.mainIsSource)) {
        main_.file().Close();
        second_.file().Close();
        main_.Commit();
        second_.Commit();
        return true;
    }
    // Every copy is on disk under its final name. A source that cannot be deleted stays,
    // and the transfer still succeeded.
    if (CommitMove(instance_, source_, &copied_, sourcePath_) == MoveCommit::Changed) return false;
    main_.Commit();
    second_.Commit();
    main_.file().Close();
    second_.file().Close();
    return true;
}

}  // namespace

bool CopyFileExt(TFileInstance& instance, const TransferArgs& given) {
    const TransferArgs args = WithTrailingBackslashes(given);
    instance.ArcName.clear();
    if (!DestinationsUsable(instance, args)) return false;

    Transfer transfer(instance, args);
    bool ok = false;
    try {
        ok = transfer.Run();
    } catch (const std::bad_alloc&) {
        instance.LastError = msg::NoMemory;
    }
    transfer.Settle();
    return ok;
}

}  // namespace carry
