#!/usr/bin/python3
"""Random input into the real application window (a sanitized build, best), on the learner's walk
harness (bench/learner_walk.py, bench/app_kills.py): Xvfb + openbox, xdotool for the input, the
accessibility tree to find the cards and to start a clip looping. A clip loops most of the time,
and a card's menu is opened often while it does (a right-click on a card, or the Menu key and
Shift+F10 on a focused one), sometimes held open over several passes.

Input: left and right clicks at random points of the main window (its menu bar left out, so no
click reaches Quit), keys (letters, Space, Return, Escape, arrows, Tab, Menu, Shift+F10, Ctrl+comma,
Ctrl+Z, Ctrl+S, Delete, Backspace, Home, End, Page Up/Down), waits. Nothing that quits is sent; the driver's own quits (to
put the library back when random deletes emptied it) are expected ends.

Found and written to WORK/findings.log: the application ending when no quit was sent (its exit
status or signal, the last actions, the tail of its output), any sanitizer report (log_path under
WORK/san-SEED/), and output lines with ASSERT, FATAL, "runtime error" or QObject warnings.
Every action goes to WORK/actions-SEED.log with its time, the application's output to
WORK/app-SEED.log; the same seed makes the same choices
(the points on screen depend on what is shown then).

Not a test. Needs what `scripts/setup.sh --app-kills` installs, the sanitized build
(scripts/test-sanitized.sh, or its configure line and `cmake --build build-asan --target lumaro`)
and a build with the benches for the library maker (bench_appKillsLibrary).
Run: bench/random_input.py --app build-asan --library-build build --seed 1 --minutes 20 \
         [--display :91] [--dir /tmp/random91] [--screen 1440x900]
     Two runs may go side by side on two displays with two folders.
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--app", default="build-asan", help="build folder of the application to run")
parser.add_argument("--library-build", default="build", help="build folder with bench/bench_appKillsLibrary")
parser.add_argument("--seed", type=int, default=1)
parser.add_argument("--minutes", type=float, default=10.0, help="input time, restarts not counted")
parser.add_argument("--display", default=":91")
parser.add_argument("--dir", default=None)
parser.add_argument("--screen", default="1440x900")
args = parser.parse_args()
WORK = os.path.abspath(args.dir or "/tmp/random" + args.display.strip(":"))
# The library lives in WORK/lib, made anew by each run; the logs stay beside it.
os.environ.update({"WALK_DIR": os.path.join(WORK, "lib"), "WALK_DISPLAY": args.display, "WALK_SCREEN": args.screen})
sys.argv[1:] = [args.library_build]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_kills as ak  # noqa: E402
import learner_walk as lw  # noqa: E402

lw.BIN = os.path.join(os.path.abspath(args.app), "src", "app", "lumaro")
SAN = os.path.join(WORK, "san-%d" % args.seed)
TEMPLATE = os.path.join(WORK, "template")
KEYS = (["space"] * 6 + ["Return"] * 3 + ["Escape"] * 6 + ["Up", "Down", "Left", "Right"] * 2
        + ["Tab"] * 4 + ["shift+Tab"] * 2 + ["Menu"] * 3 + ["shift+F10"] * 2 + ["ctrl+comma", "ctrl+z",
        "ctrl+s", "Delete", "BackSpace", "Home", "End", "Page_Down", "Page_Up"])
LETTERS = "abcdefghijklmnopqrstuvwxyzDM"

rng = random.Random(args.seed)
t0 = time.time()
actions_log = findings_log = None
stats = dict(actions=0, clicks=0, right_clicks=0, keys=0, card_menu_asks=0, card_menus_opened=0,
             card_menus_opened_looping=0, menu_holds_looping=0, menu_choices=0, loop_starts=0,
             loop_checks=0, loop_checks_playing=0, starts=0, expected_ends=0, unexpected_ends=0,
             sanitizer_reports=0, restores=0)
input_seconds = 0.0


def act(*what):
    line = "%9.3f %s" % (time.time() - t0, " ".join(str(w) for w in what))
    actions_log.write(line + "\n")
    actions_log.flush()


def finding(*what):
    line = "%9.3f seed=%d %s" % (time.time() - t0, args.seed, " ".join(str(w) for w in what))
    findings_log.write(line + "\n")
    findings_log.flush()
    ak.log("FINDING", line)


def xdo(*cmd):
    subprocess.run(["xdotool", *cmd], check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def visible_windows(pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True).stdout
    return set(out.split())


def setup_library():
    lw.setup()
    lw.many_projects(5)
    shutil.rmtree(TEMPLATE, ignore_errors=True)
    shutil.copytree(lw.HOME, TEMPLATE, symlinks=True)


def restore_library():
    shutil.rmtree(lw.HOME, ignore_errors=True)
    shutil.copytree(TEMPLATE, lw.HOME, symlinks=True)
    stats["restores"] += 1


class Life:
    """One run of the application, from its start to its end."""

    def __init__(self):
        lw.desktop()
        self.log_start = os.path.getsize(os.path.join(lw.HOME, "app.log")) \
            if os.path.exists(os.path.join(lw.HOME, "app.log")) else 0
        self.app = ak.App(lw.BIN, lw.HOME)
        self.pid = self.app.proc.pid
        self.base_windows = visible_windows(self.pid)
        self.cards = []
        self.cards_at = -1
        self.looping = False
        stats["starts"] += 1
        act("START pid", self.pid)

    def alive(self):
        return self.app.proc.poll() is None

    def refresh_cards(self):
        try:
            cards = ak.find_all(self.app.frame, "push button", lambda n: n.split("\n")[0].startswith("Walk"))
            self.cards = [(ak.name_of(c), lw.ext(c)) for c in cards if lw.showing(c)]
        except Exception:
            self.cards = []
        self.cards_at = stats["actions"]

    def frame_box(self):
        try:
            x, y, w, h = lw.ext(self.app.frame)
            if w > 100 and h > 100:
                return x, y + 24, w, h - 24  # below the menu bar
        except Exception:
            pass
        return None

    def playing(self):
        stats["loop_checks"] += 1
        try:
            p = lw.plays(self.app, 0.6)
        except Exception:
            p = False
        self.looping = p
        if p:
            stats["loop_checks_playing"] += 1
        return p

    def start_loop(self):
        """Back to a plain window, a project open and a clip chosen and playing; the library shown
        again most times."""
        for _ in range(3):
            ak.key("Escape")
        try:
            if not ak.find_all(self.app.frame, "push button", lambda n: n.split("\n")[0].startswith("Walk")):
                self.app.go_home()
            names = [n for n, _ in self.cards] or ["Walk"]
            self.refresh_cards()
            names = [n.split("\n")[0] for n, _ in self.cards] or names
            name = rng.choice(names)
            clip = rng.choice(["Hand A", "Hand B", "Hand C"])
            act("LOOP", name, clip)
            self.app.open_project(name)
            self.app.choose(clip)
            lw.play_with_space(self.app)
            if rng.random() < 0.75:
                self.app.go_home()
                act("HOME")
            stats["loop_starts"] += 1
        except Exception as e:
            act("LOOP-FAILED", type(e).__name__, str(e)[:80])
        self.refresh_cards()

    def menu_windows(self):
        return visible_windows(self.pid) - self.base_windows

    def card_menu(self):
        self.refresh_cards()
        if not self.cards and rng.random() < 0.7:
            act("HOME (for the cards)")
            try:
                ak.press(ak.find(self.app.frame, "push button", lambda n: n == "Home", timeout=2, what="Home"))
                time.sleep(0.5)
            except Exception:
                pass
            self.refresh_cards()
        if not self.cards:
            return
        stats["card_menu_asks"] += 1
        looping = self.looping
        name, (x, y, w, h) = rng.choice(self.cards)
        if rng.random() < 0.75:
            px, py = x + rng.randint(5, max(6, w - 5)), y + rng.randint(5, max(6, h - 5))
            act("CARD-RIGHT-CLICK", name.split("\n")[0], px, py)
            xdo("mousemove", str(px), str(py), "click", "3")
        else:
            k = rng.choice(["Menu", "shift+F10"])
            act("CARD-KEY", name.split("\n")[0], k)
            xdo("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")  # may open it too
            xdo("key", "Escape") if rng.random() < 0.3 else None
            xdo("key", k)
        time.sleep(0.25)
        opened = bool(self.menu_windows())
        if opened:
            stats["card_menus_opened"] += 1
            looping = self.playing()  # read through the accessibility tree with the menu open
            if looping:
                stats["card_menus_opened_looping"] += 1
        act("  menu open:", opened, "looping:", looping)
        for _ in range(rng.randint(0, 4)):
            r = rng.random()
            if r < 0.3:
                s = rng.uniform(0.3, 6.0)
                act("  HOLD", "%.1f" % s)
                if looping and opened:
                    stats["menu_holds_looping"] += 1
                time.sleep(s)
            elif r < 0.55:
                k = rng.choice(["Down", "Up", "Down", "Escape"])
                act("  KEY", k)
                xdo("key", k)
            elif r < 0.7:
                k = rng.choice(["Return", "space"])
                act("  CHOOSE", k)
                stats["menu_choices"] += 1
                xdo("key", k)
            elif r < 0.85:
                self.random_click(rng.choice([1, 1, 3]))
            else:
                self.random_key()
            time.sleep(rng.uniform(0.05, 0.4))
            if not self.alive():
                return

    def random_click(self, button=None):
        box = self.frame_box()
        if box is None:
            return
        x, y, w, h = box
        button = button or rng.choice([1, 1, 1, 1, 3])
        px, py = x + rng.randrange(w), y + rng.randrange(h)
        act("CLICK" if button == 1 else "RIGHT-CLICK", px, py)
        stats["clicks" if button == 1 else "right_clicks"] += 1
        xdo("mousemove", str(px), str(py), "click", str(button))

    def random_key(self):
        if rng.random() < 0.25:
            text = "".join(rng.choice(LETTERS) for _ in range(rng.randint(1, 4)))
            act("TYPE", text)
            xdo("type", "--delay", "20", text)
        else:
            k = rng.choice(KEYS)
            act("KEY", k)
            xdo("key", k)
        stats["keys"] += 1

    def step(self):
        stats["actions"] += 1
        r = rng.random()
        if r < 0.30:
            self.card_menu()
        elif r < 0.55:
            self.random_click()
        elif r < 0.88:
            self.random_key()
        elif r < 0.93:
            s = rng.uniform(0.2, 3.0)
            act("WAIT", "%.1f" % s)
            time.sleep(s)
        else:
            act("CHECK-LOOP")
            if not self.playing() and rng.random() < 0.85:
                self.start_loop()
        time.sleep(rng.uniform(0.05, 0.35))

    def quit_expected(self):
        act("QUIT (ours)")
        try:
            for _ in range(3):
                ak.key("Escape")
            self.app.quit()
        except Exception:
            if self.alive():
                self.app.proc.send_signal(signal.SIGTERM)
                try:
                    self.app.proc.wait(20)
                except subprocess.TimeoutExpired:
                    self.app.proc.kill()
                    self.app.proc.wait()
        stats["expected_ends"] += 1
        act("END (expected) status", self.app.proc.returncode)
        self.scan_output(expected=True)

    def output(self):
        try:
            with open(os.path.join(lw.HOME, "app.log"), "rb") as f:
                f.seek(self.log_start)
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def scan_output(self, expected):
        # The library (with app.log) may be put back before the next start: keep each run's output.
        with open(os.path.join(WORK, "app-%d.log" % args.seed), "a") as f:
            f.write("=== pid %d, %s end\n" % (self.pid, "expected" if expected else "UNEXPECTED"))
            f.write(self.output())
        for line in self.output().splitlines():
            if any(w in line for w in ("ASSERT", "FATAL", "runtime error", "QObject", "ERROR: AddressSanitizer",
                                       "Sanitizer", "terminate called", "Segmentation")):
                finding("output line:", line[:300])

    def unexpected_end(self):
        rc = self.app.proc.returncode
        what = ("signal %s" % signal.Signals(-rc).name) if rc < 0 else "exit status %d" % rc
        stats["unexpected_ends"] += 1
        finding("UNEXPECTED END pid", self.pid, what, "after action", stats["actions"])
        with open(os.path.join(WORK, "actions-%d.log" % args.seed)) as f:
            tail = f.readlines()[-30:]
        for line in tail:
            finding("   last action:", line.rstrip())
        for line in self.output().splitlines()[-30:]:
            finding("   output:", line[:300])
        self.scan_output(expected=False)
        try:
            self.app.log.close()
        except Exception:
            pass


def sanitizer_files(seen):
    new = []
    for name in sorted(os.listdir(SAN)):
        if name not in seen:
            seen.add(name)
            new.append(os.path.join(SAN, name))
    return new


def main():
    global actions_log, findings_log, input_seconds
    os.makedirs(WORK, exist_ok=True)
    setup_library()
    shutil.rmtree(SAN, ignore_errors=True)
    os.makedirs(SAN)
    os.environ["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=0:log_path=%s/asan" % SAN
    os.environ["UBSAN_OPTIONS"] = "halt_on_error=1:print_stacktrace=1:log_path=%s/ubsan" % SAN
    actions_log = open(os.path.join(WORK, "actions-%d.log" % args.seed), "w")
    findings_log = open(os.path.join(WORK, "findings.log"), "a")
    act("SEED", args.seed, "minutes", args.minutes, "app", lw.BIN)
    seen = set()
    budget = args.minutes * 60
    life = None
    since = time.time()
    while input_seconds + (time.time() - since if life else 0) < budget:
        if life is None:
            if len(ak.projects_on_disk(lw.HOME)) < 2:
                restore_library()
                act("RESTORE library")
            try:
                life = Life()
            except Exception as e:
                finding("the application did not start:", type(e).__name__, e)
                restore_library()
                time.sleep(2)
                continue
            life.start_loop()
            since = time.time()
        life.step()
        for path in sanitizer_files(seen):
            stats["sanitizer_reports"] += 1
            finding("SANITIZER REPORT", path)
            with open(path, errors="replace") as f:
                for line in f.read().splitlines()[:60]:
                    finding("   ", line)
        if not life.alive():
            input_seconds += time.time() - since
            life.unexpected_end()
            life = None
            continue
        if stats["actions"] % 40 == 0:
            # Random deletes may have emptied the library: quit and put it back.
            try:
                live = len(ak.find_all(life.app.frame, "push button",
                                       lambda n: n.split("\n")[0].startswith("Walk")))
            except Exception:
                live = 2
            if live == 1 and rng.random() < 0.5 or stats["actions"] % 400 == 0:
                input_seconds += time.time() - since
                life.quit_expected()
                life = None
                if len(ak.projects_on_disk(lw.HOME)) < 3:
                    restore_library()
                    act("RESTORE library")
        if stats["actions"] % 50 == 0:
            ak.log("seed %d: %.1f of %.0f min, %s" % (args.seed, (input_seconds + (time.time() - since if life else 0)) / 60,
                                                   args.minutes, stats))
    if life is not None:
        input_seconds += time.time() - since
        life.quit_expected()
    for path in sanitizer_files(seen):
        stats["sanitizer_reports"] += 1
        finding("SANITIZER REPORT", path)
    act("DONE input minutes %.1f" % (input_seconds / 60), stats)
    ak.log("DONE seed %d: input minutes %.1f, %s" % (args.seed, input_seconds / 60, stats))


if __name__ == "__main__":
    try:
        main()
    finally:
        if lw.DESK is not None:
            lw.DESK.close()
