#pragma once

// Prepares the widget kit: registers its compiled-in pictures (":/res/res/...", ":/VL/...") and
// those of QtUtils, and maps the font family "ArialMT" onto the font that "Arial" resolves to.
// Every window of the kit calls it; calling it again is harmless.
void InitWidgetsKit();
