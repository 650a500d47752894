// drain_host [--ext2] [--second DIR] [--stage DIR] [--dubl] [--ready MARKER] [--go MARKER]
//            IN DEST
// A host as a site runs one: moves every file of IN into DEST through the DLL's exports,
// scanning again until IN has stayed empty for a while, so that several hosts can share
// one incoming directory. With --ready it creates MARKER just before its first transfer.
// With --go it creates MARKER.wait, then waits until MARKER exists before it begins, so
// that a test can start its transfers at a moment of its choosing.
// Prints one line for each transfer that fails: "failed NAME: MESSAGE" (the message as
// the library gives it, in Windows-1251). Exits 0, or 2 on a bad command line.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "carrylib.h"

namespace {

CarryString Str(const std::string& text) {
    CarryString s{};
    s.Length = static_cast<uint8_t>(text.size() < sizeof s.Chars ? text.size() : sizeof s.Chars);
    std::memcpy(s.Chars, text.data(), s.Length);
    return s;
}

struct Options {
    bool ext2 = false;
    bool dubl = false;
    std::string second, stage, ready, go, in, dest;
};

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--ext2") o.ext2 = true;
        else if (a == "--dubl") o.dubl = true;
        else if (a == "--second" && hasValue) o.second = argv[++i];
        else if (a == "--stage" && hasValue) o.stage = argv[++i];
        else if (a == "--ready" && hasValue) o.ready = argv[++i];
        else if (a == "--go" && hasValue) o.go = argv[++i];
        else if (o.in.empty()) o.in = a;
        else if (o.dest.empty()) o.dest = a;
        else return false;
    }
    return !o.in.empty() && !o.dest.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) return 2;
    if (!o.go.empty()) {
        if (FILE* f = std::fopen((o.go + ".wait").c_str(), "w")) std::fclose(f);
        for (;;) {
            if (FILE* f = std::fopen(o.go.c_str(), "r")) {
                std::fclose(f);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    const int32_t key = 0x4845;
    // One batch holds the whole directory, so that a round ends when its queue does.
    InitFileLib(key, 60000);
    const CarryString in = Str(o.in), dest = Str(o.dest), second = Str(o.second),
                      stage = Str(o.stage), mask = Str("*");
    SetCurrentDirectory(key, &in);
    SetCurrentMask(key, &mask);
    auto transfer = o.ext2 ? CopyFileExt2 : CopyFileExt;
    bool announced = o.ready.empty();
    // A round that finds nothing ready, or leaves as many files ready as it found, is
    // idle: what is left is held by other hosts, or does not go.
    int idle = 0;
    while (idle < 5) {
        const int32_t found = GetFilesCount(key);
        if (found > 0) {
            RescanSearchDirectory(key);
            for (;;) {
                TFileInfoRec rec;
                GetFirstFile(&rec, key);
                if (rec.NameLength == 0) break;
                if (!announced) {
                    if (FILE* f = std::fopen(o.ready.c_str(), "w")) std::fclose(f);
                    announced = true;
                }
                if (!transfer(key, &in, &dest, &second, rec, &stage, 1, o.dubl, 0)) {
                    CarryString error{};
                    GetCopyFileErr(&error, key);
                    std::printf("failed %.*s: %.*s\n", rec.NameLength, rec.Name, error.Length,
                                error.Chars);
                    std::fflush(stdout);
                }
            }
        }
        idle = found > 0 && GetFilesCount(key) < found ? 0 : idle + 1;
        if (idle > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    CloseFileLib(key);
    return 0;
}
