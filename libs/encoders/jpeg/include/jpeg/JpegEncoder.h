#pragma once

#include "jpeg/JpegBitWriter.h"
#include "jpeg/JpegKernels.h"
#include "jpeg/JpegTables.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class JpegByteWriter;

// Baseline sequential JPEG coder: packed UYVY (4:2:2, limited-range BT.709) in, one JPEG with Y
// sampled 2x1 and Cb, Cr 1x1 out. AVI1 mode writes an "AVI1" APP0 segment and no DHT (receivers
// apply the standard Huffman tables); JFIF mode writes "JFIF" and a DHT with those same tables.
// Compress codes a picture into the coder's own bit buffer; Encode writes the JPEG.
class JpegEncoder {
public:
    static constexpr size_t kAvi1HeaderSize = 193;
    static constexpr size_t kJfifHeaderSize = 613;

    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // polarity: the APP0 polarity byte (0 whole picture, 1 first field, 2 second field); width and
    // height 1..65535. Allocates all working memory; throws std::invalid_argument for a bad size.
    void Init(int32_t polarity, bool avi1, int32_t width, int32_t height);
    void Release();

    // Quantiser scale in percent of the standard tables (0 and 1 give the finest tables).
    void SetQuality(int32_t scale);
    // Last zig-zag index coded: 1 for 0, 63 above 63.
    void SetAcCutoff(int32_t n);

    // Codes the picture whose rows start stride bytes apart; each row is read for the width only.
    // Returns the scan's byte count plus a header allowance (256 AVI1, 601 JFIF).
    size_t Compress(const uint8_t* source, size_t stride);
    // Writes the JPEG of the last Compress; returns its length, SOI to EOI. With less room than
    // OutputCapacity(estimate) the scan may be left out; below the header size it throws
    // std::length_error.
    size_t Encode(uint8_t* destination, size_t capacity);

    // Room that always holds the byte-stuffed scan of a picture whose Compress returned estimate.
    static size_t OutputCapacity(size_t estimate) { return 2 * estimate; }

    // Positions of the two APP0 size fields in the last JPEG written.
    size_t SizeFieldPos1() const { return m_SizeFieldPos1; }
    size_t SizeFieldPos2() const { return m_SizeFieldPos2; }

    // Quantisation tables in zig-zag order, as written into DQT.
    const uint8_t* LumaQuantTable() const;
    const uint8_t* ChromaQuantTable() const;

private:
    friend class JpegEncoderTesting;
    struct SWork;

    void PadLastColumn(const uint8_t* source, size_t stride, int rows, int pixels);
    void EncodeBlock(int lane, int& predictor, const SJpegHuffCode* dc, const SJpegHuffCode* ac);
    void WriteHeader(JpegByteWriter& writer);

    JpegBitWriter m_Bits;
    int32_t m_Polarity = 0;
    bool m_Avi1 = true;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    std::unique_ptr<uint8_t[]> m_BitBuffer;
    std::unique_ptr<SWork> m_Work;
    int m_AcCutoff = 63;
    size_t m_SizeFieldPos1 = 0;
    size_t m_SizeFieldPos2 = 0;
    SJpegKernels m_Kernels{};
    std::function<void(int16_t*)> m_CoefficientHook;
};
