// The frame shared by every export: nothing thrown inside crosses the interface.
#pragma once
#include <cstdint>

#define CARRY_EXPORT extern "C" __attribute__((stdcall))

namespace carry {

// Runs `body` and answers its result, or `fallback` when it throws anything.
template <typename R, typename F>
R Shield(R fallback, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

// Runs `body`; anything it throws is swallowed.
template <typename F>
void ShieldVoid(F&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

inline uint8_t AsBool(bool value) { return value ? 1 : 0; }

}  // namespace carry
