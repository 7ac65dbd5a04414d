#pragma once

#include <cstddef>
#include <cstdint>

// Bit writer of the entropy-coded scan over a caller-owned buffer. The stream runs backwards: the
// write pointer addresses a little-endian 32-bit word whose most significant bits take the next
// bits, so the first stream byte is the last byte of the buffer. Byte stuffing is left to the copy.
class JpegBitWriter {
public:
    // The buffer must be zero-filled and hold at least 4 bytes.
    void Attach(uint8_t* base, size_t length);

    // Appends the n low bits of bits (n 1..16), most significant first. The caller keeps the
    // stream within the buffer.
    void PutBits(unsigned n, uint32_t bits)
    {
        uint32_t word = Load();
        word |= bits << (32 - m_BitPos - n);
        Store(word);
        m_BitPos = static_cast<uint8_t>(m_BitPos + n);
        m_Pointer -= m_BitPos >> 3;
        m_BitPos &= 7;
    }

    // Zeroes what the last stream wrote and rewinds.
    void Reset();
    // Completes a partial last byte with 1-bits.
    void FlushOnes();
    // Stream bytes written, a partial last byte counted.
    size_t GetSize() const;
    // Copies the stream into destination with a 0x00 after every 0xFF; returns the bytes written,
    // or 0 when the stuffed stream may not fit in room while keeping 256 bytes back.
    size_t CopyStuffed(uint8_t* destination, size_t room) const;

    // First stream word (where the stream starts) and the current position.
    const uint8_t* StreamStart() const { return m_Base + m_Length - 4; }
    const uint8_t* Pointer() const { return m_Pointer; }
    uint8_t BitPosition() const { return m_BitPos; }

private:
    uint32_t Load() const
    {
        return static_cast<uint32_t>(m_Pointer[0]) | static_cast<uint32_t>(m_Pointer[1]) << 8 |
               static_cast<uint32_t>(m_Pointer[2]) << 16 | static_cast<uint32_t>(m_Pointer[3]) << 24;
    }
    void Store(uint32_t word)
    {
        m_Pointer[0] = static_cast<uint8_t>(word);
        m_Pointer[1] = static_cast<uint8_t>(word >> 8);
        m_Pointer[2] = static_cast<uint8_t>(word >> 16);
        m_Pointer[3] = static_cast<uint8_t>(word >> 24);
    }

    uint8_t* m_Base = nullptr;
    size_t m_Length = 0;
    uint8_t* m_Pointer = nullptr;
    uint8_t m_BitPos = 0;
};
