/*
 * Writes the settings file with a throttle. Request keeps only the newest record and writes it
 * either at once or when a single-shot timer fires at the end of the interval. SaveNow writes
 * immediately and cancels any waiting timer. StoredForm blanks a computer name that matches the
 * system's before the record is stored.
 */
#include "CSettingsSaver.h"

using vl_fieldcast_settings::SFieldcastSettings;

CSettingsSaver::CSettingsSaver(const QString& path, const std::string& systemComputerName, int intervalMs)
    : m_File(path), m_SystemComputerName(systemComputerName), m_IntervalMs(intervalMs)
{
    m_Timer.setSingleShot(true);
    connect(&m_Timer, &QTimer::timeout, this, &CSettingsSaver::OnTimer);
}

void CSettingsSaver::Request(const SFieldcastSettings& settings)
{
    m_Pending = settings;
    if (m_Timer.isActive())
        return;
    // Worked example with a 1000 ms interval: the first request of the run has no write yet, so
    // the wait is 0 and the write happens at once. A request 300 ms after a write waits 700 ms. A
    // request 1500 ms after a write gets -500 and writes at once.
    const qint64 wait = m_SinceWrite.isValid() ? m_IntervalMs - m_SinceWrite.elapsed() : 0;
    if (wait <= 0)
        SaveNow(m_Pending);
    else
        m_Timer.start(static_cast<int>(wait));
}

bool CSettingsSaver::SaveNow(const SFieldcastSettings& settings)
{
    m_Timer.stop();
    m_SinceWrite.start();
    return m_File.Save(StoredForm(settings, m_SystemComputerName));
}

SFieldcastSettings CSettingsSaver::StoredForm(const SFieldcastSettings& settings, const std::string& systemComputerName)
{
    SFieldcastSettings stored = settings;
    if (stored.comp_name == systemComputerName)
        stored.comp_name.clear();
    return stored;
}

void CSettingsSaver::OnTimer() { SaveNow(m_Pending); }
