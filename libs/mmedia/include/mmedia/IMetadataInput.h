#pragma once

#include "mmedia/IData.h"

#include <cstdint>
#include <set>

namespace mmedia {

// Ancillary lines handed to an observer; valid during the callback only.
class IMetadataInput {
public:
    virtual void GetLineNumbers(std::set<unsigned>& lines) const = 0;
    virtual unsigned GetLineWidth() const = 0;
    // The line's bytes, null when the line carries none.
    virtual const uint8_t* GetLineData(unsigned line) const = 0;
    // A retained copy of the line, CEmptyData::Instance() when the line carries none.
    virtual IData* GetRetainedLineData(unsigned line) = 0;

protected:
    ~IMetadataInput() = default;
};

} // namespace mmedia
