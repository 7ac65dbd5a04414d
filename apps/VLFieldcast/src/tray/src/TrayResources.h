#pragma once

// Registers the tray icons and the blinking animation; calling it again is harmless.
void InitTrayResources();
