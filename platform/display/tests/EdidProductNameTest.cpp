/*
 * Tests EdidProductName on made-up 128-byte EDID base blocks. It checks that the text of a 0xFC
 * descriptor is found in any of the four descriptor slots and comes back without its newline and
 * space padding, that other tags give nothing, and that a short buffer, a null pointer or a broken
 * header give an empty name.
 */
#include "display_platform/EdidProductName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A base block with the header and `text` in descriptor slot `slot` under `tag`.
std::vector<std::uint8_t> Block(int slot, std::uint8_t tag, const char* text)
{
    // Descriptor slots start at byte 54 and are 18 bytes each, so slot 3 starts at byte 108.
    std::vector<std::uint8_t> edid(128, 0);
    const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(edid.data(), header, 8);
    for (int s = 0; s < 4; ++s)
        edid[54 + s * 18] = 1; // timing descriptors unless chosen below
    std::uint8_t* d = &edid[54 + slot * 18];
    // A zero first byte, with the second byte still zero, marks a display descriptor whose tag is
    // byte 3.
    d[0] = 0;
    d[3] = tag;
    std::memset(d + 5, ' ', 13);
    // At most 13 text bytes fit, and the rest stays as space padding.
    std::memcpy(d + 5, text, std::min<std::size_t>(std::strlen(text), 13));
    return edid;
}

TEST(EdidProductName, ReadsTheNameDescriptor)
{
    struct Case {
        int slot;
        std::uint8_t tag;
        const char* text;
        const char* expected;
    } cases[] = {
        {0, 0xFC, "DELL U2720Q\n", "DELL U2720Q"},
        {3, 0xFC, "LG HDR 4K\n", "LG HDR 4K"},
        {1, 0xFC, "ABCDEFGHIJKLM", "ABCDEFGHIJKLM"},
        {2, 0xFF, "SERIAL123\n", ""}, // serial, not a name
        {0, 0xFC, "\n", ""},
    };
    for (const Case& c : cases) {
        const auto edid = Block(c.slot, c.tag, c.text);
        EXPECT_EQ(c.expected, display_platform::EdidProductName(edid.data(), edid.size())) << c.text;
    }
}

TEST(EdidProductName, RefusesBlocksThatAreNotEdid)
{
    auto edid = Block(0, 0xFC, "NAME\n");
    // 127 bytes is one short of a base block.
    EXPECT_EQ("", display_platform::EdidProductName(edid.data(), 127));
    EXPECT_EQ("", display_platform::EdidProductName(nullptr, 128));
    // Breaking one header byte must be enough to refuse the block.
    edid[1] = 0;
    EXPECT_EQ("", display_platform::EdidProductName(edid.data(), edid.size()));
}

} // namespace
