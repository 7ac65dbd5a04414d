"""The program's tray icon on a real tray host (trayer on the test X server), clicked through the
X server with xdotool: a click opens the tray menu once the double-click interval has passed without
a second click; a double click opens the settings window and leaves no menu open. The menu and the
settings window are found as the program's X windows. Needs the servers of
scripts/with-services.sh, trayer and xdotool."""
import ctypes
import ctypes.util
import os
import re
import subprocess
import sys
import tempfile

from program_harness import (PRODUCT, check, check_sigterm_ends, failures, log_file, private_home, running, started,
                             summary, wait_for)

# Qt's double-click interval where no desktop settings daemon runs, as on the test X server.
DOUBLE_CLICK_S = 0.4


def x_tool(*arguments):
    """The output of an X client tool, empty when it fails."""
    done = subprocess.run(arguments, capture_output=True, text=True, timeout=20)
    return done.stdout if done.returncode == 0 else ""


def tray_host_runs():
    """Whether a tray host owns the screen's system tray selection."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        return False
    try:
        selection = "_NET_SYSTEM_TRAY_S%d" % x11.XDefaultScreen(display)
        return x11.XGetSelectionOwner(display, x11.XInternAtom(display, selection.encode(), 0)) != 0
    finally:
        x11.XCloseDisplay(display)


def shown_windows(pid):
    """The program's mapped X windows: {id: (window types, name)}."""
    windows = {}
    for line in x_tool("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split():
        properties = x_tool("xprop", "-id", line, "_NET_WM_WINDOW_TYPE", "WM_NAME")
        types = set(re.findall(r"_NET_WM_WINDOW_TYPE_(\w+)", properties))
        name = re.search(r'WM_NAME\(\w+\) = "(.*)"', properties)
        windows[int(line)] = (types, name.group(1) if name else "")
    return windows


def menus(pid):
    return [w for w, (types, _) in shown_windows(pid).items() if "POPUP_MENU" in types]


def settings_windows(pid):
    return [w for w, (types, name) in shown_windows(pid).items()
            if name == PRODUCT and not types & {"POPUP_MENU", "TOOLTIP"}]


def tray_icon(pid, host):
    """The centre of the program's window that the tray host embedded, or None."""
    tree = x_tool("xwininfo", "-tree", "-id", str(host))
    for window in re.findall(r"^\s+(0x[0-9a-f]+) ", tree, re.M):
        if x_tool("xprop", "-id", window, "_NET_WM_PID").strip().endswith("= %d" % pid):
            info = x_tool("xwininfo", "-id", window)
            fields = {key: int(value) for key, value in
                      re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info)}
            if len(fields) == 4 and fields["Width"] > 1:
                return (fields["Absolute upper-left X"] + fields["Width"] // 2,
                        fields["Absolute upper-left Y"] + fields["Height"] // 2)
    return None


def click(position, count):
    x_tool("xdotool", "mousemove", "--sync", str(position[0]), str(position[1]))
    x_tool("xdotool", "click", "--repeat", str(count), "--delay", "80", "1")


def single_click(pid, icon):
    click(icon, 1)
    check(bool(wait_for(lambda: menus(pid), 10)), "a click opens the tray menu")
    x_tool("xdotool", "key", "Escape")
    check(wait_for(lambda: not menus(pid), 10), "Escape closes the menu")


def double_click(pid, icon):
    click(icon, 2)
    check(bool(wait_for(lambda: settings_windows(pid), 20)), "a double click opens the settings window")
    # A menu due from the first click would show within the double-click interval.
    check(not wait_for(lambda: menus(pid), DOUBLE_CLICK_S + 1), "and leaves no menu open")


def run(program, host):
    with tempfile.TemporaryDirectory() as home:
        env = private_home(home)
        with running([program, "--simulated-devices"], env) as process:
            check(wait_for(lambda: started(log_file(home)), 60), "the program starts")
            icon = wait_for(lambda: tray_icon(process.pid, host), 30)
            check(icon is not None, "the tray host shows the program's icon")
            if icon is not None:
                single_click(process.pid, icon)
                double_click(process.pid, icon)
            check_sigterm_ends(process, "with the settings window open", 60)


def main(program):
    if not os.environ.get("DISPLAY"):
        print("FAIL: no X server: run the tests through scripts/with-services.sh")
        return 1
    if tray_host_runs():
        print("FAIL: a tray host runs on this X server already")
        return 1
    trayer = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                               "--height", "32", "--SetDockType", "true", "--expand", "true"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        check(wait_for(tray_host_runs, 20), "trayer hosts the system tray")
        host = wait_for(lambda: x_tool("xdotool", "search", "--onlyvisible", "--pid", str(trayer.pid)).split(), 20)
        check(bool(host), "trayer's panel shows")
        if host and not failures:
            run(program, int(host[0]))
    finally:
        trayer.terminate()
        try:
            trayer.wait(30)
        except subprocess.TimeoutExpired:
            trayer.kill()
            trayer.wait(30)
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
