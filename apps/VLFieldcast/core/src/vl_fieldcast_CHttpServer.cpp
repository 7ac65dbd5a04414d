/*
 * Runs a small HTTP server. A listener thread accepts TCP connections and starts one thread per
 * connection. That thread reads one request, dispatches it to a route handler, then keeps reading
 * until the peer closes or goes quiet. When a connection thread ends, it posts a zero-delay timer
 * task that joins it and closes its descriptor, so the join never runs on the thread being joined.
 * Stop clears m_Started, wakes the back-off wait, shuts the listen socket so accept returns, joins
 * the listener, then shuts down every connection. m_ConnectionMutex guards the connection map and
 * writes to m_Started, m_ControlMutex guards the control pointer and m_ClientMutex guards the
 * session client identity.
 */
#include "vl_fieldcast/CHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "LogEscape.h"
#include "base/FmtTxt.h"
#include "utils/CWLogManager.h"
#include "vl_fieldcast/CHttpRequest.h"
#include "vl_fieldcast/CHttpResponse.h"

namespace vl_fieldcast {
namespace {

using Fmt = base::CFmtTxt<char>;

void Log(logrec level, const char* text) { utils::LogText(level, text); }

void Log(logrec level, const Fmt& text) { base::LogRecord(text, level); }

// Waits for bytes on `fd` for at most `timeoutMs`; false on time-out or error.
bool WaitReadable(int fd, int timeoutMs)
{
    pollfd waiter{fd, POLLIN, 0};
    for (;;) {
        const int ready = poll(&waiter, 1, timeoutMs);
        // poll also returns 1 on hang-up or error events. recv then reports these as 0 or -1,
        // which ends the connection loop.
        if (ready >= 0)
            return ready == 1;
        // Each EINTR restarts poll with the full timeout, so repeated signals lengthen the wait.
        if (errno != EINTR)
            return false;
    }
}

} // namespace

// Routes are path/method pairs. A path may appear with several method values, as "/heartbeat" does
// with 1 and 3. DispatchRequest accepts a request only when both the path and the method match one
// pair.
CHttpServer::CHttpServer()
    : m_Routes{{"/state", 1}, {"/info", 1},      {"/mirroring", 2}, {"/start", 3},
               {"/stop", 3},  {"/heartbeat", 1}, {"/heartbeat", 3}, {"/update", 3}},
      m_Connections(std::make_unique<std::map<int, std::unique_ptr<utils::CThread>>>())
{
    Log(utils::LogInfo, Fmt("[CHttpServer] Protocol Version %0%").Arg(kProtocolVersion));
}

CHttpServer::~CHttpServer()
{
    // Stop comes first so no connection thread posts new close tasks. CancelTasks then drops
    // queued ones. Contexts still in m_PendingCloses belong to tasks that never ran and are freed
    // here.
    Stop();
    m_TimerPool.CancelTasks();
    for (SCloseConnectionTaskContext* context : m_PendingCloses)
        delete context;
    Log(utils::LogInfo, "~CHttpServer() done");
}

void CHttpServer::SetControl(IControl* control)
{
    std::lock_guard<std::mutex> lock(m_ControlMutex);
    m_Control = control;
}

void CHttpServer::ClearControl() { SetControl(nullptr); }

void CHttpServer::Start(int port)
{
    // A second Start only records the port; the already listening socket is left as it is.
    if (m_Started) {
        m_Port = port;
        return;
    }
    base::CSharedObj<CSocket> socket(CSocket::CreateTcpServer(static_cast<std::uint16_t>(port)));
    socket->Bind();
    try {
        // A failure to read the bound address is only logged; the server still goes on to listen.
        const auto info = socket->GetSocketInfo();
        Log(utils::LogInfo, Fmt("[HTTP SERVER] socket %0% bound to address %1% and port %2%")
                                .Arg(std::to_string(socket->GetFd()))
                                .Arg(info.first)
                                .Arg(info.second));
    } catch (const CSocket::CSocketError& error) {
        Log(utils::LogInfo, Fmt("[HTTP SERVER] GetSocketInfo error: %0% with code %1%")
                                .Arg(error.what())
                                .Arg(std::to_string(error.GetCode())));
    }
    socket->Listen();
    m_ListenSocket = socket;
    m_Port = socket->GetPort();
    // m_Started is set before the thread starts because AcceptLoop runs only while it is true. Set
    // afterwards, the loop could exit at once.
    m_Started = true;
    try {
        m_Listener = std::make_unique<utils::CThread>(&CHttpServer::RunServer, this);
    } catch (...) {
        // Undoes the started state and closes the socket, so a later Start can try again.
        m_Started = false;
        m_ListenSocket->Close();
        throw;
    }
}

// Static thread entry. Any exception out of the accept loop ends the listener and is passed to the
// control through OnHttpServerError.
void CHttpServer::RunServer(void* server)
{
    auto* self = static_cast<CHttpServer*>(server);
    try {
        self->AcceptLoop();
    } catch (const CSocket::CSocketError& error) {
        Log(utils::LogInfo, Fmt("[CHttpServer] RunServer caught CSocketError  %0% with code %1%")
                                .Arg(error.what())
                                .Arg(std::to_string(error.GetCode())));
        self->OnHttpServerError();
    } catch (const std::exception& error) {
        Log(utils::LogInfo, Fmt("[CHttpServer] RunServer caught exception %0% ").Arg(error.what()));
        self->OnHttpServerError();
    } catch (...) {
        Log(utils::LogInfo, "[CHttpServer] RunServer caught undefined exception");
        self->OnHttpServerError();
    }
    Log(utils::LogInfo, "[CHttpServer] RunServer has closed");
}

void CHttpServer::OnHttpServerError()
{
    // Errors arriving after Stop has cleared m_Started are not forwarded.
    if (!m_Started)
        return;
    Log(utils::LogInfo, "[CHttpServer] OnHttpServerError call");
    Log(utils::LogInfo, "[CHttpServer] OnHttpServerError");
    // The callback runs under m_ControlMutex, so SetControl and ClearControl wait until it returns
    // and never swap the pointer mid-call.
    std::lock_guard<std::mutex> lock(m_ControlMutex);
    if (m_Control)
        m_Control->OnHttpServerError();
}

void CHttpServer::AcceptLoop()
{
    const int listenFd = m_ListenSocket->GetFd();
    while (m_Started) {
        sockaddr_in peer{};
        socklen_t length = sizeof(peer);
        const int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd == -1) {
            // EINTR and ECONNABORTED retry at once. Other failures, such as those after Stop shuts
            // the socket, wait up to kAcceptBackoffMs or until Stop, then recheck m_Started.
            if (errno != EINTR && errno != ECONNABORTED)
                BackOff();
            continue;
        }
        char address[INET_ADDRSTRLEN] = {};
        // The peer address is formatted as IPv4 text only.
        inet_ntop(AF_INET, &peer.sin_addr, address, sizeof(address));
        EnterConnection(fd, address);
    }
}

void CHttpServer::BackOff()
{
    std::unique_lock<std::mutex> lock(m_ConnectionMutex);
    // The predicate returns at once if Stop already cleared m_Started. Stop changes it under this
    // same mutex before notifying, so the wake-up cannot be lost.
    m_StopCondition.wait_for(lock, std::chrono::milliseconds(kAcceptBackoffMs), [this] { return !m_Started; });
}

void CHttpServer::EnterConnection(int fd, const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_ConnectionMutex);
    // The map is null once CloseAll has reset it, so connections accepted during shutdown are
    // closed straight away.
    if (!m_Connections) {
        Log(utils::LogInfo, "[CHttpServer] client_connections is  NULL");
        CloseSocketFd(fd);
        return;
    }
    if (m_Connections->size() >= m_MaxConnections) {
        Log(utils::LogWarning, Fmt("[CHttpServer] too many connections, %0% refused").Arg(address));
        CloseSocketFd(fd);
        return;
    }
    auto context = std::make_unique<SClientContext>();
    context->server = this;
    context->fd = fd;
    context->address = address;
    auto thread = std::make_unique<utils::CThread>();
    try {
        // The thread may finish before the map entry exists. Its close task needs
        // m_ConnectionMutex, which is held here until the insert, so the lookup still finds the
        // fd.
        thread->Start(&CHttpServer::ClientThread, context.get());
    } catch (...) {
        CloseSocketFd(fd);
        throw;
    }
    // Ownership of the context passes to ClientThread only after Start succeeded. If Start fails,
    // the unique_ptr still frees it.
    context.release();
    (*m_Connections)[fd] = std::move(thread);
}

void CHttpServer::ClientThread(void* argument)
{
    std::unique_ptr<SClientContext> context(static_cast<SClientContext*>(argument));
    CHttpServer* server = context->server;
    try {
        server->ServeConnection(*context);
    } catch (const std::exception& error) {
        Log(utils::LogError,
            Fmt("[CHttpServer] connection from %0% failed: %1%").Arg(context->address).Arg(EscapeForLog(error.what())));
    } catch (...) {
        Log(utils::LogError, Fmt("[CHttpServer] connection from %0% failed").Arg(context->address));
    }
    // Runs after both normal and failed serving, so every connection thread queues its own close.
    server->PostClose(context->fd);
}

void CHttpServer::ServeConnection(SClientContext& context)
{
    CHttpRequest request;
    bool answered = false;
    std::vector<char> buffer(16384);
    for (;;) {
        // Before the answer the wait is m_IdleTimeoutMs, afterwards m_LingerTimeoutMs. A time-out
        // ends the connection.
        if (!WaitReadable(context.fd, answered ? m_LingerTimeoutMs : m_IdleTimeoutMs))
            return;
        const ssize_t received = recv(context.fd, buffer.data(), buffer.size(), 0);
        if (received < 0 && errno == EINTR)
            continue;
        // 0 means the peer closed; any other error also ends the connection.
        if (received <= 0)
            return;
        if (answered)
            continue; // one request per connection: later bytes are dropped
        try {
            request.AppendData(buffer.data(), static_cast<std::uint32_t>(received));
        } catch (const std::exception& error) {
            Log(utils::LogInfo, Fmt("[HTTP SERVER] AppendData from %0% error, %1%")
                                    .Arg(context.address)
                                    .Arg(EscapeForLog(error.what())));
            // A request that AppendData rejects gets a 500 with an empty body, and the connection
            // ends.
            CHttpResponse response(context.fd);
            response.SetStatus(500);
            response.SetContentLength(0);
            response.Send();
            return;
        }
        // After Stop, a complete request is not dispatched. The loop keeps reading until a
        // time-out, a close, or the shutdown from CloseAll.
        if (request.IsComplete() && m_Started) {
            answered = true;
            DispatchRequest(context, request);
        }
    }
}

void CHttpServer::PostClose(int fd)
{
    // The context is tracked in m_PendingCloses so the destructor can free it if its task never
    // runs.
    auto* context = new SCloseConnectionTaskContext{this, fd};
    {
        std::lock_guard<std::mutex> lock(m_CloseMutex);
        m_PendingCloses.insert(context);
    }
    try {
        // A zero delay runs the close as soon as the pool reaches it, on a thread other than the
        // one being joined.
        m_TimerPool.AddTask(posix::CTimespec(0, 0), &CHttpServer::CloseConnectionTask, context);
    } catch (const std::exception&) {
        // The pool is being cancelled: the server is going away and Stop closes the descriptor.
    }
}

void CHttpServer::CloseConnectionTask(void* argument)
{
    auto* context = static_cast<SCloseConnectionTaskContext*>(argument);
    CHttpServer* server = context->server;
    server->CloseConnection(context->fd);
    // Erased only after CloseConnection returns, so the destructor never frees a context whose
    // task is still running.
    std::lock_guard<std::mutex> lock(server->m_CloseMutex);
    server->m_PendingCloses.erase(context);
    delete context;
}

void CHttpServer::CloseConnection(int fd)
{
    std::lock_guard<std::mutex> lock(m_ConnectionMutex);
    if (!m_Connections)
        return;
    const auto found = m_Connections->find(fd);
    if (found == m_Connections->end())
        return;
    // The thread has left its loop: join it, then free the descriptor.
    m_Connections->erase(found);
    // The fd is closed only after the thread is gone, so its number cannot be reused while the
    // thread still reads from it.
    CloseSocketFd(fd);
}

void CHttpServer::Stop()
{
    Log(utils::LogInfo, "[CHttpServer] Stopping");
    if (!m_Started) {
        Log(utils::LogInfo, "[CHttpServer] was not started");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_ConnectionMutex);
        // Written under m_ConnectionMutex so the predicate in BackOff and the checks in
        // EnterConnection see a consistent value.
        m_Started = false;
    }
    m_StopCondition.notify_all();
    if (m_ListenSocket)
        m_ListenSocket->Shutdown();
    m_Listener.reset();
    if (m_ListenSocket)
        m_ListenSocket->Close();
    // Runs after the listener is gone, so no new connection can enter the map while it is being
    // emptied.
    CloseAll();
    Log(utils::LogInfo, "[CHttpServer] Stopped");
}

void CHttpServer::CloseAll()
{
    std::lock_guard<std::mutex> lock(m_ConnectionMutex);
    if (!m_Connections)
        return;
    std::vector<int> fds;
    for (const auto& connection : *m_Connections) {
        ::shutdown(connection.first, SHUT_RDWR);
        fds.push_back(connection.first);
    }
    m_Connections.reset(); // joins every connection thread
    // The map is gone now, so any close tasks still queued return early and the descriptors are
    // closed here instead.
    for (int fd : fds)
        CloseSocketFd(fd);
}

void CHttpServer::DispatchRequest(SClientContext& context, const CHttpRequest& request)
{
    bool routed = false;
    // Every route is checked; routed stays true once any pair matches both path and method.
    for (const auto& route : m_Routes)
        routed = routed || (route.first == request.GetPath() && route.second == request.GetMethod());
    if (!routed) {
        CHttpResponse(context.fd).SendNotFound();
        return;
    }
    const std::string& path = request.GetPath();
    if (path == "/heartbeat") {
        OnHeartBeatGet(context, request);
    } else if (path == "/state") {
        OnGetStatsInfo(context, request);
    } else if (path == "/info") {
        OnGetInfo(context, request);
    } else if (path == "/mirroring") {
        Log(utils::LogInfo, Fmt("[CHttpServer]  POST /mirroring  from %0%").Arg(context.address));
        OnMirroringPost(context, request);
    } else if (path == "/start") {
        Log(utils::LogInfo, Fmt("[CHttpServer]  PUT /start  from %0%").Arg(context.address));
        OnStartPut(context, request);
    } else if (path == "/stop") {
        Log(utils::LogInfo, Fmt("[CHttpServer]  PUT /stop  from %0%").Arg(context.address));
        OnStopPut(context, request);
    } else {
        // Only "/update" is left in the route table to reach this branch.
        OnUpdate(context, request);
    }
}

bool CHttpServer::IsSessionClient(const std::string& address, const std::string& clientId)
{
    std::lock_guard<std::mutex> lock(m_ClientMutex);
    // Client ids are compared only when both the stored id and the given id are non-empty.
    // Otherwise the address decides, so a client that sends no id still matches if it uses the
    // same address.
    if (!m_SessionClientId.empty() && !clientId.empty())
        return m_SessionClientId == clientId;
    return m_SessionClientAddress == address;
}

void CHttpServer::SetSessionClient(const std::string& address, const std::string& clientId)
{
    std::lock_guard<std::mutex> lock(m_ClientMutex);
    m_SessionClientAddress = address;
    // An empty id leaves the earlier stored id in place while the address is replaced.
    if (!clientId.empty())
        m_SessionClientId = clientId;
}

} // namespace vl_fieldcast
