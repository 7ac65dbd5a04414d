#pragma once

#include "windows/QVLDeviceInputSettingsWnd.h"
#include "windows/QVLDeviceItemWnd.h"
#include "windows/QVLDeviceRawAudioChannel.h"

#include <QtUtils/QTrackValueSlider.h>
#include <render/QRenderPpm.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

// Opens the panel's audio-input dialog, runs `steps` (dialog, its first meter) inside its modal
// loop, then closes it.
template <class F>
void WithAudioDialog(QVLDeviceItemWnd* panel, F&& steps)
{
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QVLDeviceInputSettingsWnd*>(QApplication::activeModalWidget());
        if (dialog) {
            steps(*dialog, dialog->findChildren<QRenderPpm*>("ppm").value(0));
            dialog->close();
        }
    });
    QTest::mouseClick(panel->findChild<QPushButton*>("btnShowAudioInputs"), Qt::LeftButton);
}

// The gain dial of the dialog's strip for input channel `channel`; null when there is none.
inline QTrackValueSlider* GainDial(QVLDeviceInputSettingsWnd& dialog, int channel)
{
    for (auto* strip : dialog.findChildren<QVLDeviceRawAudioChannel*>()) {
        if (strip->GetId() == channel)
            return strip->findChild<QTrackValueSlider*>(QStringLiteral("dial"));
    }
    return nullptr;
}
