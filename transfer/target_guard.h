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

    // Creates `path` for writing, with delete access and no sharing. A final path is
    // created only when no file of that name exists (`replace` false); a staged copy
    // replaces what is there. The new file is marked at once to be deleted when it is
    // closed, so that it goes with its process whatever ends it; where the system
    // refuses the mark, the file is created all the same and discarded by path. On
    // failure the result owns nothing and Error() holds the system's code.
    static CreatedTarget Create(const std::string& path, bool replace);
    // Creates a new temporary file in the temporary folder of destination `dir` (the
    // folder is made when missing), as Create does: marked to go with its process until
    // it is sealed. The copy reaches its final name through Place.
    static CreatedTarget CreateTemp(const std::string& dir);

    bool IsOpen() const { return file_.IsOpen(); }
    // True while the guard still discards the file unless committed.
    bool IsOwned() const { return owned_; }
    uint32_t Error() const { return error_; }
    // True when the create failed and a file (not a directory) stands at the path.
    bool FailedAsTaken() const;
    platform::File& file() { return file_; }
    const std::string& path() const { return path_; }

    // For a complete, dated copy: writes it out to the disk and takes back the deletion
    // mark, so that it stays once closed. The file stays open, and the guard still
    // discards it unless committed. False when the flush or the unmarking fails.
    bool Seal();
    // The file now lives at `path` (it was moved there).
    void MovedTo(const std::string& path) { path_ = path; }

    enum class Placed { Done, Taken, Failed };
    // For a sealed copy: renames it through its handle to `finalPath`, on the same volume,
    // without replacing anything. Taken: a file stands at `finalPath` (the copy stays
    // where it was); Failed: any other refusal of the rename. The copy stays open either
    // way, and the guard still discards it unless committed.
    Placed Place(const std::string& finalPath);
    // Opens the closed file again at its path, with delete access and no sharing, so that
    // the guard discards it through its handle once more and no other program can open it
    // meanwhile. False when it cannot be opened; it is then discarded by path.
    bool Reopen();
    // The file stays on disk from now on; it is closed, if still open, when the guard goes.
    void Commit() { owned_ = false; }

private:
    void Discard();

    platform::File file_;
    std::string path_;
    bool owned_ = false;
    bool marked_ = false;  // the open file is marked to be deleted on close
    uint32_t error_ = 0;
};

}  // namespace carry
