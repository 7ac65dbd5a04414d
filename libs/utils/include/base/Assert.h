#pragma once

namespace base {

// Stops the process after writing the broken invariant to standard error.
[[noreturn]] void AssertFail(const char* text, const char* func, const char* file) noexcept;

} // namespace base

// Checks an invariant in every build type; `func` and `file` name where it is checked.
#define VL_ASSERT(expr, func, file) VL_ASSERT_TEXT(expr, #expr, func, file)
// The same, reporting the invariant as `text` words it rather than as the expression.
#define VL_ASSERT_TEXT(expr, text, func, file) ((expr) ? static_cast<void>(0) : ::base::AssertFail(text, func, file))
