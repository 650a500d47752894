/*
 * Tests names against wildcard masks in one loop, without recursion; a list matches as soon as one
 * of its masks does, and an empty list matches nothing.
 */
#include "carry/route/name_masks.h"

namespace carryhost {

bool MatchesMask(std::string_view name, std::string_view mask) {
    // Greedy matching with one point to come back to: the last `*` seen.
    size_t n = 0, m = 0;
    size_t starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starAt = m++;
            resumeAt = n;
        } else if (starAt != std::string_view::npos) {
            // Mask `*AB` on `AAB`: the star first takes nothing, `B` then fails against the second
            // `A`, and the retry gives the star one `A`.
            m = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

bool MatchesAnyMask(std::string_view name, const std::vector<std::string>& masks) {
    for (const std::string& mask : masks)
        if (MatchesMask(name, mask)) return true;
    return false;
}

}  // namespace carryhost
