#pragma once

namespace vssaac {

// Routes libav's log through the kit's sink from now on; the first call installs the callback.
void InstallLogCallback();

} // namespace vssaac
