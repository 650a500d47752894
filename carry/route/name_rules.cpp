#include "carry/route/name_rules.h"

#include "carry/route/name_masks.h"
#include "carry/text/values.h"
#include "platform/host/host_files.h"
#include "platform/host/wide_names.h"
#include "carrylib.h"

namespace carryhost {

const char* UntakeableReason(const carry::host::ListedName& listed) {
    if (!listed.ansiHolds) return kOutsideCodePage;
    if (listed.ansi.size() > sizeof(TFileInfoRec::Name)) return kTooLong;
    return ReservedNameReason(carry::host::UpperAnsi(listed.ansi));
}

const char* ReservedNameReason(const std::string& upperName) {
    if (upperName == ".CARRYLIB-TMP") return kLibraryFolderName;
    if (upperName == ".CARRY-CLAIMS") return kClaimFolderName;
    return nullptr;
}

std::string UpperName(const carry::host::ListedName& listed) {
    if (listed.ansiHolds) return carry::host::UpperAnsi(listed.ansi);
    std::string text = listed.utf8;
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::vector<std::string> ExcludeMasks(const std::string& exclude) {
    std::vector<std::string> masks;
    for (const std::string& mask : SplitMasks(exclude)) {
        const std::string_view trimmed = Trimmed(mask);
        if (!trimmed.empty()) masks.push_back(carry::host::UpperAnsi(std::string(trimmed)));
    }
    return masks;
}

bool Excluded(const std::string& upperName, const std::vector<std::string>& excludeMasks) {
    return Lower(upperName) == carry::host::kProbeFileName ||
           MatchesAnyMask(upperName, excludeMasks);
}

}  // namespace carryhost
