/*
 * Exercises the session table of CSessionController: the id format, the rejection of unknown ids,
 * the expiry of stale entries on the wall clock, the cap on pending requests, and the answers
 * StartSession gives during failures and stops. Requests are made with SessionRequest and started
 * with StartSession against a local switcher. The Known helper probes an id with StopSession,
 * which also stops a live session, so tests read capture state before probing. Clock steps are
 * taken with CScopedWallClockStep around one request, and pruning is observed through that
 * request.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "../session/SessionHarness.h"
#include "DeviceEnvironment.h"
#include "QuietCoreOwner.h"
#include "posix/ClockTesting.h"
#include "vl_fieldcast/CSessionController.h"

namespace {

using vl_fieldcast::CSessionController;

using CIgnoringOwner = fieldcast_test::CQuietCoreOwner<CSessionController::IControl>;

class SessionControllerTest : public ::testing::Test {
protected:
    // An id counts as known when StopSession accepts it, and a session that is streaming gets
    // stopped by the probe. A rejection must carry the "not found" message, or the expectation
    // fails.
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

    // A session over the fake screen, with its devices made usable.
    vl_fieldcast::SSessionParams Streamable()
    {
        vl_fieldcast::DeviceMap devices;
        EXPECT_TRUE(loopback::WaitFor([&] {
            m_Controller.GetCaptureFrameSource().GetDevices(devices);
            for (const auto& entry : devices)
                if (entry.first.compare(0, 10, "display://") == 0)
                    return true;
            return false;
        }));
        vl_fieldcast::SSessionParams params;
        // Every device is marked active, and the last display URI seen becomes the video device.
        for (auto& entry : devices) {
            entry.second->is_active = true;
            if (entry.first.compare(0, 10, "display://") == 0)
                params.videoDeviceId = entry.first;
        }
        m_Controller.GetCaptureFrameSource().UpdateDevices(devices);
        params.width = 64;
        params.height = 48;
        params.video_encoder_type = 1;
        params.video_encoder_bitrate = 500;
        params.audioDeviceId = "none";
        params.instanceId = "switcher";
        return params;
    }

    fieldcast_test::CDeviceEnvironment m_Environment{false};
    CIgnoringOwner m_Owner;
    CSessionController m_Controller{&m_Owner, vl_fieldcast::SFieldcastConfig{}};
};

TEST_F(SessionControllerTest, IdsAreUpperCaseVersion4Uuids)
{
    // Uppercase hex, with the version digit 4 and the variant digit 8, 9, A or B.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> ids;
    for (int i = 0; i < 20; ++i) {
        const std::string id = m_Controller.SessionRequest(vl_fieldcast::SSessionParams{});
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        ids.insert(id);
    }
    // All 20 ids must be distinct.
    EXPECT_EQ(20u, ids.size());
}

TEST_F(SessionControllerTest, UnknownIdThrowsAndChangesNothing)
{
    const std::string id = m_Controller.SessionRequest(vl_fieldcast::SSessionParams{});
    // The unknown start throws; afterwards the bogus id is still unknown and the real request is
    // still known.
    EXPECT_THROW(m_Controller.StartSession("no-such-session", vl_fieldcast::SNetworkParams{}), std::runtime_error);
    EXPECT_FALSE(Known("no-such-session"));
    EXPECT_TRUE(Known(id));
}

TEST_F(SessionControllerTest, RequestNeverStartedExpiresAt120Seconds)
{
    // Boundary pair: with a step of 119 the old request survives the next request, and with 120
    // that request prunes it.
    for (const std::int64_t age : {119, 120}) {
        const std::string old = m_Controller.SessionRequest(vl_fieldcast::SSessionParams{});
        std::string fresh;
        {
            clock_testing::CScopedWallClockStep later(age);
            fresh = m_Controller.SessionRequest(vl_fieldcast::SSessionParams{});
        }
        // The fresh request made inside the step always remains.
        EXPECT_EQ(age < 120, Known(old)) << age;
        EXPECT_TRUE(Known(fresh));
    }
}

TEST_F(SessionControllerTest, PendingRequestsAreCappedOldestFirst)
{
    std::vector<std::string> ids;
    // kMaxPendingSessions plus one requests, so exactly one is evicted, and it must be the oldest.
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
    // A width without a height makes StartSession answer FieldcastBadNetworkParams, and both
    // attempts must answer the same.
    params.width = 640; // no height
    const std::string id = m_Controller.SessionRequest(params);
    vl_fieldcast::SNetworkParams network;
    network.address = "127.0.0.1";
    network.videoStreamPort = 1;
    network.audioStreamPort = 2;
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(vl_fieldcast::FieldcastBadNetworkParams, m_Controller.StartSession(id, network)) << attempt;
    // Neither attempt left the capture source running, and the id stays requested.
    EXPECT_EQ(0, m_Controller.GetCaptureFrameSource().IsSessionRunning());
    EXPECT_TRUE(Known(id));
}

// A session whose stream ended without "/stop" is pruned like a request; a streaming one is not.
TEST_F(SessionControllerTest, SessionsThatNoLongerStreamArePruned)
{
    session_test::CSwitcher switcher;
    const std::string ended = m_Controller.SessionRequest(Streamable());
    ASSERT_EQ(vl_fieldcast::FieldcastOk, m_Controller.StartSession(ended, switcher.Network()));
    // Stopping the capture source directly ends the stream without StopSession, leaving the first
    // session registered but idle.
    m_Controller.GetCaptureFrameSource().Stop(); // the stream ends by itself
    const std::string streaming = m_Controller.SessionRequest(Streamable());
    ASSERT_EQ(vl_fieldcast::FieldcastOk, m_Controller.StartSession(streaming, switcher.Network()));
    {
        // The request made inside the step prunes the idle session but not the one still
        // streaming.
        clock_testing::CScopedWallClockStep later(120);
        m_Controller.SessionRequest(vl_fieldcast::SSessionParams{});
    }
    EXPECT_FALSE(Known(ended));
    // Read before Known, because Known(streaming) stops the session, as the next checks confirm.
    EXPECT_TRUE(m_Controller.GetCaptureFrameSource().IsRunning());
    EXPECT_TRUE(Known(streaming));
    EXPECT_FALSE(m_Controller.GetCaptureFrameSource().IsRunning());
}

// A start while a stop runs, of the session being stopped or another, answers 22.
TEST_F(SessionControllerTest, StartWhileAStopRunsAnswers22)
{
    session_test::CSwitcher switcher;
    const std::string id = m_Controller.SessionRequest(Streamable());
    const std::string other = m_Controller.SessionRequest(Streamable());
    ASSERT_EQ(vl_fieldcast::FieldcastOk, m_Controller.StartSession(id, switcher.Network()));
    // A second start of the session that already streams answers FieldcastOk.
    EXPECT_EQ(vl_fieldcast::FieldcastOk, m_Controller.StartSession(id, switcher.Network())); // already streams
    m_Owner.stopGate.Close();
    // Runs on another thread so the gate can hold the stop inside the owner's stopped
    // notification.
    std::thread stop([&] { m_Controller.GetCaptureFrameSource().Stop(); }); // the stream ends by itself
    ASSERT_TRUE(m_Owner.stopGate.WaitForHeldStop());
    // While the stop is held, starting either session answers FieldcastSessionRunning.
    EXPECT_EQ(vl_fieldcast::FieldcastSessionRunning, m_Controller.StartSession(id, switcher.Network()));
    EXPECT_EQ(vl_fieldcast::FieldcastSessionRunning, m_Controller.StartSession(other, switcher.Network()));
    m_Owner.stopGate.Open();
    stop.join();
    session_test::CSwitcher next;
    // Once the stop has finished, the other request starts normally.
    EXPECT_EQ(vl_fieldcast::FieldcastOk, m_Controller.StartSession(other, next.Network()));
    EXPECT_TRUE(m_Controller.GetCaptureFrameSource().IsRunning());
    EXPECT_TRUE(Known(other));
}

} // namespace
