#pragma once

namespace crash {

// Test seam: with `enabled` false, dumps hold the crashed (or requesting) thread alone, as where
// ptrace is not allowed.
void SetThreadStopForTesting(bool enabled);

} // namespace crash
