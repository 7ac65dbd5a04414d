#pragma once

#include "jpeg/JpegEncoder.h"

#include <functional>
#include <utility>

// Test-only access to a coder: the quantised coefficients of each MCU as they are coded, and the
// entropy-coded stream in the coder's own bit buffer.
class JpegEncoderTesting {
public:
    // Called per MCU with the 256 clamped coefficients in the four-lane zig-zag layout, before they
    // are coded; the hook may change them.
    static void SetCoefficientHook(JpegEncoder& encoder, std::function<void(int16_t*)> hook)
    {
        encoder.m_CoefficientHook = std::move(hook);
    }
    static const JpegBitWriter& Bits(const JpegEncoder& encoder) { return encoder.m_Bits; }
};
