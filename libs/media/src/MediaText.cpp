/*
 * Pads an integer with leading zeros to a width: 7 at width 3 gives 007.
 */
#include "media/MediaText.h"

#include <sstream>

std::string IntToZeroPaddedString(long long value, int width)
{
    std::ostringstream out;
    out.width(width);
    out.fill('0');
    out << value;
    return out.str();
}
