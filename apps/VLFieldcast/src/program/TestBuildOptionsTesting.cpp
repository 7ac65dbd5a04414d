/*
 * Test build's options. The constructor limits the service announcement to the loopback interface,
 * then lets the simulated devices, the simulated card and the crash flag take their options out of
 * argc/argv. It also keeps argv[0]'s address. SState owns the simulated objects until the options
 * object is destroyed. With the crash flag, AfterStart prints the two addresses and queues a null
 * write that ends the process once the event loop runs.
 */
#include "TestBuildOptions.h"

#include <decklink_sim/ClockedSimCard.h>
#include <mac/SimulatedDevicesTesting.h>
#include <utils/CommandLine.h>
#include <vl_fieldcast/CBonjourPublisherTesting.h>

#include <net/if.h>
#include <sys/auxv.h>

#include <cstdio>

#include <QtCore/QTimer>

namespace {

const char kCrashOption[] = "--crash-when-running";

struct SNode {
    char pad[16];
    int value;
};
// volatile keeps the compiler from proving the pointer null and dropping or folding the write.
SNode* volatile g_pNullNode = nullptr;

// noinline keeps a frame of its own for the crash. The write lands at offset 16 from a null base.
__attribute__((noinline)) void CrashByNullWrite() { g_pNullNode->value = 1; }

} // namespace

struct CTestBuildOptions::SState {
    std::unique_ptr<mac_testing::CSimulatedDevices> devices;
    std::unique_ptr<decklink_sim::CClockedSimCard> card;
    bool crash = false;
    const char* argumentStrings = nullptr;
};

CTestBuildOptions::CTestBuildOptions(int& argc, char** argv) : m_State(std::make_unique<SState>())
{
    // The test build announces itself on loopback only.
    dns_service::CBonjourPublisherTestAccess::SetInterfaceIndex(if_nametoindex("lo"));
    m_State->devices = mac_testing::SelectSimulatedDevices(argc, argv);
    m_State->card = decklink_sim::SelectSimulatedCard(argc, argv);
    m_State->crash = TakeCommandLineFlag(argc, argv, kCrashOption);
    // Read after the option helpers have edited argv; argv[0] is still the program's name string.
    m_State->argumentStrings = argv[0];
}

CTestBuildOptions::~CTestBuildOptions() = default;

void CTestBuildOptions::AfterStart() const
{
    if (!m_State->crash)
        return;
    // Where the start-up block's secrets lie, for the test to look for them in the dump.
    std::fprintf(stderr, "crash-test: random-bytes %#lx argument-strings %#lx\n", getauxval(AT_RANDOM),
                 reinterpret_cast<unsigned long>(m_State->argumentStrings));
    std::fflush(stderr);
    // A zero-delay timer fires only once the event loop runs, so the crash happens after start-up
    // has finished.
    QTimer::singleShot(0, [] { CrashByNullWrite(); });
}
