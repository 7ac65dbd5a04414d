/*
 * Compares two display records field by field; the device manager's rescan treats any difference
 * as a changed display, which it unplugs and plugs again.
 */
#include "display/DisplayConfiguration.h"

bool DisplayConfiguration::DisplayConfig::operator==(const DisplayConfig& o) const
{
    return reserved0 == o.reserved0 && displayId == o.displayId && captureDisplayId == o.captureDisplayId &&
           reserved1 == o.reserved1 && name == o.name && id == o.id && x == o.x && y == o.y && width == o.width &&
           height == o.height && rateNumerator == o.rateNumerator && rateDenominator == o.rateDenominator;
}
