// Calls a function through its raw stack arguments and measures what it removes.
#pragma once
#include <cstdint>

// Pushes `bytes` bytes of `args` (first argument lowest), calls `function`, and answers
// the number of argument bytes the callee removed; the callee's EAX goes to *result.
extern "C" uint32_t carry_abi_call(const void* function, const void* args, uint32_t bytes,
                                   uint32_t* result);
