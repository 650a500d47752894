// What a power cut can leave of a directory tree, replayed from a record of file calls
// (support/call_record.h) under this model: calls that change names and metadata (create,
// rename, delete, set end, set time) persist in the order they were made; a file's bytes
// persist up to its last flush, and writes made after it may be absent, torn, present,
// or covered by the size while they read as zeros; nothing after the cut persists.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/call_record.h"
#include "support/tree.h"

namespace carry::test {

// How the writes made since a file's last flush came through the cut.
enum class Unflushed { Present, Absent, TornAtHalf, ZeroFilled };
const char* UnflushedName(Unflushed how);

struct CutFile {
    std::vector<uint8_t> bytes;
    std::optional<uint64_t> lastWrite;  // none when written after it was last dated
};

// A tree as the cut leaves it, by path relative to the root ('\' between parts).
struct CutState {
    std::map<std::string, CutFile> files;
    std::set<std::string> dirs;
    // A digest of everything above, to tell states apart.
    uint64_t Digest() const;
};

class PowerCutModel {
public:
    // `root` ends with a backslash; `before` is what the tree held before the first call
    // and `dirs` its directories (relative), all of it on disk for good.
    PowerCutModel(std::string root, const Tree& before, const std::vector<std::string>& dirs);

    // Follows the next call; false when the model cannot, with the reason in error().
    bool Apply(const RecordedCall& call);
    const std::string& error() const { return error_; }
    // True when a call of this kind can change what a cut leaves.
    static bool ChangesDisk(const RecordedCall& call);
    // True when some file still named has writes that were not flushed.
    bool HasUnflushed() const;
    // What a cut now leaves, with every file's unflushed writes come through as `how`.
    CutState State(Unflushed how) const;

private:
    struct Change {
        bool isWrite = false;
        uint64_t offset = 0;           // a write's
        std::vector<uint8_t> bytes;    // a write's
        uint64_t size = 0;             // a new end's
    };
    struct Node {
        std::vector<uint8_t> durable;  // as of the last flush
        std::vector<Change> changes;   // since then, in order
        std::vector<uint8_t> live;     // what the running system reads
        std::optional<uint64_t> lastWrite;
        int handles = 0;
        bool deletePending = false;
        std::string key;               // the name it is linked under; empty once unlinked
    };
    struct Handle {
        int node = 0;
        uint64_t position = 0;
    };
    struct Entry {
        std::string path;  // as created
        int node = 0;
    };

    std::string Key(const std::string& path) const;  // upper-cased, relative; "" outside
    bool Fail(const std::string& why);
    void Unlink(int node);
    Node* NodeOf(const void* handle, Handle** h = nullptr);
    std::vector<uint8_t> Content(const Node& node, Unflushed how) const;

    std::string root_;
    std::map<std::string, Entry> names_;  // by Key
    std::map<std::string, std::string> dirs_;  // Key -> relative path as made
    std::vector<Node> nodes_;
    std::map<const void*, Handle> handles_;
    std::string error_;
};

}  // namespace carry::test
