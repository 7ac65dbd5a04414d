"""What the program's tests share: results, bounded waits and a private account for the program."""
import os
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


def summary():
    print("%d failures" % len(failures))
    return 1 if failures else 0
