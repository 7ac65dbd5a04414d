#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "render/RenderThread.h"

// Test-only hooks of the render thread: frames run by hand, an injected clock and sleep.
std::unique_ptr<RenderThread> MakeManualRenderThread();

namespace render_thread_testing {
// Host time in 100-ns units; empty: the real clock.
void SetClock(std::function<std::int64_t()> clock);
// The pause of a client that waits for a new back end; empty: a real sleep.
void SetSleep(std::function<void(int ms)> sleep);
} // namespace render_thread_testing
