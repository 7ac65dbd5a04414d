/*
 * Gives the current thread an alternate signal stack with a guard page below it, unless one is
 * already enabled. On any failure the object does nothing and m_pMapping stays null.
 */
#include "posix/CSignalStack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace posix {
namespace {

std::size_t GuardSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

} // namespace

CSignalStack::CSignalStack() noexcept
{
    stack_t current{};
    // An enabled stack is left as it is and is not taken over.
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return;
    // A guard page below the stack turns an overrun of the handler into a plain fault.
    void* mapping = mmap(nullptr, GuardSize() + kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    mprotect(mapping, GuardSize(), PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + GuardSize();
    stack.ss_size = kSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(mapping, GuardSize() + kSize);
        return;
    }
    m_pMapping = mapping;
}

// The stack is disabled before its memory is unmapped, so the thread never points at freed memory.
CSignalStack::~CSignalStack()
{
    if (!m_pMapping)
        return;
    stack_t stack{};
    stack.ss_flags = SS_DISABLE;
    sigaltstack(&stack, nullptr);
    munmap(m_pMapping, GuardSize() + kSize);
}

} // namespace posix
