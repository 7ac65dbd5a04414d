#pragma once

// Registers the windows' compiled-in pictures and the widget kit's; calling it again is harmless.
void InitWindowsResources();
