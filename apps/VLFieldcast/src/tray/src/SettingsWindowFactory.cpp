/*
 * Builds no settings window: the factory returns null whatever it is given.
 */
#include "SettingsWindowFactory.h"

std::unique_ptr<ISettingsWindow> MakeSettingsWindow(ISettingsWindow::IOwner&, RenderThread*) { return nullptr; }
