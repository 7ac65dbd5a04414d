#include "TestBuildOptions.h"

#include <decklink_sim/ClockedSimCard.h>
#include <mac/SimulatedDevicesTesting.h>
#include <vl_fieldcast/CBonjourPublisherTesting.h>

#include <net/if.h>

#include <QtCore/QTimer>

#include <cstring>

namespace {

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
    m_State->crash = TakeOption(argc, argv, kCrashOption);
}

CTestBuildOptions::~CTestBuildOptions() = default;

void CTestBuildOptions::AfterStart() const
{
    if (m_State->crash)
        QTimer::singleShot(0, [] { CrashByNullWrite(); });
}
