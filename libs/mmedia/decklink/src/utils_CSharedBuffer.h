#pragma once

#include <utils/CRetainableBase.h>

#include <cstdint>
#include <memory>

namespace utils {

// Reference-counted bytes whose payload starts on a 32-byte boundary; handles are
// base::CSharedObj. Throws std::bad_alloc when the memory cannot be had.
class CSharedBuffer final : public CRetainableBase {
public:
    explicit CSharedBuffer(uint64_t size)
        : m_Block(new uint8_t[size + 31]),
          m_pData(reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m_Block.get()) + 31) & ~uintptr_t(31)))
    {
    }

    uint8_t* Data() const noexcept { return m_pData; }

private:
    std::unique_ptr<uint8_t[]> m_Block;
    uint8_t* m_pData;
};

} // namespace utils
