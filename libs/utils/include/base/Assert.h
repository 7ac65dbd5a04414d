#pragma once

namespace base {

// Stops the process after writing the broken invariant to standard error.
[[noreturn]] void AssertFail(const char* expr, const char* func, const char* file) noexcept;

} // namespace base

// Checks an invariant in every build type; `func` and `file` name where it is checked.
#define VL_ASSERT(expr, func, file) ((expr) ? static_cast<void>(0) : ::base::AssertFail(#expr, func, file))
