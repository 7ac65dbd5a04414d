/*
 * Reports a failed assertion with its text, function and file on stderr, then aborts.
 */
#include "base/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace base {

void AssertFail(const char* text, const char* func, const char* file) noexcept
{
    std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s.\n", text, func, file);
    std::abort();
}

} // namespace base
