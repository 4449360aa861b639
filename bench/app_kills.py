#!/usr/bin/python3
"""Kills the real application (SIGKILL) at the moments where a learner's work is on its way to the
disk, starts it again, and counts what the screen had shown that the next start lost.

The application runs under its own Xvfb with openbox, a private D-Bus session and accessibility bus;
it is driven by keys (xdotool) and read through its accessibility tree (AT-SPI), as a screen reader
reads it. Every round starts from a copy of one library of four projects (tone WAVs cut into clips
by SRT captions), made by bench_appKillsLibrary. After each kill the application is started on the
same folders; it must open the library without an error, show every change it had shown before the
kill, and leave no partial file behind; a quit then writes projects.json whole, which is read to
check pass counts and marks.

The moments (each round kills once; about half of the kills come from a watcher thread the instant
the files on disk change, the rest at a random time on the way):
  pass      in the pause after a pass, once the position bar reached the clip's end (0-3 passes)
  mark      right after Difficult/Learned marks (keys D and M) show on their rows
  editor    during and right after a caption editor save (Ctrl+S), one or two saves
  media     during the copy of a 440 MiB WAV imported over a project's media (Ctrl+I)
  captions  during a caption import (Ctrl+Alt+I) that changes one line and rebuilds the clips
  fold      during a burst of marks that makes the change journal outgrow its size and be folded
  settings  while a provider with its API key is saved
  delete    right after a project is deleted (the instant its folder goes, or later)
  subs      Edit Project's Remove Subtitles, confirmed and saved (the instant the project's folder or
            the records change, or at a random time)
  nomedia   Remove Media, confirmed and saved, then Import Media of the same WAV: inside the removal,
            between the two, inside the import's copy and after it
For the removals every project also has a clip made by hand; the start must leave the project wholly
before or wholly after the removal (or the import), name every file in its folder, and not show it
Not Ready with its files there.
Figures per moment: kills, changes the screen acknowledged, acknowledged changes lost, libraries
that did not open, and other faults (a record naming a missing file, clips out of step with their
caption file, a file left behind, a message on screen after the start).

Not a test: a round takes seconds. Needs what `scripts/setup.sh --app-kills` installs, and a build.
Run: bench/app_kills.py --build build --rounds 20 [--moments pass,mark,...] [--keep] [--seed N]
"""
import argparse
import glob
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

MOMENTS = ["pass", "mark", "editor", "media", "captions", "fold", "settings", "delete", "subs", "nomedia"]


def log(*args):
    print(*args, flush=True)


class Desktop:
    """Xvfb + openbox + a D-Bus session with the accessibility bus, private to this run; `size` is the
    screen's "WIDTHxHEIGHT"."""

    def __init__(self, display, size="1440x900"):
        self.display = display
        self.size = size
        self.procs = []
        os.environ["DISPLAY"] = display
        self.procs.append(subprocess.Popen(["Xvfb", display, "-screen", "0", size + "x24", "-nolisten", "tcp"],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(1.0)
        self.procs.append(subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        out = subprocess.check_output(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                                      text=True).split()
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = out[0]
        self.dbus_pid = int(out[1])
        self.procs.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(1.0)

    def close(self):
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        try:
            os.kill(self.dbus_pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


# --- The accessibility tree -----------------------------------------------------------------

pyatspi = None


def load_atspi():
    global pyatspi
    import pyatspi as p  # after the session bus address is set
    pyatspi = p


def app_node(pid, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            try:
                a = desktop.getChildAtIndex(i)
                if a is not None and a.get_process_id() == pid:
                    return a
            except Exception:
                pass
        time.sleep(0.1)
    raise RuntimeError("the application never showed on the accessibility bus")


# A walk does not go into a node of more children than this (the rows of a long list): reading them
# one call each would take minutes. Read such rows by index (rows_at).
WIDEST = 2000


def walk(node, depth=0, limit=40):
    if node is None or depth > limit:
        return
    yield node
    try:
        n = node.childCount
    except Exception:
        return
    if n > WIDEST:
        return
    for i in range(n):
        try:
            c = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(c, depth + 1, limit)


def rows_at(node, first, count):
    """Children `first` .. `first + count - 1` of a long list, by index."""
    out = []
    for i in range(first, min(first + count, node.childCount)):
        try:
            out.append(node.getChildAtIndex(i))
        except Exception:
            pass
    return out


def name_of(node):
    try:
        node.clear_cache()
    except Exception:
        pass
    try:
        return node.name or ""
    except Exception:
        return ""


def role_of(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def find_all(root, role=None, pred=lambda n: True):
    out = []
    for n in walk(root):
        if role is not None and role_of(n) != role:
            continue
        if pred(name_of(n)):
            out.append(n)
    return out


def find(root, role=None, pred=lambda n: True, timeout=10.0, what="item"):
    end = time.time() + timeout
    while True:
        found = find_all(root, role, pred)
        if found:
            return found[0]
        if time.time() > end:
            raise RuntimeError("not on screen: " + what)
        time.sleep(0.1)


def press(node, app=None):
    """The node's first action; a kill that a watcher made meanwhile is no failure."""
    try:
        node.queryAction().doAction(0)
    except Exception:
        if app is None or not app.killed():
            raise


def slider_value(node):
    try:
        node.clear_cache()
    except Exception:
        pass
    return node.queryValue().currentValue


def texts(root):
    return [name_of(n) for n in walk(root) if role_of(n) in ("label", "alert", "status bar", "text")]


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "30", *keys], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "5", text], check=True)


# --- Library on disk --------------------------------------------------------------------------

def storage_root(home):
    return os.path.join(home, ".local", "share", "Lumaro")


def projects_on_disk(home):
    """projects.json as the last quit wrote it (whole, journal folded)."""
    with open(os.path.join(storage_root(home), "projects.json"), "rb") as f:
        return json.loads(f.read())


def partial_files(home):
    """What a kill may leave that a start must clear: temporary and partial copies, orphan folders."""
    root = storage_root(home)
    found = []
    for dirpath, dirnames, filenames in os.walk(home):
        for name in filenames + dirnames:
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, home)
            if name.endswith(".copying") or ".tmp" in name or name.startswith(".LumaroImport-") \
                    or (name.startswith("projects.json.") or name.startswith(".projects.journal.")) \
                    or (name.startswith("Lumaro.ini.") or name.startswith("usage.json.")):
                found.append(rel)
    config = os.path.join(home, ".config", "Lumaro")
    if os.path.isdir(config):
        found += [".config/Lumaro/" + n for n in os.listdir(config) if not n.endswith(".ini")]
    try:
        ids = {p["id"].upper() for p in projects_on_disk(home)}
        for d in os.listdir(os.path.join(root, "Projects")):
            if d.upper() not in ids:
                found.append("Projects/" + d + " (no record names it)")
    except (OSError, ValueError):
        pass
    return found


# --- One run of the application ----------------------------------------------------------------

class App:
    def __init__(self, binary, home, runtime_dir=True, english=True, timeout=None):
        """`timeout`: how long each phase of the start may take (the bus, the window, the library);
        `phases` holds the seconds from the launch to the end of each."""
        self.home = home
        env = dict(os.environ)
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(home, "run"),
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "LC_ALL": "C.UTF-8",
        })
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        if not runtime_dir:
            # As under su, ssh or cron: the runtime lock then lives in the home folder.
            del env["XDG_RUNTIME_DIR"]
        import threading
        self.lock = threading.Lock()
        self.dead = False
        self.log = open(os.path.join(home, "app.log"), "ab")
        launched = time.time()
        self.proc = subprocess.Popen([binary], env=env, stdout=self.log, stderr=self.log)
        self.root = app_node(self.proc.pid, timeout or 20.0)
        self.phases = {"bus": time.time() - launched}
        self.frame = find(self.root, "frame", lambda n: n == "Lumaro", what="main window", timeout=timeout or 30)
        self.phases["window"] = time.time() - launched
        if english:
            self.go_home(timeout or 30.0)
            self.phases["library"] = time.time() - launched

    def wait_for(self, cond, what, timeout=30.0):
        end = time.time() + timeout
        while time.time() < end:
            r = cond()
            if r:
                return r
            time.sleep(0.05)
        raise RuntimeError("timed out waiting for " + what)

    def kill(self):
        self.dead = True  # before the signal: a read that ends after this line may come after the kill
        with self.lock:
            if self.proc.poll() is None:
                self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()
            if not self.log.closed:
                self.log.close()

    def killed(self):
        return self.dead or self.proc.poll() is not None

    def kill_when(self, condition, delay=(0.0, 0.0), rng=random):
        """Kills from a watcher thread the moment `condition()` holds (checked every ~0.5 ms), after a
        random delay; for moments too short to catch between two reads of the screen."""
        import threading

        def watch():
            while not self.killed():
                try:
                    hit = condition()
                except OSError:
                    hit = False
                if hit:
                    time.sleep(rng.uniform(*delay))
                    self.kill()
                    self.watcher_fired = True
                    return
                time.sleep(0.0005)
        self.watcher_fired = False
        threading.Thread(target=watch, daemon=True).start()

    def quit(self):
        # Through the menu item, wherever the focus is.
        press(find(self.frame, "menu item", lambda n: n in ("Quit Lumaro", "退出 Lumaro", "Lumaroを終了"), what="Quit"))
        try:
            self.proc.wait(20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise RuntimeError("quit did not end the application")
        self.log.close()

    def errors_on_screen(self):
        bad = ("Couldn’t", "can’t be saved", "Can’t")
        return [t for t in texts(self.frame) if any(b in t for b in bad)]

    def open_project(self, name):
        """Opens the card whose name's first line is `name` ("Walk" is not "Walk 1")."""
        press(find(self.frame, "push button", lambda n: n.split("\n")[0] == name, what="card " + name))
        return self.wait_for(lambda: self.clip_rows(), "clip list of " + name)

    def clip_rows(self):
        return [n for n in find_all(self.frame, "list item") if "\n" in name_of(n)]

    def row(self, text):
        """The clip row whose first line is `text`."""
        for n in self.clip_rows():
            if name_of(n).split("\n")[0] == text:
                return n
        return None

    def statuses(self):
        """Every clip row's first line and its mark, from one walk of the tree."""
        out = {}
        for n in self.clip_rows():
            title, _, detail = name_of(n).partition("\n")
            parts = detail.split(", ")
            out[title] = "Difficult" if "Difficult" in parts else "Learned" if "Learned" in parts else "New"
        return out

    def row_status(self, text):
        return self.statuses().get(text)

    def window(self, pred):
        for i in range(self.root.childCount):
            w = self.root.getChildAtIndex(i)
            if pred(name_of(w)):
                return w
        return None

    def wait_window(self, pred, what, timeout=10.0):
        return self.wait_for(lambda: self.window(pred), what, timeout)

    def full_row(self):
        for n in self.clip_rows():
            if " clips - " in name_of(n):
                return name_of(n)
        return ""

    def go_home(self, timeout=30.0):
        press(find(self.frame, "push button", lambda n: n == "Home", what="Home", timeout=timeout))
        try:
            self.wait_for(lambda: find_all(self.frame, "label", lambda n: "in your learning library" in n), "library",
                          timeout)
        except RuntimeError:
            if os.environ.get("APP_KILLS_DEBUG"):
                subprocess.run(["import", "-window", "root", os.path.join(self.home, "..", "debug.png")])
                log("labels:", [t for t in texts(self.frame) if t][:40])
                log("homes:", [(role_of(n), name_of(n)) for n in walk(self.frame) if name_of(n) in ("Home", "Library")])
                log("windows:", [(role_of(self.root.getChildAtIndex(i)), name_of(self.root.getChildAtIndex(i)))
                                 for i in range(self.root.childCount)])
            raise

    def choose(self, text):
        r = self.wait_for(lambda: self.row(text), "row " + text)
        r.queryAction().doAction(0)
        self.wait_for(lambda: "Now Playing" in name_of(self.row(text) or r), "row chosen " + text)


# --- Reading the library that the next start left ----------------------------------------------

def project_named(projects, name):
    for p in projects:
        if p.get("name") == name:
            return p
    return None


def clip_with_text(project, text):
    for c in project.get("clips", []):
        if c.get("text") == text:
            return c
    return None


def caption_lines(path):
    """The texts of an SRT or LRC file, in order (as the clips are cut from them)."""
    with open(path, encoding="utf-8-sig") as f:
        data = f.read()
    out = []
    if path.lower().endswith(".lrc"):
        import re
        for line in data.splitlines():
            m = re.match(r"^\[(\d+):(\d+(?:\.\d+)?)\](.*)$", line)
            if m and m.group(3).strip():
                out.append(m.group(3).strip())
    else:
        for block in data.replace("\r\n", "\n").strip().split("\n\n"):
            lines = block.split("\n")
            if len(lines) >= 3:
                out.append(" ".join(l.strip() for l in lines[2:]).strip())
    return out


STATUS_ON_DISK = {"Difficult": "difficult", "Learned": "learned", "New": "new"}


# --- The moments -------------------------------------------------------------------------------

class Round:
    """What one kill showed: acknowledged changes and what the next start must still show."""

    def __init__(self, moment):
        self.moment = moment
        self.acked = 0          # changes the screen showed before the kill
        self.lost = []          # acknowledged changes the next start lost
        self.faults = []        # anything else wrong after the next start
        self.marks = {}         # (project, clip text) -> status shown
        self.passes = {}        # (project, clip text) -> passes whose restart was shown
        self.deleted = None
        self.kill_after_ack = None


def folder_state(folder):
    """Names and inodes in a folder: changes when a file is written anew or replaced."""
    try:
        return sorted((e.name, e.inode()) for e in os.scandir(folder))
    except OSError:
        return []


def kill_on_change(app, folder, delay, rng):
    before = folder_state(folder)
    app.kill_when(lambda: folder_state(folder) != before, delay, rng)


def shown_before_kill(app, seconds, shown, interval=0.01):
    """Reads the screen until the kill (by a watcher, or here after `seconds`): whether `shown()`
    held in a read that ended before the application was gone."""
    seen = False
    deadline = time.time() + seconds
    while time.time() < deadline and not app.killed():
        try:
            hit = shown()
        except Exception:
            break
        seen = seen or (hit and not app.killed())
        time.sleep(interval)
    app.kill()
    return seen


def kill_in(app, seconds):
    time.sleep(max(0.0, seconds))
    app.kill()


def mark_rows(app, r, project, rows, rng):
    """Marks each row, waiting for the screen to show it: acknowledged before the kill."""
    for text in rows:
        status = rng.choice(["Difficult", "Learned"])
        app.choose(text)
        key("d" if status == "Difficult" else "m")
        app.wait_for(lambda: app.row_status(text) == status, "mark on " + text)
        r.marks[(project, text)] = status
        r.acked += 1


def moment_pass(app, r, rng):
    project = rng.choice(["Lesson 1", "Lesson 2", "Lesson 3", "Lesson 4"])
    app.open_project(project)
    text = "%s line %d" % (project, rng.randint(2, 19))
    app.choose(text)
    slider = find(app.frame, "slider", lambda n: n == "Position", what="position slider")
    restarts, at_end, want = 0, False, rng.randint(0, 2)
    end = time.time() + 60
    while time.time() < end:
        v = slider_value(slider)
        if v >= 9990 and not at_end:
            at_end = True
            if restarts >= want:
                # The pass is counted as the clip's sound ends; kill in the pause that follows.
                kill_in(app, rng.uniform(0.0, 0.8))
                break
        elif v < 5000 and at_end:
            at_end = False
            restarts += 1
        time.sleep(0.02)
    else:
        raise RuntimeError("no pass reached its end")
    r.passes[(project, text)] = restarts
    r.passes_at_end = {(project, text): restarts + 1}
    r.acked += restarts


def moment_mark(app, r, rng):
    project = rng.choice(["Lesson 1", "Lesson 2", "Lesson 3", "Lesson 4"])
    app.open_project(project)
    rows = rng.sample(["%s line %d" % (project, k) for k in range(1, 21)], rng.randint(1, 3))
    mark_rows(app, r, project, rows, rng)
    kill_in(app, rng.uniform(0.0, 0.15))


def moment_editor(app, r, rng):
    project = rng.choice(["Lesson 1", "Lesson 2", "Lesson 3", "Lesson 4"])
    app.open_project(project)
    mark_rows(app, r, project, ["%s line 2" % project], rng)
    key("ctrl+alt+e")
    editor = app.wait_window(lambda n: n.startswith("Caption Editor"), "caption editor")
    saves = rng.randint(1, 2)
    edited = {}
    for s in range(saves):
        k = rng.randint(3, 20)
        press(find(editor, "list item", lambda n, k=k: n.startswith("Caption %d\n" % k), what="caption %d" % k))
        field = find(editor, "text", lambda n: n == "Text", what="text field")
        field.queryComponent().grabFocus()
        time.sleep(0.15)
        new_text = "Edited %d take %d %d" % (k, s, rng.randint(0, 9999))
        key("ctrl+a")
        type_text(new_text)
        app.wait_for(lambda: find_all(editor, "list item", lambda n: n.endswith("\n" + new_text)), "edit shown")
        edited[k] = new_text
        last = s == saves - 1
        if last and rng.random() < 0.5:
            # Between the caption file written and the record naming it on disk.
            kill_on_change(app, os.path.join(storage_root(app.home), "Projects", r.template_ids[project],
                                             "captions"), (0.0, 0.005), rng)
        key("ctrl+s")
        deadline = time.time() + (rng.uniform(0.0, 0.6) if last else 10)
        saved = False
        while time.time() < deadline and not app.killed():
            try:
                shown = texts(editor)
            except Exception:
                break
            if any("LRC saved to project." in t for t in shown) and not app.killed():
                saved = True
                if not last:
                    break
            time.sleep(0.01)
        if last:
            app.kill()
        elif not saved:
            raise RuntimeError("the first save was never shown")
        if saved:
            r.acked += 1
            r.saved_texts = dict(edited)
    r.edited_project = project
    r.edited = edited


def moment_media(app, r, rng, big):
    project = rng.choice(["Lesson 1", "Lesson 2", "Lesson 3", "Lesson 4"])
    app.open_project(project)
    mark_rows(app, r, project, ["%s line 3" % project], rng)
    key("ctrl+i")
    dialog = app.wait_window(lambda n: n == "Import Media...", "file dialog")
    field = find(dialog, "text", lambda n: n == "File name:", what="file name field")
    field.queryComponent().grabFocus()
    type_text(big)
    media_folder = os.path.join(storage_root(app.home), "Projects", r.template_ids[project], "media")
    if rng.random() < 0.5:
        # Inside the copy: its hidden file is there.
        app.kill_when(lambda: any(n.endswith(".copying") for n in os.listdir(media_folder)), (0.0, 0.6), rng)
    key("Return")
    # The project shows Processing while the copy runs and Completed once the new media is in.
    phases = []

    def completed():
        row = app.full_row()
        phases.append("Processing" in row)
        return "Completed" in row and any(phases)
    r.media_acked = shown_before_kill(app, rng.uniform(0.0, 2.0), completed, 0.02)
    copying = [n for n in os.listdir(media_folder) if n.endswith(".copying")]
    r.media_phase = "inside the copy" if copying else "after the copy" if any(phases) else "before the copy"
    r.media_project = project
    if getattr(r, "media_acked", False):
        r.acked += 1


def moment_captions(app, r, rng, media_dir):
    project = rng.choice(["Lesson 1", "Lesson 2", "Lesson 3", "Lesson 4"])
    app.open_project(project)
    mark_rows(app, r, project, ["%s line 2" % project, "%s line 9" % project], rng)
    key("ctrl+alt+i")
    dialog = app.wait_window(lambda n: n == "Import Subtitles...", "file dialog")
    field = find(dialog, "text", lambda n: n == "File name:", what="file name field")
    field.queryComponent().grabFocus()
    type_text(os.path.join(media_dir, project + " changed.srt"))
    if rng.random() < 0.5:
        # From the new caption file's copy through the clips' rebuild to its record.
        kill_on_change(app, os.path.join(storage_root(app.home), "Projects", r.template_ids[project], "captions"),
                       (0.0, 0.05), rng)
    key("Return")
    r.captions_acked = shown_before_kill(app, rng.uniform(0.0, 0.8),
                                         lambda: app.row("%s line 5 changed" % project) is not None)
    r.captions_project = project
    if getattr(r, "captions_acked", False):
        r.acked += 1


def moment_fold(app, r, rng):
    """The journal of the library starts just under the size at which it is folded into projects.json:
    a burst of marks crosses it, and the kill lands before, inside or after the fold."""
    project = rng.choice(["Lesson 1", "Lesson 2", "Lesson 3"])
    app.open_project(project)
    journal = os.path.join(storage_root(app.home), ".projects.journal")
    rows = ["%s line %d" % (project, k) for k in range(1, 21)]
    targets = {t: rng.choice(["Difficult", "Learned"]) for t in rows}
    app.wait_for(lambda: app.row(rows[0]), "first row")
    find(app.frame, "list", lambda n: n == "Clips", what="clip list").queryComponent().grabFocus()
    time.sleep(0.2)
    keys = ["Home", "Down"]
    for t in rows:
        keys += ["Return", "d" if targets[t] == "Difficult" else "m", "Down"]
    proc = subprocess.Popen(["xdotool", "key", "--delay", "25"] + keys)
    root = storage_root(app.home)
    projects_file = os.path.join(root, "projects.json")
    inode = os.stat(projects_file).st_ino
    kill_at = time.time() + rng.uniform(0.2, 2.5)
    if rng.random() < 0.6:
        # Inside the fold: projects.json being written anew, or just replaced.
        app.kill_when(lambda: any(n.startswith("projects.json.") for n in os.listdir(root))
                      or os.stat(projects_file).st_ino != inode, (0.0, 0.004), rng)
    shown = {}
    while time.time() < kill_at and not app.killed():
        try:
            now = app.statuses()
        except Exception:
            break
        if app.killed():
            break  # what this read showed may have come after the kill
        for t, status in now.items():
            if t in targets and t not in shown and status == targets[t]:
                shown[t] = status
    writing = any(n.startswith("projects.json.") for n in os.listdir(root))
    app.kill()
    proc.kill()
    proc.wait()
    # A key held down by the killed xdotool would repeat into every later window.
    subprocess.run(["xdotool", "keyup", "Return", "Down", "Home", "d", "m"], check=False)
    # Where the kill landed: before the fold, inside it (projects.json being written anew, or written
    # while the old journal is still there), or after it.
    replaced = os.stat(projects_file).st_ino != inode
    size = os.path.getsize(journal) if os.path.exists(journal) else -1
    r.fold_phase = "inside" if writing or (replaced and size >= r.journal_start) else \
        "after" if replaced else "before"
    for t, s in shown.items():
        r.marks[(project, t)] = s
        r.acked += 1


def moment_settings(app, r, rng):
    key("ctrl+comma")
    settings = app.wait_window(lambda n: n == "Settings", "settings")
    press(find(settings, "push button", lambda n: n.startswith("Add Vocabulary"), what="add provider"))
    sheet = app.wait_window(lambda n: n.startswith("Add Vocabulary"), "provider sheet")
    name = "Provider %d" % rng.randint(0, 99999)
    secret = "sk-%016x" % rng.getrandbits(64)

    def fill(field, value):
        n = [x for x in find_all(sheet, None, lambda x: x == field)
             if role_of(x) in ("text", "password text")][0]
        n.queryComponent().grabFocus()
        time.sleep(0.05)
        key("ctrl+a")
        type_text(value)

    fill("Name", name)
    fill("Base URL", "http://127.0.0.1:9/v1")
    fill("Model", "model-%d" % rng.randint(0, 99))
    fill("API key", secret)
    credentials = os.path.join(storage_root(app.home), "Credentials")
    choice = rng.random()
    if choice < 0.33:
        # The worst moments: the key's file written but not yet in place ...
        app.kill_when(lambda: os.path.isdir(credentials)
                      and any(".tmp-" in n for n in os.listdir(credentials)), (0.0, 0.0), rng)
    elif choice < 0.66:
        # ... or the provider list being written to the settings file.
        kill_on_change(app, os.path.join(app.home, ".config", "Lumaro"), (0.0, 0.003), rng)
    press(find(sheet, "push button", lambda n: n == "Save", what="Save"), app)
    r.provider_acked = shown_before_kill(app, rng.uniform(0.0, 0.4),
                                         lambda: any(t == name + " added." for t in texts(settings)))
    r.provider = (name, secret)
    if getattr(r, "provider_acked", False):
        r.acked += 1


def moment_delete(app, r, rng):
    import pyatspi as p
    project = rng.choice(["Lesson 1", "Lesson 2", "Lesson 3", "Lesson 4"])
    card = find(app.frame, "push button", lambda n: n == project, what="card")
    x, y, w, h = card.queryComponent().getExtents(p.DESKTOP_COORDS)
    cx, cy = x + w // 2, y + h // 2
    subprocess.run(["xdotool", "mousemove", str(cx), str(cy), "click", "3"], check=True)
    time.sleep(0.5)
    subprocess.run(["xdotool", "mousemove", str(cx + 45), str(cy + 81), "click", "1"], check=True)
    dialog = app.wait_for(lambda: [m for m in walk(app.frame) if role_of(m) == "dialog"
                                   and name_of(m) == "Delete this project?"
                                   and m.getState().contains(p.STATE_SHOWING)], "delete question")[0]
    r.deleted = project
    folder = os.path.join(storage_root(app.home), "Projects", r.template_ids[project])
    if rng.random() < 0.5:
        # The worst moment: the instant the project's folder goes.
        app.kill_when(lambda: not os.path.exists(folder), (0.0, 0.002), rng)
    press(find(dialog, "push button", lambda n: n == "Delete", what="Delete"), app)
    # Half of the kills land within milliseconds of the deletion, while its save is on its way.
    r.delete_acked = shown_before_kill(app, rng.uniform(0.0, 1.0),
                                       lambda: not find_all(app.frame, "push button", lambda n: n == project), 0.005)
    if getattr(r, "delete_acked", False):
        r.acked += 1


# --- Removals ----------------------------------------------------------------------------------

HAND_CLIP = (63.0, 66.0)  # after the last caption line: a clip made by hand, no caption line's


def hand_text(project):
    return "%s by hand" % project


def make_hand_template(work, template):
    """The library with one clip made by hand in every project, after its caption clips: Remove
    Subtitles must keep it, and its mark, whichever side of the removal a kill leaves."""
    hand = os.path.join(work, "template-hand")
    if os.path.exists(os.path.join(storage_root(hand), "projects.json")):
        return hand
    copy_library(template, hand)
    path = os.path.join(storage_root(hand), "projects.json")
    with open(path, "rb") as f:
        projects = json.loads(f.read())
    import uuid
    for p in projects:
        c = dict(p["clips"][0])
        c.pop("captionType", None)
        c.update({"id": str(uuid.uuid4()).upper(), "index": len(p["clips"]) + 1, "text": hand_text(p["name"]),
                  "startTime": HAND_CLIP[0], "endTime": HAND_CLIP[1], "status": "new", "loopCount": 0})
        p["clips"].append(c)
    with open(path, "w") as f:
        json.dump(projects, f, indent=2, sort_keys=True)
    return hand


def records_state(home):
    """projects.json and its journal file as they stand: a removal writes projects.json whole. Not the
    journal's appends: the clip that plays counts its passes there at any time."""
    root = storage_root(home)
    out = []
    for name in ("projects.json", ".projects.journal"):
        try:
            st = os.stat(os.path.join(root, name))
            out.append((name, st.st_ino) + ((st.st_size, st.st_mtime_ns) if name == "projects.json" else ()))
        except OSError:
            out.append((name, None))
    return out


def tree_state(folder):
    """Every name and inode under a folder."""
    out = []
    for dirpath, dirnames, filenames in os.walk(folder):
        for n in dirnames + filenames:
            try:
                out.append((os.path.relpath(os.path.join(dirpath, n), folder), os.lstat(os.path.join(dirpath, n)).st_ino))
            except OSError:
                pass
    return sorted(out)


def wait_records_quiet(home, quiet=1.0, timeout=6.0):
    """Until the records stop changing: marks made before the removal are on disk, so a watcher
    armed now sees only the removal's own writes."""
    last, since, end = records_state(home), time.time(), time.time() + timeout
    while time.time() < end:
        time.sleep(0.05)
        now = records_state(home)
        if now != last:
            last, since = now, time.time()
        elif time.time() - since >= quiet:
            return


def project_sheet(app):
    press(find(app.frame, "menu item", lambda n: n == "Edit Project...", what="Edit Project"))
    return app.wait_window(lambda n: n == "Edit project", "project sheet")


def ask_removal(app, sheet, which, question):
    """Edit Project's Remove for `which`, up to its question; returns the question's Remove button."""
    import pyatspi as p
    press(find(sheet, "push button", lambda n: n == "Remove (%s)" % which, what="remove " + which))
    dialog = app.wait_for(lambda: [m for m in walk(app.root) if role_of(m) == "dialog" and name_of(m) == question
                                   and m.getState().contains(p.STATE_SHOWING)], question)[0]
    return find(dialog, "push button", lambda n: n == "Remove", what="Remove")


def kill_later(app, seconds):
    import threading
    timer = threading.Timer(seconds, app.kill)
    timer.daemon = True
    timer.start()
    return timer


def finish_kill(app, timer, limit):
    """Waits for a kill that a watcher or timer owes, up to `limit` seconds; then kills."""
    end = time.time() + limit
    while not app.killed() and time.time() < end:
        time.sleep(0.005)
    if timer:
        timer.cancel()
    app.kill()


def removal_start(app, r, rng, which):
    """Opens a project, marks its clip made by hand and a caption line (acknowledged), waits for the
    marks to be on disk and asks Edit Project's removal of `which`; returns the question's button."""
    project = rng.choice(["Lesson 1", "Lesson 2", "Lesson 3", "Lesson 4"])
    app.open_project(project)
    line = "%s line %d" % (project, rng.randint(2, 19))
    mark_rows(app, r, project, [hand_text(project), line], rng)
    r.removal_project = project
    r.removal_line = line
    r.removal_marks = {line: r.marks[(project, line)]}
    if which == "Subtitles":
        # Its clip goes with the caption file: kept only if the removal is not.
        del r.marks[(project, line)]
    wait_records_quiet(app.home)
    sheet = project_sheet(app)
    question = "Remove %s from this project?" % ("subtitles" if which == "Subtitles" else "media")
    return sheet, ask_removal(app, sheet, which, question)


def recorded_field(home, project_id, field):
    """A project's field as the records on disk hold it after a kill: projects.json, then what its
    journal changes (a torn last line counts as not written)."""
    root = storage_root(home)
    value = None
    try:
        with open(os.path.join(root, "projects.json"), "rb") as f:
            for p in json.loads(f.read()):
                if p.get("id", "").upper() == project_id.upper():
                    value = p.get(field)
    except (OSError, ValueError):
        return "unreadable"
    try:
        with open(os.path.join(root, ".projects.journal"), "rb") as f:
            lines = f.read().split(b"\n")[1:]
    except OSError:
        lines = []
    for line in lines:
        try:
            entry = json.loads(line.split(b" ", 1)[1])
        except (IndexError, ValueError):
            continue
        p = entry.get("project") if isinstance(entry, dict) else None
        if isinstance(p, dict) and p.get("id", "").upper() == project_id.upper() and field in p:
            value = p[field]
    return value


def removal_phase(home, r, old, field):
    """Where the kill left the removal of `old`: its record still naming it, its record without it
    and the file still there, or the file gone."""
    if os.path.exists(old):
        named = recorded_field(home, r.template_ids[r.removal_project], field)
        return "record still names it" if named else "record without it, file still there"
    return "file gone"


def moment_subs(app, r, rng):
    sheet, remove = removal_start(app, r, rng, "Subtitles")
    project = r.removal_project
    folder = os.path.join(storage_root(app.home), "Projects", r.template_ids[project])
    r.old_caption = os.path.join(storage_root(app.home), r.template_records[project]["captionFilePath"])
    armed = records_state(app.home)
    timer = None
    if rng.random() < 0.5:
        # The instant the project's folder or the records change.
        r.kill_source = "watcher"
        before = tree_state(folder)
        app.kill_when(lambda: tree_state(folder) != before or records_state(app.home) != armed, (0.0, 0.05), rng)
    else:
        # The removal is made as it is confirmed; Save follows at once.
        r.kill_source = "timer"
        timer = kill_later(app, rng.uniform(0.0, 1.5))
    try:
        press(remove, app)
        press(find(sheet, "push button", lambda n: n == "Save", what="Save", timeout=5), app)
    except Exception:
        if not app.killed():
            raise
    finish_kill(app, timer, 2.0)
    r.removal_phase = removal_phase(app.home, r, r.old_caption, "captionFilePath")


def moment_nomedia(app, r, rng, media_dir):
    sheet, remove = removal_start(app, r, rng, "Media")
    project = r.removal_project
    root = storage_root(app.home)
    media_folder = os.path.join(root, "Projects", r.template_ids[project], "media")
    old = os.path.join(root, r.template_records[project]["mediaFilePath"])
    r.old_media = old
    r.media_size = os.path.getsize(os.path.join(media_dir, project + ".wav"))
    armed = records_state(app.home)
    timer = None
    choice = rng.random()
    if choice < 0.3:
        # Inside the removal: the records or the media folder change.
        r.kill_source = "watcher on the removal"
        before = tree_state(media_folder)
        app.kill_when(lambda: tree_state(media_folder) != before or records_state(app.home) != armed,
                      (0.0, 0.05), rng)
    elif choice < 0.45:
        # Inside the import's copy.
        r.kill_source = "watcher on the copy"
        app.kill_when(lambda: any(n.endswith(".copying") for n in os.listdir(media_folder)), (0.0, 0.01), rng)
    elif choice < 0.6:
        # The copy in place, its record on its way.
        r.kill_source = "watcher on the copied file"
        app.kill_when(lambda: any(not n.startswith(".") and os.path.join(media_folder, n) != old
                                  for n in os.listdir(media_folder)), (0.0, 0.05), rng)
    else:
        r.kill_source = "timer"
        timer = kill_later(app, rng.uniform(0.0, 4.0))
    r.import_acked = False
    try:
        press(remove, app)
        press(find(sheet, "push button", lambda n: n == "Save", what="Save", timeout=5), app)
        app.wait_for(lambda: app.killed() or not app.window(lambda n: n == "Edit project"), "sheet closed", 5)
        if not app.killed():
            key("ctrl+i")
            dialog = app.wait_window(lambda n: n == "Import Media...", "file dialog")
            field = find(dialog, "text", lambda n: n == "File name:", what="file name field")
            field.queryComponent().grabFocus()
            time.sleep(0.1)
            type_text(os.path.join(media_dir, project + ".wav"))
            key("Return")
            phases = []

            def completed():
                row = app.full_row()
                phases.append("Completed" not in row)
                return "Completed" in row and any(phases)
            # Until the kill that the timer or a watcher owes, else a few seconds.
            r.import_acked = shown_before_kill(app, 4.0 if timer is None else 6.0, completed, 0.02)
    except Exception:
        if not app.killed():
            raise
    finish_kill(app, timer, 4.0)
    files = os.listdir(media_folder) if os.path.isdir(media_folder) else []
    if os.path.exists(old):
        r.removal_phase = "removal: " + removal_phase(app.home, r, old, "mediaFilePath")
    elif any(n.endswith(".copying") for n in files):
        r.removal_phase = "inside the copy"
    elif any(not n.startswith(".") for n in files):
        r.removal_phase = "import recorded" if recorded_field(app.home, r.template_ids[project], "mediaFilePath") \
            else "copy in place, before its record"
    else:
        r.removal_phase = "between removal and copy"
    if r.import_acked:
        r.acked += 1


# --- After the next start ------------------------------------------------------------------------

def removal_row(app, project):
    """Opens the project of a removal and reads its state once it settles: Completed, or the same
    other state for two seconds (Not Ready is true of a project without media)."""
    app.go_home()
    app.open_project(project)
    last, since, end = None, time.time(), time.time() + 30
    while time.time() < end:
        row = app.full_row()
        if "Completed" in row:
            return row
        if row != last:
            last, since = row, time.time()
        elif time.time() - since >= 2.0:
            break
        time.sleep(0.1)
    return last or ""


def folder_files(folder):
    try:
        return sorted(os.listdir(folder))
    except OSError:
        return []


def check_removal(r, projects, root):
    """The removed project on disk: wholly before or wholly after the removal (and the import that
    follows Remove Media), every file in its folder named by its record, not Not Ready with its files
    there, and its clip made by hand kept."""
    project = r.removal_project
    before = r.template_records[project]
    p = project_named(projects, project)
    if p is None:
        r.faults.append("%s: record gone" % project)
        return
    pid = r.template_ids[project]
    folders = {k: os.path.join(root, "Projects", pid, k) for k in ("captions", "media")}
    listing = {k: folder_files(f) for k, f in folders.items()}
    record = {k: p.get(k) for k in ("captionFileName", "captionFilePath", "captionFileType", "mediaFileName",
                                    "mediaFilePath", "mediaFileType", "mediaFileMissing", "processStatus")}
    record["clips"] = len(p.get("clips", []))
    record["caption clips"] = sum(1 for c in p.get("clips", []) if c.get("captionType"))
    wrong = []
    # Every file in the project's folders is one its record names.
    named = {os.path.normpath(os.path.join(root, p[f])) for f in ("captionFilePath", "mediaFilePath") if p.get(f)}
    for k, names in listing.items():
        for n in names:
            if os.path.normpath(os.path.join(folders[k], n)) not in named:
                wrong.append("%s/%s in the folder, not in the record" % (k, n))
    caption = p.get("captionFilePath")
    media = p.get("mediaFilePath")
    has_caption = bool(caption) and os.path.exists(os.path.join(root, caption))
    has_media = bool(media) and os.path.exists(os.path.join(root, media))
    # The caption: as before, or (Remove Subtitles) gone with its clips.
    if caption and (caption != before["captionFilePath"] or p.get("captionFileName") != before["captionFileName"]):
        wrong.append("caption %s named %r is not the project's own" % (caption, p.get("captionFileName")))
    if not caption and (p.get("captionFileName") or p.get("captionFileType")):
        wrong.append("caption name or type without its file")
    caption_clips = record["caption clips"]
    if has_caption and caption_clips != 20:
        wrong.append("%d caption clips beside the caption file" % caption_clips)
    if not caption and caption_clips != (20 if r.moment == "nomedia" else 0):
        wrong.append("%d caption clips without a caption file" % caption_clips)
    if r.moment == "subs":
        state = "before" if caption else "after"
        if media != before["mediaFilePath"] or not has_media:
            wrong.append("media changed by Remove Subtitles")
        if caption and p.get("clipsCaptionHash") != before.get("clipsCaptionHash"):
            wrong.append("caption kept but its clips' hash changed")
    else:
        if not caption:
            wrong.append("Remove Media took the caption file")
        if media == before["mediaFilePath"]:
            state = "before"
        elif not media:
            state = "after the removal"
            if p.get("mediaFileName") or p.get("mediaFileType"):
                wrong.append("media name or type without its file")
            if p.get("mediaFileMissing"):
                wrong.append("media removed on purpose reads as missing")
        else:
            state = "after the import"
            if p.get("mediaFileName") == os.path.basename(media) and media.endswith("-" + before["mediaFileName"]):
                # The import's copy whose record never came, taken in by the start: named as on disk, the
                # import's prefix included, as the repair of a start names a file it adopts.
                state = "after the import, its copy adopted"
            elif p.get("mediaFileName") != before["mediaFileName"]:
                wrong.append("media named %r, imported as %r" % (p.get("mediaFileName"), before["mediaFileName"]))
            if has_media and os.path.getsize(os.path.join(root, media)) != r.media_size:
                wrong.append("imported media of %d bytes" % os.path.getsize(os.path.join(root, media)))
        if getattr(r, "import_acked", False) and not state.startswith("after the import"):
            r.lost.append("%s: import shown Completed, %s after the start" % (project, state))
    # What the status says.
    status = p.get("processStatus")
    if has_media and (has_caption or record["clips"]) and status != "completed":
        wrong.append("%s with media%s" % (status, " and caption" if has_caption else " and clips"))
    if has_media and (has_caption or record["clips"]) and "Completed" not in r.removal_row:
        wrong.append("shown %r with its files there" % r.removal_row)
    if not has_media and status == "completed":
        wrong.append("completed without media")
    # The clip made by hand, whatever the side.
    hand = clip_with_text(p, hand_text(project))
    if hand is None or hand.get("captionType") or (hand.get("startTime"), hand.get("endTime")) != HAND_CLIP:
        wrong.append("clip made by hand not kept as made: %s" % hand)
    # The caption line's mark goes with its clip only when Remove Subtitles took the caption clips.
    if r.moment == "subs" and caption:
        status_shown = r.removal_marks.get(r.removal_line)
        c = clip_with_text(p, r.removal_line)
        if status_shown and (c or {}).get("status") != STATUS_ON_DISK[status_shown]:
            r.lost.append("on disk %s: %s, was %s" % (r.removal_line, (c or {}).get("status"), status_shown))
    r.removal_state = state if not wrong else "neither"
    if wrong:
        r.faults.append("%s %s: %s; record %s; folders %s" % (project, r.removal_phase, wrong, record, listing))


def check_after_restart(binary, home, r, template_ids):
    """Starts the application again on the killed library and checks what it shows and keeps."""
    try:
        app = App(binary, home)
    except Exception as e:
        r.faults.append("library did not open: %s" % e)
        r.unreadable = True
        return
    shown_errors = app.errors_on_screen()
    if shown_errors:
        r.faults.append("error on screen after start: %s" % shown_errors)
    # What the screen showed before the kill, on the screen again.
    by_project = {}
    for (project, text), status in r.marks.items():
        by_project.setdefault(project, []).append((text, status))
    settle = set(by_project)
    for attr in ("edited_project", "media_project", "captions_project", "removal_project"):
        if getattr(r, attr, None):
            settle.add(getattr(r, attr))
    if r.deleted:
        cards = find_all(app.frame, "push button", lambda n: n == r.deleted)
        if cards and getattr(r, "delete_acked", False):
            r.lost.append("deleted project %s came back" % r.deleted)
        if cards:
            settle.add(r.deleted)
    for project in sorted(settle):
        try:
            if project == getattr(r, "removal_project", None):
                # Not Ready is true of a project whose media was removed: checked on disk below.
                r.removal_row = removal_row(app, project)
            else:
                app.go_home()
                app.open_project(project)
                app.wait_for(lambda: "Completed" in app.full_row(), "%s completed" % project, timeout=30)
        except Exception as e:
            r.faults.append("%s not whole after start: %s (%s)" % (project, e, app.full_row()))
            continue
        now = app.statuses()
        for text, status in by_project.get(project, []):
            if now.get(text) != status:
                r.lost.append("%s: %s shows %s, was %s" % (project, text, now.get(text), status))
        if project == getattr(r, "edited_project", None):
            for k, t in getattr(r, "saved_texts", {}).items():
                if app.row(t) is None:
                    r.lost.append("saved caption edit %r not in the clips" % t)
        if project == getattr(r, "captions_project", None) and getattr(r, "captions_acked", False):
            if app.row("%s line 5 changed" % project) is None:
                r.lost.append("replaced captions not in the clips")
    if getattr(r, "provider", None):
        key("ctrl+comma")
        try:
            settings = app.wait_window(lambda n: n == "Settings", "settings")
            time.sleep(0.3)
            listed = any(t == r.provider[0] for t in texts(settings))
            if getattr(r, "provider_acked", False) and not listed:
                r.lost.append("provider %s gone" % r.provider[0])
            press(find(settings, "push button", lambda n: n == "Done", what="Done"))
        except Exception as e:
            r.faults.append("settings: %s" % e)
    app.quit()

    # On disk, once the quit wrote projects.json whole.
    root = storage_root(home)
    try:
        projects = projects_on_disk(home)
    except Exception as e:
        r.faults.append("projects.json unreadable after quit: %s" % e)
        r.unreadable = True
        return
    for p in projects:
        for field in ("mediaFilePath", "captionFilePath", "photoPath"):
            if p.get(field) and not os.path.exists(os.path.join(root, p[field])):
                r.faults.append("%s: %s names a missing file %s" % (p["name"], field, p[field]))
        if p.get("captionFilePath") and os.path.exists(os.path.join(root, p["captionFilePath"])):
            lines = caption_lines(os.path.join(root, p["captionFilePath"]))
            clips = [c["text"] for c in p.get("clips", []) if c.get("captionType")]
            if lines != clips:
                r.faults.append("%s: clips out of step with %s" % (p["name"], p["captionFilePath"]))
    for (project, text), passes in r.passes.items():
        c = clip_with_text(project_named(projects, project) or {}, text)
        got = (c or {}).get("loopCount", 0)
        if got < passes:
            r.lost.append("%s: %d passes shown, %d kept" % (text, passes, got))
        if got < r.passes_at_end[(project, text)]:
            r.pass_at_end_lost = True
    for (project, text), status in r.marks.items():
        c = clip_with_text(project_named(projects, project) or {}, text)
        if (c or {}).get("status", "new") != STATUS_ON_DISK[status]:
            r.lost.append("on disk %s: %s, was %s" % (text, (c or {}).get("status"), status))
    if r.deleted:
        again = project_named(projects, r.deleted)
        folder = os.path.join(root, "Projects", template_ids[r.deleted])
        if getattr(r, "delete_acked", False) and (again or os.path.exists(folder)):
            r.lost.append("deleted project or its folder still on disk")
        if again and not os.path.exists(folder):
            r.faults.append("deleted project's record came back without its folder")
    if getattr(r, "media_project", None):
        p = project_named(projects, r.media_project)
        media = os.path.join(root, p["mediaFilePath"]) if p and p.get("mediaFilePath") else None
        if not media or not os.path.exists(media):
            r.faults.append("media project lost its media")
        elif os.path.getsize(media) not in r.media_sizes:
            r.faults.append("media file of a size never imported: %d" % os.path.getsize(media))
        elif getattr(r, "media_acked", False) and os.path.getsize(media) != max(r.media_sizes):
            r.lost.append("imported media shown completed, old media after the start")
    if getattr(r, "provider", None) and getattr(r, "provider_acked", False):
        ini = os.path.join(home, ".config", "Lumaro", "defaults.ini")
        text = open(ini, encoding="utf-8", errors="replace").read() if os.path.exists(ini) else ""
        if r.provider[0] not in text:
            r.lost.append("provider not in defaults.ini")
        creds = glob.glob(os.path.join(root, "Credentials", "*.credential"))
        sizes = [os.path.getsize(c) for c in creds]
        if 12 + len(r.provider[1]) + 16 not in sizes:
            r.lost.append("API key file missing or cut: %s" % sizes)
    if getattr(r, "removal_project", None):
        check_removal(r, projects, root)
    for f in partial_files(home):
        r.faults.append("left behind: %s" % f)


# --- Setting up ----------------------------------------------------------------------------------

def make_media(work, moments=MOMENTS):
    media = os.path.join(work, "media")
    os.makedirs(media, exist_ok=True)

    def t(s):
        ms = int(round(s * 1000))
        return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)

    for i in range(1, 5):
        wav = os.path.join(media, "Lesson %d.wav" % i)
        if not os.path.exists(wav):
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=%d:duration=70" % (300 + 110 * i), "-ac", "1", "-ar", "22050", wav],
                           check=True)
        for changed in (False, True):
            blocks = []
            for k in range(20):
                start = 1 + 3.0 * k
                text = "Lesson %d line %d" % (i, k + 1) + (" changed" if changed and k == 4 else "")
                blocks.append("%d\n%s --> %s\n%s\n" % (k + 1, t(start), t(start + 1.5), text))
            name = "Lesson %d%s.srt" % (i, " changed" if changed else "")
            with open(os.path.join(media, name), "w") as f:
                f.write("\n".join(blocks))
    # A long project for the fold: its clips make projects.json large enough that folding the
    # journal into it takes long enough for kills to land inside.
    archive = os.path.join(media, "Archive.wav")
    if "fold" in moments and not os.path.exists(archive):
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=350:duration=6010",
                        "-ac", "1", "-ar", "8000", archive], check=True)
        with open(os.path.join(media, "Archive.srt"), "w") as f:
            f.write("\n".join("%d\n%s --> %s\nArchive line %d\n" % (k + 1, t(1 + k), t(1.8 + k), k + 1)
                              for k in range(6000)))
    big = os.path.join(media, "big.wav")
    if "media" in moments and not os.path.exists(big):
        # 440 MiB: a copy long enough for kills to land inside it.
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=500:duration=2400",
                        "-ac", "2", "-ar", "48000", big], check=True)
    return media


def make_template(build, work, media, name="template", extra=()):
    template = os.path.join(work, name)
    if os.path.exists(os.path.join(storage_root(template), "projects.json")):
        return template
    shutil.rmtree(template, ignore_errors=True)
    args = [os.path.join(build, "bench", "bench_appKillsLibrary"), storage_root(template)]
    for i in range(1, 5):
        args += [os.path.join(media, "Lesson %d.wav" % i), os.path.join(media, "Lesson %d.srt" % i)]
    for stem in extra:
        args += [os.path.join(media, stem + ".wav"), os.path.join(media, stem + ".srt")]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    return template


def copy_library(source, target):
    """A round's copy of a library: media hard-linked (never written in place), the rest copied."""
    shutil.rmtree(target, ignore_errors=True)

    def copy(src, dst):
        if src.endswith(".wav"):
            os.link(src, dst)
        else:
            shutil.copy2(src, dst)
    shutil.copytree(source, target, symlinks=True, copy_function=copy,
                    ignore=shutil.ignore_patterns(".lumaro.socket", ".lumaro.lock", "app.log", "run"))


def make_fold_template(binary, work, template, threshold=1 << 20, margin=5 * 1024):
    """The library with a journal just under the size that folds it, written by the application's own
    marks (a kill keeps it from being folded at quit)."""
    fold = os.path.join(work, "template-fold")
    journal = os.path.join(storage_root(fold), ".projects.journal")
    if os.path.exists(journal):
        return fold
    copy_library(template, fold)
    # The threshold is an eighth of projects.json when that is larger than 1 MiB.
    threshold = max(threshold, os.path.getsize(os.path.join(storage_root(fold), "projects.json")) // 8)
    app = App(binary, fold)
    app.open_project("Lesson 4")
    app.choose("Lesson 4 line 1")
    while not os.path.exists(journal) or os.path.getsize(journal) < threshold - margin:
        size = os.path.getsize(journal) if os.path.exists(journal) else 0
        n = max(2, min(400, (threshold - margin - size) // 400))
        subprocess.run(["xdotool", "key", "--delay", "3"] + ["d", "m"] * (n // 2), check=True)
        time.sleep(0.3)
    app.kill()
    for leftover in ("app.log", "run", ".local/share/Lumaro/.lumaro.socket", ".local/share/Lumaro/.lumaro.lock"):
        p = os.path.join(fold, leftover)
        shutil.rmtree(p, ignore_errors=True) if os.path.isdir(p) else os.path.exists(p) and os.remove(p)
    log("fold template: journal %d bytes" % os.path.getsize(journal))
    return fold


# --- Main ----------------------------------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--rounds", type=int, default=10, help="kills per moment")
    ap.add_argument("--moments", default=",".join(MOMENTS))
    ap.add_argument("--work", default=None, help="folder for media and templates (kept between runs)")
    ap.add_argument("--keep", action="store_true", help="keep the folder of every round with a fault")
    ap.add_argument("--display", default=":%d" % (90 + os.getpid() % 9))
    ap.add_argument("--seed", type=int, default=None)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    binary = os.path.join(build, "src", "app", "lumaro")
    work = args.work or os.path.join(tempfile.gettempdir(), "lumaro-app-kills")
    os.makedirs(work, exist_ok=True)
    rng = random.Random(args.seed)
    moments = args.moments.split(",")
    media = make_media(work, moments)
    template = make_template(build, work, media)
    template_ids = {p["name"]: p["id"] for p in json.load(open(os.path.join(storage_root(template), "projects.json")))}
    media_sizes = {os.path.getsize(os.path.join(media, "Lesson %d.wav" % i)) for i in range(1, 5)}
    if os.path.exists(os.path.join(media, "big.wav")):
        media_sizes.add(os.path.getsize(os.path.join(media, "big.wav")))

    hand_template = make_hand_template(work, template)
    hand_records = {p["name"]: p for p in json.load(open(os.path.join(storage_root(hand_template), "projects.json")))}
    desktop = Desktop(args.display)
    load_atspi()
    totals = {m: {"kills": 0, "acked": 0, "lost": 0, "unreadable": 0, "faults": 0, "errors": 0, "extra": 0}
              for m in moments}
    try:
        fold_template = make_fold_template(
            binary, work, make_template(build, work, media, "template-archive", ["Archive"])) \
            if "fold" in moments else None
        for n in range(args.rounds):
            for moment in moments:
                home = os.path.join(work, "round")
                copy_library(fold_template if moment == "fold" else hand_template if moment in ("subs", "nomedia")
                             else template, home)
                r = Round(moment)
                r.media_sizes = media_sizes
                r.template_ids = template_ids
                r.template_records = hand_records
                t = totals[moment]
                app = None
                try:
                    app = App(binary, home)
                    if moment == "fold":
                        r.journal_start = os.path.getsize(os.path.join(storage_root(home), ".projects.journal"))
                    {"pass": lambda: moment_pass(app, r, rng),
                     "mark": lambda: moment_mark(app, r, rng),
                     "editor": lambda: moment_editor(app, r, rng),
                     "media": lambda: moment_media(app, r, rng, os.path.join(media, "big.wav")),
                     "captions": lambda: moment_captions(app, r, rng, media),
                     "fold": lambda: moment_fold(app, r, rng),
                     "settings": lambda: moment_settings(app, r, rng),
                     "delete": lambda: moment_delete(app, r, rng),
                     "subs": lambda: moment_subs(app, r, rng),
                     "nomedia": lambda: moment_nomedia(app, r, rng, media)}[moment]()
                except Exception as e:
                    # The driving failed (not the application's data): the round does not count.
                    t["errors"] += 1
                    log("  %s round %d: driving failed: %s" % (moment, n, e))
                    if app and app.proc.poll() is None:
                        app.kill()
                    continue
                check_after_restart(binary, home, r, template_ids)
                t["kills"] += 1
                t["acked"] += r.acked
                t["lost"] += len(r.lost)
                t["unreadable"] += int(getattr(r, "unreadable", False))
                t["faults"] += len(r.faults)
                if moment == "fold":
                    t.setdefault("phases", {}).setdefault(r.fold_phase, 0)
                    t["phases"][r.fold_phase] += 1
                if moment == "media":
                    t.setdefault("phases", {}).setdefault(r.media_phase, 0)
                    t["phases"][r.media_phase] += 1
                if moment in ("subs", "nomedia"):
                    for k, v in (("phases", r.removal_phase), ("states", getattr(r, "removal_state", "unchecked"))):
                        t.setdefault(k, {}).setdefault(v, 0)
                        t[k][v] += 1
                    with open(os.path.join(work, "removal-rounds.txt"), "a") as f:
                        f.write("%s round %d: %s, killed by %s %s, start's state %s\n" % (
                            moment, n, r.removal_project, r.kill_source, r.removal_phase,
                            getattr(r, "removal_state", "unchecked")))
                if moment == "pass":
                    t["extra"] += int(getattr(r, "pass_at_end_lost", False))
                status = "ok" if not r.lost and not r.faults else "LOST %s FAULTS %s" % (r.lost, r.faults)
                log("  %s round %d: %d acknowledged, %s" % (moment, n, r.acked, status))
                if (r.lost or r.faults) and args.keep:
                    shutil.copytree(home, os.path.join(work, "fault-%s-%d" % (moment, n)), symlinks=True)
    finally:
        desktop.close()
    log("")
    log("%-9s %6s %13s %6s %11s %7s %14s" % ("moment", "kills", "acknowledged", "lost", "unreadable", "faults",
                                            "driving errors"))
    for m in moments:
        t = totals[m]
        log("%-9s %6d %13d %6d %11d %7d %14d" % (m, t["kills"], t["acked"], t["lost"], t["unreadable"], t["faults"],
                                                 t["errors"]))
    if "fold" in totals:
        log("fold: kills before / inside / after the fold: %s" % totals["fold"].get("phases"))
    if "media" in totals:
        log("media: kills %s" % totals["media"].get("phases"))
    for m in ("subs", "nomedia"):
        if m in totals:
            log("%s: kills %s; the start's state %s" % (m, totals[m].get("phases"), totals[m].get("states")))
    if "pass" in totals:
        log("pass: %d kills lost the pass whose end was on screen (counted at the end of its sound)"
            % totals["pass"]["extra"])
    return 1 if any(t["lost"] or t["unreadable"] or t["faults"] for t in totals.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
