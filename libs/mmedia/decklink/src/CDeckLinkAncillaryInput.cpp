/*
 * Reads the vertical blanking lines of one picture through the card's ancillary interface.
 * Retained copies are kept per line buffer until they are replaced or the input is destroyed.
 */
#include "CDeckLinkAncillaryInput.h"

#include "GenericFrames.h"

#include <cstring>

namespace mmedia {

CDeckLinkAncillaryInput::~CDeckLinkAncillaryInput()
{
    // Drops the reference each kept copy holds for the map.
    for (auto& copy : m_Copies)
        copy.second->Release();
}

void CDeckLinkAncillaryInput::GetLineNumbers(std::set<unsigned>& lines) const
{
    lines.clear();
    // Probes every line from 0 to kLineLimit - 1, and keeps a line only when the call succeeds and
    // also returns a buffer.
    for (unsigned line = 0; line < kLineLimit; ++line) {
        void* buffer = nullptr;
        if (SUCCEEDED(m_pAncillary->GetBufferForVerticalBlankingLine(line, &buffer)) && buffer)
            lines.insert(line);
    }
}

const uint8_t* CDeckLinkAncillaryInput::GetLineData(unsigned line) const
{
    void* buffer = nullptr;
    if (FAILED(m_pAncillary->GetBufferForVerticalBlankingLine(line, &buffer)))
        return nullptr;
    return static_cast<const uint8_t*>(buffer);
}

IData* CDeckLinkAncillaryInput::GetRetainedLineData(unsigned line)
{
    void* buffer = nullptr;
    if (FAILED(m_pAncillary->GetBufferForVerticalBlankingLine(line, &buffer)) || !buffer)
        return &CEmptyData::Instance();
    // Copies m_LineLength bytes, which LineLength sized for the frame's pixel format.
    CGenericData* copy = CGenericData::Create(m_LineLength);
    std::memcpy(copy->GetData(), buffer, m_LineLength);
    // The map is keyed by the card's buffer address. A second request for the same line releases
    // the earlier copy, and the extra reference below is the one the map keeps.
    IData*& slot = m_Copies[buffer];
    if (slot)
        slot->Release();
    slot = copy;
    copy->AddRef();
    return copy;
}

uint64_t CDeckLinkAncillaryInput::LineLength(BMDPixelFormat format, uint64_t width, uint64_t rowBytes)
{
    switch (format) {
    case decklink::kFormat8BitARGB:
    case decklink::kFormat8BitBGRA:
    case decklink::kFormat10BitRGBX:
    case decklink::kFormat10BitRGBXLE:
    case decklink::kFormat10BitRGB:
        return width * 4;
    case decklink::kFormat8BitYUV:
        return width * 2;
    case decklink::kFormat10BitYUV:
        // In 10-bit YUV, 3 values pack into 4 bytes. A width of 1920 gives (3840 + 2) / 3 = 1280
        // groups, and 1280 * 4 = 5120 bytes.
        return (width * 2 + 2) / 3 * 4;
    default:
        return rowBytes;
    }
}

} // namespace mmedia
