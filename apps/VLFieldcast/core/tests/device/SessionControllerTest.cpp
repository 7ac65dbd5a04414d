#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <stdexcept>
#include <string>

#include "DeviceEnvironment.h"
#include "posix/ClockTesting.h"
#include "vl_fieldcast/CSessionController.h"

namespace {

using vl_fieldcast::CSessionController;

// An owner that takes every notification and keeps none.
class CIgnoringOwner : public CSessionController::IControl {
public:
    void OnMonitoringDeviceChanged(const std::string&, int, int, const std::set<int>&) override {}
    void OnDeviceConfigurationChanged(std::shared_ptr<vl_fieldcast::SDeviceInfo>, bool) override {}
    void OnSessionStarted(const std::set<std::string>&) override {}
    void OnSessionStopped() override {}
    void OnDeviceCaptureSessionError(const std::string&) override {}
    void OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>&) override {}
    void OnCurrentDevicesChanged(const std::string&, const std::string&) override {}
    void OnAudioPreview(const std::string&, const std::int32_t*, std::uint32_t) override {}
    void OnDeviceIsAvailable(const std::string&) override {}
    void OnDeviceStopped(const std::string&, std::int64_t) override {}
    void OnClientConnected(const std::string&) override {}
    void OnClientDisconnected() override {}
    void OnCaptureFrameSourceStopped() override {}
    void OnSystemStopSent() override {}
};

class SessionControllerTest : public ::testing::Test {
protected:
    bool Known(const std::string& id)
    {
        try {
            m_Controller.StopSession(id);
            return true;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ("Session is not found", error.what());
            return false;
        }
    }

    fieldcast_test::CDeviceEnvironment m_Environment{false};
    CIgnoringOwner m_Owner;
    CSessionController m_Controller{&m_Owner, vl_fieldcast::SFieldcastConfig{}};
};

TEST_F(SessionControllerTest, IdsAreUpperCaseVersion4Uuids)
{
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> ids;
    for (int i = 0; i < 20; ++i) {
        const std::string id = m_Controller.SessionRequest(vl_fieldcast::SSessionParams{});
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        ids.insert(id);
    }
    EXPECT_EQ(20u, ids.size());
}

TEST_F(SessionControllerTest, UnknownIdThrowsAndChangesNothing)
{
    const std::string id = m_Controller.SessionRequest(vl_fieldcast::SSessionParams{});
    EXPECT_THROW(m_Controller.StartSession("no-such-session", vl_fieldcast::SNetworkParams{}), std::runtime_error);
    EXPECT_FALSE(Known("no-such-session"));
    EXPECT_TRUE(Known(id));
}

TEST_F(SessionControllerTest, RequestNeverStartedExpiresAt120Seconds)
{
    for (const std::int64_t age : {119, 120}) {
        const std::string old = m_Controller.SessionRequest(vl_fieldcast::SSessionParams{});
        std::string fresh;
        {
            clock_testing::CScopedWallClockStep later(age);
            fresh = m_Controller.SessionRequest(vl_fieldcast::SSessionParams{});
        }
        EXPECT_EQ(age < 120, Known(old)) << age;
        EXPECT_TRUE(Known(fresh));
    }
}

TEST_F(SessionControllerTest, PendingRequestsAreCappedOldestFirst)
{
    std::vector<std::string> ids;
    for (std::size_t i = 0; i <= CSessionController::kMaxPendingSessions; ++i)
        ids.push_back(m_Controller.SessionRequest(vl_fieldcast::SSessionParams{}));
    EXPECT_FALSE(Known(ids[0]));
    for (std::size_t i = 1; i < ids.size(); ++i)
        EXPECT_TRUE(Known(ids[i])) << i;
}

// A start that fails leaves the session requested, so the same start fails the same way again
// instead of answering 0 with nothing streaming.
TEST_F(SessionControllerTest, FailedStartCanBeRetried)
{
    vl_fieldcast::SSessionParams params;
    params.width = 640; // no height
    const std::string id = m_Controller.SessionRequest(params);
    vl_fieldcast::SNetworkParams network;
    network.address = "127.0.0.1";
    network.videoStreamPort = 1;
    network.audioStreamPort = 2;
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(vl_fieldcast::FieldcastBadNetworkParams, m_Controller.StartSession(id, network)) << attempt;
    EXPECT_EQ(0, m_Controller.GetCaptureFrameSource().IsSessionRunning());
    EXPECT_TRUE(Known(id));
}

} // namespace
