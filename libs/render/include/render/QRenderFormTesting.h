#pragma once

#include <QtGlobal>

#include <functional>

// Test-only: the clock in milliseconds that the render forms tell double clicks by; empty: the
// system's.
namespace render_form_testing {
void SetClockMs(std::function<qint64()> clock);
} // namespace render_form_testing
