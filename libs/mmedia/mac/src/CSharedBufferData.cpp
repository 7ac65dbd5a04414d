/*
 * Reference-counted data over a media buffer block; Release deletes it when the count drops from
 * 1.
 */
#include "CSharedBufferData.h"

namespace mmedia {

CSharedBufferData* CSharedBufferData::Create(MediaBufferRef block, size_t size)
{
    return new CSharedBufferData(std::move(block), size);
}

void CSharedBufferData::AddRef() { m_RefCount.fetch_add(1); }

void CSharedBufferData::Release()
{
    if (m_RefCount.fetch_sub(1) <= 1)
        delete this;
}

const uint8_t* CSharedBufferData::GetData() const { return m_Block.Payload() + m_Offset; }

uint8_t* CSharedBufferData::GetData()
{
    // While another holder shares the block, m_Size bytes from the offset are copied into a new
    // block and the offset resets to 0.
    if (m_Block.Get()->RefCount() != 1) {
        m_Block = MediaBufferRef::Make(m_Size, m_Block.Payload() + m_Offset);
        m_Offset = 0;
    }
    return m_Block.Payload() + m_Offset;
}

} // namespace mmedia
