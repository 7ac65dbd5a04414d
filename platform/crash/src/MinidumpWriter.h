#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "MinidumpFormat.h"

// Writes a minidump of this process with plain system calls and memory set aside beforehand: it
// runs while a crashed thread may hold the allocator's lock.
namespace crash {

struct SDumpRequest {
    bool hasException = false;
    std::uint32_t signal = 0;
    std::int32_t signalCode = 0;
    std::uint64_t faultAddress = 0;
    // The crashed thread, or the thread that asked for the dump, with its registers.
    pid_t threadId = 0;
    minidump::SContextAmd64 context{};
};

struct SMapping {
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t offset;
    bool readable;
    const char* path; // inside the maps text; empty for anonymous memory
    std::uint32_t pathLength;
};

struct SThreadRecord {
    pid_t threadId;
    minidump::SContextAmd64 context;
};

// Everything the writer needs, mapped once when the handler is installed.
struct SDumpArena {
    static constexpr std::size_t kMapsSize = 1 << 20;
    static constexpr std::size_t kMaxMappings = 16384;
    static constexpr std::size_t kMaxThreads = 1024;
    static constexpr std::size_t kTextSize = 64 * 1024;
    static constexpr std::size_t kTableSize = 256 * 1024;
    static constexpr std::size_t kHelperStackSize = 256 * 1024;

    pid_t processId;
    pid_t handlerThreadId;
    char procFolder[64]; // "/proc/<pid>/"
    // The lowest address of the block the kernel put on top of the main thread's stack at the
    // start (argument count, argument and environment pointers and strings, auxiliary vector and
    // its random bytes); no saved stack reaches it. 0 when unknown.
    std::uint64_t startBlock;
    char mapsText[kMapsSize];
    std::size_t mapsLength;
    SMapping mappings[kMaxMappings];
    std::size_t mappingCount;
    SThreadRecord threads[kMaxThreads];
    std::size_t threadCount;
    char text[kTextSize];
    std::uint8_t table[kTableSize];
    alignas(16) std::uint8_t helperStack[kHelperStackSize];
};

// Stops the other threads with ptrace from a helper process that shares this address space and
// dumps them all; where that is not possible, dumps the requesting thread alone. True when the
// dump was written whole.
bool WriteMinidump(int fd, const SDumpRequest& request, SDumpArena& arena) noexcept;

// Finds where the start-up block of the main thread's stack begins (SDumpArena::startBlock). Runs
// at install, not at a crash.
void FindStartBlock(SDumpArena& arena) noexcept;

// The thread context of a signal frame or of getcontext.
void ContextFromSignal(const void* ucontext, minidump::SContextAmd64& out) noexcept;

} // namespace crash
