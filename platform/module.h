// A DLL loaded into this process, its export and import directories as they lie in
// memory, and what the process holds (committed private memory, open handles), for the
// programs that check the built library from the outside.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace carry::platform {

// One entry of the export name table.
struct ExportEntry {
    std::string name;               // the bytes of the name, as stored
    uint32_t index = 0;             // its slot in the address table (ordinal - base)
    const void* address = nullptr;  // where the slot leads; null when the slot is out of range
    bool forwarded = false;         // the slot names another DLL's export instead of code
};

// One function of a module's import directory: the DLL as the directory spells it, and
// the function's name, or "#N" for an import by ordinal N.
struct ImportEntry {
    std::string module;
    std::string name;
};

// A module's export directory. `found` is false when the module has none or its headers
// do not hold together; every other field is then empty.
struct ExportDirectory {
    bool found = false;
    std::string moduleName;              // the DLL name recorded in the directory
    uint32_t ordinalBase = 0;
    std::vector<const void*> addresses;  // every slot of the address table, in order
    std::vector<ExportEntry> names;      // every name, in name-table order
};

class LoadedModule {
public:
    LoadedModule() = default;
    LoadedModule(LoadedModule&& other) noexcept;
    LoadedModule& operator=(LoadedModule&& other) noexcept;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule();  // frees the module

    // Loads the DLL at `path` (a module loaded before is freed first). On failure the
    // object holds nothing and Error() is the system's code.
    bool Load(const std::string& path);
    bool IsLoaded() const { return handle_ != nullptr; }
    uint32_t Error() const { return error_; }

    // The address that the system's lookup by name gives, or null.
    void* Symbol(const std::string& name) const;
    // The module's export directory, read from its headers in memory.
    ExportDirectory Exports() const;
    // The names of the DLLs the module imports from, as its import directory spells them.
    std::vector<std::string> ImportedModules() const;
    // Every function the module imports, DLL by DLL in directory order.
    std::vector<ImportEntry> ImportedFunctions() const;

    // Frees the module now (its process-detach handling runs when this was the last
    // reference); false when the system refused. Freeing an empty object does nothing.
    bool Free();

private:
    void* handle_ = nullptr;
    uint32_t error_ = 0;
};

// Bytes of committed private memory in the process: the sum of the committed private
// regions of the address space.
size_t CommittedPrivateBytes();

// The handle values from 4 up to `limit` (in steps of 4) that name an open handle of
// the process.
std::vector<uint32_t> OpenHandleValues(uint32_t limit);

}  // namespace carry::platform
