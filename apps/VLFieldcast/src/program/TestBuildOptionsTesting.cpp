#include "TestBuildOptions.h"

#include <decklink_sim/ClockedSimCard.h>
#include <mac/SimulatedDevicesTesting.h>
#include <utils/CommandLine.h>
#include <vl_fieldcast/CBonjourPublisherTesting.h>

#include <net/if.h>

#include <QtCore/QTimer>

namespace {

const char kCrashOption[] = "--crash-when-running";

struct SNode {
    char pad[16];
    int value;
};
SNode* volatile g_pNullNode = nullptr;

__attribute__((noinline)) void CrashByNullWrite() { g_pNullNode->value = 1; }

} // namespace

struct CTestBuildOptions::SState {
    std::unique_ptr<mac_testing::CSimulatedDevices> devices;
    std::unique_ptr<decklink_sim::CClockedSimCard> card;
    bool crash = false;
};

CTestBuildOptions::CTestBuildOptions(int& argc, char** argv) : m_State(std::make_unique<SState>())
{
    // The test build announces itself on loopback only.
    dns_service::CBonjourPublisherTestAccess::SetInterfaceIndex(if_nametoindex("lo"));
    m_State->devices = mac_testing::SelectSimulatedDevices(argc, argv);
    m_State->card = decklink_sim::SelectSimulatedCard(argc, argv);
    m_State->crash = TakeCommandLineFlag(argc, argv, kCrashOption);
}

CTestBuildOptions::~CTestBuildOptions() = default;

void CTestBuildOptions::AfterStart() const
{
    if (m_State->crash)
        QTimer::singleShot(0, [] { CrashByNullWrite(); });
}
