// The system calls per file of a move, counted at the system-call seam: a drain of the
// files of SOURCE_DIR into TARGET_DIR by GetFirstFile + CopyFileExt (one instance, a move,
// as one worker of carry makes it), or by the bare careful mover (create under a temporary
// name in a folder of its own inside the target, write, date, flush, close, rename into
// place without replacing, delete the source). Run on the latency drive by
// bench/requests.sh, which sets the drive's own counts of each kind beside these.
//   bench_requests SOURCE_DIR TARGET_DIR library|careful
// Prints the calls per file by kind; exit code 1 when a file was not moved.
#include <cstdio>
#include <cstring>

#include "bench_support.h"
#include "frame/exports.h"
#include "frame/registry.h"
#include "platform/faults.h"

using namespace bench;
namespace P = carry::platform;

namespace {

std::string AsDirectory(std::string dir) {
    if (!dir.empty() && dir.back() != '\\') dir.push_back('\\');
    return dir;
}

int DrainWithLibrary(const std::string& in, const std::string& out) {
    const int32_t key = 41;
    carrylib_InitFileLib(key, 100);
    const CarryString sIn = Str(in), sOut = Str(out), mask = Str("*"), none = Str("");
    carrylib_SetCurrentDirectory(key, &sIn);
    carrylib_SetCurrentMask(key, &mask);
    carrylib_RescanSearchDirectory(key);
    int moved = 0;
    for (;;) {
        TFileInfoRec rec;
        carrylib_GetFirstFile(&rec, key);
        if (rec.NameLength == 0) break;
        if (carrylib_CopyFileExt(key, &sIn, &sOut, &none, rec, &none, 1, 0, 0) != 1) {
            CarryString err{};
            carrylib_GetCopyFileErr(&err, key);
            std::fprintf(stderr, "bench_requests: a move failed: %.*s\n", err.Length, err.Chars);
            break;
        }
        ++moved;
    }
    carrylib_CloseFileLib(key);
    return moved;
}

int DrainCarefully(const std::string& in, const std::string& out) {
    const std::vector<P::DirEntry> entries = ListFiles(in + "*");
    std::vector<char> buffer(kBlock);
    const std::string temp = out + "~tmp\\";
    P::MakeDirectory(temp.substr(0, temp.size() - 1));
    int moved = 0;
    for (const auto& e : entries)
        if (CarefulMove(in + e.name, temp, e.name, out + e.name, e.dosTime, buffer.data()))
            ++moved;
    return moved;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || (std::strcmp(argv[3], "library") != 0 && std::strcmp(argv[3], "careful") != 0)) {
        std::fprintf(stderr, "usage: bench_requests SOURCE_DIR TARGET_DIR library|careful\n");
        return 2;
    }
    carry::AttachLibrary();  // what loading the DLL does
    const std::string in = AsDirectory(argv[1]), out = AsDirectory(argv[2]);
    const bool library = std::strcmp(argv[3], "library") == 0;
    const size_t files = ListFiles(in + "*").size();
    P::ResetFaults();
    const int moved = library ? DrainWithLibrary(in, out) : DrainCarefully(in, out);
    static const struct {
        P::Call call;
        const char* name;
    } kKinds[] = {
        {P::Call::CreateFileA, "CreateFileA"},
        {P::Call::GetFileAttributesA, "GetFileAttributesA"},
        {P::Call::FindFirstFileA, "FindFirstFileA"},
        {P::Call::GetDiskFreeSpaceExA, "GetDiskFreeSpaceExA"},
        {P::Call::CreateDirectoryA, "CreateDirectoryA"},
        {P::Call::MoveFileExA, "MoveFileExA"},
        {P::Call::DeleteFileA, "DeleteFileA"},
        {P::Call::SetFileInformationByHandle, "SetFileInformationByHandle"},
        {P::Call::GetFileInformationByHandle, "GetFileInformationByHandle"},
        {P::Call::GetFileInformationByHandleEx, "GetFileInformationByHandleEx"},
        {P::Call::GetFileSize, "GetFileSize"},
        {P::Call::GetFileTime, "GetFileTime"},
        {P::Call::SetFileTime, "SetFileTime"},
        {P::Call::ReadFile, "ReadFile"},
        {P::Call::WriteFile, "WriteFile"},
        {P::Call::FlushFileBuffers, "FlushFileBuffers"},
        {P::Call::CloseHandle, "CloseHandle"},
    };
    std::printf("%s, %d of %zu files:", library ? "GetFirstFile + CopyFileExt" : "careful mover",
                moved, files);
    const double n = moved > 0 ? moved : 1;
    for (const auto& k : kKinds)
        if (const int c = P::CallCount(k.call)) std::printf(" %s %.2f", k.name, c / n);
    std::printf("\n");
    return static_cast<size_t>(moved) == files ? 0 : 1;
}
