#include "transfer/move_commit.h"

namespace carry {

MoveCommit CommitMove(HeldSource& source, const uint64_t* copied) {
    if (!source.Unchanged(copied)) return MoveCommit::Changed;
    return source.Delete() ? MoveCommit::Deleted : MoveCommit::NotDeleted;
}

}  // namespace carry
