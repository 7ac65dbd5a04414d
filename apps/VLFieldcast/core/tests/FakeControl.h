/*
 * Stands in for the server's control interface in the server tests. Every control call except
 * OnHttpServerError and GetChangeTimestamps runs through Enter. Enter counts the call as in
 * progress before it takes the shared mutex, keeps the highest such count, and then runs the
 * call's body under that mutex. The bodies bump atomic counters, copy their arguments into the
 * plain fields, and return values that the tests preset, such as running and startResult. Tests go
 * through With to read or change the plain fields; it takes the same mutex without counting.
 */
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vl_fieldcast/CHttpServer.h"

// A core stand-in that records what the control server asks of it.
class CFakeControl : public vl_fieldcast::CHttpServer::IControl {
public:
    // Calls are counted while they run, to show that they never overlap.
    template <class F>
    auto Enter(F&& body)
    {
        // SCount is built before the lock is taken. A call that is still waiting on the mutex
        // while another runs therefore raises inside, and maxInside then shows the overlap.
        struct SCount {
            CFakeControl& self;
            explicit SCount(CFakeControl& s) : self(s)
            {
                const int now = ++self.inside;
                int seen = self.maxInside;
                // Raises maxInside to now unless it already holds at least now. A failed
                // compare_exchange_weak reloads seen, so the loop ends once seen >= now. E.g. with
                // inside going from 0 to 1, maxInside goes from 0 to 1.
                while (now > seen && !self.maxInside.compare_exchange_weak(seen, now)) {
                }
            }
            // Also runs during unwinding, so a body that throws still lowers the count.
            ~SCount() { --self.inside; }
        } count(*this);
        std::lock_guard<std::mutex> lock(mutex);
        return body();
    }

    // Reads or writes the fields below beside the server's threads.
    template <class F>
    auto With(F&& body)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return body();
    }

    std::mutex mutex;

    void OnHttpServerError() override { ++serverErrors; }
    int IsSessionRunning() override
    {
        return Enter([this] { return running; });
    }
    std::string SessionRequest(const vl_fieldcast::SSessionParams& params) override
    {
        return Enter([&] {
            ++sessionRequests;
            lastSession = params;
            return std::string("session-1");
        });
    }
    int StartSession(const std::string& id, const vl_fieldcast::SNetworkParams& params) override
    {
        return Enter([&] {
            if (id == "unknown")
                throw std::runtime_error("no such session");
            ++starts;
            lastStartId = id;
            lastNetwork = params;
            return startResult;
        });
    }
    int StopSession(const std::string& id) override
    {
        return Enter([&] {
            if (id == "unknown")
                throw std::runtime_error("no such session");
            ++stops;
            return 0;
        });
    }
    void GetComputerInfo(std::string& text) override
    {
        Enter([&] {
            if (throwForeign)
                throw 42; // not a std::exception: escapes the handler
            text = info;
            return 0;
        });
    }
    std::optional<vl_fieldcast::SSessionStats> GetStatsInfo() override
    {
        return Enter([this] { return stats; });
    }
    void SetPreviewArea(const vl_fieldcast::SPreviewArea& area) override
    {
        Enter([&] {
            ++previewAreas;
            lastArea = area;
            return 0;
        });
    }
    void GetChangeTimestamps(std::uint64_t& change, std::uint64_t& restart) override
    {
        // These fixed values are what the heartbeat test expects back. The call does not go
        // through Enter, so it is not counted.
        change = 1234567890123ull;
        restart = 7;
    }
    void UpdateSessionParams(const vl_fieldcast::SSessionParams& params) override
    {
        Enter([&] {
            ++updates;
            lastUpdate = params;
            return 0;
        });
    }

    // These are atomic so tests may read them directly, outside With. The plain fields below need
    // With.
    std::atomic<int> serverErrors{0};
    std::atomic<int> sessionRequests{0};
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> updates{0};
    std::atomic<int> previewAreas{0};
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    int running = 0;
    int startResult = 0;
    bool throwForeign = false;
    std::string info = "<plist>info</plist>";
    std::optional<vl_fieldcast::SSessionStats> stats;
    vl_fieldcast::SSessionParams lastSession;
    vl_fieldcast::SSessionParams lastUpdate;
    vl_fieldcast::SNetworkParams lastNetwork;
    vl_fieldcast::SPreviewArea lastArea;
    std::string lastStartId;
};
