/*
 * Declares one integer-to-text helper of the media library.
 */
#pragma once

#include <string>

std::string IntToZeroPaddedString(long long value, int width);
