#pragma once

// Registers the popups' compiled-in pictures and those of the widget kit; calling it again is
// harmless. The dialogs call it themselves.
void InitAboutResources();
