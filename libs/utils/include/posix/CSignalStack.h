#pragma once

#include <cstddef>

#include "base/NoCopy.h"

namespace posix {

// An alternate signal stack for the calling thread for the record's life, so that a crash handler
// still runs when the thread's own stack is exhausted. A thread that has one already keeps it.
class CSignalStack : private base::CNoCopy {
public:
    static constexpr std::size_t kSize = 64 * 1024;

    CSignalStack() noexcept;
    ~CSignalStack();

private:
    void* m_pMapping = nullptr;
};

} // namespace posix
