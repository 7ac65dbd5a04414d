/*
 * Tests the PulseAudio backend against a running server. It covers module-argument checking,
 * listing of the null source and the null sink's monitor, naming and hot-plug reports of virtual
 * devices, and capture timing. It also covers the end of a capture whose server dies,
 * default-input watching, and previews played through a loopback module. Devices the tests add are
 * loaded with pactl and unloaded again by the same test. CPrivateServer starts a separate server
 * for the one test that kills it.
 */
#include "audio/AudioSystem.h"

#include "CPulseAudioSystem.h"

#include "AudioTestSupport.h"

#include <utils_test/CommandOutput.h>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

using audio_test::kFloatStereo48k;
using audio_test::SRecorder;

TEST(PulseModuleValue, RefusesTextThatWouldAddModuleArguments)
{
    // The monitor's uid passes. A quote, a space, a newline and an empty value each fail, since
    // any of them could close a quoted argument or add another.
    EXPECT_TRUE(audio::CPulseAudioSystem::IsSafeModuleValue("vl_null_sink.monitor"));
    EXPECT_FALSE(audio::CPulseAudioSystem::IsSafeModuleValue("a\" sink=evil"));
    EXPECT_FALSE(audio::CPulseAudioSystem::IsSafeModuleValue("a b"));
    EXPECT_FALSE(audio::CPulseAudioSystem::IsSafeModuleValue(""));
    EXPECT_FALSE(audio::CPulseAudioSystem::IsSafeModuleValue("a\nb"));
}

// The real backend against the PulseAudio server the test command starts.
class PulseAudioSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before its body runs, so no test body runs without a
        // server that answers.
        ASSERT_TRUE(std::getenv("PULSE_SERVER"))
            << "no PulseAudio server: run the tests through scripts/with-services.sh";
        ASSERT_EQ(0, std::system("pactl info >/dev/null 2>&1")) << "the PulseAudio server does not answer";
    }
    static std::string Pactl(const std::string& arguments) { return utils_test::CommandOutput("pactl " + arguments); }
    // Bound per fixture to the backend in use. The tests check PulseAudio device names through it,
    // so it must be the PulseAudio backend.
    audio::IAudioSystem& m_System = audio::System();
};

TEST_F(PulseAudioSystem, ListsTheNullSourceAndTheSinkMonitor)
{
    const auto inputs = m_System.ListInputs();
    auto has = [&](const wchar_t* uid) {
        return std::any_of(inputs.begin(), inputs.end(), [&](const audio::SAudioInput& i) { return i.uid == uid; });
    };
    EXPECT_TRUE(has(L"vl_null_source"));
    EXPECT_TRUE(has(L"vl_null_sink.monitor"));
    const auto devices = m_System.SystemDevices();
    EXPECT_TRUE(std::any_of(devices.begin(), devices.end(),
                            [](const audio::SSystemDevice& d) { return d.uid == "vl_null_sink"; }));
    EXPECT_EQ(audio::kFormatLinearPcm, m_System.ActiveFormat(L"vl_null_source").formatId);
}

// A null sink is one device: its monitor is an input named as the sink, and plugging it is
// reported under that name.
TEST_F(PulseAudioSystem, VirtualSinkMonitorIsNamedAsItsSink)
{
    SRecorder recorder;
    auto devices = m_System.WatchDevices(recorder);
    // pactl prints the module's index, which unload-module takes later; empty output means loading
    // failed.
    const std::string module =
        Pactl("load-module module-null-sink sink_name=vl_test_virtual sink_properties=device.description=Tap");
    ASSERT_FALSE(module.empty());
    // Looks up the name reported with the monitor's uid. Events and names are appended together,
    // so the same index pairs them.
    auto name = [&] {
        for (size_t i = 0; i < recorder.events.size(); ++i)
            if (recorder.events[i].second == L"vl_test_virtual.monitor")
                return recorder.names[i];
        return std::wstring();
    };
    ASSERT_TRUE(recorder.WaitFor([&] { return !name().empty(); }));
    EXPECT_EQ(L"Tap", name());
    // Listed while the module is still loaded; it is unloaded right after so the virtual sink does
    // not outlive the test.
    const auto inputs = m_System.ListInputs();
    Pactl("unload-module " + module);
    EXPECT_TRUE(std::any_of(inputs.begin(), inputs.end(), [](const audio::SAudioInput& i) {
        return i.uid == L"vl_test_virtual.monitor" && i.name == L"Tap";
    }));
    EXPECT_TRUE(std::any_of(inputs.begin(), inputs.end(), [](const audio::SAudioInput& i) {
        return i.uid == L"vl_null_source" && i.name == L"Null Input";
    }));
}

TEST_F(PulseAudioSystem, InputsOfADeviceAreFoundByItsBusPath)
{
    // Both an empty path and a path that no device has give an empty uid, not an error.
    EXPECT_EQ(L"", m_System.InputOnBus(""));
    EXPECT_EQ(L"", m_System.InputOnBus("/devices/no/such/usb"));
}

TEST_F(PulseAudioSystem, CapturesFloatStereoWithTimesFromTheSampleCount)
{
    SRecorder recorder;
    auto stream = m_System.OpenCapture(L"vl_null_source", kFloatStereo48k, recorder);
    stream->Start();
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.blocks.size() >= 3; }));
    stream->Stop();
    const size_t count = recorder.blocks.size();
    // Times count frames from 0, so each block starts where the previous one's frames end: 0, then
    // block 0's frame count, and so on.
    EXPECT_EQ(0, recorder.blocks[0].timeValue);
    for (size_t i = 1; i < count; ++i)
        EXPECT_EQ(recorder.blocks[i - 1].timeValue + recorder.blocks[i - 1].samples, recorder.blocks[i].timeValue);
    // Each frame of two 32-bit floats is 8 bytes.
    EXPECT_EQ(size_t(recorder.blocks[0].samples) * 8, recorder.blocks[0].bytes);
    EXPECT_EQ(0x1u, recorder.blocks[0].description.formatFlags & 0x1u);
    // The count was taken after Stop returned; equality means no block arrived afterwards.
    EXPECT_EQ(count, recorder.blocks.size()); // nothing after Stop
}

// A sound server of the test's own, with one null source "vl_private_source", that the test can
// take away; the process's PULSE_SERVER names it while the object lives.
class CPrivateServer {
public:
    CPrivateServer()
    {
        // mkdtemp replaces the X's in place, so pattern then holds the folder's name; on failure
        // the folder stays empty.
        char pattern[] = "/tmp/vl-pulse-test-XXXXXX";
        m_Folder = mkdtemp(pattern) ? pattern : "";
        const std::string script = m_Folder + "/default.pa";
        // The startup script opens a native socket in the folder that clients may use without
        // authentication, and it adds the null source the test captures from.
        std::ofstream(script) << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << m_Folder
                              << "/native\nload-module module-null-source source_name=vl_private_source\n";
        // Passed through env, so only the server's environment changes: its home and runtime
        // directory become the folder.
        const std::string home = "HOME=" + m_Folder, runtime = "XDG_RUNTIME_DIR=" + m_Folder;
        // -n skips the default startup script and -F runs the one written above. The other options
        // keep the server as a foreground child that stays alive while idle, with no pid file and
        // no shared memory.
        std::vector<std::string> words{"env",
                                       home,
                                       runtime,
                                       "pulseaudio",
                                       "-n",
                                       "--daemonize=no",
                                       "--exit-idle-time=-1",
                                       "--disallow-exit",
                                       "--use-pid-file=no",
                                       "--disable-shm=yes",
                                       "-F",
                                       script};
        std::vector<char*> argv;
        // The pointers stay valid while words lives, which covers the spawn call.
        for (std::string& word : words)
            argv.push_back(&word[0]);
        argv.push_back(nullptr);
        // A failed spawn leaves m_Pid at -1, which makes WaitReady return false at once and makes
        // Kill do nothing.
        if (posix_spawnp(&m_Pid, "env", nullptr, nullptr, argv.data(), environ) != 0)
            m_Pid = -1;
        const char* previous = std::getenv("PULSE_SERVER");
        m_Previous = previous ? previous : "";
        // Set after the spawn, so later pactl calls and this process's connections go to the
        // private socket.
        setenv("PULSE_SERVER", ("unix:" + m_Folder + "/native").c_str(), 1);
    }
    ~CPrivateServer()
    {
        // The server is gone before the environment is restored and before its folder, which holds
        // its socket, is removed.
        Kill();
        setenv("PULSE_SERVER", m_Previous.c_str(), 1);
        (void)!std::system(("rm -rf '" + m_Folder + "'").c_str());
    }
    // Whether the server answers within 20 s.
    bool WaitReady() const
    {
        const auto due = std::chrono::steady_clock::now() + 20s;
        // pactl reaches the private server through PULSE_SERVER. It is asked every 50 ms until it
        // answers or 20 s pass.
        while (m_Pid > 0 && std::chrono::steady_clock::now() < due) {
            if (std::system("pactl info >/dev/null 2>&1") == 0)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // The server goes away at once, as a crash takes it.
    void Kill()
    {
        if (m_Pid <= 0)
            return;
        // SIGKILL gives the server no chance to close its clients, and waitpid reaps it, so it has
        // exited by the time Kill returns.
        kill(m_Pid, SIGKILL);
        waitpid(m_Pid, nullptr, 0);
        m_Pid = -1;
    }

private:
    std::string m_Folder;
    std::string m_Previous;
    pid_t m_Pid = -1;
};

// A server that goes away while a stream captures ends the stream once; it cannot start again.
TEST_F(PulseAudioSystem, AServerThatGoesAwayEndsTheCaptureOnce)
{
    CPrivateServer server;
    ASSERT_TRUE(server.WaitReady());
    SRecorder recorder;
    // Opened only after the private server answers, on a source that only that server has.
    auto stream = m_System.OpenCapture(L"vl_private_source", kFloatStereo48k, recorder);
    stream->Start();
    // Blocks must already be flowing before the kill, so the end comes from a running capture.
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.blocks.size() >= 3; }));
    EXPECT_EQ(0, recorder.ends);
    server.Kill();
    audio_test::ExpectEndedForGood(recorder, *stream);
}

TEST_F(PulseAudioSystem, ReportsPlugUnplugAndDefaultInputChanges)
{
    SRecorder recorder;
    auto devices = m_System.WatchDevices(recorder);
    auto defaults = m_System.WatchDefaultInput(recorder);
    // Saved so the default can be put back after the test changes it.
    const std::string before = Pactl("get-default-source");
    const std::string module = Pactl("load-module module-null-source source_name=vl_test_plug");
    ASSERT_FALSE(module.empty());
    Pactl("set-default-source vl_test_plug");
    // The change is seen before it is undone: a change and its undoing read at once look like none.
    EXPECT_TRUE(recorder.WaitFor([&] { return recorder.defaultChanges >= 1; }));
    Pactl("set-default-source " + before);
    Pactl("unload-module " + module);
    // Other tests may plug devices on the same server meanwhile: only this one's are looked at.
    auto mine = [&] {
        std::vector<bool> plugged;
        for (const auto& event : recorder.events)
            if (event.second == L"vl_test_plug")
                plugged.push_back(event.first);
        return plugged;
    };
    ASSERT_TRUE(recorder.WaitFor([&] { return mine().size() >= 2 && recorder.defaultChanges >= 1; }));
    // Exactly one plug, then one unplug, for this source.
    EXPECT_EQ((std::vector<bool>{true, false}), mine());
}

// The default output is switched by the routing test of the audio inputs, the one test that
// changes it on the shared server.
TEST_F(PulseAudioSystem, PlaysAnInputOnAnOutputWhileThePreviewLives)
{
    const std::string module = Pactl("load-module module-null-sink sink_name=vl_test_route");
    ASSERT_FALSE(module.empty());
    bool listed = false;
    for (const auto& device : m_System.SystemDevices())
        listed = listed || (device.uid == "vl_test_route" && device.id >= 0);
    EXPECT_TRUE(listed);
    // The preview is expected to load a loopback module with exactly these quoted source and sink
    // arguments.
    const std::string loopback = "source=\"vl_test_route.monitor\" sink=\"vl_null_sink\"";
    {
        // The preview lives only in this block. Its destruction must unload the loopback, which is
        // checked right after the block.
        auto preview = m_System.StartPreview(L"vl_test_route.monitor", "vl_null_sink", 1.0f);
        ASSERT_TRUE(preview);
        EXPECT_NE(std::string::npos, Pactl("list short modules").find(loopback));
    }
    EXPECT_EQ(std::string::npos, Pactl("list short modules").find(loopback));
    Pactl("unload-module " + module);
    // A uid containing a quote fails the module-value check, so no preview is started and the
    // result is empty.
    EXPECT_FALSE(m_System.StartPreview(L"x\" sink=y", "vl_null_sink", 1.0f));
}

} // namespace
