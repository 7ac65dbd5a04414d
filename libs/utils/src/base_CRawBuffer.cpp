/*
 * Replaces the owned byte block with a new one, or with none for size zero.
 */
#include "base/CRawBuffer.h"

namespace base {

void* CRawBuffer::AllocOrDestroyed(std::size_t size)
{
    m_Block.reset();
    if (size > 0)
        m_Block.reset(new unsigned char[size]);
    return m_Block.get();
}

} // namespace base
