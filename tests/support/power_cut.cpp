/*
 * Replays recorded file calls against an in-memory tree and works out what a power cut would leave
 * at that point. Upper-cased relative names lead to entries, entries and open handles lead to
 * nodes by index, and a node holds its flushed bytes, its live bytes and the changes between them.
 * Apply must see the calls in the order they were made, because handle positions, pending deletes
 * and renames build on earlier calls. State reads the model without changing it, so several
 * outcomes can be taken between two calls.
 */
#include "support/power_cut.h"

#include <algorithm>
#include <string_view>

#include "platform/file.h"

namespace carry::test {

using platform::FileOp;

namespace {

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string WithoutTrailingBackslash(std::string path) {
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

// Grows the target with zeros when the write starts past its end: 4 bytes at offset 10 of an empty
// file give 14 bytes, the first ten zero. An empty write returns first and so never extends it.
void Place(std::vector<uint8_t>& to, uint64_t offset, const uint8_t* bytes, size_t n) {
    if (n == 0) return;
    if (to.size() < offset + n) to.resize(offset + n, 0);
    std::copy(bytes, bytes + n, to.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

const char* UnflushedName(Unflushed how) {
    switch (how) {
        case Unflushed::Present: return "present";
        case Unflushed::Absent: return "absent";
        case Unflushed::TornAtHalf: return "torn at half";
        case Unflushed::ZeroFilled: return "covered by the size, reading as zeros";
    }
    return "?";
}

uint64_t CutState::Digest() const {
    // The result depends on order, which the sorted map and set keep stable. std::hash is only
    // promised to agree within one run, so digests should not be stored.
    uint64_t digest = 1469598103934665603ull;
    auto mix = [&](uint64_t v) { digest = (digest ^ v) * 1099511628211ull; };
    const std::hash<std::string_view> hash;
    for (const auto& [path, f] : files) {
        mix(hash(path));
        mix(f.bytes.size());
        mix(hash(std::string_view(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size())));
        mix(f.lastWrite.value_or(1));
    }
    for (const std::string& d : dirs) mix(hash(d) + 7);
    return digest;
}

// Starting files have equal durable and live bytes and no changes, so each way of cutting leaves
// them as they are. Only a file's immediate parent is added to the directories: a\b\c.txt adds a\b
// but not a, which must come from dirs.
PowerCutModel::PowerCutModel(std::string root, const Tree& before,
                             const std::vector<std::string>& dirs)
    : root_(std::move(root)) {
    for (const std::string& d : dirs) dirs_[Upper(d)] = d;
    for (const auto& [path, state] : before) {
        Node node;
        node.durable = node.live = state.bytes;
        platform::FileTime t;
        if (platform::FileTimeFromDos(state.date, t)) node.lastWrite = t.ticks;
        node.key = Upper(path);
        names_[node.key] = {path, static_cast<int>(nodes_.size())};
        nodes_.push_back(std::move(node));
        const size_t cut = path.find_last_of('\\');
        if (cut != std::string::npos) dirs_[Upper(path.substr(0, cut))] = path.substr(0, cut);
    }
}

std::string PowerCutModel::Key(const std::string& path) const {
    if (path.size() <= root_.size() || Upper(path.substr(0, root_.size())) != Upper(root_))
        return {};
    return Upper(WithoutTrailingBackslash(path.substr(root_.size())));
}

bool PowerCutModel::Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
    return false;
}

// The node stays in nodes_, since handles refer to it by index and may still read or write it. Its
// key must be used for the erase before it is cleared.
void PowerCutModel::Unlink(int node) {
    Node& n = nodes_[node];
    if (!n.key.empty()) names_.erase(n.key);
    n.key.clear();
    n.deletePending = false;
}

// The pointer goes into a vector, so it holds only until a node is added.
PowerCutModel::Node* PowerCutModel::NodeOf(const void* handle, Handle** h) {
    const auto found = handles_.find(handle);
    if (found == handles_.end()) return nullptr;
    if (h != nullptr) *h = &found->second;
    return &nodes_[found->second.node];
}

bool PowerCutModel::ChangesDisk(const RecordedCall& call) {
    switch (call.op) {
        case FileOp::Open: return call.createsMissing || call.truncates;
        case FileOp::Write:
        case FileOp::Flush:
        case FileOp::SetTime:
        case FileOp::SetEnd:
        case FileOp::Rename:
        case FileOp::Delete:
        // The last close can carry out a pending delete, so a close counts; Mark only sets the
        // flag and removes no name by itself.
        case FileOp::Close:
        case FileOp::MakeDir:
        case FileOp::RemoveDir: return true;
        default: return false;
    }
}

bool PowerCutModel::Apply(const RecordedCall& c) {
    Handle* h = nullptr;
    switch (c.op) {
        case FileOp::Open: {
            const std::string key = Key(c.path);
            if (key.empty()) {
                if (c.writeAccess || c.createsMissing) return Fail("a file written outside the tree: " + c.path);
                return true;  // read outside the tree: not followed
            }
            int node = -1;
            const auto found = names_.find(key);
            if (found != names_.end()) {
                node = found->second.node;
                if (c.truncates) {
                    nodes_[node].live.clear();
                    // Logged as a new end of 0, so the replay drops the durable bytes even when
                    // later writes are lost.
                    nodes_[node].changes.push_back({false, 0, {}, 0});
                }
            } else if (dirs_.count(key)) {
                return true;  // a directory opened for its attributes
            } else if (!c.createsMissing) {
                return Fail("an open of a file the model does not hold: " + c.path);
            } else {
                node = static_cast<int>(nodes_.size());
                nodes_.push_back({});
                nodes_.back().key = key;
                names_[key] = {c.path.substr(root_.size()), node};
            }
            if (handles_.count(c.handle)) return Fail("a handle answered twice: " + c.path);
            handles_[c.handle] = {node, 0};
            ++nodes_[node].handles;
            if (c.deleteOnClose) nodes_[node].deletePending = true;
            return true;
        }
        case FileOp::Read:
            if (NodeOf(c.handle, &h) != nullptr) h->position += c.transferred;
            return true;
        case FileOp::Seek:
            if (NodeOf(c.handle, &h) != nullptr) h->position = c.position;
            return true;
        case FileOp::Write: {
            Node* n = NodeOf(c.handle, &h);
            if (n == nullptr) return Fail("a write through a handle the model does not hold");
            Place(n->live, h->position, c.bytes.data(), c.bytes.size());
            n->changes.push_back({true, h->position, c.bytes, 0});
            h->position += c.bytes.size();
            n->lastWrite.reset();
            return true;
        }
        case FileOp::Flush:
            if (Node* n = NodeOf(c.handle)) {
                n->durable = n->live;
                n->changes.clear();
            }
            return true;
        case FileOp::SetTime:
            if (Node* n = NodeOf(c.handle); n != nullptr && c.hasTime) n->lastWrite = c.lastWrite;
            return true;
        case FileOp::SetEnd: {
            Node* n = NodeOf(c.handle, &h);
            if (n == nullptr) return Fail("a new end through a handle the model does not hold");
            const uint64_t size = c.sizeAtPosition ? h->position : c.newSize;
            n->live.resize(size, 0);
            n->changes.push_back({false, 0, {}, size});
            return true;
        }
        case FileOp::Mark:
            if (Node* n = NodeOf(c.handle)) n->deletePending = c.markOn;
            return true;
        case FileOp::Rename: {
            if (!c.newPathKnown) return Fail("a rename through a handle, which the model cannot follow");
            const std::string from = Key(c.path), to = Key(c.newPath);
            const auto found = names_.find(from);
            if (from.empty() || to.empty() || found == names_.end())
                return Fail("a rename the model cannot follow: " + c.path + " to " + c.newPath);
            // Without this return the file would find itself as the taken name, and be refused or
            // unlinked.
            if (from == to) return true;  // a change of case only: nothing changes
            const int node = found->second.node;
            const auto taken = names_.find(to);
            if (taken != names_.end()) {
                if (!c.replace) return Fail("a rename onto a name taken, without replacing: " + c.newPath);
                // The replaced node must lose its key before the name is given away; a later close
                // of it could otherwise erase the new entry.
                Unlink(taken->second.node);
            }
            names_.erase(from);
            names_[to] = {c.newPath.substr(root_.size()), node};
            nodes_[node].key = to;
            return true;
        }
        case FileOp::Delete: {
            const auto found = names_.find(Key(c.path));
            if (found == names_.end()) return Fail("a delete of a file the model does not hold: " + c.path);
            const int node = found->second.node;
            if (nodes_[node].handles > 0)
                nodes_[node].deletePending = true;  // goes with the last handle
            else
                Unlink(node);
            return true;
        }
        case FileOp::Close: {
            const auto found = handles_.find(c.handle);
            if (found == handles_.end()) return true;  // not a file the model follows
            // The index is copied out first, because erasing the handle invalidates the iterator.
            // A node already replaced by a rename has an empty key, so its Unlink touches no name.
            const int node = found->second.node;
            handles_.erase(found);
            if (--nodes_[node].handles == 0 && nodes_[node].deletePending) Unlink(node);
            return true;
        }
        case FileOp::MakeDir: {
            const std::string key = Key(c.path);
            if (key.empty()) return Fail("a directory made outside the tree: " + c.path);
            dirs_[key] = WithoutTrailingBackslash(c.path.substr(root_.size()));
            return true;
        }
        case FileOp::RemoveDir:
            dirs_.erase(Key(c.path));
            return true;
        case FileOp::List:
        case FileOp::Query:
            return true;
    }
    return true;
}

bool PowerCutModel::HasUnflushed() const {
    // Walks names rather than nodes, so a deleted or replaced file with unflushed writes does not
    // count.
    for (const auto& [key, entry] : names_)
        if (!nodes_[entry.node].changes.empty()) return true;
    return false;
}

// Starts from the flushed bytes and replays the logged changes in order; size changes take effect
// even when the writes are lost.
std::vector<uint8_t> PowerCutModel::Content(const Node& node, Unflushed how) const {
    if (node.changes.empty() || how == Unflushed::Present) return node.live;
    std::vector<uint8_t> bytes = node.durable;
    uint64_t budget = 0;
    // Half of the unflushed bytes survive, spent from the earliest write on: writes of 6 and 4
    // bytes give a budget of 5, so the first keeps 5 bytes and the second none. An odd total
    // rounds down.
    if (how == Unflushed::TornAtHalf) {
        for (const Change& ch : node.changes) budget += ch.bytes.size();
        budget /= 2;
    }
    for (const Change& ch : node.changes) {
        if (!ch.isWrite) {
            bytes.resize(ch.size, 0);
            continue;
        }
        switch (how) {
            case Unflushed::Absent:
            case Unflushed::Present:
                break;
            case Unflushed::TornAtHalf: {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(budget, ch.bytes.size()));
                Place(bytes, ch.offset, ch.bytes.data(), n);
                budget -= n;
                break;
            }
            case Unflushed::ZeroFilled:
                // Only the size grows: 4 durable bytes and a lost write of 6 at offset 4 give 10
                // bytes, the last six zero. Durable bytes under a write keep their old values.
                if (bytes.size() < ch.offset + ch.bytes.size())
                    bytes.resize(ch.offset + ch.bytes.size(), 0);
                break;
        }
    }
    return bytes;
}

CutState PowerCutModel::State(Unflushed how) const {
    CutState state;
    for (const auto& [key, entry] : names_) {
        const Node& node = nodes_[entry.node];
        // Files are listed by the spelling they were created or renamed with, not by the
        // upper-cased key.
        state.files[entry.path] = {Content(node, how), node.lastWrite};
    }
    for (const auto& [key, dir] : dirs_) state.dirs.insert(dir);
    return state;
}

}  // namespace carry::test
