// The last step of every move, for both transfers: the one place where a source is
// deleted, and only once it is proven to be what was copied.
#pragma once
#include <cstdint>

#include "transfer/held_source.h"

namespace carry {

enum class MoveCommit {
    Deleted,     // the source was what was copied, and its path is empty now
    Changed,     // the source changed since it was noted: it stays, untouched
    NotDeleted,  // the source was unchanged, but its path still holds it
};

// Runs once every copy is written, dated, flushed and under its final name. Reads the
// source's size, last-write time and change time through the handle that holds it and
// compares them with what was noted before the copy, and with `copied` (the bytes the
// copy read; null when nothing was copied); then deletes the source through that handle
// and checks that its path is empty.
MoveCommit CommitMove(HeldSource& source, const uint64_t* copied);

}  // namespace carry
