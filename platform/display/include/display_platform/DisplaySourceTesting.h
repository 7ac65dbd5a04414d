#pragma once

#include "display_platform/DisplaySource.h"

#include <memory>

// Test-only hook: the source that DefaultDisplaySource returns.
namespace display_testing {

// Installs `source` for one scope; the previous one comes back after it.
class CScopedDisplaySource {
public:
    explicit CScopedDisplaySource(std::shared_ptr<display_platform::IDisplaySource> source);
    ~CScopedDisplaySource();
    CScopedDisplaySource(const CScopedDisplaySource&) = delete;
    CScopedDisplaySource& operator=(const CScopedDisplaySource&) = delete;

private:
    std::shared_ptr<display_platform::IDisplaySource> m_Previous;
};

} // namespace display_testing
