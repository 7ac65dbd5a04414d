#pragma once

#include <vl_fieldcast_settings/QVLFieldcastSettings.h>
#include <vl_fieldcast_settings/SFieldcastSettings.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <string>

// Writes the settings file after changes, at most once per interval (later changes within it are
// written together when it ends), and at once when asked. A computer name equal to the system's
// is stored empty, so the next start takes the system's name of that time. Main thread.
class CSettingsSaver : public QObject {
public:
    static constexpr int kIntervalMs = 1000;

    CSettingsSaver(const QString& path, const std::string& systemComputerName, int intervalMs = kIntervalMs);

    void Request(const vl_fieldcast_settings::SFieldcastSettings& settings);
    // Writes now; a write still waiting is dropped. False when the file could not be written.
    bool SaveNow(const vl_fieldcast_settings::SFieldcastSettings& settings);

    // The record as it is stored.
    static vl_fieldcast_settings::SFieldcastSettings
    StoredForm(const vl_fieldcast_settings::SFieldcastSettings& settings, const std::string& systemComputerName);

private:
    void OnTimer();

    QVLFieldcastSettings m_File;
    const std::string m_SystemComputerName;
    const int m_IntervalMs;
    vl_fieldcast_settings::SFieldcastSettings m_Pending;
    QTimer m_Timer;
    QElapsedTimer m_SinceWrite;
};
