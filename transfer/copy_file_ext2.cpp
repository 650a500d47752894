#include "transfer/copy_file_ext2.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "fileops/queries.h"
#include "frame/interface_types.h"
#include "frame/messages.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "transfer/compare_dest.h"
#include "transfer/dest_prep.h"
#include "transfer/copy_loop.h"
#include "transfer/copy_time.h"
#include "transfer/held_source.h"
#include "transfer/target_guard.h"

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
        if (IsDirExists(dir)) return;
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

// The part of the transfer that runs once the source is found. Every step answers
// false with LastError written; the copies made so far go with the object unless the
// whole transfer succeeded.
class Transfer {
public:
    Transfer(TFileInstance& instance, const TransferArgs& args, std::string sourcePath)
        : instance_(instance), args_(args), rec_(args.Rec), sourcePath_(std::move(sourcePath)),
          hasSecond_(!args.SecondDir.empty()) {}

    bool Run();
    bool SecondAccepted() const { return !secondPrefix_.empty(); }
    // The name under which the second copy was written (or found delivered); empty when
    // there is none.
    std::string SecondName() const { return hasSecond_ ? RecName(secondRec_) : std::string(); }

private:
    bool SettlePrefixes();
    bool OpenSource();
    bool Prove(bool& delivered, std::string& prefix, const std::string& dir, TFileInfoRec& rec,
               bool dublFlag);
    bool CreateTargets();
    bool Copy();
    // Gives a complete target, still open, the time that every copy carries, and with
    // `seal` writes it out to stay.
    bool Finish(CreatedTarget& target, const platform::FileTime& time, bool seal);
    bool Seal(CreatedTarget& target);
    bool Close(CreatedTarget& target);
    bool CloseTargets();
    bool PlaceStagedCopy();

    TFileInstance& instance_;
    const TransferArgs& args_;
    TFileInfoRec rec_;        // the main copy's record; its name may be rewritten
    TFileInfoRec secondRec_{};
    const std::string sourcePath_;
    const bool hasSecond_;
    std::string mainPrefix_;
    std::string secondPrefix_;
    // A destination that already holds the file (found identical) gets no copy.
    bool mainDelivered_ = false;
    bool secondDelivered_ = false;
    HeldSource source_;
    CreatedTarget main_;
    CreatedTarget second_;
};

bool Transfer::Run() {
    if (!SettlePrefixes()) return false;
    const bool writes = !mainDelivered_ || (hasSecond_ && !secondDelivered_);
    // Every destination holds the file already, and the source stays: nothing to do.
    if (!writes && !args_.DeleteSource) return true;
    if (!OpenSource() || !CreateTargets() || !Copy() || !CloseTargets()) return false;
    if (!args_.TempDir.empty() && !PlaceStagedCopy()) return false;
    // The copies are on disk; the source goes last, and the copies with it when it cannot,
    // so that the file is transferred once or not at all.
    if (args_.DeleteSource && !source_.Delete()) {
        instance_.LastError = msg::DeleteSourceFailed + sourcePath_;
        return false;
    }
    main_.Commit();
    second_.Commit();
    return true;
}

bool Transfer::SettlePrefixes() {
    if (!args_.TempDir.empty()) {
        // A staged copy that an earlier transfer left behind goes; DestDir is compared
        // once the new staged copy is complete.
        mainPrefix_ = args_.TempDir;
        const std::string name = RecName(rec_);
        const std::string staged = mainPrefix_ + name;
        // Only a leftover is deleted: never the source itself or a file of a destination
        // (a staging directory that is one of the others). The identities, each an open,
        // are asked only when a file stands there.
        if (FileExistsAt(staged) && platform::DistinctFiles(staged, sourcePath_) &&
            platform::DistinctFiles(staged, args_.DestDir + name) &&
            (!hasSecond_ || platform::DistinctFiles(staged, args_.SecondDir + name)))
            platform::DeletePath(staged);
    } else {
        const DestDecision main =
            CompareDestFile(instance_, args_.DestDir, rec_, args_.DestDubl, sourcePath_);
        if (main.prefix.empty()) return false;
        mainPrefix_ = main.prefix;
        mainDelivered_ = main.delivered;
    }
    if (!mainDelivered_ && !CheckFreeSpace(instance_, mainPrefix_, rec_.Size)) return false;
    if (!hasSecond_) return true;
    secondRec_ = rec_;
    const DestDecision second =
        CompareDestFile(instance_, args_.SecondDir, secondRec_, args_.SecondDubl, sourcePath_);
    if (second.prefix.empty()) return false;
    secondPrefix_ = second.prefix;
    secondDelivered_ = second.delivered;
    instance_.ArcName = secondPrefix_;
    return true;
}

bool Transfer::OpenSource() {
    // The source first: while another program holds it, no target is created. From here
    // to its deletion no other program can read or change it.
    source_ = HeldSource::Open(sourcePath_, args_.DeleteSource);
    if (!source_.IsOpen()) {
        instance_.LastError = msg::OpenFailed2 + sourcePath_;
        return false;
    }
    if (!args_.DeleteSource) return true;
    // A move deletes its source on the strength of a file found identical only once its
    // bytes are proven equal; one that differs is decided as a content that differs.
    if (mainDelivered_ &&
        !Prove(mainDelivered_, mainPrefix_, args_.DestDir, rec_, args_.DestDubl))
        return false;
    if (hasSecond_ && secondDelivered_ &&
        !Prove(secondDelivered_, secondPrefix_, args_.SecondDir, secondRec_, args_.SecondDubl))
        return false;
    if (hasSecond_) instance_.ArcName = secondPrefix_;
    return true;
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
    delivered = false;
    prefix = DecideDiffering(instance_, dir, rec, dublFlag);
    return !prefix.empty();
}

bool Transfer::CreateTargets() {
    if (!mainDelivered_) {
        const std::string mainPath = mainPrefix_ + RecName(rec_);
        main_ = CreatedTarget::Create(mainPath, false);
        if (!main_.IsOpen()) {
            instance_.LastError = msg::CreateFailed2 + mainPath;
            return false;
        }
    }
    if (hasSecond_ && !secondDelivered_) {
        const std::string secondPath = secondPrefix_ + RecName(secondRec_);
        second_ = CreatedTarget::Create(secondPath, false);
        if (!second_.IsOpen()) {
            instance_.LastError = msg::CreateFailed2 + secondPath;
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
                              YieldAfterBlock::No)) {
        case CopyOutcome::ReadFailed:
            instance_.LastError = msg::ReadFailed + sourcePath_;
            return false;
        case CopyOutcome::MainWriteFailed:
            instance_.LastError = msg::WriteFailed + main_.path();
            return false;
        case CopyOutcome::SecondWriteFailed:
            instance_.LastError = msg::WriteFailed + second_.path();
            return false;
        case CopyOutcome::Done:
            break;
    }
    CreatedTarget& first = main_.IsOpen() ? main_ : second_;
    platform::FileTime time;
    if (!CopyTimeFor(rec_.Time, source_.file(), time)) {
        instance_.LastError = msg::DateFailed + first.path();
        return false;
    }
    // The staged copy stays marked until the completion step knows where it goes.
    const bool staged = !args_.TempDir.empty();
    if (main_.IsOpen() && !Finish(main_, time, !staged)) return false;
    if (second_.IsOpen() && !Finish(second_, time, true)) return false;
    return true;
}

bool Transfer::Finish(CreatedTarget& target, const platform::FileTime& time, bool seal) {
    if (!target.file().SetLastWrite(time)) {
        instance_.LastError = msg::DateFailed + target.path();
        return false;
    }
    return !seal || Seal(target);
}

bool Transfer::Seal(CreatedTarget& target) {
    if (target.Seal()) return true;
    instance_.LastError = msg::WriteFailed + target.path();
    return false;
}

bool Transfer::CloseTargets() {
    // A close can be the first to report that data did not reach the disk. The staged
    // copy is closed by the completion step.
    const bool staged = !args_.TempDir.empty();
    for (CreatedTarget* target : {&main_, &second_}) {
        if (staged && target == &main_) continue;
        if (target->IsOpen() && !Close(*target)) return false;
    }
    return true;
}

bool Transfer::Close(CreatedTarget& target) {
    if (target.file().Close()) return true;
    instance_.LastError = msg::WriteFailed + target.path();
    return false;
}

bool Transfer::PlaceStagedCopy() {
    // The staged copy holds the source's bytes: DestDir is compared with the source,
    // read through its handle, while the staged copy stays open and marked, so that
    // whatever the answer, a copy that is not wanted goes with its handle.
    const std::string staged = main_.path();
    DestDecision decision = CompareDestFile(instance_, args_.DestDir, rec_, args_.DestDubl,
                                            sourcePath_, &source_.file());
    if (decision.prefix.empty()) return false;
    if (decision.delivered && args_.DeleteSource &&
        !Prove(decision.delivered, decision.prefix, args_.DestDir, rec_, args_.DestDubl))
        return false;
    if (decision.delivered) {
        // DestDir holds the file already: the staged copy goes.
        main_ = CreatedTarget();
        mainDelivered_ = true;
        return true;
    }
    const std::string target = decision.prefix + RecName(rec_);
    if (!Seal(main_) || !Close(main_)) return false;
    // The move fails rather than replace a file that appeared meanwhile.
    if (!platform::MovePath(staged, target)) {
        instance_.LastError = msg::MoveFailed2 + staged + msg::MoveTo + target;
        return false;
    }
    main_.MovedTo(target);
    return true;
}

}  // namespace

bool CopyFileExt2(TFileInstance& instance, const TransferArgs& args) {
    CurrentDirRestorer restorer(instance);
    if (!DirectoriesExist(instance, args)) return false;
    if (!CheckFreeSpace(instance, args.DestDir, args.Rec.Size)) return false;
    std::string sourcePath = args.SourceDir + RecName(args.Rec);
    if (!FileExistsAt(sourcePath)) {
        instance.LastError = msg::SourceMissingLead + sourcePath + msg::SourceMissingTail;
        return false;
    }

    instance.LastError.clear();
    instance.ArcFileName.clear();
    instance.CurrentDir = args.SourceDir;
    Transfer transfer(instance, args, std::move(sourcePath));
    const bool ok = transfer.Run();
    if (!transfer.SecondAccepted()) instance.ArcName.clear();
    if (ok) instance.ArcFileName = transfer.SecondName();
    return ok;
}

}  // namespace carry
