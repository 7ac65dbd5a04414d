/*
 * Adapts the program's settings widget to ISettingsWindow. Each method forwards to the owned
 * QVLSettingsWnd under the widget's own name: the title goes to setWindowTitle, visibility to
 * isVisible and Exec to exec, which runs the window modally. The only translation is the audio
 * frame count in OnAudioPreview.
 */
#include "CSettingsWindow.h"

#include <limits>

// The widget gets the owner's address and reports the settings window's requests to it.
CSettingsWindow::CSettingsWindow(IOwner& owner, RenderThread* renderThread) : m_Window(&owner, renderThread) {}

void CSettingsWindow::SetSettings(const vl_fieldcast_settings::SFieldcastSettings& settings)
{
    m_Window.SetSettings(settings);
}

void CSettingsWindow::SetDevices(const DeviceMap& devices) { m_Window.SetDevices(devices); }

void CSettingsWindow::SetCurrentDevices(const std::string& videoId, const std::string& audioId)
{
    m_Window.SetCurrentDevices(videoId, audioId);
}

void CSettingsWindow::SetMonitorSettingsArea(const vl_fieldcast::SPreviewArea& area)
{
    m_Window.SetMonitorSettingsArea(area);
}

void CSettingsWindow::OnMonitoringDeviceChanged(const std::string& id, int input, int audioInput,
                                                const std::set<int>& detectedFormats)
{
    m_Window.OnMonitoringDeviceChanged(id, input, audioInput, detectedFormats);
}

void CSettingsWindow::OnSessionStarted(const std::set<std::string>& ids) { m_Window.OnSessionStarted(ids); }

void CSettingsWindow::OnSessionStopped() { m_Window.OnSessionStopped(); }

void CSettingsWindow::OnDeviceCaptureSessionError(const std::string& id) { m_Window.OnDeviceCaptureSessionError(id); }

void CSettingsWindow::OnDeviceStopped(const std::string& id, std::int64_t time) { m_Window.OnDeviceStopped(id, time); }

void CSettingsWindow::SetTitle(const QString& title) { m_Window.setWindowTitle(title); }

bool CSettingsWindow::IsVisible() const { return m_Window.isVisible(); }

int CSettingsWindow::Exec() { return m_Window.exec(); }

void CSettingsWindow::OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>& frame)
{
    m_Window.OnPreviewFrame(frame);
}

void CSettingsWindow::OnAudioPreview(const std::string& id, const std::int32_t* samples, std::uint32_t frames)
{
    // The widget takes an int count, so a block whose frame count is larger than INT_MAX (for
    // example 3,000,000,000) is dropped instead of wrapping to a negative number.
    if (frames > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        return;
    m_Window.OnAudioPreview(id, samples, static_cast<int>(frames));
}
