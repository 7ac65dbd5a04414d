/*
 * Checks that the screen-sharing facade passes control-server failures to its owner only while
 * attached. It also checks that IsSessionRunning keeps answering running until a stop has fully
 * ended. The owner's stop gate holds StopSession inside the owner's stopped notification, so the
 * main thread can query the facade in the middle of a stop.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "../session/SessionHarness.h"
#include "DeviceEnvironment.h"
#include "QuietCoreOwner.h"
#include "vl_fieldcast/CScreenSharing.h"
#include "vl_fieldcast/EFieldcastErrors.h"

namespace {

using vl_fieldcast::CScreenSharing;

// The facade's owner: counts streaming errors; its gate can hold a stop.
class COwner : public fieldcast_test::CQuietCoreOwner<CScreenSharing::IControl> {
public:
    void OnStreamingError() override { ++streamingErrors; }
    void OnMonitorSettingsAreaChanged(const vl_fieldcast::SPreviewArea&) override {}

    std::atomic<int> streamingErrors{0};
};

class ScreenSharingTest : public ::testing::Test {
protected:
    fieldcast_test::CDeviceEnvironment m_Environment{false};
    COwner m_Owner;
    // Declared after the owner, so the facade is destroyed before the owner it reports to.
    CScreenSharing m_Facade{&m_Owner, vl_fieldcast::SFieldcastConfig{}};
};

// The control server's failure reaches the owner as a streaming error while it is attached.
TEST_F(ScreenSharingTest, ServerErrorReachesTheOwnerAsStreamingError)
{
    m_Facade.OnHttpServerError();
    EXPECT_EQ(m_Owner.streamingErrors, 1);
    // After ResetControl the facade has no owner, so the second server error reaches no counter.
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
    // Marks every listed device active and writes the map back, so the session can use them.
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
    // With the gate closed, the owner's OnSessionStopped blocks and holds StopSession on the other
    // thread.
    m_Owner.stopGate.Close();
    std::thread stop([&] { m_Facade.StopSession(id); });
    ASSERT_TRUE(m_Owner.stopGate.WaitForHeldStop());
    // The stop is under way but not finished, and the facade still reports a running session.
    EXPECT_EQ(vl_fieldcast::FieldcastSessionRunning, m_Facade.IsSessionRunning());
    // Lets the held stop finish; join then waits for StopSession to return.
    m_Owner.stopGate.Open();
    stop.join();
    EXPECT_EQ(vl_fieldcast::FieldcastOk, m_Facade.IsSessionRunning());
}

} // namespace
