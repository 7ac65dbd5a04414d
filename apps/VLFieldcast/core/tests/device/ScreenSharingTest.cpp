#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "../session/SessionHarness.h"
#include "DeviceEnvironment.h"
#include "vl_fieldcast/CScreenSharing.h"
#include "vl_fieldcast/EFieldcastErrors.h"

namespace {

using vl_fieldcast::CScreenSharing;

// The facade's owner: counts streaming errors and can hold a stop inside OnSessionStopped.
class COwner : public CScreenSharing::IControl {
public:
    void OnClientConnected(const std::string&) override {}
    void OnClientDisconnected() override {}
    void OnStreamingError() override { ++streamingErrors; }
    void OnCaptureFrameSourceStopped() override {}
    void OnMonitoringDeviceChanged(const std::string&, int, int, const std::set<int>&) override {}
    void OnDeviceConfigurationChanged(std::shared_ptr<vl_fieldcast::SDeviceInfo>, bool) override {}
    void OnSessionStarted(const std::set<std::string>&) override {}
    void OnSessionStopped() override
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Waiting = m_Hold;
        m_Cond.notify_all();
        m_Cond.wait_for(lock, std::chrono::seconds(10), [&] { return !m_Hold; });
        m_Waiting = false;
    }
    void OnDeviceCaptureSessionError(const std::string&) override {}
    void OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>&) override {}
    void OnCurrentDevicesChanged(const std::string&, const std::string&) override {}
    void OnAudioPreview(const std::string&, const std::int32_t*, std::uint32_t) override {}
    void OnMonitorSettingsAreaChanged(const vl_fieldcast::SPreviewArea&) override {}
    void OnDeviceIsAvailable(const std::string&) override {}
    void OnDeviceStopped(const std::string&, std::int64_t) override {}
    void OnSystemStopSent() override {}

    void HoldStops()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Hold = true;
    }
    bool WaitForHeldStop()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Cond.wait_for(lock, std::chrono::seconds(10), [&] { return m_Waiting; });
    }
    void ReleaseStop()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Hold = false;
        }
        m_Cond.notify_all();
    }

    std::atomic<int> streamingErrors{0};

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    bool m_Hold = false;
    bool m_Waiting = false;
};

class ScreenSharingTest : public ::testing::Test {
protected:
    fieldcast_test::CDeviceEnvironment m_Environment{false};
    COwner m_Owner;
    CScreenSharing m_Facade{&m_Owner, vl_fieldcast::SFieldcastConfig{}};
};

// The control server's failure reaches the owner as a streaming error while it is attached.
TEST_F(ScreenSharingTest, ServerErrorReachesTheOwnerAsStreamingError)
{
    m_Facade.OnHttpServerError();
    EXPECT_EQ(m_Owner.streamingErrors, 1);
    m_Facade.ResetControl();
    m_Facade.OnHttpServerError();
    EXPECT_EQ(m_Owner.streamingErrors, 1);
}

// "A session is running" holds while a session streams and while it is being stopped.
TEST_F(ScreenSharingTest, SessionRunsUntilItsStopHasEnded)
{
    vl_fieldcast::SSessionParams params;
    vl_fieldcast::DeviceMap devices;
    auto& source = m_Facade.GetSessionController().GetCaptureFrameSource();
    ASSERT_TRUE(loopback::WaitFor([&] {
        source.GetDevices(devices);
        for (const auto& entry : devices)
            if (entry.first.compare(0, 10, "display://") == 0)
                params.videoDeviceId = entry.first;
        return !params.videoDeviceId.empty();
    }));
    for (auto& entry : devices)
        entry.second->is_active = true;
    source.UpdateDevices(devices);
    params.width = 64;
    params.height = 48;
    params.video_encoder_bitrate = 500;
    params.audioDeviceId = "none";
    EXPECT_EQ(vl_fieldcast::FieldcastOk, m_Facade.IsSessionRunning());
    session_test::CSwitcher switcher;
    const std::string id = m_Facade.SessionRequest(params);
    ASSERT_EQ(vl_fieldcast::FieldcastOk, m_Facade.StartSession(id, switcher.Network()));
    EXPECT_EQ(vl_fieldcast::FieldcastSessionRunning, m_Facade.IsSessionRunning());
    m_Owner.HoldStops();
    std::thread stop([&] { m_Facade.StopSession(id); });
    ASSERT_TRUE(m_Owner.WaitForHeldStop());
    EXPECT_EQ(vl_fieldcast::FieldcastSessionRunning, m_Facade.IsSessionRunning());
    m_Owner.ReleaseStop();
    stop.join();
    EXPECT_EQ(vl_fieldcast::FieldcastOk, m_Facade.IsSessionRunning());
}

} // namespace
