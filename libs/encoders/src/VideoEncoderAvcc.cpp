#include "encoders/VideoEncoderAvcc.h"

#include <cstring>

namespace {

size_t ReadBigEndian16(const uint8_t* bytes) { return static_cast<size_t>(bytes[0]) << 8 | bytes[1]; }

void WriteBigEndian16(uint8_t* out, size_t value)
{
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value);
}

// A new block holding a copy of the bytes; a block of payload size 0 when there are none.
MediaBufferRef CopyBlock(const uint8_t* data, size_t length)
{
    return length == 0 ? MediaBufferRef::Make(0) : MediaBufferRef::Make(length, data);
}

} // namespace

VideoEncoder::Avcc::Avcc()
    : m_Record(MediaBufferRef::Make(0)), m_Sps(MediaBufferRef::Make(0)), m_Pps(MediaBufferRef::Make(0))
{
}

VideoEncoder::Avcc::Avcc(const uint8_t* record, size_t length)
    : m_RecordSize(length), m_Record(CopyBlock(record, length)), m_Sps(MediaBufferRef::Make(0)),
      m_Pps(MediaBufferRef::Make(0))
{
    // A length is kept only with the bytes it counts, so a later rebuild reads nothing beyond them.
    const size_t sps = length >= 8 ? ReadBigEndian16(record + 6) : 0;
    if (sps != 0 && length >= sps + 8) {
        m_Sps = CopyBlock(record + 8, sps);
        m_SpsSize = sps;
    }
    const size_t pps = length >= sps + RECORD_OVERHEAD ? ReadBigEndian16(record + sps + 9) : 0;
    if (pps != 0 && length >= sps + pps + RECORD_OVERHEAD) {
        m_Pps = CopyBlock(record + sps + RECORD_OVERHEAD, pps);
        m_PpsSize = pps;
    }
}

void VideoEncoder::Avcc::SetSps(const uint8_t* data, size_t length)
{
    m_Sps = CopyBlock(data, length);
    m_SpsSize = length;
    if (length != 0 && m_PpsSize != 0)
        Rebuild();
}

void VideoEncoder::Avcc::SetPps(const uint8_t* data, size_t length)
{
    m_Pps = CopyBlock(data, length);
    m_PpsSize = length;
    if (length != 0 && m_SpsSize != 0)
        Rebuild();
}

void VideoEncoder::Avcc::Rebuild()
{
    const size_t needed = m_SpsSize + m_PpsSize + RECORD_OVERHEAD;
    if (needed != m_RecordSize) {
        m_Record = MediaBufferRef::Make(needed);
        m_RecordSize = needed;
    }
    uint8_t* out = m_Record.Payload();
    const uint8_t* sps = m_Sps.Payload();
    out[0] = 1;
    // Profile, constraint flags and level of the SPS; an SPS shorter than that leaves them 0.
    for (size_t i = 1; i <= 3; ++i)
        out[i] = i < m_SpsSize ? sps[i] : 0;
    out[4] = 0xFF;
    out[5] = 0xE1;
    WriteBigEndian16(out + 6, m_SpsSize);
    std::memcpy(out + 8, sps, m_SpsSize);
    out[8 + m_SpsSize] = 1;
    WriteBigEndian16(out + 9 + m_SpsSize, m_PpsSize);
    std::memcpy(out + RECORD_OVERHEAD + m_SpsSize, m_Pps.Payload(), m_PpsSize);
}
