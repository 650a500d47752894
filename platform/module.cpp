/*
 * Loads a DLL and reads its export and import directories from the mapped image; it also surveys
 * the private memory and handles of the process. The module handle doubles as the image base: each
 * directory reader wraps it in an Image and follows relative addresses (RVAs) through At and Text.
 * Addresses in the results point into the module itself, so they hold only while it stays loaded.
 */
#include "platform/module.h"

#include <utility>

#include "platform/tool_syscalls.h"

namespace carry::platform {
namespace {

// The mapped image of a loaded module, with every read checked against its size. A
// process reads modules of its own kind only: PE32 headers in a 32-bit process, PE32+
// in a 64-bit one.
class Image {
public:
    // Headers that are not accepted leave nt_ null, and Directory, At and Text then answer with
    // nothing. That is how the readers cope with an object that holds no module.
    explicit Image(const void* base) : base_(static_cast<const uint8_t*>(base)) {
        if (base_ == nullptr) return;
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base_);
        if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0) return;
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base_ + dos->e_lfanew);
        if (nt->Signature != IMAGE_NT_SIGNATURE ||
            nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC)
            return;
        nt_ = nt;
        size_ = nt->OptionalHeader.SizeOfImage;
    }

    // The data directory `index`, or an empty one when the headers lack it.
    IMAGE_DATA_DIRECTORY Directory(uint32_t index) const {
        if (nt_ == nullptr || index >= nt_->OptionalHeader.NumberOfRvaAndSizes) return {};
        return nt_->OptionalHeader.DataDirectory[index];
    }

    // `bytes` bytes at `rva`, or null when they do not lie inside the image.
    template <typename T>
    const T* At(uint32_t rva, uint32_t bytes = sizeof(T)) const {
        // Compares with the room left instead of adding, because rva + bytes could wrap. With
        // size_ 0x3000 and rva 0x2FFC, 4 bytes pass and 5 do not.
        if (nt_ == nullptr || rva >= size_ || bytes > size_ - rva) return nullptr;
        return reinterpret_cast<const T*>(base_ + rva);
    }

    // The zero-terminated text at `rva`; false when it runs past the image.
    bool Text(uint32_t rva, std::string& text) const {
        if (nt_ == nullptr || rva >= size_) return false;
        const char* begin = reinterpret_cast<const char*>(base_ + rva);
        for (uint32_t n = 0; rva + n < size_; ++n) {
            if (begin[n] == '\0') {
                text.assign(begin, n);
                return true;
            }
        }
        return false;
    }

    const uint8_t* Base() const { return base_; }

private:
    const uint8_t* base_;
    const IMAGE_NT_HEADERS* nt_ = nullptr;
    uint32_t size_ = 0;
};

}  // namespace

// The error code is copied, not cleared, so the source still reports it after the move.
LoadedModule::LoadedModule(LoadedModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(other.error_) {}

LoadedModule& LoadedModule::operator=(LoadedModule&& other) noexcept {
    if (this != &other) {
        Free();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = other.error_;
    }
    return *this;
}

LoadedModule::~LoadedModule() { Free(); }

bool LoadedModule::Load(const std::string& path) {
    Free();
    HMODULE module = ToolSys::LoadLibraryA(path.c_str());
    if (module == nullptr) {
        // Read straight after the failed load, before another system call can replace the code.
        error_ = ::GetLastError();
        return false;
    }
    handle_ = module;
    error_ = 0;
    return true;
}

void* LoadedModule::Symbol(const std::string& name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<void*>(
        ToolSys::GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()));
}

ExportDirectory LoadedModule::Exports() const {
    const Image image(handle_);
    const IMAGE_DATA_DIRECTORY where = image.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    const auto* dir = image.At<IMAGE_EXPORT_DIRECTORY>(where.VirtualAddress);
    // The address needs its own test: RVA 0 lies inside the image, so At would return the image's
    // first bytes as if they were a directory.
    if (where.VirtualAddress == 0 || dir == nullptr) return {};

    const uint32_t slots = dir->NumberOfFunctions;
    const uint32_t count = dir->NumberOfNames;
    const auto* functions = image.At<uint32_t>(dir->AddressOfFunctions, slots * 4);
    const auto* names = image.At<uint32_t>(dir->AddressOfNames, count * 4);
    const auto* ordinals = image.At<uint16_t>(dir->AddressOfNameOrdinals, count * 2);
    // A null table matters only when its count is not zero; a module may export by ordinal alone
    // and have no name table.
    if ((slots > 0 && functions == nullptr) ||
        (count > 0 && (names == nullptr || ordinals == nullptr)))
        return {};

    ExportDirectory result;
    if (!image.Text(dir->Name, result.moduleName)) return {};
    result.ordinalBase = dir->Base;
    // Slots are taken as they stand: an unused one (RVA 0) comes out as the image base, not null,
    // and a forwarder as the address of its text.
    for (uint32_t i = 0; i < slots; ++i) result.addresses.push_back(image.Base() + functions[i]);
    for (uint32_t i = 0; i < count; ++i) {
        ExportEntry entry;
        if (!image.Text(names[i], entry.name)) return {};
        // Names and ordinals are parallel arrays: ordinals[i] is the slot of names[i], already
        // without the base. With ordinalBase 5, index 2 is the export with ordinal 7.
        entry.index = ordinals[i];
        // A name whose slot is out of range is still listed, with a null address.
        if (entry.index < slots) {
            const uint32_t rva = functions[entry.index];
            entry.address = image.Base() + rva;
            // A slot inside the export directory holds a forwarder text, not code.
            entry.forwarded = rva >= where.VirtualAddress && rva - where.VirtualAddress < where.Size;
        }
        result.names.push_back(std::move(entry));
    }
    result.found = true;
    return result;
}

std::vector<std::string> LoadedModule::ImportedModules() const {
    const Image image(handle_);
    const IMAGE_DATA_DIRECTORY where = image.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    std::vector<std::string> modules;
    if (where.VirtualAddress == 0) return modules;
    // The descriptors end with an all-zero one.
    for (uint32_t rva = where.VirtualAddress;; rva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* d = image.At<IMAGE_IMPORT_DESCRIPTOR>(rva);
        // A descriptor outside the image ends the walk as the terminator does, and the names
        // gathered so far are kept.
        if (d == nullptr || d->Name == 0) break;
        std::string name;
        if (!image.Text(d->Name, name)) break;
        modules.push_back(std::move(name));
    }
    return modules;
}

// Walks two nested lists: import descriptors, one for each DLL, and under each its thunks, one for
// each function. A function name that cannot be read ends only that DLL's list, while an
// unreadable DLL name ends the whole walk.
std::vector<ImportEntry> LoadedModule::ImportedFunctions() const {
    const Image image(handle_);
    const IMAGE_DATA_DIRECTORY where = image.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    std::vector<ImportEntry> functions;
    if (where.VirtualAddress == 0) return functions;
    for (uint32_t rva = where.VirtualAddress;; rva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* d = image.At<IMAGE_IMPORT_DESCRIPTOR>(rva);
        if (d == nullptr || d->Name == 0) break;
        std::string module;
        if (!image.Text(d->Name, module)) break;
        // The loader overwrites the first thunks with addresses; the original ones keep
        // the names.
        const uint32_t thunks = d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk;
        for (uint32_t at = thunks;; at += sizeof(IMAGE_THUNK_DATA)) {
            const auto* thunk = image.At<IMAGE_THUNK_DATA>(at);
            if (thunk == nullptr || thunk->u1.AddressOfData == 0) break;
            ImportEntry entry{module, {}};
            // The thunk's top bit marks an import by ordinal, held in the low 16 bits: 0x80000007
            // in a 32-bit process gives "#7".
            if (IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal)) {
                entry.name = "#";
                entry.name += std::to_string(IMAGE_ORDINAL(thunk->u1.Ordinal));
            } else {
                // Without the ordinal flag the value is an RVA, so 32 bits hold it even where the
                // thunk has 64.
                const uint32_t byName = static_cast<uint32_t>(thunk->u1.AddressOfData);
                // The name follows the two-byte hint.
                if (image.At<IMAGE_IMPORT_BY_NAME>(byName) == nullptr ||
                    !image.Text(byName + 2, entry.name))
                    break;
            }
            functions.push_back(std::move(entry));
        }
    }
    return functions;
}

bool LoadedModule::Free() {
    if (handle_ == nullptr) return true;
    // handle_ is cleared before the outcome is known, so after a refusal the object is empty and
    // the destructor does not try again; error_ keeps the reason.
    const BOOL freed = ToolSys::FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
    if (!freed) error_ = ::GetLastError();
    return freed != FALSE;
}

// Steps through the address space from address 0, region by region, each query starting where the
// last region ended. Reserved or free regions, mapped files and loaded images do not count.
size_t CommittedPrivateBytes() {
    size_t total = 0;
    MEMORY_BASIC_INFORMATION info;
    const uint8_t* at = nullptr;
    while (ToolSys::VirtualQuery(at, &info, sizeof info) == sizeof info) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
        const uint8_t* next = static_cast<const uint8_t*>(info.BaseAddress) + info.RegionSize;
        if (next <= at) break;  // the top of the address space
        at = next;
    }
    return total;
}

std::vector<uint32_t> OpenHandleValues(uint32_t limit) {
    std::vector<uint32_t> open;
    // Handle values are multiples of 4, so only those are probed: a limit of 10 tries 4 and 8. A
    // value counts as open when the system can report its flags.
    for (uint32_t value = 4; value <= limit; value += 4) {
        DWORD flags = 0;
        if (ToolSys::GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)),
                                      &flags))
            open.push_back(value);
    }
    return open;
}

}  // namespace carry::platform
