// The source file of a transfer, held open with no sharing from the first read to its
// deletion, so that no other program can read, change or take it in between.
#pragma once
#include <cstdint>
#include <string>

#include "platform/file.h"

namespace carry {

class HeldSource {
public:
    // Opens `path` for reading with no sharing. For a move (`deletable`) it asks for delete
    // access as well, so that the file can be deleted through this handle; where that open
    // is refused (no right to delete, say) it opens as for a copy and deletes by path.
    static HeldSource Open(const std::string& path, bool deletable);

    bool IsOpen() const { return file_.IsOpen(); }
    // The directory of the source's path, with its closing backslash.
    std::string Dir() const { return path_.substr(0, path_.find_last_of('\\') + 1); }
    platform::File& file() { return file_; }

    // Notes the source's size, last-write time and change time, read through the handle,
    // before a move copies it. False when the system cannot tell them.
    bool NoteState();
    // True when the source still has the size, last-write time and change time noted
    // and, with `copied` (the bytes that a copy read), that is its size. A writer outside
    // the sharing rules (a Linux process under Wine, or one that closes and reopens its
    // file) can change a file under a handle held with no sharing: such a source was not
    // copied whole. The change time catches a writer that puts the old last-write time
    // back: every write and every change of a date moves it, and nothing sets it back.
    bool Unchanged(const uint64_t* copied);
    // The source's whole size, through the handle; false when the system cannot tell it.
    bool Size(uint64_t& size) { return file_.Size64(size); }

    // Deletes the source and lets it go. Through the handle it is first renamed into the
    // library's folder of the source directory, under a temporary name, then marked for
    // deletion and closed, and the temporary name is looked up there: a small folder,
    // where a look for a missing name is cheap, where the source directory is read whole
    // under Wine. A directory that refuses changes refuses the rename at once, and the
    // source stays under its name. A source that stays after its rename goes back under
    // its own name as the file system holds it, case included, whatever case the record
    // gives it. Where the name cannot be read, the rename or the mark is refused, or there
    // is no delete access, it is closed and deleted by path, and its own path is looked up.
    // True only when the file is then found gone: a directory that refuses the removal
    // lets the mark be set and keeps the file all the same. Never flushes: the source
    // was only read. A crash after the rename leaves the source under a temporary name,
    // once every copy is in place; a sweep of that folder removes it.
    bool Delete();

private:
    // Renames the source through its handle into the temporary folder of its directory;
    // `parked` is its new path.
    bool Park(std::string& parked);

    platform::File file_;
    std::string path_;
    bool withDelete_ = false;
    uint64_t size_ = 0;
    platform::FileTime written_;
    platform::FileTime changed_;
};

}  // namespace carry
