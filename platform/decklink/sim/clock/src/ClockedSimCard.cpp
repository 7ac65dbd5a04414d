/*
 * Plugs one simulated card through the simulator and drives its input from a thread that posts a
 * frame every 40 ms while the card streams; destruction stops that thread before removing the
 * card.
 */
#include "decklink_sim/ClockedSimCard.h"

#include <chrono>

#include "decklink/DeckLinkApiBindingTesting.h"
#include "decklink_sim/SimDeckLink.h"
#include "utils/CommandLine.h"

namespace decklink_sim {

CClockedSimCard::CClockedSimCard()
{
    // Switched before any card object exists, so later creator calls load the simulator.
    decklink_testing::SetApiLibraryPath(VL_DECKLINK_SIM_PATH);
    SDisplayModeSpec mode;
    mode.code = decklink::kModeHD1080p25;
    mode.name = u"1080p25";
    mode.width = 640;
    mode.height = 360;
    // 1000 / 25000 s = 40 ms per picture, which matches the clock's period.
    mode.frameDuration = 1000;
    mode.timeScale = 25000;
    SCardSpec spec;
    spec.displayModes = {mode};
    m_Card = CSimDeckLink::Instance().Plug(spec);
    m_Clock = std::thread([this] { Run(); });
}

CClockedSimCard::~CClockedSimCard()
{
    m_Stop = true;
    // Joined before Reset so Run never touches m_Card after the card is removed.
    m_Clock.join();
    CSimDeckLink::Instance().Reset();
}

// A card session starts on a picture that comes with its sound, so every picture carries some.
void CClockedSimCard::Run()
{
    SFrameSpec frame;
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

std::unique_ptr<CClockedSimCard> SelectSimulatedCard(int& argc, char** argv)
{
    if (!TakeCommandLineFlag(argc, argv, kSimulatedCardOption))
        return nullptr;
    return std::make_unique<CClockedSimCard>();
}

} // namespace decklink_sim
