/*
 * Put16 and Put32 split a value into Put8 calls, high byte first, all advancing one shared
 * position; GetCurrent with Advance lets a caller write bytes in place and then move the position
 * past them.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Big-endian byte writer of the JPEG headers over a caller-owned buffer; the caller sizes it.
class JpegByteWriter {
public:
    JpegByteWriter(uint8_t* destination, size_t capacity) : m_Destination(destination), m_Capacity(capacity) {}

    void Put8(uint32_t value) { m_Destination[m_Position++] = static_cast<uint8_t>(value); }
    void Put16(uint32_t value)
    {
        Put8(value >> 8);
        Put8(value);
    }
    void Put32(uint32_t value)
    {
        // For example, 0x00010203 is written as the bytes 00 01 02 03.
        Put16(value >> 16);
        Put16(value);
    }
    void PutBytes(const void* source, size_t n)
    {
        std::memcpy(m_Destination + m_Position, source, n);
        m_Position += n;
    }
    size_t GetPosition() const { return m_Position; }
    size_t GetCapacity() const { return m_Capacity; }
    uint8_t* GetCurrent() const { return m_Destination + m_Position; }
    void Advance(size_t n) { m_Position += n; }

private:
    uint8_t* m_Destination;
    size_t m_Capacity;
    size_t m_Position = 0;
};
