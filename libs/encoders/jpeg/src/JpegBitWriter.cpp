/*
 * Fills a buffer from its end toward its start, with the write pointer starting four bytes before
 * the end and moving down, so the stream is held byte-reversed. CopyStuffed reads it back from the
 * last byte downward, which gives JPEG order, and inserts a 0x00 after every 0xFF.
 */
#include "jpeg/JpegBitWriter.h"

#include <cstring>

void JpegBitWriter::Attach(uint8_t* base, size_t length)
{
    m_Base = base;
    m_Length = length;
    m_Pointer = base + length - 4;
    m_BitPos = 0;
}

void JpegBitWriter::Reset()
{
    // Zeroes only the bytes already written, from the pointer to the end, before rewinding.
    std::memset(m_Pointer, 0, static_cast<size_t>(m_Base + m_Length - m_Pointer));
    m_Pointer = m_Base + m_Length - 4;
    m_BitPos = 0;
}

void JpegBitWriter::FlushOnes()
{
    if (m_BitPos != 0) {
        // Pads the partial byte with one bits: at bit position 3, n is 5 and the value is 0x1F.
        const unsigned n = 8u - m_BitPos;
        PutBits(n, (1u << n) - 1);
    }
}

size_t JpegBitWriter::GetSize() const
{
    return static_cast<size_t>(m_Base + m_Length - m_Pointer - 4) + (m_BitPos != 0 ? 1 : 0);
}

size_t JpegBitWriter::CopyStuffed(uint8_t* destination, size_t room) const
{
    constexpr size_t kRun = 64;
    constexpr size_t kHeldBack = 256;
    const size_t count = GetSize();
    const uint8_t* source = m_Base + m_Length - 1;
    size_t written = 0;
    auto copy = [&](size_t n) {
        for (size_t i = 0; i < n; ++i, --source) {
            destination[written++] = *source;
            if (*source == 0xFF)
                destination[written++] = 0x00;
        }
    };
    for (size_t runs = count / kRun; runs > 0; --runs) {
        // A run of 64 source bytes grows to at most 128 bytes, so stopping while fewer than 256
        // bytes of room remain keeps every write inside the destination; 0 means the scan did not
        // fit.
        if (written + kHeldBack >= room)
            return 0;
        copy(kRun);
    }
    if (written + kHeldBack >= room)
        return 0;
    copy(count % kRun);
    return written;
}
