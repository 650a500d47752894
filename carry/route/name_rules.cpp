/*
 * Judges a name in two independent ways: whether the library can be given it, and whether the
 * route's masks leave it out. UntakeableReason settles code page and length before it passes the
 * ANSI name to RefusedNameReason, which also serves callers that hold only a record's name.
 * UpperName and ExcludeMasks both upper-case their text, because the mask matching itself compares
 * characters exactly.
 */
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
    return RefusedNameReason(listed.ansi);
}

const char* RefusedNameReason(const std::string& name) {
    if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return kTrailingDot;
    std::string upper = name;
    // ASCII letters are enough here, since the folder names compared below are plain ASCII.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper == ".CARRYLIB-TMP") return kLibraryFolderName;
    if (upper == ".CARRY-CLAIMS") return kClaimFolderName;
    // The system takes the part before the first dot, less trailing spaces, for a device
    // in every directory, whatever the extension.
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices)
        if (base == device) return kDeviceName;
    // `com1.txt` has the base `COM1` and is refused; `COM0` fails the digit range and `COM10` the
    // length, so both pass.
    if (base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) &&
        base[3] >= '1' && base[3] <= '9')
        return kDeviceName;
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
        // An entry of nothing but blanks is dropped, so stray commas add no mask.
        if (!trimmed.empty()) masks.push_back(carry::host::UpperAnsi(std::string(trimmed)));
    }
    return masks;
}

bool Excluded(const std::string& upperName, const std::vector<std::string>& excludeMasks) {
    // The probe name is tested first and apart from the masks, so a route with an empty exclude
    // text still skips it.
    return Lower(upperName) == carry::host::kProbeFileName ||
           MatchesAnyMask(upperName, excludeMasks);
}

}  // namespace carryhost
