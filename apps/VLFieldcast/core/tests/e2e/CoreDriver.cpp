// The core over the machine's device managers, for the end-to-end tests: the display of the X
// server named by DISPLAY, and, by test-only options, the simulated audio inputs and cameras
// ("--simulated-devices"), a simulated capture card ("--simulated-card"), fake V4L2 cameras
// under the real camera backend ("--fake-camera") and PCMs of the ALSA configuration listed as
// inputs after the cards' ("--alsa-inputs NAME[,NAME...]"). Publishes through
// DNS-SD on loopback only, prints its control port alone on the first line of standard output and
// serves until SIGTERM. "--alias NAME" names the service, "--base-port N" starts the port search
// elsewhere than 14000, "--log" writes the core's log to standard error.
#include <net/if.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../QuietShell.h"
#include "audio/CAlsaAudioSystemTesting.h"
#include "base/TextConv.h"
#include "camera_fake/CFakeV4l2Devices.h"
#include "decklink_sim/ClockedSimCard.h"
#include "mac/SimulatedDevicesTesting.h"
#include "posix/HeapPolicy.h"
#include "utils/CWLogManager.h"
#include "utils/CommandLine.h"
#include "vl_fieldcast/CBonjourPublisherTesting.h"
#include "vl_fieldcast/CFieldcast.h"

namespace {

// Takes "--name VALUE" out of the command line; `fallback` when it was not there.
std::string TakeValue(int& argc, char** argv, const char* name, const std::string& fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) != 0)
            continue;
        std::string value = argv[i + 1];
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 2];
        argc -= 2;
        return value;
    }
    return fallback;
}

std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> items;
    std::istringstream stream(list);
    for (std::string item; std::getline(stream, item, ',');)
        if (!item.empty())
            items.push_back(item);
    return items;
}

class CStderrLog : public utils::CWLogManager::IObserver {
public:
    void Write(logrec level, const wchar_t* text, std::size_t length) override
    {
        std::string line;
        base::Utf32ToUtf8(line, text, static_cast<std::int64_t>(length));
        std::fprintf(stderr, "[%d] %s\n", level, line.c_str());
    }
    void Flush() override { std::fflush(stderr); }
};

// Reports only streaming errors: the switcher's side is what the tests look at.
class CDriverShell : public fieldcast_test::CQuietShell {
public:
    void OnStreamingError() override { std::fprintf(stderr, "streaming error\n"); }
};

} // namespace

int main(int argc, char** argv)
{
    posix::ApplyHeapPolicy(); // as the program does
    // Every thread inherits the mask, so the signals wait for sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    auto devices = mac_testing::SelectSimulatedDevices(argc, argv);
    auto card = decklink_sim::SelectSimulatedCard(argc, argv);
    auto cameras = camera_testing::SelectFakeCameras(argc, argv);
    CStderrLog log;
    std::unique_ptr<utils::CWLogManager> logging;
    if (TakeCommandLineFlag(argc, argv, "--log"))
        logging = std::make_unique<utils::CWLogManager>(&log);
    const std::string alias = TakeValue(argc, argv, "--alias", "vl-core-driver");
    const long basePort = std::strtol(TakeValue(argc, argv, "--base-port", "14000").c_str(), nullptr, 10);
    audio_testing::SetAlsaConfiguredInputs(Split(TakeValue(argc, argv, "--alsa-inputs", "")));
    if (argc != 1 || basePort < 1 || basePort > 65535) {
        std::fprintf(stderr,
                     "usage: %s [--simulated-devices] [--simulated-card] [--fake-camera] [--log] [--alias NAME] "
                     "[--base-port N] [--alsa-inputs NAME[,NAME...]]\n",
                     argv[0]);
        return 2;
    }
    dns_service::CBonjourPublisherTestAccess::SetInterfaceIndex(if_nametoindex("lo"));

    CDriverShell shell;
    try {
        vl_fieldcast::CFieldcast core("_velmora._tcp", &shell, vl_fieldcast::SFieldcastConfig{});
        core.Start(alias, static_cast<std::uint16_t>(basePort));
        std::printf("%u\n", static_cast<unsigned>(core.GetPort()));
        std::fflush(stdout);
        int signal = 0;
        sigwait(&signals, &signal);
        core.StopMonitoring();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vl_core_driver: %s\n", error.what());
        return 1;
    }
    return 0;
}
