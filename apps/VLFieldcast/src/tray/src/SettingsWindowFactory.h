#pragma once

#include "tray/ISettingsWindow.h"

#include <memory>

class RenderThread;

// The program's settings window, reporting to the owner; null where the program has none.
std::unique_ptr<ISettingsWindow> MakeSettingsWindow(ISettingsWindow::IOwner& owner, RenderThread* renderThread);
