/*
 * Starts a detached program and waits for a process with a deadline, using only system calls.
 * SpawnProcess learns whether execve worked through a close-on-exec pipe. WaitProcess polls every
 * 10 ms and kills the process once time runs out.
 */
#include "crash/ProcessLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace crash {
namespace {

// The child of vfork runs on its parent's stack: only system calls, then execve or _exit.
pid_t StartChild(char* const* argv, int errorPipe)
{
    const pid_t pid = vfork();
    if (pid != 0)
        return pid;
    sigset_t none;
    sigemptyset(&none);
    // The child gets an empty signal mask and its own session, so blocked signals and the
    // controlling terminal do not carry over.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setsid();
    execve(argv[0], argv, environ);
    const int error = errno;
    (void)!write(errorPipe, &error, sizeof error);
    _exit(127);
}

} // namespace

pid_t SpawnProcess(char* const* argv) noexcept
{
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = StartChild(argv, errors[1]);
    // Closing this end lets the read below see end of file once the child's copy closes at execve.
    close(errors[1]);
    // The write end closes at execve; an error number arrives when execve failed.
    int error = 0;
    ssize_t got;
    while ((got = read(errors[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(errors[0]);
    // An error number means execve failed: the child is reaped and -1 returned.
    if (pid > 0 && got > 0) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    return pid > 0 ? pid : -1;
}

bool WaitProcess(pid_t pid, int timeoutMs) noexcept
{
    const timespec pause{0, 10 * 1000 * 1000};
    int status = 0;
    // waited counts only the 10 ms pauses, so 30000 ms allows about 3000 polls.
    for (int waited = 0;; waited += 10) {
        const pid_t ended = waitpid(pid, &status, WNOHANG | __WALL);
        if (ended == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR)
            return false;
        if (waited >= timeoutMs)
            break;
        nanosleep(&pause, nullptr);
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, __WALL) < 0 && errno == EINTR) {
    }
    return false;
}

} // namespace crash
