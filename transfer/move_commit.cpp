/*
 * Compares the held source with its noted state and deletes it only on a match; NoteState must
 * have run before.
 */
#include "transfer/move_commit.h"

#include "frame/messages.h"

namespace carry {

bool SourceAsNoted(TFileInstance& instance, HeldSource& source, const uint64_t* copied,
                   const std::string& sourcePath) {
    if (source.Unchanged(copied)) return true;
    instance.LastError = msg::SourceChangedLead + sourcePath + msg::SourceChangedTail;
    return false;
}

MoveCommit CommitMove(TFileInstance& instance, HeldSource& source, const uint64_t* copied,
                      const std::string& sourcePath) {
    if (!SourceAsNoted(instance, source, copied, sourcePath)) return MoveCommit::Changed;
    // Delete closes the handle whatever it returns, so `source` cannot be tested again afterwards.
    return source.Delete() ? MoveCommit::Deleted : MoveCommit::NotDeleted;
}

}  // namespace carry
