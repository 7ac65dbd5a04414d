/*
 * Loads the loopback driver by running pactl once, found on the PATH, to load a null sink under
 * the prefixed soundtap name and described by the driver's device name. The call blocks the caller
 * until pactl ends, up to two timeouts when it hangs. Each failure writes a reason into *why, so
 * why must not be null.
 */
#include "SoundtapSink.h"

#include <mac/MacAudioDevices.h>

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

namespace {
// Milliseconds allowed for pactl to finish; after a kill the same span is allowed again, so a hung
// sound server can hold the caller about twenty seconds.
const int kPactlWaitMs = 10000;
} // namespace

bool LoadSoundtapSink(QString* why)
{
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (pactl.isEmpty()) {
        *why = QStringLiteral("pactl is not installed");
        return false;
    }
    const QString sinkName = QLatin1String(kSoundtapUidPrefix) + QStringLiteral("soundtap");
    QProcess process;
    process.start(
        pactl,
        {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + sinkName,
         QStringLiteral("sink_properties=device.description=") + QString::fromWCharArray(kSoundtapDeviceName)});
    if (!process.waitForFinished(kPactlWaitMs)) {
        process.kill();
        process.waitForFinished(kPactlWaitMs);
        *why = QStringLiteral("the sound server did not answer");
        return false;
    }
    // A crash and a non-zero exit both fail, with pactl's standard error, trimmed, as the reason.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *why = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}
