// A target file that a transfer creates: removed again unless the transfer commits, so a
// failed transfer leaves no empty, partial or undated copy behind, and a process that
// dies while writing one leaves none either.
#pragma once
#include <cstdint>
#include <string>

#include "platform/file.h"

namespace carry {

class CreatedTarget {
public:
    CreatedTarget() = default;
    CreatedTarget(CreatedTarget&& other) noexcept;
    CreatedTarget& operator=(CreatedTarget&& other) noexcept;
    CreatedTarget(const CreatedTarget&) = delete;
    CreatedTarget& operator=(const CreatedTarget&) = delete;
    // Unless committed, discards the file: through its handle while it is open (so no
    // other program can open it between the close and the deletion), by path otherwise.
    ~CreatedTarget();

    // Creates a new temporary file in the temporary folder of `dir` (the folder is made
    // when missing) for writing, with delete access and no sharing. It is marked at once to
    // be deleted when it is closed, so that it goes with its process whatever ends it,
    // until it is sealed; where the system refuses the mark, the file is created all the
    // same and discarded by path. The copy reaches its final name through Place. On
    // failure the result owns nothing and Error() holds the system's code.
    static CreatedTarget CreateTemp(const std::string& dir);

    // The message for a CreateTemp that failed: one that names the temporary folder when
    // that folder cannot be made or used (a file stands under its name, or the directory
    // refuses it) or when no name could be drawn for it; `fileMessage`, the transfer's own
    // text, when the file itself was refused.
    std::string RefusalMessage(std::string fileMessage) const;

    bool IsOpen() const { return file_.IsOpen(); }
    // True while the guard still discards the file unless committed.
    bool IsOwned() const { return owned_; }
    uint32_t Error() const { return error_; }
    platform::File& file() { return file_; }
    const std::string& path() const { return path_; }

    // For a complete, dated copy: writes it out to the disk and takes back the deletion
    // mark, so that it stays once closed. The file stays open, and the guard still
    // discards it unless committed. False when the flush or the unmarking fails.
    bool Seal();

    enum class Placed { Done, Taken, Failed };
    // For a sealed copy: renames it through its handle to `finalPath`, on the same volume,
    // without replacing anything. Taken: a file stands at `finalPath` (the copy stays
    // where it was); Failed: any other refusal of the rename. The copy stays open either
    // way, and the guard still discards it unless committed.
    Placed Place(const std::string& finalPath);
    // The file stays on disk from now on; it is closed, if still open, when the guard goes.
    void Commit() { owned_ = false; }

private:
    // Creates `path`, which must not exist yet, as CreateTemp describes.
    static CreatedTarget CreateNew(const std::string& path);
    void Discard();

    // Why CreateTemp made no file.
    enum class Refusal : uint8_t { File, Folder, NoName };

    platform::File file_;
    std::string path_;
    std::string folder_;  // CreateTemp's folder, without its final backslash
    Refusal refusal_ = Refusal::File;
    bool owned_ = false;
    bool marked_ = false;  // the open file is marked to be deleted on close
    uint32_t error_ = 0;
};

}  // namespace carry
