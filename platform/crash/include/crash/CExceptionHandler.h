#pragma once

#include <memory>
#include <string>

namespace crash {

struct SHandlerState;

// Turns every crash of the process (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP) into a
// minidump "<dump folder>/<dump id>.dmp", written by a thread of its own while the crashed thread
// waits, then calls back with the dump's folder and id. One handler per process at a time.
class CExceptionHandler {
public:
    // Runs on the handler thread after a dump was written (or failed: `succeeded` false). True when
    // the crash counts as handled: the process then ends by the signal's default action; otherwise
    // the handlers that were there before the install get it.
    using DumpCallback = bool (*)(const char* dumpFolder, const char* dumpId, void* context, bool succeeded);

    // Installs the signal handlers (the previous ones are kept), an alternate signal stack on the
    // calling thread, and starts the handler thread. Throws std::logic_error when a handler is
    // installed already, base::CErrnoException when a resource cannot be had. Construct and
    // destroy it on the same thread (the signal stack belongs to that thread).
    CExceptionHandler(const std::string& dumpFolder, DumpCallback callback, void* context);
    // Puts the previous signal handlers back and stops the handler thread.
    ~CExceptionHandler();
    CExceptionHandler(const CExceptionHandler&) = delete;
    CExceptionHandler& operator=(const CExceptionHandler&) = delete;

    // Writes a dump of the running process, without an exception stream, and runs the callback as
    // after a crash; the process goes on. True when the dump was written.
    bool WriteDumpNow();

private:
    std::unique_ptr<SHandlerState> m_pState;
};

} // namespace crash
