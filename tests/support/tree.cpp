/*
 * Walks a directory tree into a map from relative path to bytes and date, and writes single files
 * back from such a state.
 */
#include "support/tree.h"

#include <stdexcept>

#include "platform/file.h"
#include "platform/listing.h"
#include "support/scratch.h"

namespace carry::test {
namespace {

void Collect(const std::string& root, const std::string& relative, Tree& tree) {
    std::vector<platform::DirEntry> entries;
    {
        platform::DirListing listing(root + relative + "*");
        platform::DirEntry e;
        while (listing.Next(e))
            if (e.name != "." && e.name != "..") entries.push_back(e);
    }
    for (const auto& e : entries) {
        const std::string path = relative + e.name;
        // Directories get no entry of their own, so an empty one does not show in a snapshot. A
        // file x.txt in sub is keyed "sub\x.txt".
        if (e.IsDirectory()) {
            Collect(root, path + "\\", tree);
        } else {
            tree[path] = FileState{ReadAll(root + path), DateOf(root + path)};
        }
    }
}

}  // namespace

Tree Snapshot(const std::string& root) {
    Tree tree;
    Collect(root, "", tree);
    return tree;
}

void PutFile(const std::string& path, const FileState& state) {
    platform::File f = platform::File::Open(path, platform::Access::Write, platform::ShareNone,
                                            platform::Disposition::CreateAlways);
    const uint32_t size = static_cast<uint32_t>(state.bytes.size());
    // The date is set after the write, on the same handle, because writing would otherwise move it
    // to the current time.
    if (!f.IsOpen() || (size > 0 && !f.Write(state.bytes.data(), size)) ||
        !f.SetLastWriteDos(state.date))
        throw std::runtime_error("cannot write " + path);
}

}  // namespace carry::test
