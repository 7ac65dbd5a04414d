#pragma once

#include "windows/QVLDeviceRawAudioChannel.h"

// Test access to the strip's floating value tip and its reset popup.
class QVLDeviceRawAudioChannelTesting {
public:
    static QWidget& TipWindow(QVLDeviceRawAudioChannel& strip) { return strip.m_TipWindow; }
    static QLabel& TipLabel(QVLDeviceRawAudioChannel& strip) { return strip.m_TipLabel; }
    static const std::array<QLabel*, 9>& ScaleMarks(QVLDeviceRawAudioChannel& strip) { return strip.m_ScaleMarks; }
};
