// The two transfers, as a table to run a test with each, and the directories of one
// transfer test: incoming, destination, second destination and staging directories in a
// scratch directory of their own, an instance, and the bytes of the file to send.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frame/instance.h"
#include "support/scratch.h"
#include "support/tree.h"
#include "transfer/transfer_args.h"

namespace carry::test {

using TransferFn = bool (*)(TFileInstance&, const TransferArgs&);

struct TransferOp {
    const char* name;
    TransferFn run;
    bool ext2;
};

// CopyFileExt, then CopyFileExt2.
extern const TransferOp kTransferOps[2];

// Faults are reset when the directories are made and when they go.
struct TransferDirs {
    // The file sent carries the date `time` (a local MS-DOS date-time).
    explicit TransferDirs(uint32_t time);
    ~TransferDirs();
    TransferDirs(const TransferDirs&) = delete;
    TransferDirs& operator=(const TransferDirs&) = delete;

    // Puts the file `name` (the bytes, dated) in the incoming directory and answers the
    // arguments of a plain transfer of it into the destination.
    TransferArgs Args(const std::string& name = "A.BIN");
    // What a whole, dated copy holds.
    FileState Sent() const { return FileState{bytes, time}; }

    ScratchDir root;
    std::string in = root.MakeSubdir("in");
    std::string out = root.MakeSubdir("out");
    std::string arc = root.MakeSubdir("arc");
    std::string stage = root.MakeSubdir("stage");
    TFileInstance inst;
    std::vector<uint8_t> bytes = RandomBytes(70000, 11);
    uint32_t time;
};

}  // namespace carry::test
