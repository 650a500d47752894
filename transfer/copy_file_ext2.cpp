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
    // The name under which the second copy was written; empty when there is none.
    std::string SecondName() const { return hasSecond_ ? RecName(secondRec_) : std::string(); }

private:
    bool SettlePrefixes();
    bool Copy();
    bool CopyContent(File& source);
    // Gives a complete target, still open, the time that every copy carries.
    bool Date(CreatedTarget& target, const platform::FileTime& time);
    bool PlaceStagedCopy();

    TFileInstance& instance_;
    const TransferArgs& args_;
    TFileInfoRec rec_;        // the main copy's record; its name may be rewritten
    TFileInfoRec secondRec_{};
    const std::string sourcePath_;
    const bool hasSecond_;
    std::string mainPrefix_;
    std::string secondPrefix_;
    CreatedTarget main_;
    CreatedTarget second_;
};

bool Transfer::Run() {
    if (!SettlePrefixes() || !Copy()) return false;
    if (!args_.TempDir.empty() && !PlaceStagedCopy()) return false;
    if (args_.DeleteSource && !platform::DeletePath(sourcePath_)) {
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
        // (a staging directory that is one of the others).
        const bool elsewhere = !platform::SameFile(staged, sourcePath_) &&
                               !platform::SameFile(staged, args_.DestDir + name) &&
                               !(hasSecond_ && platform::SameFile(staged, args_.SecondDir + name));
        if (elsewhere && FileExistsAt(staged)) platform::DeletePath(staged);
    } else {
        mainPrefix_ = CompareDestFile(instance_, args_.DestDir, rec_, args_.DestDubl, sourcePath_);
        if (mainPrefix_.empty()) return false;
    }
    if (!CheckFreeSpace(instance_, mainPrefix_, rec_.Size)) return false;
    if (!hasSecond_) return true;
    secondRec_ = rec_;
    const std::string prefix =
        CompareDestFile(instance_, args_.SecondDir, secondRec_, args_.SecondDubl, sourcePath_);
    if (prefix.empty()) return false;
    secondPrefix_ = prefix;
    instance_.ArcName = secondPrefix_;
    return true;
}

bool Transfer::Copy() {
    // The source first: while another program holds it, no target is created.
    File source = File::Open(sourcePath_, Access::Read, platform::ShareNone,
                             Disposition::OpenExisting);
    if (!source.IsOpen()) {
        instance_.LastError = msg::OpenFailed2 + sourcePath_;
        return false;
    }
    const std::string mainPath = mainPrefix_ + RecName(rec_);
    main_ = CreatedTarget::Create(mainPath, false);
    if (!main_.IsOpen()) {
        instance_.LastError = msg::CreateFailed2 + mainPath;
        return false;
    }
    if (hasSecond_) {
        const std::string secondPath = secondPrefix_ + RecName(secondRec_);
        second_ = CreatedTarget::Create(secondPath, false);
        if (!second_.IsOpen()) {
            instance_.LastError = msg::CreateFailed2 + secondPath;
            return false;
        }
    }
    if (!CopyContent(source)) return false;
    platform::FileTime time;
    if (!CopyTimeFor(rec_.Time, source, time)) {
        instance_.LastError = msg::DateFailed + main_.path();
        return false;
    }
    if (!Date(main_, time)) return false;
    if (hasSecond_ && !Date(second_, time)) return false;
    source.Close();
    // A close can be the first to report that data did not reach the disk.
    if (!main_.file().Close()) {
        instance_.LastError = msg::WriteFailed + main_.path();
        return false;
    }
    if (hasSecond_ && !second_.file().Close()) {
        instance_.LastError = msg::WriteFailed + second_.path();
        return false;
    }
    return true;
}

bool Transfer::CopyContent(File& source) {
    platform::Buffer buffer = platform::Buffer::Allocate(CopyBlockSize);
    if (!buffer) {
        instance_.LastError = msg::NoMemory;
        return false;
    }
    switch (carry::CopyBlocks(source, &main_.file(), hasSecond_ ? &second_.file() : nullptr,
                       buffer.data(), YieldAfterBlock::No)) {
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
            return true;
    }
    return false;
}

bool Transfer::Date(CreatedTarget& target, const platform::FileTime& time) {
    if (target.file().SetLastWrite(time)) return true;
    instance_.LastError = msg::DateFailed + target.path();
    return false;
}

bool Transfer::PlaceStagedCopy() {
    const std::string staged = main_.path();
    const std::string prefix =
        CompareDestFile(instance_, args_.DestDir, rec_, args_.DestDubl, staged);
    if (prefix.empty()) return false;
    const std::string target = prefix + RecName(rec_);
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
