"""What the program's tests share: results, bounded waits, a private account for the program and
its run."""
import contextlib
import os
import signal
import subprocess
import time

PRODUCT = "Velmora Mixdesk Fieldcast"
failures = []


def check(condition, what):
    print(("ok:   " if condition else "FAIL: ") + what, flush=True)
    if not condition:
        failures.append(what)


def wait_for(condition, seconds):
    """The condition's value once it holds, polled for at most `seconds`."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    return condition()


def private_home(home, computer_name=None):
    """The environment of a fresh account in `home`: updates come from nowhere, the welcome popup
    stays away, and the settings file names the computer when `computer_name` is given."""
    for sub in ("config/Velmora", "config/%s" % PRODUCT, "state", "cache"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    os.makedirs(os.path.join(home, "run"), mode=0o700, exist_ok=True)
    with open(os.path.join(home, "config/Velmora/Fieldcast.conf"), "w") as store:
        store.write("[General]\nUpdateFeedAddress=http://127.0.0.1:1/update.xml\n"
                    "UpdateServerAddress=http://127.0.0.1:1/\nDontShowAgain=true\n")
    if computer_name:
        with open(settings_file(home), "w") as settings:
            settings.write('<settings version="0.59"><global_config comp_name="%s"/></settings>\n' % computer_name)
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                XDG_STATE_HOME=os.path.join(home, "state"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                XDG_RUNTIME_DIR=os.path.join(home, "run"))


def settings_file(home):
    return os.path.join(home, "config", PRODUCT, "fieldcast_settings.xml")


def log_file(home):
    return os.path.join(home, "state", PRODUCT, "fieldcast.log")


def started(log):
    """Whether the program's log shows that the core started."""
    return os.path.exists(log) and "StartCamera" in open(log).read()


@contextlib.contextmanager
def running(command, env):
    """The program run as `command`; killed on leaving when it still runs."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        yield process
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(30)


def check_sigterm_ends(process, what, seconds):
    process.send_signal(signal.SIGTERM)
    code = process.wait(timeout=seconds)
    check(code == 0, "%s: SIGTERM ends it with status 0 (%s)" % (what, code))


def summary():
    print("%d failures" % len(failures))
    return 1 if failures else 0
