/*
 * Turns fatal signals into minidumps by handing each crash to a helper thread that was started
 * before any crash. The crashed thread fills `crashRequest` in the shared state, sends a request
 * byte through a pipe, and blocks on a reply pipe for up to 120 s. The helper thread writes
 * `<folder><uuid>.dmp`, runs the callback, and replies with bit flags. `OnSignal` then restores
 * the earlier handlers, or the default action for a handled signal. `WriteDumpNow` uses the same
 * helper thread with its own request and reply pipe, serialized by a mutex. The state is reached
 * from the signal handler through one global atomic pointer, which allows a single handler per
 * process.
 */
#include "crash/CExceptionHandler.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "MinidumpWriter.h"
#include "base/CErrnoException.h"
#include "posix/CSignalStack.h"

namespace crash {
namespace {

// The six signals hooked. `previous[i]` in the state holds the earlier action of `kSignals[i]`.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
// How long a crashed thread waits for the dump, the callback and whatever it starts.
constexpr int kCrashWaitMs = 120 * 1000;

// Request bytes are never 0. `ReadByte` returns 0 for "nothing read", so a 0 means the pipe failed
// or was closed.
enum : char { RequestCrash = 'c', RequestNow = 'n', RequestQuit = 'q' };
// Reply bits combined by OR. A written dump that the callback handled replies 3; a failed dump the
// callback still handled replies 2.
enum : char { ReplyWritten = 1, ReplyHandled = 2 };

// The kernel thread id. It is compared with `arena->handlerThreadId` and stored in requests to
// name the thread to dump.
pid_t ThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Retries only on EINTR. Any other failure drops the byte, and the reader then sees a timeout or
// end of file.
void WriteByte(int fd, char byte)
{
    while (write(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

// One byte from `fd`, waiting at most `timeoutMs` (-1: no limit); 0 when none came.
char ReadByte(int fd, int timeoutMs)
{
    // On EINTR the poll restarts with the full timeout again. A timeout, an error, end of file or
    // a failed read all return 0.
    pollfd entry{fd, POLLIN, 0};
    for (;;) {
        const int ready = poll(&entry, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        char byte = 0;
        if (ready > 0 && read(fd, &byte, 1) == 1)
            return byte;
        return 0;
    }
}

// O_CLOEXEC keeps these pipe ends out of programs the process executes.
void MakePipe(int (&fds)[2])
{
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw base::CErrnoException("pipe2 failed", errno);
}

} // namespace

// State shared by the installing thread, the helper thread and signal handlers. In each pipe, [0]
// is the read end and [1] the write end. The crash and dump-now paths reply on separate pipes, so
// a reply cannot be taken by the wrong waiter. `crashing` lets only the first crashing thread send
// a request. `crashDone` releases the threads that crashed after it. `dumpId` holds 36 UUID
// characters plus the terminator.
struct SHandlerState {
    std::string dumpFolder;
    CExceptionHandler::DumpCallback callback;
    void* context;
    pid_t processId = getpid();
    int requests[2] = {-1, -1};
    int crashReplies[2] = {-1, -1};
    int nowReplies[2] = {-1, -1};
    struct sigaction previous[kSignalCount] {};
    SDumpArena* arena = nullptr;
    SDumpRequest crashRequest;
    SDumpRequest nowRequest;
    std::mutex nowMutex;
    std::atomic<bool> crashing{false};
    std::atomic<bool> crashDone{false};
    pthread_t thread{};
    posix::CSignalStack signalStack;
    char dumpId[40] = {};
    char dumpPath[4096] = {};

    ~SHandlerState();
    void HandleRequests();
    char Dump(const SDumpRequest& request);
    void NewDumpId();
    void Restore(int signal, bool handled);
};

namespace {

// Set by the constructor with compare-exchange and cleared by the destructor. `OnSignal` treats
// null as "no handler installed".
std::atomic<SHandlerState*> g_pState{nullptr};

// Blocks every signal it can on the helper thread, so signals sent to the process are delivered to
// other threads.
void* HandlerThread(void* state)
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, nullptr);
    static_cast<SHandlerState*>(state)->HandleRequests();
    return nullptr;
}

// Saves errno because the syscalls below change it, and code interrupted by a non-fatal delivery
// may still read it.
void OnSignal(int signal, siginfo_t* info, void* ucontext)
{
    const int savedErrno = errno;
    auto* s = g_pState.load();
    bool handled = false;
    // Not in a forked child, and never waiting on the handler thread from itself.
    if (s && getpid() == s->processId && ThreadId() != s->arena->handlerThreadId) {
        // `exchange` returns the earlier value, so exactly one thread sees false and sends the
        // request.
        if (!s->crashing.exchange(true)) {
            SDumpRequest& request = s->crashRequest;
            request.hasException = true;
            request.signal = static_cast<std::uint32_t>(signal);
            request.signalCode = info->si_code;
            request.faultAddress = reinterpret_cast<std::uint64_t>(info->si_addr);
            request.threadId = ThreadId();
            ContextFromSignal(ucontext, request.context);
            WriteByte(s->requests[1], RequestCrash);
            // After 120 s without a reply, `ReadByte` yields 0, which counts as not handled.
            handled = (ReadByte(s->crashReplies[0], kCrashWaitMs) & ReplyHandled) != 0;
            s->crashDone = true;
        } else {
            // Another thread is handling a crash, which ends the process.
            const timespec pause{0, 10 * 1000 * 1000};
            // Polls every 10 ms for at most 12000 rounds (120 s). After that it falls through to
            // restore the handlers.
            for (int waited = 0; !s->crashDone && waited < kCrashWaitMs; waited += 10)
                nanosleep(&pause, nullptr);
        }
    }
    // After `Restore`, returning from a fault re-runs the faulting instruction, which faults again
    // under the new action.
    if (s)
        s->Restore(signal, handled);
    // A signal that returning does not raise again (sent, or a trap) is raised again here; it
    // arrives once this handler returns.
    if (info->si_code <= 0 || signal == SIGTRAP)
        syscall(SYS_tgkill, getpid(), ThreadId(), signal);
    errno = savedErrno;
}

} // namespace

// For a handled crash, the crashing signal gets SIG_DFL so the next delivery ends the process.
// Every other hooked signal gets its earlier action back. For example, a handled SIGSEGV leaves
// SIGSEGV at the default and the other five as they were before installation.
void SHandlerState::Restore(int signal, bool handled)
{
    for (int i = 0; i < kSignalCount; ++i) {
        if (handled && kSignals[i] == signal) {
            struct sigaction fallback {};
            fallback.sa_handler = SIG_DFL;
            sigaction(signal, &fallback, nullptr);
        } else {
            sigaction(kSignals[i], &previous[i], nullptr);
        }
    }
}

// Fills 16 bytes from getrandom, retrying on EINTR and on short reads. On another error the
// unfilled bytes stay 0. The bytes are then printed as a random UUID in 8-4-4-4-12 hex groups: 32
// digits and 4 dashes.
void SHandlerState::NewDumpId()
{
    unsigned char bytes[16] = {};
    for (std::size_t got = 0; got < sizeof bytes;) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            break;
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80); // variant 1
    static const char kHex[] = "0123456789abcdef";
    char* out = dumpId;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = '-';
        *out++ = kHex[bytes[i] >> 4];
        *out++ = kHex[bytes[i] & 0xf];
    }
    *out = '\0';
}

// Builds `<dumpFolder><dumpId>.dmp`. The size check reserves the whole 40-byte id buffer plus
// ".dmp" and its terminator, so a folder of up to 4051 bytes fits. O_EXCL and O_NOFOLLOW make the
// open fail on an existing file or a symbolic link. The result is ReplyWritten only when both the
// write and the close succeed, otherwise 0.
char SHandlerState::Dump(const SDumpRequest& request)
{
    NewDumpId();
    const std::size_t folder = dumpFolder.size();
    if (folder + sizeof dumpId + 5 > sizeof dumpPath)
        return 0;
    memcpy(dumpPath, dumpFolder.data(), folder);
    memcpy(dumpPath + folder, dumpId, strlen(dumpId));
    memcpy(dumpPath + folder + strlen(dumpId), ".dmp", 5);
    const int fd = open(dumpPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    const bool written = WriteMinidump(fd, request, *arena);
    return close(fd) == 0 && written ? ReplyWritten : 0;
}

// Records its own thread id first, which `OnSignal` uses to skip the helper thread. Each request
// is answered on the reply pipe that matches its kind. The callback runs even when the dump
// failed, and its answer adds ReplyHandled. A quit byte or a failed read ends the loop.
void SHandlerState::HandleRequests()
{
    arena->handlerThreadId = ThreadId();
    for (;;) {
        const char kind = ReadByte(requests[0], -1);
        if (kind == RequestQuit || kind == 0)
            return;
        const bool crash = kind == RequestCrash;
        char reply = Dump(crash ? crashRequest : nowRequest);
        if (callback(dumpFolder.c_str(), dumpId, context, reply == ReplyWritten))
            reply |= ReplyHandled;
        WriteByte(crash ? crashReplies[1] : nowReplies[1], reply);
    }
}

// Also runs when the constructor throws, since `m_pState` is already constructed. It then closes
// whichever pipe ends were opened and unmaps the arena.
SHandlerState::~SHandlerState()
{
    for (int fd : {requests[0], requests[1], crashReplies[0], crashReplies[1], nowReplies[0], nowReplies[1]})
        if (fd >= 0)
            close(fd);
    if (arena)
        munmap(arena, sizeof(SDumpArena));
}

// Steps run in order: the arena and pipes first, then the global slot, then the helper thread, and
// the signal actions last. A signal can then only reach a handler whose thread and pipes exist.
CExceptionHandler::CExceptionHandler(const std::string& dumpFolder, DumpCallback callback, void* context)
    : m_pState(std::make_unique<SHandlerState>())
{
    SHandlerState& s = *m_pState;
    // Ensures a trailing slash, so "/var/dumps" becomes "/var/dumps/". An empty folder stays
    // empty, and the file name is then relative to the working directory.
    s.dumpFolder = dumpFolder.empty() || dumpFolder.back() == '/' ? dumpFolder : dumpFolder + '/';
    s.callback = callback;
    s.context = context;
    // Mapped now, so the dump path later uses memory obtained before any crash.
    void* arena =
        mmap(nullptr, sizeof(SDumpArena), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (arena == MAP_FAILED)
        throw base::CErrnoException("mmap failed", errno);
    s.arena = static_cast<SDumpArena*>(arena);
    s.arena->processId = s.processId;
    snprintf(s.arena->procFolder, sizeof s.arena->procFolder, "/proc/%d/", static_cast<int>(s.processId));
    FindStartBlock(*s.arena);
    MakePipe(s.requests);
    MakePipe(s.crashReplies);
    MakePipe(s.nowReplies);
    SHandlerState* expected = nullptr;
    // Fails when another handler already holds the slot.
    if (!g_pState.compare_exchange_strong(expected, &s))
        throw std::logic_error("crash handler already installed");
    if (const int error = pthread_create(&s.thread, nullptr, &HandlerThread, &s)) {
        g_pState = nullptr;
        throw base::CErrnoException("pthread_create failed", error);
    }
    struct sigaction action {};
    action.sa_sigaction = &OnSignal;
    // SA_ONSTACK runs the handler on the alternate signal stack, so a crash from an exhausted
    // stack can still be handled. The mask blocks all six signals while the handler runs.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &s.previous[i]);
}

// Restores the signal actions before stopping the thread, so no crash can send a request that
// nobody will read.
CExceptionHandler::~CExceptionHandler()
{
    SHandlerState& s = *m_pState;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &s.previous[i], nullptr);
    WriteByte(s.requests[1], RequestQuit);
    pthread_join(s.thread, nullptr);
    g_pState = nullptr;
}

// The mutex serializes callers, because `nowRequest` and the `nowReplies` pipe are shared.
// `getcontext` takes this thread's registers as the dumped context. The reply is awaited with no
// time limit, and only its ReplyWritten bit is returned.
bool CExceptionHandler::WriteDumpNow()
{
    SHandlerState& s = *m_pState;
    std::lock_guard<std::mutex> lock(s.nowMutex);
    ucontext_t here;
    getcontext(&here);
    s.nowRequest = SDumpRequest{};
    s.nowRequest.threadId = ThreadId();
    ContextFromSignal(&here, s.nowRequest.context);
    WriteByte(s.requests[1], RequestNow);
    return (ReadByte(s.nowReplies[0], -1) & ReplyWritten) != 0;
}

} // namespace crash
