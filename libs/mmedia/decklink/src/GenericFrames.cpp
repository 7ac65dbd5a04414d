/*
 * Gives observers owned, reference-counted copies of borrowed video planes and byte buffers. The
 * const inputs hand out their borrowed memory directly. On the first request for a retained copy
 * they allocate a CGenericVideoFrame or CGenericData, fill it and keep that reference, handing
 * each caller another.
 */
#include "GenericFrames.h"

#include <media/CopyPlane.h>

#include <cstring>
#include <stdexcept>

namespace mmedia {

namespace {

// Example: 300 becomes 320, and a multiple of 32 stays as it is.
uint64_t RoundUp32(uint64_t size) { return (size + 31) & ~uint64_t(31); }

uint8_t* Align32(uint8_t* p)
{
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 31) & ~uintptr_t(31));
}

} // namespace

CGenericVideoFrame* CGenericVideoFrame::Create(const std::vector<SPlaneSize>& planes)
{
    return new CGenericVideoFrame(planes);
}

CGenericVideoFrame::CGenericVideoFrame(const std::vector<SPlaneSize>& planes)
{
    uint64_t total = 0;
    for (const auto& plane : planes)
        total += RoundUp32(uint64_t(plane.pitch) * uint64_t(plane.lines));
    // The 31 extra bytes let Align32 move the start forward to a boundary and still leave total
    // bytes behind it.
    m_Block.reset(new uint8_t[total + 31]);
    uint8_t* base = Align32(m_Block.get());
    for (const auto& plane : planes) {
        m_Planes.push_back({base, plane.pitch});
        // Advancing by the rounded size keeps each following plane on a 32-byte boundary; a plane
        // with pitch 100 and 3 lines takes 320 bytes.
        base += RoundUp32(uint64_t(plane.pitch) * uint64_t(plane.lines));
    }
}

void CGenericVideoFrame::Release()
{
    if (--m_Count == 0)
        delete this;
}

SConstPlane CGenericVideoFrame::GetPlane(int plane) const
{
    // at throws std::out_of_range for a plane index outside the list.
    const SPlane& record = m_Planes.at(size_t(plane));
    return {record.data, record.pitch};
}

SPlane CGenericVideoFrame::GetPlane(int plane) { return m_Planes.at(size_t(plane)); }

CGenericData* CGenericData::Create(uint64_t size) { return new CGenericData(size); }

CGenericData::CGenericData(uint64_t size) : m_Block(new uint8_t[size + 31]), m_pData(Align32(m_Block.get())) {}

void CGenericData::Release()
{
    if (--m_Count == 0)
        delete this;
}

CConstDataInput::~CConstDataInput()
{
    if (m_pCopy)
        m_pCopy->Release();
}

IData* CConstDataInput::GetRetainedData()
{
    if (!m_pCopy) {
        m_pCopy = CGenericData::Create(m_Size);
        // A size of zero skips the copy, so a null source pointer is never read.
        if (m_Size)
            std::memcpy(m_pCopy->GetData(), m_pData, m_Size);
    }
    // The input keeps the reference from Create and releases it in its destructor; each caller
    // gets a reference of its own.
    m_pCopy->AddRef();
    return m_pCopy;
}

CConstVideoFrameInput::~CConstVideoFrameInput()
{
    if (m_pCopy)
        m_pCopy->Release();
}

SConstPlane CConstVideoFrameInput::GetPlane(int plane) const
{
    const SPlaneRecord& record = m_Planes.at(size_t(plane));
    return {record.data, record.sourcePitch};
}

IVideoFrame* CConstVideoFrameInput::GetFrame()
{
    if (!m_pCopy) {
        std::vector<CGenericVideoFrame::SPlaneSize> sizes;
        for (const auto& plane : m_Planes)
            sizes.push_back({plane.copyPitch, plane.lines});
        m_pCopy = CGenericVideoFrame::Create(sizes);
        for (size_t i = 0; i < m_Planes.size(); ++i) {
            const SPlaneRecord& plane = m_Planes[i];
            // Each line copies bytesPerLine bytes from a row of sourcePitch bytes into a row of
            // copyPitch bytes.
            CopyPlane(m_pCopy->GetPlane(int(i)).data, plane.copyPitch, plane.data, plane.sourcePitch,
                      plane.bytesPerLine, plane.lines);
        }
    }
    m_pCopy->AddRef();
    return m_pCopy;
}

} // namespace mmedia
