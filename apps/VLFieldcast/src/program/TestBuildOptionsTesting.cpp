#include "TestBuildOptions.h"

#include <decklink/DeckLinkApiBindingTesting.h>
#include <decklink_sim/SimDeckLink.h>
#include <mac/SimulatedDevicesTesting.h>
#include <vl_fieldcast/CBonjourPublisherTesting.h>

#include <net/if.h>

#include <QtCore/QTimer>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

const char kSimulatedCardOption[] = "--simulated-card";
const char kCrashOption[] = "--crash-when-running";

struct SNode {
    char pad[16];
    int value;
};
SNode* volatile g_pNullNode = nullptr;

__attribute__((noinline)) void CrashByNullWrite() { g_pNullNode->value = 1; }

// Removes the option from the command line; true when it was there.
bool TakeOption(int& argc, char** argv, const char* option)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], option) != 0)
            continue;
        for (int j = i; j < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        return true;
    }
    return false;
}

// A simulated card with one 640 x 360 mode at 25 pictures a second; while its input streams a
// thread of its own delivers a grey picture and 1920 sample frames every 40 ms.
class CSimulatedCard {
public:
    CSimulatedCard()
    {
        decklink_testing::SetApiLibraryPath(VL_DECKLINK_SIM_PATH);
        decklink_sim::SDisplayModeSpec mode;
        mode.code = decklink::kModeHD1080p25;
        mode.name = u"1080p25";
        mode.width = 640;
        mode.height = 360;
        mode.frameDuration = 1000;
        mode.timeScale = 25000;
        decklink_sim::SCardSpec spec;
        spec.displayModes = {mode};
        m_Card = decklink_sim::CSimDeckLink::Instance().Plug(spec);
        m_Clock = std::thread([this] { Run(); });
    }
    ~CSimulatedCard()
    {
        m_Stop = true;
        m_Clock.join();
        decklink_sim::CSimDeckLink::Instance().Reset();
    }
    CSimulatedCard(const CSimulatedCard&) = delete;
    CSimulatedCard& operator=(const CSimulatedCard&) = delete;

private:
    void Run()
    {
        decklink_sim::SFrameSpec frame;
        frame.audioSamples = 1920;
        frame.fill = 0x80;
        auto next = std::chrono::steady_clock::now();
        while (!m_Stop) {
            next += std::chrono::milliseconds(40);
            std::this_thread::sleep_until(next);
            if (m_Card->IsStreaming())
                m_Card->Deliver(frame);
        }
    }

    decklink_sim::CSimCard* m_Card = nullptr;
    std::atomic<bool> m_Stop{false};
    std::thread m_Clock;
};

} // namespace

struct CTestBuildOptions::SState {
    std::unique_ptr<mac_testing::CSimulatedDevices> devices;
    std::unique_ptr<CSimulatedCard> card;
    bool crash = false;
};

CTestBuildOptions::CTestBuildOptions(int& argc, char** argv) : m_State(std::make_unique<SState>())
{
    // The test build announces itself on loopback only.
    dns_service::CBonjourPublisherTestAccess::SetInterfaceIndex(if_nametoindex("lo"));
    m_State->devices = mac_testing::SelectSimulatedDevices(argc, argv);
    if (TakeOption(argc, argv, kSimulatedCardOption))
        m_State->card = std::make_unique<CSimulatedCard>();
    m_State->crash = TakeOption(argc, argv, kCrashOption);
}

CTestBuildOptions::~CTestBuildOptions() = default;

void CTestBuildOptions::AfterStart() const
{
    if (m_State->crash)
        QTimer::singleShot(0, [] { CrashByNullWrite(); });
}
