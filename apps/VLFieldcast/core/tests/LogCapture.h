#pragma once

#include <utils_test/CLogCapture.h>

using utils_test::CLogCapture;
