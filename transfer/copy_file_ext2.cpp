#include "transfer/copy_file_ext2.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "fileops/queries.h"
#include "frame/interface_types.h"
#include "frame/messages.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "queue/listed_name.h"
#include "transfer/compare_dest.h"
#include "transfer/dest_prep.h"
#include "transfer/copy_loop.h"
#include "transfer/copy_time.h"
#include "transfer/deferred_look.h"
#include "transfer/held_source.h"
#include "transfer/move_commit.h"
#include "transfer/target_guard.h"
#include "transfer/target_open.h"
#include "transfer/transfer_sweep.h"

namespace carry {
namespace {

using platform::Access;
using platform::Disposition;
using platform::File;

// `pattern` with its first "%s" replaced by `text`; the text is never read as a format.
std::string FormatOne(std::string_view pattern, std::string_view text) {
    const size_t at = pattern.find("%s");
    if (at == std::string_view::npos) return std::string(pattern);
    std::string out(pattern.substr(0, at));
    out.append(text).append(pattern.substr(at + 2));
    return out;
}

// The directory test: every directory is tested, and the last one missing is named. An
// empty SourceDir or DestDir counts as missing (its path in the message is then empty).
bool DirectoriesExist(TFileInstance& instance, const TransferArgs& args) {
    bool missing = false;
    std::string missingDir;
    auto test = [&](const std::string& dir) {
        // A directory of 255 characters has no room for its backslash: its paths would
        // leave it, so it counts as missing.
        if (!dir.empty() && dir.back() == '\\' && IsDirExists(dir)) return;
        missing = true;
        missingDir = dir;
    };
    test(args.SourceDir);
    test(args.DestDir);
    if (!args.SecondDir.empty()) test(args.SecondDir);
    if (!args.TempDir.empty()) test(args.TempDir);
    if (missing) instance.LastError = FormatOne(msg::DirMissingPattern, missingDir);
    return !missing;
}

// Puts CurrentDir back to its value at construction when it goes.
class CurrentDirRestorer {
public:
    explicit CurrentDirRestorer(TFileInstance& instance)
        : instance_(instance), saved_(instance.CurrentDir.str()) {}
    ~CurrentDirRestorer() { instance_.CurrentDir = saved_; }
    CurrentDirRestorer(const CurrentDirRestorer&) = delete;
    CurrentDirRestorer& operator=(const CurrentDirRestorer&) = delete;

private:
    TFileInstance& instance_;
    std::string saved_;
};

// True when `a` and `b` begin with the same drive letter, case aside: a free-space
// query for one answers for the other.
bool SameDrive(const std::string& a, const std::string& b) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return !a.empty() && !b.empty() && upper(a[0]) == upper(b[0]);
}

// The part of the transfer that runs once the source is found. Every step answers
// false with LastError written; the copies made so far go with the object unless the
// whole transfer succeeded, through their handles: every copy stays open until then.
class Transfer {
public:
    Transfer(TFileInstance& instance, const TransferArgs& args, std::string sourcePath,
             std::string openPath)
        : instance_(instance), args_(args), rec_(args.Rec), sourcePath_(std::move(sourcePath)),
          openPath_(std::move(openPath)), hasSecond_(!args.SecondDir.empty()),
          staging_(!args.TempDir.empty()) {}

    bool Run();
    bool SecondAccepted() const { return !secondPrefix_.empty(); }
    // The name under which the second copy was written (or found delivered); empty when
    // there is none.
    std::string SecondName() const { return hasSecond_ ? RecName(secondRec_) : std::string(); }

private:
    bool SettlePrefixes();
    // The look at DestDir's name that a failed move makes when it left the look to the
    // rename into place: a refusal there answers instead of the later failure.
    void LateLook();
    bool SettleMain();
    bool SettleSecond();
    DestDecision Decide(const std::string& dir, TFileInfoRec& rec, bool dublFlag);
    bool Prove(bool& delivered, std::string& prefix, const std::string& dir, TFileInfoRec& rec,
               bool dublFlag);
    bool CreateTargets();
    bool Copy();
    // Gives a complete target, still open, the time that every copy carries, and with
    // `seal` writes it out to stay.
    bool Finish(CreatedTarget& target, const platform::FileTime& time, bool seal,
                const std::string& path);
    bool Seal(CreatedTarget& target, const std::string& path);
    bool Close(CreatedTarget& target, const std::string& path);
    bool CloseTargets();
    bool PlaceStagedCopy();
    bool PlaceCopy(CreatedTarget& target, const std::string& dir, std::string& prefix,
                   TFileInfoRec& rec, bool dublFlag, bool& delivered);
    bool SourceUnchanged(const uint64_t* copied);
    // The paths that the copies are to have: the messages name them.
    std::string MainPath() const { return mainPrefix_ + RecName(rec_); }
    std::string SecondPath() const { return secondPrefix_ + RecName(secondRec_); }

    TFileInstance& instance_;
    const TransferArgs& args_;
    TFileInfoRec rec_;        // the main copy's record; its name may be rewritten
    TFileInfoRec secondRec_{};
    const std::string sourcePath_;  // as the record names it, for the messages
    const std::string openPath_;    // the same file, by the name it was listed under
    const bool hasSecond_;
    const bool staging_;
    std::string mainPrefix_;
    std::string secondPrefix_;
    // A destination that already holds the file (found identical) gets no copy.
    bool mainDelivered_ = false;
    bool mainLookDeferred_ = false;
    bool secondDelivered_ = false;
    uint64_t copied_ = 0;
    HeldSource source_;
    CreatedTarget main_;
    CreatedTarget second_;
};

bool Transfer::Run() {
    // The source first, and held from here to its deletion: no other program can read
    // or take it meanwhile, and the comparisons read it through its handle. One that
    // cannot be opened fails once the destinations are decided, as it always has.
    source_ = HeldSource::Open(openPath_, args_.DeleteSource);
    if (source_.IsOpen() && args_.DeleteSource && !source_.NoteState()) {
        instance_.LastError = msg::ReadFailed + sourcePath_;
        return false;
    }
    // What earlier transfers left under temporary names goes, once per directory.
    if (source_.IsOpen()) SweepTransferLeftovers(instance_, args_, source_);
    // A move that is not staged leaves the look at DestDir's name to the rename into
    // place, the last test of a free name in any case.
    mainLookDeferred_ = source_.IsOpen() && !LooksBeforeCopy(args_);
    DeferredLook deferred(mainLookDeferred_, [this] { LateLook(); });
    if (!SettlePrefixes()) return false;
    if (!source_.IsOpen()) {
        instance_.LastError = msg::OpenFailed2 + sourcePath_;
        return false;
    }
    // A file found identical is this file delivered only once its bytes are proven
    // equal; one that differs is decided as a content that differs.
    if (mainDelivered_ &&
        !Prove(mainDelivered_, mainPrefix_, args_.DestDir, rec_, args_.DestDubl))
        return false;
    if (hasSecond_ && secondDelivered_ &&
        !Prove(secondDelivered_, secondPrefix_, args_.SecondDir, secondRec_, args_.SecondDubl))
        return false;
    if (hasSecond_) instance_.ArcName = secondPrefix_;
    if (!CreateTargets() || !Copy()) return false;
    const bool copied = main_.IsOpen() || second_.IsOpen();
    if (args_.DeleteSource && !SourceUnchanged(copied ? &copied_ : nullptr)) return false;
    // Into place, the main copy first: each copy was written, dated and written out to
    // the disk under its temporary name, and takes its final name without replacing.
    if (staging_) {
        if (!PlaceStagedCopy()) return false;
    } else if (main_.IsOpen() &&
               !PlaceCopy(main_, args_.DestDir, mainPrefix_, rec_, args_.DestDubl, mainDelivered_)) {
        return false;
    }
    deferred.Placed();
    if (second_.IsOpen()) {
        if (!PlaceCopy(second_, args_.SecondDir, secondPrefix_, secondRec_, args_.SecondDubl,
                       secondDelivered_))
            return false;
        instance_.ArcName = secondPrefix_;
    }
    if (!args_.DeleteSource) {
        if (!CloseTargets()) return false;
        main_.Commit();
        second_.Commit();
        return true;
    }
    // The copies are in place and still held; the source goes last, and the copies with
    // it when it cannot, so that the file is transferred once or not at all.
    switch (CommitMove(instance_, source_, copied ? &copied_ : nullptr, sourcePath_)) {
        case MoveCommit::Changed:
            return false;
        case MoveCommit::NotDeleted:
            instance_.LastError = msg::DeleteSourceFailed + sourcePath_;
            return false;
        case MoveCommit::Deleted:
            break;
    }
    main_.Commit();
    second_.Commit();
    // Written out before: a close that fails now loses nothing, and the copies stay.
    main_.file().Close();
    second_.file().Close();
    return true;
}

bool Transfer::PlaceCopy(CreatedTarget& target, const std::string& dir, std::string& prefix,
                         TFileInfoRec& rec, bool dublFlag, bool& delivered) {
    std::string path;
    for (int attempt = 0; attempt < 2; ++attempt) {
        path = prefix + RecName(rec);
        switch (target.Place(path)) {
            case CreatedTarget::Placed::Done:
                return true;
            case CreatedTarget::Placed::Failed:
                instance_.LastError = msg::CreateFailed2 + path;
                return false;
            case CreatedTarget::Placed::Taken:
                break;
        }
        if (attempt > 0) break;
        // Both copies aimed at one path: the second finds the first and replaces nothing.
        if (&target == &second_ && main_.IsOwned() && !platform::DistinctFiles(main_.path(), path)) {
            instance_.LastError = msg::CreateFailed2 + path;
            return false;
        }
        // Taken since it was compared: decided as a taken name, never replaced.
        DestDecision decision =
            CompareDestFile(instance_, dir, rec, dublFlag, openPath_, &source_.file());
        if (decision.prefix.empty()) return false;
        if (decision.delivered &&
            !Prove(decision.delivered, decision.prefix, dir, rec, dublFlag))
            return false;
        prefix = decision.prefix;
        if (decision.delivered) {
            delivered = true;
            target = CreatedTarget();
            return true;
        }
    }
    instance_.LastError = msg::CompareLead + ('"' + path + '"') + msg::CompareExists;
    return false;
}

bool Transfer::SourceUnchanged(const uint64_t* copied) {
    return SourceAsNoted(instance_, source_, copied, sourcePath_);
}

bool Transfer::SettlePrefixes() {
    if (!SettleMain()) return false;
    // DestDir's drive was asked already; another drive (a staging directory) is asked.
    if (!mainDelivered_ && !SameDrive(mainPrefix_, args_.DestDir) &&
        !CheckFreeSpace(instance_, mainPrefix_, rec_.Size))
        return false;
    return SettleSecond();
}

void Transfer::LateLook() {
    // One look: a name found free leaves the prefix, and the failure's reason, as they were.
    TFileInfoRec rec = args_.Rec;
    const std::string failure = instance_.LastError;
    if (!Decide(args_.DestDir, rec, args_.DestDubl).prefix.empty())
        instance_.LastError = failure;
}

bool Transfer::SettleMain() {
    if (mainLookDeferred_) {
        mainPrefix_ = args_.DestDir;
        mainDelivered_ = false;
        return true;
    }
    if (!staging_) {
        const DestDecision main = Decide(args_.DestDir, rec_, args_.DestDubl);
        if (main.prefix.empty()) return false;
        mainPrefix_ = main.prefix;
        mainDelivered_ = main.delivered;
        return true;
    }
    // A staged copy that an earlier transfer left behind goes; DestDir is compared once
    // the new staged copy is complete.
    mainPrefix_ = args_.TempDir;
    const std::string name = RecName(rec_);
    std::vector<std::string> keep = {openPath_, args_.DestDir + name};
    if (hasSecond_) keep.push_back(args_.SecondDir + name);
    RemoveStagedLeftover(mainPrefix_ + name, keep);
    return true;
}

bool Transfer::SettleSecond() {
    if (!hasSecond_) return true;
    secondRec_ = rec_;
    const DestDecision second = Decide(args_.SecondDir, secondRec_, args_.SecondDubl);
    if (second.prefix.empty()) return false;
    secondPrefix_ = second.prefix;
    secondDelivered_ = second.delivered;
    instance_.ArcName = secondPrefix_;
    return true;
}

DestDecision Transfer::Decide(const std::string& dir, TFileInfoRec& rec, bool dublFlag) {
    // One look at the name serves the test of a free name and the comparison; the rename
    // into place is the last test of a free name.
    if (!source_.IsOpen()) return CompareDestFile(instance_, dir, rec, dublFlag, openPath_);
    return CompareDestFile(instance_, dir, rec, dublFlag, openPath_, &source_.file());
}

bool Transfer::Prove(bool& delivered, std::string& prefix, const std::string& dir,
                     TFileInfoRec& rec, bool dublFlag) {
    const std::string found = dir + RecName(rec);
    bool same = false;
    if (!SameBytes(source_.file(), found, same)) {
        instance_.LastError = msg::CompareReadFailed + found + '"';
        return false;
    }
    if (same) return true;
    const DestDecision differing =
        DecideDiffering(instance_, dir, rec, dublFlag, &source_.file());
    delivered = differing.delivered;
    prefix = differing.prefix;
    return !prefix.empty();
}

bool Transfer::CreateTargets() {
    if (!mainDelivered_) {
        // A staged copy is written in the staging directory's temporary folder.
        main_ = CreatedTarget::CreateTemp(staging_ ? args_.TempDir : args_.DestDir);
        if (!main_.IsOpen()) {
            instance_.LastError = main_.RefusalMessage(msg::CreateFailed2 + MainPath());
            return false;
        }
    }
    if (hasSecond_ && !secondDelivered_) {
        second_ = CreatedTarget::CreateTemp(args_.SecondDir);
        if (!second_.IsOpen()) {
            instance_.LastError = second_.RefusalMessage(msg::CreateFailed2 + SecondPath());
            return false;
        }
    }
    return true;
}

bool Transfer::Copy() {
    if (!main_.IsOpen() && !second_.IsOpen()) return true;
    platform::Buffer buffer = platform::Buffer::Allocate(CopyBlockSize);
    if (!buffer) {
        instance_.LastError = msg::NoMemory;
        return false;
    }
    switch (carry::CopyBlocks(source_.file(), main_.IsOpen() ? &main_.file() : nullptr,
                              second_.IsOpen() ? &second_.file() : nullptr, buffer.data(),
                              YieldAfterBlock::No, copied_)) {
        case CopyOutcome::ReadFailed:
            instance_.LastError = msg::ReadFailed + sourcePath_;
            return false;
        case CopyOutcome::MainWriteFailed:
            instance_.LastError = msg::WriteFailed + MainPath();
            return false;
        case CopyOutcome::SecondWriteFailed:
            instance_.LastError = msg::WriteFailed + SecondPath();
            return false;
        case CopyOutcome::Done:
            break;
    }
    if (args_.DeleteSource && !SourceUnchanged(&copied_)) return false;
    platform::FileTime time;
    if (!CopyTimeFor(rec_.Time, source_.file(), time)) {
        instance_.LastError = msg::DateFailed + (main_.IsOpen() ? MainPath() : SecondPath());
        return false;
    }
    // The staged copy stays marked until the completion step knows where it goes.
    if (main_.IsOpen() && !Finish(main_, time, !staging_, MainPath())) return false;
    if (second_.IsOpen() && !Finish(second_, time, true, SecondPath())) return false;
    return true;
}

bool Transfer::Finish(CreatedTarget& target, const platform::FileTime& time, bool seal,
                      const std::string& path) {
    if (!target.file().SetLastWrite(time)) {
        instance_.LastError = msg::DateFailed + path;
        return false;
    }
    return !seal || Seal(target, path);
}

bool Transfer::Seal(CreatedTarget& target, const std::string& path) {
    if (target.Seal()) return true;
    instance_.LastError = msg::WriteFailed + path;
    return false;
}

bool Transfer::CloseTargets() {
    // A close can be the first to report that data did not reach the disk.
    for (CreatedTarget* target : {&main_, &second_})
        if (target->IsOpen() && !Close(*target, target->path())) return false;
    return true;
}

bool Transfer::Close(CreatedTarget& target, const std::string& path) {
    if (target.file().Close()) return true;
    instance_.LastError = msg::WriteFailed + path;
    return false;
}

bool Transfer::PlaceStagedCopy() {
    // The staged copy holds the source's bytes: DestDir is compared with the source,
    // read through its handle, while the staged copy stays open and marked, so that
    // whatever the answer, a copy that is not wanted goes with its handle.
    const std::string staged = MainPath();  // named before the comparison rewrites the name
    DestDecision decision = CompareDestFile(instance_, args_.DestDir, rec_, args_.DestDubl,
                                            openPath_, &source_.file());
    if (decision.prefix.empty()) return false;
    if (decision.delivered &&
        !Prove(decision.delivered, decision.prefix, args_.DestDir, rec_, args_.DestDubl))
        return false;
    if (decision.delivered) {
        // DestDir holds the file already: the staged copy goes.
        main_ = CreatedTarget();
        mainDelivered_ = true;
        return true;
    }
    const std::string target = decision.prefix + RecName(rec_);
    if (!Seal(main_, staged)) return false;
    // Renamed through the handle that wrote it, on one drive, never replacing a file that
    // appeared meanwhile; held until the source is gone, so that a source that cannot be
    // deleted takes the placed copy with it.
    if (main_.Place(target) != CreatedTarget::Placed::Done) {
        instance_.LastError = msg::MoveFailed2 + staged + msg::MoveTo + target;
        return false;
    }
    return true;
}

}  // namespace

bool CopyFileExt2(TFileInstance& instance, const TransferArgs& given) {
    const TransferArgs args = WithTrailingBackslashes(given);
    CurrentDirRestorer restorer(instance);
    if (!DirectoriesExist(instance, args)) return false;
    if (!CheckFreeSpace(instance, args.DestDir, args.Rec.Size)) return false;
    std::string sourcePath = args.SourceDir + RecName(args.Rec);
    std::string openPath = SourceOpenPath(instance, args.SourceDir, args.Rec);
    if (!FileExistsAt(openPath)) {
        instance.LastError = msg::SourceMissingLead + sourcePath + msg::SourceMissingTail;
        return false;
    }

    instance.LastError.clear();
    instance.ArcFileName.clear();
    instance.CurrentDir = args.SourceDir;
    Transfer transfer(instance, args, std::move(sourcePath), std::move(openPath));
    const bool ok = transfer.Run();
    if (!transfer.SecondAccepted()) instance.ArcName.clear();
    if (ok) instance.ArcFileName = transfer.SecondName();
    return ok;
}

}  // namespace carry
