/*
 * Sets the directory and masks that the scan joins into search patterns, which is why the
 * directory gets a trailing backslash.
 */
#include "queue/workdir.h"

#include "fileops/queries.h"

namespace carry {
namespace {

std::string Trimmed(const std::string& piece) {
    size_t begin = 0;
    size_t end = piece.size();
    while (begin < end && static_cast<unsigned char>(piece[begin]) <= 32) ++begin;
    while (end > begin && static_cast<unsigned char>(piece[end - 1]) <= 32) --end;
    return piece.substr(begin, end - begin);
}

}  // namespace

bool SetCurrentDirectory(TFileInstance& instance, std::string dir) {
    if (!dir.empty() && dir.back() != '\\' && dir.size() < ShortString::kCapacity)
        dir.push_back('\\');
    if (dir.empty() || !IsDirExists(dir)) return false;
    instance.CurrentDir = dir;
    return true;
}

void SetCurrentMask(TFileInstance& instance, const std::string& mask) {
    instance.MaskList.clear();
    if (mask.find(',') == std::string::npos) {
        // Kept untrimmed, and an empty text gives one empty mask, whereas a lone comma gives an
        // empty list.
        instance.MaskList.push_back(mask);
        return;
    }
    std::string piece;
    auto flush = [&] {
        std::string trimmed = Trimmed(piece);
        if (!trimmed.empty()) instance.MaskList.push_back(std::move(trimmed));
        piece.clear();
    };
    // For "*.txt, ,*.doc" the middle piece trims to nothing and two masks remain.
    for (char c : mask) {
        if (c == ',')
            flush();
        else
            piece.push_back(c);
    }
    // The last piece has no comma after it to flush it.
    flush();
}

}  // namespace carry
