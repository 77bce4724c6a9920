"""The sysop's window on a real X server: Xvfb started by the test, SDL's
X11 driver, xdotool as the sysop's hands and ImageMagick to look at the
screen. The door plays a local logon in full RIPscrip: the window must
show its first frame at once, fit the screen, take the keys, roll on one
click, show what PC_SNAPSHOT saves and survive being closed."""
import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import subprocess
import time

import pytest

import door_harness

SCREEN_W, SCREEN_H = 1024, 768
NAME = "Sam Tester"
ROLL = (460, 115)         # the middle of BOARD.RIP's Roll button, EGA pixels
QUESTION = (40, 286, 600, 298)  # the question's row beside "Q:", EGA pixels


def need(tool):
    path = shutil.which(tool)
    if not path:
        pytest.fail("%s is not installed (scripts/setup installs it)" % tool)
    return path


class Desktop:
    """An Xvfb server of its own, and the tools that act on it."""

    def __init__(self, tmp):
        need("Xvfb")
        for tool in ("xdotool", "import", "convert", "compare"):
            need(tool)
        self.tmp = tmp
        read, write = os.pipe()
        self.log = open(os.path.join(tmp, "xvfb.log"), "wb")
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        os.close(write)
        number = b""
        end = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < end and self.server.poll() is None:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip().isdigit():
            self.close()
            with open(os.path.join(tmp, "xvfb.log"), "rb") as f:
                log = f.read().decode("utf-8", "replace")
            pytest.fail("Xvfb could not start a display:\n" + log)
        self.display = ":" + number.decode().strip()

    def env(self):
        return {"DISPLAY": self.display}

    def run(self, *args):
        env = dict(os.environ, DISPLAY=self.display)
        return subprocess.run(list(args), env=env, capture_output=True, text=True, timeout=20)

    def xdotool(self, *args):
        r = self.run("xdotool", *args)
        return r.stdout.strip()

    def screenshot(self, window, name):
        path = os.path.join(self.tmp, name)
        r = self.run("import", "-window", window, path)
        assert r.returncode == 0, r.stderr
        return path

    def close(self):
        if self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        self.log.close()

    def ask_to_close(self, window):
        """What a window manager sends when the sysop clicks the close box:
        a WM_DELETE_WINDOW client message."""
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                        ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(Event)]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(self.display.encode())
        assert display, "cannot connect to " + self.display
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(window)
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        assert x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
        x11.XCloseDisplay(display)  # flushes the event


def magick(*args):
    r = subprocess.run(["convert", *args], capture_output=True, text=True, timeout=20)
    assert r.returncode == 0, r.stderr
    return r.stdout.strip()


def _crop(box):
    if not box:
        return []
    x0, y0, x1, y1 = box
    return ["-crop", "%dx%d+%d+%d" % (x1 - x0 + 1, y1 - y0 + 1, x0, y0), "+repage"]


def brightness(path, box=None):
    """Mean brightness (0-1) of a picture, or of a box (x0, y0, x1, y1) of it."""
    return float(magick(path, *_crop(box), "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"))


def reddish(path, box):
    """True when the box is mostly red."""
    r, g = magick(path, *_crop(box), "-format", "%[fx:mean.r] %[fx:mean.g]", "info:").split()
    return float(r) > 0.5 and float(g) < 0.4


def difference(window_png, snapshot_png, tmp):
    """How far the window's picture is from the snapshot (normalised RMSE):
    the snapshot is stretched to the window as the window stretches the
    screen, linearly."""
    size = magick(window_png, "-format", "%wx%h", "info:")
    stretched = os.path.join(tmp, "stretched.png")
    magick(snapshot_png, "-filter", "Triangle", "-resize", size + "!", stretched)
    r = subprocess.run(["compare", "-metric", "RMSE", window_png, stretched, "null:"],
                       capture_output=True, text=True, timeout=20)
    m = re.search(r"\(([0-9.e-]+)\)", r.stderr)
    assert m, r.stderr
    return float(m.group(1))


class Door:
    """quordoor in local logon, its local screen a window on the desktop."""

    def __init__(self, desktop, door_dir, tmp, env=None):
        self.desktop = desktop
        self.tmp = tmp
        self.snapshot = os.path.join(tmp, "snapshot.png")
        door_harness.write_lines(os.path.join(door_dir, "DOOR.CFG"),
                                 ["GAP", ".", "Quorbit Local", "Sysop", "0", "0", "FULLRIP"])
        env = door_harness.base_env(dict(desktop.env(), SDL_VIDEODRIVER="x11", PC_DISPLAY="window",
                                         PC_SNAPSHOT=self.snapshot, **(env or {})))
        env.pop("WAYLAND_DISPLAY", None)
        self.out = open(os.path.join(tmp, "door.out"), "wb")
        self.process = subprocess.Popen(["./quordoor", "DOOR.CFG", "LOCAL"], cwd=door_dir, env=env,
                                        stdin=subprocess.DEVNULL, stdout=self.out,
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def output(self):
        with open(os.path.join(self.tmp, "door.out"), "rb") as f:
            return f.read().decode("cp437")

    def window(self, timeout=30):
        """The window's id once it is mapped."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            found = self.desktop.xdotool("search", "--onlyvisible", "--name", "^Quorbit")
            if found:
                return found.split()[0]
            assert self.process.poll() is None, "the door ended:\n" + self.output()
            time.sleep(0.05)
        raise AssertionError("no Quorbit window was mapped:\n" + self.output())

    def take_snapshot(self, timeout=10):
        before = os.stat(self.snapshot).st_mtime_ns if os.path.exists(self.snapshot) else None
        self.process.send_signal(signal.SIGUSR1)
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if os.path.exists(self.snapshot) and os.stat(self.snapshot).st_mtime_ns != before:
                time.sleep(0.1)  # written whole: the door replaces it by rename
                return self.snapshot
            time.sleep(0.05)
        raise AssertionError("no snapshot after SIGUSR1")

    def wait_for(self, condition, what, timeout=20):
        """Waits until condition(snapshot path) holds."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if condition(self.take_snapshot()):
                return
            assert self.process.poll() is None, "the door ended:\n" + self.output()
            time.sleep(0.2)
        raise AssertionError("the screen never showed " + what)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.out.close()


@pytest.fixture
def desktop(tmp_path):
    d = Desktop(str(tmp_path))
    yield d
    d.close()


@pytest.fixture
def door(desktop, door_dir, tmp_path):
    d = Door(desktop, door_dir, str(tmp_path))
    yield d
    d.stop()


def roll_button_is(snapshot, grey):
    return magick(snapshot, "-format", "%%[pixel:p{%d,%d}]" % ROLL, "info:") in ("srgb(%d,%d,%d)" % (grey, grey, grey),
                                                                                "gray(%d)" % grey)


def roll_button_shown(snapshot):
    # The button's face is light grey.
    return roll_button_is(snapshot, 170)


def roll_button_held(snapshot):
    # Inverted while the mouse button is down on it: dark grey.
    return roll_button_is(snapshot, 85)


def log_on_to_the_board(door, desktop, window):
    """The local logon typed into the window, then past the welcome screen."""
    desktop.xdotool("type", "--delay", "20", NAME)
    desktop.xdotool("key", "Return")
    end = time.monotonic() + 20
    while desktop.xdotool("getwindowname", window) != "Quorbit - local - " + NAME:
        assert time.monotonic() < end, "title: " + desktop.xdotool("getwindowname", window)
        time.sleep(0.1)
    door.wait_for(lambda s: brightness(s) > 0.05, "the welcome screen")
    desktop.xdotool("key", "Return")
    door.wait_for(roll_button_shown, "the board")


def test_the_first_frame_is_painted_at_once_on_a_window_that_fits_and_has_the_focus(door, desktop, tmp_path):
    window = door.window()
    # The logon prompt is on the window within a second of its mapping.
    shown = False
    end = time.monotonic() + 1.0
    while not shown and time.monotonic() < end:
        shown = brightness(desktop.screenshot(window, "first.png")) > 0.002
    assert shown, "the window stayed black"
    geometry = desktop.xdotool("getwindowgeometry", "--shell", window)
    g = dict(line.split("=") for line in geometry.splitlines())
    x, y, w, h = int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])
    assert (w, h) == (640, 480), "the largest 4:3 multiple that fits 1024 x 768"
    assert 0 <= x and x + w <= SCREEN_W and 0 <= y and y + h <= SCREEN_H, geometry
    assert desktop.xdotool("getwindowfocus") == window


def test_a_local_game_in_the_window(door, desktop, tmp_path):
    tmp = str(tmp_path)
    window = door.window()
    log_on_to_the_board(door, desktop, window)
    snapshot = door.take_snapshot()
    assert brightness(snapshot, QUESTION) == 0, "no question before the roll"
    shot = desktop.screenshot(window, "board.png")
    assert difference(shot, snapshot, tmp) < 0.01, "the window does not show the snapshot's picture"

    # One click on Roll, motion and press and release arriving together.
    x, y = ROLL[0], ROLL[1] * 480 // 350
    desktop.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")
    # Looked for in the window itself: the signal that asks for a
    # snapshot would wake a door that sat on the click.
    box = (QUESTION[0], QUESTION[1] * 480 // 350, QUESTION[2], QUESTION[3] * 480 // 350 + 1)
    end = time.monotonic() + 20
    while brightness(desktop.screenshot(window, "rolling.png"), box) == 0:
        assert time.monotonic() < end, "no question in the window after one click on Roll"
        time.sleep(0.2)
    snapshot = door.take_snapshot()
    shot = desktop.screenshot(window, "rolled.png")
    assert difference(shot, snapshot, tmp) < 0.01, "the window does not show the snapshot's picture"

    # Made wider, the window keeps the picture's shape: black bars beside
    # the same picture.
    # (At the left edge, where all of it is on the screen for the camera.)
    desktop.xdotool("windowmove", window, "0", "0")
    desktop.xdotool("windowsize", window, "960", "480")
    end = time.monotonic() + 10
    while True:
        wide = desktop.screenshot(window, "wide.png")
        if magick(wide, "-format", "%wx%h", "info:") == "960x480" and brightness(wide, (0, 0, 159, 479)) == 0:
            middle = os.path.join(tmp, "middle.png")
            magick(wide, "-crop", "640x480+160+0", "+repage", middle)
            if difference(middle, snapshot, tmp) < 0.01:
                break
        assert time.monotonic() < end, "the wider window does not show the picture between black bars"
        time.sleep(0.1)
    assert brightness(wide, (800, 0, 959, 479)) == 0

    # Closing the window ends nothing: it says how the door ends instead,
    # until the next key.
    desktop.ask_to_close(window)
    notice = (160 + 80, 2, 160 + 560, 18)  # the band across the top of the picture
    assert not reddish(wide, notice)
    end = time.monotonic() + 10
    while not reddish(desktop.screenshot(window, "notice.png"), notice):
        assert time.monotonic() < end, "no notice after the close request"
        time.sleep(0.1)
    time.sleep(0.5)
    assert door.process.poll() is None, "closing the window ended the door:\n" + door.output()
    assert desktop.xdotool("search", "--onlyvisible", "--name", "^Quorbit") == window
    # F9 is the sysop's way to end the door; it ends as it always does.
    desktop.xdotool("key", "F9")
    assert door.process.wait(30) == 0, door.output()


def test_f9_ends_the_door_while_the_mouse_button_is_held_on_a_button(door, desktop):
    window = door.window()
    log_on_to_the_board(door, desktop, window)
    x, y = ROLL[0], ROLL[1] * 480 // 350
    desktop.xdotool("mousemove", "--window", window, str(x), str(y), "mousedown", "1")
    try:
        door.wait_for(roll_button_held, "Roll held down")
        # Still held: the door waits for the release, and watches the keys.
        desktop.xdotool("key", "F9")
        assert door.process.wait(30) == 0, door.output()
    finally:
        desktop.xdotool("mouseup", "1")


# The machine's clock runs this many times faster in the test below, so
# that three idle minutes pass in nine seconds.
IDLE_SCALE = 20


def test_a_button_held_down_is_no_activity_the_idle_limit_still_ends_the_session(desktop, door_dir, tmp_path):
    door = Door(desktop, door_dir, str(tmp_path), env={"PC_CLOCK_SCALE": str(IDLE_SCALE)})
    x, y = ROLL[0], ROLL[1] * 480 // 350
    try:
        window = door.window()
        log_on_to_the_board(door, desktop, window)
        # The board waits for a key from here (a little earlier, if
        # anything). Two of the three idle minutes pass, then the sysop
        # presses Roll and keeps the button down.
        board = time.monotonic()
        time.sleep(120 / IDLE_SCALE)
        assert door.process.poll() is None, "the session ended before the press:\n" + door.output()
        desktop.xdotool("mousemove", "--window", window, str(x), str(y), "mousedown", "1")
        door.wait_for(roll_button_held, "Roll held down")
        # The third idle minute ends the session, the button still down;
        # a hold that counted afresh would last three minutes more.
        assert door.process.wait(300 / IDLE_SCALE) == 0, door.output()
        idle = (time.monotonic() - board) * IDLE_SCALE
        assert 150 < idle < 240, "the session ended after %.0f idle seconds, not 180" % idle
    finally:
        desktop.xdotool("mouseup", "1")
        door.stop()
