#pragma once

#include <chrono>
#include <functional>

// Test-only: the wait that paces a context's swaps; empty: a real sleep.
namespace gl_context_testing {
void SetSleep(std::function<void(std::chrono::steady_clock::duration)> sleep);
} // namespace gl_context_testing
