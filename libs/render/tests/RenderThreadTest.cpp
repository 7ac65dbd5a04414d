/*
 * Tests the render thread's frame loop with fake back ends and with observers that write their
 * calls into one shared log. Most tests step a manual thread one frame at a time, with the clock
 * and sleep replaced by test hooks. This lets the tests check loss handling, the 1 s and 5 s
 * re-creation timing and which back end holds the vsync flag exactly from the logs. Each
 * FakeBackend records its own calls and vsync flag. The last test runs the real thread and waits
 * on present counts instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeBackend.h"
#include "base/SharedObj.h"
#include "render/RenderThread.h"
#include "render/RenderThreadTesting.h"

namespace {

// Ticks of the injected clock in one second: `m_Now += kSecond` moves the fake time forward by
// exactly 1 s.
constexpr std::int64_t kSecond = 10000000;

// An observer that records its calls into a shared log and answers re-creation from a list.
class CFakeObserver : public RenderThread::RenderThreadObserver {
public:
    // The log is held by reference, so it must outlive the observer.
    CFakeObserver(std::string name, std::vector<std::string>& log) : m_Name(std::move(name)), m_Log(log) {}

    void PrepareFrame() override
    {
        m_Log.push_back(m_Name + ".PrepareFrame");
        // The call is logged before the throw, so a failing step still shows in the log.
        if (m_ThrowInPrepare)
            throw std::runtime_error("broken client");
    }
    void Render() override { m_Log.push_back(m_Name + ".Render"); }
    void AfterPresent() override { m_Log.push_back(m_Name + ".AfterPresent"); }
    RenderBase* RecreateBackend(int lostCount) override
    {
        m_Log.push_back(m_Name + ".RecreateBackend(" + std::to_string(lostCount) + ")");
        // Answering null leaves the client without a back end, and the thread asks it again later
        // (5 s on, per the loss test).
        if (!m_Next)
            return nullptr;
        // Stamped with the loss count the thread passes in; a back end whose generation is below
        // LostCount is not admitted.
        m_Next->SetDeviceGeneration(lostCount);
        return m_Next.Get();
    }

    // The back end handed out on the next re-creation; Pacers reads its vsync flag.
    base::CSharedObj<FakeBackend> m_Next;
    bool m_ThrowInPrepare = false;

private:
    std::string m_Name;
    std::vector<std::string>& m_Log;
};

class RenderThreadFrames : public ::testing::Test {
protected:
    RenderThreadFrames()
    {
        // Time is whatever m_Now holds, and sleeps only add their milliseconds to m_Slept, so
        // every timing check is deterministic.
        render_thread_testing::SetClock([this] { return m_Now; });
        render_thread_testing::SetSleep([this](int ms) { m_Slept += ms; });
    }
    ~RenderThreadFrames() override
    {
        // Cleared so later tests, including the real-thread one, run on the real clock and sleep.
        render_thread_testing::SetClock(nullptr);
        render_thread_testing::SetSleep(nullptr);
    }

    static base::CSharedObj<FakeBackend> Backend(const char* name)
    {
        return base::CSharedObj<FakeBackend>(new FakeBackend(name));
    }
    // Returns only the observer calls made during this one frame.
    std::vector<std::string> Frame()
    {
        m_Log.clear();
        m_Thread->RenderOneFrame();
        return m_Log;
    }
    int Recreations(const std::vector<std::string>& frame) const
    {
        int n = 0;
        for (const std::string& call : frame)
            n += call.find("RecreateBackend") != std::string::npos;
        return n;
    }

    std::int64_t m_Now = 100 * kSecond;
    int m_Slept = 0;
    std::vector<std::string> m_Log;
    // Built before the constructor body runs, so before the clock and sleep hooks are installed.
    std::unique_ptr<RenderThread> m_Thread = MakeManualRenderThread();
};

TEST_F(RenderThreadFrames, EachFramePreparesRendersPresentsInListOrder)
{
    CFakeObserver a("a", m_Log), b("b", m_Log);
    const auto backendA = Backend("A");
    const auto backendB = Backend("B");
    m_Thread->AddObserver(&a, backendA.Get(), true);
    m_Thread->AddObserver(&b, backendB.Get(), true);
    // Phases run across the whole list: every client prepares before any renders, and every client
    // renders before any is presented.
    EXPECT_EQ(Frame(), std::vector<std::string>({"a.PrepareFrame", "b.PrepareFrame", "a.Render", "b.Render",
                                                 "a.AfterPresent", "b.AfterPresent"}));
    const std::vector<std::string> calls = backendA->Calls();
    // One Activate, then a MakeCurrent/DoneCurrent pair around each phase, with Present inside the
    // last pair.
    EXPECT_EQ(calls, std::vector<std::string>({"A.Activate", "A.MakeCurrent", "A.DoneCurrent", "A.MakeCurrent",
                                               "A.DoneCurrent", "A.MakeCurrent", "A.Present", "A.DoneCurrent"}));
}

TEST_F(RenderThreadFrames, VsyncGoesToTheLastPrimaryEntry)
{
    CFakeObserver a("a", m_Log), b("b", m_Log), c("c", m_Log), d("d", m_Log);
    const auto A = Backend("A"), B = Backend("B"), C = Backend("C"), D = Backend("D");
    m_Thread->AddObserver(&a, A.Get(), true);
    m_Thread->AddObserver(&b, B.Get(), true);
    m_Thread->AddObserver(&c, C.Get(), true);
    // With three primary entries, the last one added (C) holds the flag.
    EXPECT_TRUE(C->IsVsync());
    EXPECT_FALSE(A->IsVsync() || B->IsVsync());
    // Removing the holder passes the flag to the new last primary entry.
    m_Thread->RemoveObserver(&c);
    EXPECT_TRUE(B->IsVsync());
    m_Thread->RemoveObserver(&c); // twice: nothing more
    m_Thread->RemoveObserver(&d); // never added
    EXPECT_TRUE(B->IsVsync());
    m_Thread->AddObserver(&d, D.Get(), false); // goes to the front, not the vsync entry
    EXPECT_TRUE(B->IsVsync());
    EXPECT_FALSE(D->IsVsync());
    EXPECT_EQ(Frame().front(), "d.PrepareFrame");
}

TEST_F(RenderThreadFrames, LostDeviceRebuildsEveryClientAfterOneSecondThenEveryFive)
{
    CFakeObserver a("a", m_Log), b("b", m_Log), c("c", m_Log);
    const auto A = Backend("A"), B = Backend("B"), C = Backend("C");
    m_Thread->AddObserver(&a, A.Get(), true);
    m_Thread->AddObserver(&b, B.Get(), true);
    m_Thread->AddObserver(&c, C.Get(), true);
    // Only B fails, yet the loss affects every client.
    B->m_PresentResult = false;
    Frame();
    EXPECT_EQ(m_Thread->LostCount(), 1);
    EXPECT_EQ(m_Slept, 10) << "the entry after the failed one waits 10 ms";

    m_Slept = 0;
    std::vector<std::string> frame = Frame();
    EXPECT_EQ(frame, std::vector<std::string>()) << "no client drawn, none asked before 1 s";
    // While the rebuild is pending, a frame draws nothing and sleeps 30 ms.
    EXPECT_EQ(m_Slept, 30);

    a.m_Next = Backend("A2");
    c.m_Next = Backend("C2");
    // The loss happened at 100 s; at 101 s all three clients are asked with loss count 1, and b
    // still answers null.
    m_Now += kSecond;
    frame = Frame();
    EXPECT_EQ(frame,
              std::vector<std::string>({"a.RecreateBackend(1)", "b.RecreateBackend(1)", "c.RecreateBackend(1)"}));
    frame = Frame();
    EXPECT_EQ(Recreations(frame), 0);
    EXPECT_EQ(frame.front(), "a.PrepareFrame");

    // One tick short of 5 s since b was last asked.
    m_Now += 5 * kSecond - 1;
    EXPECT_EQ(Recreations(Frame()), 0) << "b is asked again only after 5 s";
    m_Now += 1;
    b.m_Next = Backend("B2");
    EXPECT_EQ(Frame().back(), "b.RecreateBackend(1)");
    // 9 = three clients times three phases.
    EXPECT_EQ(Frame().size(), 9u) << "all three draw again";
}

TEST_F(RenderThreadFrames, OldOrUnadmittedBackendsAreRebuilt)
{
    CFakeObserver a("a", m_Log), b("b", m_Log), c("c", m_Log);
    const auto A = Backend("A"), B = Backend("B"), C = Backend("C");
    m_Thread->AddObserver(&a, A.Get(), true);
    A->m_PresentResult = false;
    Frame();
    // A back end made before the loss (generation 0 < 1) is not admitted.
    m_Thread->AddObserver(&b, B.Get(), true);
    // An unadmitted back end gets no calls at all, not even Activate.
    EXPECT_EQ(B->Calls(), std::vector<std::string>());
    b.m_Next = Backend("B2");
    // Only b is asked, and at once; a is not asked because the 1 s mark has not come.
    EXPECT_EQ(Frame(), std::vector<std::string>({"b.RecreateBackend(1)"}));

    // While a waits for its new back end, a new client's back end is not admitted either.
    C->SetDeviceGeneration(1);
    m_Thread->AddObserver(&c, C.Get(), true);
    c.m_Next = Backend("C2");
    // c is asked even though its generation equals LostCount.
    const std::vector<std::string> frame = Frame();
    EXPECT_EQ(frame.back(), "c.RecreateBackend(1)");
}

TEST_F(RenderThreadFrames, ExceptionsFromClientsCountAsALostDevice)
{
    CFakeObserver a("a", m_Log);
    const auto A = Backend("A");
    m_Thread->AddObserver(&a, A.Get(), true);
    a.m_ThrowInPrepare = true;
    Frame();
    EXPECT_EQ(m_Thread->LostCount(), 1);
    EXPECT_EQ(A->Calls().back(), "A.DoneCurrent") << "the context is released after the failure";
    a.m_ThrowInPrepare = false;
    m_Now += kSecond;
    // The frame that rebuilds draws nothing else.
    EXPECT_EQ(Frame(), std::vector<std::string>({"a.RecreateBackend(1)"}));
}

// Who paces the loop once the clients are rebuilt after a loss: the clients (primary or not, in
// the order added), how the loss comes, and which back end then holds the vsync flag, alone.
struct SPaceCase {
    const char* name;
    std::vector<bool> primary;
    bool presentFails;     // the first client's Present fails; else its frame step throws
    bool lastRebuiltLater; // the last client's first re-creation answers null
    bool addedAfterLoss;   // then a primary client registers with a back end made before the loss
    // The expected Pacers() result right after the 1 s rebuild frame, then after the later steps
    // of the case.
    const char* pacerAfterRebuild;
    const char* pacerAtEnd;
};

// The names of the clients' current back ends that hold the vsync flag.
std::string Pacers(const std::vector<std::unique_ptr<CFakeObserver>>& clients)
{
    // Names are joined, so "" means no pacer and two names (e.g. "A2B2") would mean two holders;
    // each case expects exactly one.
    std::string names;
    for (const auto& client : clients) {
        if (client->m_Next && client->m_Next->IsVsync())
            names += client->m_Next->Name();
    }
    return names;
}

TEST_F(RenderThreadFrames, OneRebuiltBackendPacesTheLoopAfterALoss)
{
    const std::vector<SPaceCase> cases = {
        {"a frame step throws", {true, true}, false, false, false, "B2", "B2"},
        {"a present fails", {true, true}, true, false, false, "B2", "B2"},
        {"the last client is rebuilt later", {true, true}, false, true, false, "A2", "B2"},
        {"a client added after the loss", {true, true}, false, false, true, "B2", "C2"},
        {"no primary client", {false, false}, false, false, false, "A2", "A2"},
    };
    for (const SPaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh thread per case, so every case starts at loss count 0.
        m_Thread = MakeManualRenderThread();
        std::vector<std::unique_ptr<CFakeObserver>> clients;
        std::vector<base::CSharedObj<FakeBackend>> beforeLoss;
        for (std::size_t i = 0; i < c.primary.size(); ++i) {
            clients.push_back(std::make_unique<CFakeObserver>(std::string(1, char('a' + i)), m_Log));
            beforeLoss.push_back(Backend(std::string(1, char('A' + i)).c_str()));
            // Clients are named a, b, … and their first back ends A, B, ….
            m_Thread->AddObserver(clients.back().get(), beforeLoss.back().Get(), c.primary[i]);
        }
        // The loss comes either from A's Present or from a's frame step.
        if (c.presentFails)
            beforeLoss.front()->m_PresentResult = false;
        else
            clients.front()->m_ThrowInPrepare = true;
        Frame();
        ASSERT_EQ(m_Thread->LostCount(), 1);
        // Stops the throw so the rebuilt client can draw again.
        clients.front()->m_ThrowInPrepare = false;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            // With lastRebuiltLater, the last client keeps a null m_Next and answers null at the 1
            // s mark.
            if (!c.lastRebuiltLater || i + 1 < clients.size())
                clients[i]->m_Next = Backend((std::string(1, char('A' + i)) + "2").c_str());
        }
        m_Now += kSecond;
        Frame();
        EXPECT_EQ(Pacers(clients), c.pacerAfterRebuild);
        if (c.lastRebuiltLater) {
            clients.back()->m_Next = Backend("B2");
            // Five seconds after the first ask, the last client is asked again.
            m_Now += 5 * kSecond;
            Frame();
        }
        if (c.addedAfterLoss) {
            clients.push_back(std::make_unique<CFakeObserver>("c", m_Log));
            clients.back()->m_Next = Backend("C2");
            // Generation 0 is below the loss count, so this back end is not admitted and c is
            // re-created instead.
            const auto old = Backend("C"); // generation 0: not admitted
            m_Thread->AddObserver(clients.back().get(), old.Get(), true);
            // While c is waiting for its back end, the flag stays with the current holder.
            EXPECT_EQ(Pacers(clients), c.pacerAfterRebuild) << "while the new client waits for its back end";
            Frame();
        }
        EXPECT_EQ(Pacers(clients), c.pacerAtEnd);
    }
}

TEST_F(RenderThreadFrames, RemoveAllObserversEmptiesTheList)
{
    CFakeObserver a("a", m_Log);
    const auto A = Backend("A");
    m_Thread->AddObserver(&a, A.Get(), true);
    m_Thread->RemoveAllObservers();
    // An observer removed by RemoveAllObservers can be added again; one frame gives its three
    // phase calls.
    m_Thread->AddObserver(&a, A.Get(), true);
    EXPECT_EQ(Frame().size(), 3u);
}

// Counts presentations and lets a test wait for a number of them.
class CPresentCounter {
public:
    std::function<void()> Hook()
    {
        // Captures this; the counters are declared before the back ends holding the hooks, so they
        // outlive them.
        return [this] {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            ++m_Count;
            m_Changed.notify_all();
        };
    }
    bool WaitFor(int count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The 10 s limit makes a stalled thread fail the test instead of hanging it.
        return m_Changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_Count >= count; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    int m_Count = 0;
};

// The real thread: it sleeps without observers, draws once one is added, calls a removed observer
// no more, and stops when destroyed.
TEST(RenderThreadLoop, StartsWithTheFirstObserverAndStops)
{
    std::vector<std::string> logA, logB;
    CPresentCounter countA, countB;
    const base::CSharedObj<FakeBackend> backendA(new FakeBackend("A"));
    const base::CSharedObj<FakeBackend> backendB(new FakeBackend("B"));
    backendA->m_OnPresent = countA.Hook();
    backendB->m_OnPresent = countB.Hook();
    CFakeObserver a("a", logA), b("b", logB);
    {
        RenderThread thread;
        thread.AddObserver(&a, backendA.Get(), true);
        EXPECT_TRUE(countA.WaitFor(3));
        thread.RemoveObserver(&a);
        // Snapshot of A's calls right after removal; the check after b's presents shows that none
        // were added.
        const std::size_t callsOfA = backendA->Calls().size();
        // b is added only after a is removed, so b's presents prove the loop keeps running with a
        // new observer.
        thread.AddObserver(&b, backendB.Get(), true);
        EXPECT_TRUE(countB.WaitFor(3));
        EXPECT_EQ(backendA->Calls().size(), callsOfA) << "a removed observer is not called again";
    }
    {
        RenderThread idle; // destroyed while it sleeps for lack of observers
    }
}

} // namespace
