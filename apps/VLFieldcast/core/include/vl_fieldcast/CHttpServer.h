#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/SharedObj.h"
#include "posix/CTimerTaskPool.h"
#include "utils/CThread.h"
#include "vl_fieldcast/CSocket.h"
#include "vl_fieldcast/ControlProtocol.h"
#include "vl_fieldcast/SSessionStats.h"

namespace vl_fieldcast {

class CHttpRequest;

// The control endpoint: one listener thread, one thread per accepted connection, one request per
// connection dispatched through a fixed route table to the protocol's handlers.
class CHttpServer {
public:
    // What the handlers ask of the core; every call is made under the server's control mutex.
    class IControl {
    public:
        virtual void OnHttpServerError() = 0;
        // 0 when a session may be requested, 22 while one streams or is being stopped.
        virtual int IsSessionRunning() = 0;
        virtual std::string SessionRequest(const SSessionParams& params) = 0;
        virtual int StartSession(const std::string& sessionId, const SNetworkParams& params) = 0;
        virtual int StopSession(const std::string& sessionId) = 0;
        virtual void GetComputerInfo(std::string& info) = 0;
        // A copy of the current statistics, or none.
        virtual std::optional<SSessionStats> GetStatsInfo() = 0;
        virtual void SetPreviewArea(const SPreviewArea& area) = 0;
        virtual void GetChangeTimestamps(std::uint64_t& changeInfo, std::uint64_t& forceRestart) = 0;
        virtual void UpdateSessionParams(const SSessionParams& params) = 0;

    protected:
        ~IControl() = default;
    };

    // One accepted connection.
    struct SClientContext {
        CHttpServer* server = nullptr;
        int fd = -1;
        std::string address;
        std::string host;
        std::string user;
        std::string agent;
    };

    struct SCloseConnectionTaskContext {
        CHttpServer* server;
        int fd;
    };

    static constexpr int kIdleTimeoutMs = 10000;
    static constexpr int kLingerTimeoutMs = 5000;
    static constexpr std::size_t kMaxConnections = 64;
    static constexpr int kAcceptBackoffMs = 100;

    CHttpServer();
    ~CHttpServer();
    CHttpServer(const CHttpServer&) = delete;
    CHttpServer& operator=(const CHttpServer&) = delete;

    void SetControl(IControl* control);
    void ClearControl();

    // Binds and listens on `port` (0: a port the system chooses) before it returns, then starts the
    // listener thread. Throws CSocket::CSocketError when the port cannot be bound.
    void Start(int port);
    // Ends the listener and every connection: shuts the sockets down, joins the threads, then
    // closes the descriptors.
    void Stop();
    int GetPort() const noexcept { return m_Port; }

    // Route handlers, on the connection's thread.
    void OnHeartBeatGet(SClientContext& context, const CHttpRequest& request);
    void OnGetStatsInfo(SClientContext& context, const CHttpRequest& request);
    void OnGetInfo(SClientContext& context, const CHttpRequest& request);
    void OnMirroringPost(SClientContext& context, const CHttpRequest& request);
    void OnStartPut(SClientContext& context, const CHttpRequest& request);
    void OnStopPut(SClientContext& context, const CHttpRequest& request);
    void OnUpdate(SClientContext& context, const CHttpRequest& request);

private:
    friend struct CHttpServerTestAccess;

    static void RunServer(void* server);
    static void ClientThread(void* context);
    static void CloseConnectionTask(void* context);

    void AcceptLoop();
    void ServeConnection(SClientContext& context);
    void EnterConnection(int fd, const std::string& address);
    void PostClose(int fd);
    void CloseConnection(int fd);
    void CloseAll();
    void BackOff();
    void OnHttpServerError();
    void DispatchRequest(SClientContext& context, const CHttpRequest& request);

    // The call's result with the control attached, else `empty`.
    template <class R, class F>
    R CallControl(R empty, F&& call)
    {
        std::lock_guard<std::mutex> lock(m_ControlMutex);
        return m_Control ? call(*m_Control) : empty;
    }

    bool IsSessionClient(const std::string& address, const std::string& clientId);
    void SetSessionClient(const std::string& address, const std::string& clientId);

    int m_Port = 0;
    std::unique_ptr<utils::CThread> m_Listener;
    std::atomic<bool> m_Started{false};
    std::vector<std::pair<std::string, std::int32_t>> m_Routes;
    IControl* m_Control = nullptr;
    std::string m_SessionClientAddress;
    std::string m_SessionClientId;
    std::mutex m_ClientMutex;
    base::CSharedObj<CSocket> m_ListenSocket;
    std::mutex m_ConnectionMutex;
    std::unique_ptr<std::map<int, std::unique_ptr<utils::CThread>>> m_Connections;
    std::mutex m_CloseMutex;
    std::set<SCloseConnectionTaskContext*> m_PendingCloses;
    std::condition_variable m_StopCondition;
    int m_IdleTimeoutMs = kIdleTimeoutMs;
    int m_LingerTimeoutMs = kLingerTimeoutMs;
    std::size_t m_MaxConnections = kMaxConnections;
    std::mutex m_ControlMutex;
    posix::CTimerTaskPool m_TimerPool;
};

} // namespace vl_fieldcast
