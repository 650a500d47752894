// The built DLL, loaded from beside the test program, and its exports by name.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "carrylib.h"
#include "platform/module.h"
#include "platform/process.h"

namespace carry::abi {

// carrylib.dll in the directory of the running program.
inline std::string DllPath() {
    std::string path = platform::ProgramPath();
    path.erase(path.find_last_of('\\') + 1);
    return path + "carrylib.dll";
}

// Loads the DLL for each test and frees it afterwards.
class CarryDll : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dll.Load(DllPath())) << DllPath() << ": error " << dll.Error();
    }

    // The export `name` as a pointer of type F; fails the test when it is missing.
    template <typename F>
    F Fn(const char* name) {
        void* address = dll.Symbol(name);
        EXPECT_NE(address, nullptr) << name;
        return reinterpret_cast<F>(address);
    }

    platform::LoadedModule dll;
};

}  // namespace carry::abi

// The export `name`, typed as the public header declares it.
#define CARRY_FN(name) Fn<decltype(&::name)>(#name)
