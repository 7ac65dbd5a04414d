#pragma once

#include "decklink/DeckLinkAPI.h"
#include "mmedia/IMetadataInput.h"

#include <base/NoCopy.h>

#include <map>

namespace mmedia {

// The vertical blanking lines of one picture, handed to an observer; valid during the call.
class CDeckLinkAncillaryInput final : public IMetadataInput, private base::CNoCopy {
public:
    static constexpr unsigned kLineLimit = 10240;

    CDeckLinkAncillaryInput(uint64_t width, uint64_t lineLength, IDeckLinkVideoFrameAncillary* ancillary)
        : m_Width(width), m_LineLength(lineLength), m_pAncillary(ancillary)
    {
    }
    ~CDeckLinkAncillaryInput();

    void GetLineNumbers(std::set<unsigned>& lines) const override;
    unsigned GetLineWidth() const override { return unsigned(m_Width); }
    const uint8_t* GetLineData(unsigned line) const override;
    // A new copy on every request; the input keeps the latest copy of each line.
    IData* GetRetainedLineData(unsigned line) override;

    // Bytes in one line of ancillary data of `format` on a picture `width` pixels wide.
    static uint64_t LineLength(BMDPixelFormat format, uint64_t width, uint64_t rowBytes);

private:
    uint64_t m_Width;
    uint64_t m_LineLength;
    IDeckLinkVideoFrameAncillary* m_pAncillary;
    std::map<const void*, IData*> m_Copies;
};

} // namespace mmedia
