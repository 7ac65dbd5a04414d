#pragma once

#include <sys/types.h>

// Starts programs from a crashed process: vfork and execve with argument vectors made beforehand,
// so that nothing takes the allocator's locks, which the crashed thread may hold.
namespace crash {

// Starts argv[0] with `argv` (ending in a null pointer) and this process's environment, in a
// session of its own and with no signal blocked. Returns the child's id, or -1 when it could not
// be started (the program not found or not executable included).
pid_t SpawnProcess(char* const* argv) noexcept;

// Waits up to `timeoutMs` for the child `pid` (any kind of child) to end; kills it when it is still
// running then. True when it ended by itself with exit code 0.
bool WaitProcess(pid_t pid, int timeoutMs) noexcept;

} // namespace crash
