/*
 * Finds the monitor name in an EDID base block. It checks the eight-byte header, then scans the
 * four 18-byte descriptors that start at byte 54 (at 54, 72, 90 and 108) for a display descriptor
 * tagged as a name.
 */
#include "display_platform/EdidProductName.h"

#include <cstring>

namespace display_platform {

namespace {

constexpr std::size_t kBaseBlockLength = 128;
constexpr std::size_t kFirstDescriptor = 54;
constexpr std::size_t kDescriptorLength = 18;
constexpr std::size_t kDescriptorCount = 4;
constexpr std::uint8_t kNameTag = 0xFC;
const std::uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

std::string DescriptorText(const std::uint8_t* text, std::size_t length)
{
    std::string name;
    // The 13 text bytes after the five-byte descriptor head are read up to a line feed, and any
    // byte outside printable ASCII becomes '?'. For example, "ABC 24" followed by a line feed and
    // blanks gives "ABC 24". Without a line feed, trailing blanks are removed.
    for (std::size_t i = 0; i < length && text[i] != '\n'; ++i)
        name += (text[i] >= 0x20 && text[i] < 0x7F) ? static_cast<char>(text[i]) : '?';
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

} // namespace

std::string EdidProductName(const std::uint8_t* edid, std::size_t length)
{
    if (edid == nullptr || length < kBaseBlockLength || std::memcmp(edid, kHeader, sizeof kHeader) != 0)
        return {};
    for (std::size_t i = 0; i < kDescriptorCount; ++i) {
        const std::uint8_t* d = edid + kFirstDescriptor + i * kDescriptorLength;
        // A display descriptor starts with a zero pixel clock; its tag is the fourth byte.
        if (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == kNameTag)
            return DescriptorText(d + 5, kDescriptorLength - 5);
    }
    return {};
}

} // namespace display_platform
