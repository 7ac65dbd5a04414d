#pragma once

#include "base/NoCopy.h"

#include <cstddef>
#include <memory>

namespace base {

// An owned heap block of bytes.
class CRawBuffer : private CNoCopy {
public:
    CRawBuffer() = default;

    // Frees the current block, then allocates one of `size` bytes (none for 0).
    void* AllocOrDestroyed(std::size_t size);
    void* GetPtr() const { return m_Block.get(); }

private:
    std::unique_ptr<unsigned char[]> m_Block;
};

} // namespace base
