// The last step of every move, for both transfers: the one place where a source is
// deleted, and only once it is proven to be what was copied; and the test of that proof,
// which a move also makes after its copy.
#pragma once
#include <cstdint>
#include <string>

#include "frame/instance.h"
#include "transfer/held_source.h"

namespace carry {

// True when the source of a move still has the size, last-write time and change time
// noted before the copy and, with `copied` (the bytes that the copy read), was read
// whole. Otherwise LastError names `sourcePath` as a source that changed while it was
// copied: the move must keep it, and its copies go.
bool SourceAsNoted(TFileInstance& instance, HeldSource& source, const uint64_t* copied,
                   const std::string& sourcePath);

enum class MoveCommit {
    Deleted,     // the source was what was copied, and its path is empty now
    Changed,     // the source changed since it was noted: it stays, untouched
    NotDeleted,  // the source was unchanged, but its path still holds it
};

// Runs once every copy is written, dated, flushed and under its final name. Tests the
// source as SourceAsNoted does (Changed leaves its message in LastError; `copied` is null
// when nothing was copied), then deletes it through the handle that holds it and checks
// that its path is empty.
MoveCommit CommitMove(TFileInstance& instance, HeldSource& source, const uint64_t* copied,
                      const std::string& sourcePath);

}  // namespace carry
