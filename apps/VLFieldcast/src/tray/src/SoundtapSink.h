#pragma once

#include <QtCore/QString>

// The loopback driver on Linux: a PulseAudio null sink named as the driver. Loads it into the
// user's sound server; false with the reason when no sound server answers or it refuses.
bool LoadSoundtapSink(QString* why);
