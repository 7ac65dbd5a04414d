#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace decklink_sim {

class CSimCard;

// For test programs: the simulated card library selected as the card library, with one card of
// one 640 x 360 mode at 25 pictures a second plugged in; while its input streams, a thread of its
// own delivers a grey picture and 1920 sample frames every 40 ms. Unplugs everything when it goes.
class CClockedSimCard {
public:
    CClockedSimCard();
    ~CClockedSimCard();
    CClockedSimCard(const CClockedSimCard&) = delete;
    CClockedSimCard& operator=(const CClockedSimCard&) = delete;

private:
    void Run();

    CSimCard* m_Card = nullptr;
    std::atomic<bool> m_Stop{false};
    std::thread m_Clock;
};

constexpr const char* kSimulatedCardOption = "--simulated-card";

// Takes the option out of the command line; when it was there, plugs the clocked card for the
// rest of the program and returns it.
std::unique_ptr<CClockedSimCard> SelectSimulatedCard(int& argc, char** argv);

} // namespace decklink_sim
