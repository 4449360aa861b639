#!/usr/bin/python3
"""A learner's walk through the real application (Xvfb, xdotool keys, the accessibility tree), on
bench/app_kills.py's harness: a project with media, no caption file and three clips made by hand,
then the caption editor, merges, removals, imports and the card's menu, printing what the library
holds after each step. Not a test. Needs what `scripts/setup.sh --app-kills` installs, and a build.

Run: bench/learner_walk.py BUILD_DIR STEP...   (steps are the functions below, run in one desktop;
     e.g. setup provider edit_line1 merge12 remove_subs, setup add_merge, or setup remove_import_media delete_by_keyboard;
     the editor's record: setup move_merge, setup delete_stretch, setup split_line, setup_nested nested_merge,
     setup import_while_editor, setup kill_after_save (WALK_ROUNDS kills; WALK_LARGE=1 beside a large project),
     any of them beside a large project: setup large move_merge, setup quit_from_settings, setup editor_keys, setup starts (WALK_ROUNDS each), setup editor_end, setup signal_media_import;
     the walks that measure what covers the focused row or card make their own library:
     WALK_SCREEN=860x700 ... narrow_list narrow_list_other_playing, and
     ... wide_list now_playing library_cards menu_delete_while_playing;
     the learner's work at scale and across saves, each on a library of its own, timed (every wait
     bounded by WALK_CAP seconds, default 300; big libraries kept in WALK_LIBRARIES between runs):
     WALK_LINES=N [WALK_SIGTERM_AT=open|save|follow] ... scale_editor, WALK_LINES=N WALK_CHANGES=M ...
     journal_start, WALK_KIND=caption|hand|mixed ... import_own_srt, WALK_CASE=merge|split|delete ...
     undo_across_save, and ... merge_by_keys; WALK_LINES=N ... mixed_kills; WALK_LINES=N
     WALK_LANGUAGES=... damaged_save;
     Save by keys beside the main window's changes: ... saves_by_keys;
     the keyboard in the caption editor: ... keys_focus (Ctrl+End fresh, a keyboard merge and a second Space,
     a keyboard import), and ... merged_row_shots (WALK_SCALES))
     WALK_DISPLAY (default :82), WALK_SCREEN (the screen, default 1440x900) and WALK_DIR (default
     /tmp/walk82) choose where it runs; a step that needs another screen says so and stops, as the
     accessibility bus can't be moved to a second desktop within one run.
"""
import json, math, os, shutil, subprocess, sys, time
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_kills as ak

BUILD = os.path.abspath(sys.argv[1])
BIN = os.path.join(BUILD, "src", "app", "lumaro")
WORK = os.environ.get("WALK_DIR", "/tmp/walk82")
DISPLAY = os.environ.get("WALK_DISPLAY", ":82")
SCREEN = os.environ.get("WALK_SCREEN", "1440x900")
HOME = os.path.join(WORK, "home")
MEDIA = os.path.join(WORK, "media")
log = ak.log


def t(s):
    ms = int(round(s * 1000))
    return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)


def projects():
    return ak.projects_on_disk(HOME)


def dump(node, depth=0, limit=12, out=None):
    for n in ak.walk(node, 0, limit):
        try:
            nm, rl = ak.name_of(n), ak.role_of(n)
        except Exception:
            continue
        if nm:
            print("  ", rl, "|", nm.replace("\n", " / ")[:120])


def setup():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(MEDIA)
    wav = os.path.join(MEDIA, "Walk.wav")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=20",
                    "-ac", "1", "-ar", "22050", wav], check=True)
    srt = os.path.join(MEDIA, "Walk.srt")
    with open(srt, "w") as f:
        f.write("1\n%s --> %s\nfirst\n" % (t(1), t(2)))
    root = ak.storage_root(HOME)
    subprocess.run([os.path.join(BUILD, "bench", "bench_appKillsLibrary"), root, wav, srt], check=True)
    pj = os.path.join(root, "projects.json")
    data = json.load(open(pj))
    p = data[0]
    for k in ("captionFileName", "captionFilePath", "captionFileType", "clipsCaptionHash"):
        cap = p.pop(k, None)
        if k == "captionFilePath" and cap:
            os.remove(os.path.join(root, cap))
    base = dict(p["clips"][0])
    base.pop("captionType", None)
    clips = []
    for i, (text, s, e, status, loops, note) in enumerate([
            ("Hand A", 0.5, 3.0, "difficult", 2, "note A"),
            ("Hand B", 4.0, 6.5, "new", 5, "note B"),
            ("Hand C", 7.5, 10.5, "learned", 1, "note C")]):
        c = dict(base)
        c.update({"id": "0000000%d-0000-4000-8000-000000000000" % (i + 1), "index": i, "text": text,
                  "startTime": s, "endTime": e, "status": status, "loopCount": loops, "note": note,
                  "translation": "tr " + text})
        clips.append(c)
    p["clips"] = clips
    p["processStatus"] = "completed"
    with open(pj, "w") as f:
        json.dump(data, f, indent=2, sort_keys=True)
    log("library ready:", [c["text"] for c in clips])


def show_clips(label):
    for p in projects():
        log(label, p["name"], p.get("processStatus"), "caption:", p.get("captionFileName"),
            "media:", p.get("mediaFileName"))
        if p["name"] == "Neighbour":
            log("   (%d clips)" % len(p.get("clips", [])))
            continue
        for c in p.get("clips", []):
            log("   %-24s %6.2f-%6.2f type=%-5s %-9s passes=%d note=%r tr=%r" % (
                c["text"][:24], c["startTime"], c["endTime"], c.get("captionType"), c["status"],
                c["loopCount"], c.get("note"), c.get("translation")))





DESK = None


def desktop(size=None):
    """The walk's one desktop, of WALK_SCREEN's size."""
    global DESK
    if size and size != SCREEN:
        raise SystemExit("this step needs WALK_SCREEN=%s (the screen is %s)" % (size, SCREEN))
    if DESK is None:
        DESK = ak.Desktop(DISPLAY, SCREEN)
        ak.load_atspi()
    return DESK


APPS = []  # every run started, ended at the walk's end if still there


def start(size=None, timeout=None):
    desktop(size)
    APPS.append(ak.App(BIN, HOME, timeout=timeout))
    return APPS[-1]


def shot(name):
    path = os.path.join(WORK, name + ".png")
    subprocess.run(["import", "-window", "root", path])
    return path


def probe_editor():
    app = start()
    app.open_project("Walk")
    app.choose("Hand A")
    ak.key("ctrl+alt+e")
    ed = app.wait_window(lambda n: n.startswith("Caption Editor"), "caption editor")
    time.sleep(1.5)
    dump(ed)
    app.quit()


def editor_open(app):
    ak.key("ctrl+alt+e")
    ed = app.wait_window(lambda n: n.startswith("Caption Editor"), "caption editor")
    app.wait_for(lambda: ak.find_all(ed, "alert", lambda n: "Clips loaded." in n or "loaded" in n), "loaded", 15)
    return ed


def editor_save_close(app, ed):
    before = set(ak.texts(ed))
    ak.key("ctrl+s")
    app.wait_for(lambda: [x for x in ak.find_all(ed, "alert") if ak.name_of(x) not in before], "save message", 15)
    log("editor says:", [ak.name_of(x) for x in ak.find_all(ed, "alert")])
    time.sleep(0.5)
    ak.key("ctrl+w")
    app.wait_for(lambda: not app.window(lambda n: n.startswith("Caption Editor")), "editor closed", 10)


def click_item(node, shift=False):
    import pyatspi as p
    x, y, w, h = node.queryComponent().getExtents(p.DESKTOP_COORDS)
    cmd = ["xdotool", "mousemove", str(x + w // 2), str(y + h // 2)]
    if shift:
        cmd += ["keydown", "shift", "click", "1", "keyup", "shift"]
    else:
        cmd += ["click", "1"]
    subprocess.run(cmd, check=True)
    time.sleep(0.3)


def log_lines(ed):
    log("editor lines:", [ak.name_of(n).replace("\n", " | ")
                          for n in ak.find_all(ed, "list item", lambda n: n.startswith("Caption "))])


def merge_lines(app, ed, first, second, gone):
    """Shift-click captions `first` and `second`, press Merge, and wait until caption `gone` is no more."""
    import pyatspi as p
    items = [ak.find(ed, "list item", lambda n, k=k: n.startswith("Caption %d\n" % k), what="caption")
             for k in (first, second)]
    click_item(items[0])
    click_item(items[1], shift=True)
    merges = [m for m in ak.find_all(ed, "push button", lambda n: n == "Merge")
              if m.getState().contains(p.STATE_SHOWING)]
    ak.press(merges[-1])
    app.wait_for(lambda: not ak.find_all(ed, "list item", lambda n: n.startswith("Caption %d\n" % gone)), "merged")


def edit_line1():
    app = start()
    app.open_project("Walk")
    app.choose("Hand A")
    ed = editor_open(app)
    ak.press(ak.find(ed, "list item", lambda n: n.startswith("Caption 1\n"), what="caption 1"))
    field = ak.find(ed, "text", lambda n: n == "Text", what="text field")
    field.queryComponent().grabFocus()
    time.sleep(0.2)
    ak.key("ctrl+a")
    ak.type_text("Hand A edited")
    app.wait_for(lambda: ak.find_all(ed, "list item", lambda n: n.endswith("\nHand A edited")), "edit shown")
    editor_save_close(app, ed)
    app.quit()
    show_clips("after editing line 1")


def merge12():
    edited_and_saved("Hand C", "after merging lines 1 and 2", lambda app, ed: merge_lines(app, ed, 1, 2, gone=3))


def add_merge():
    """Add Caption after Hand A (the line the editor opens on), then merge the new line with the
    next one (Hand B) and save: the merged line is the added one's."""
    app = start()
    app.open_project("Walk")
    app.choose("Hand B")
    ed = editor_open(app)
    import pyatspi as p
    adds = [b for b in ak.find_all(ed, "push button", lambda n: n == "Add Caption")
            if b.getState().contains(p.STATE_SHOWING)]
    ak.press(adds[-1])
    app.wait_for(lambda: ak.find_all(ed, "list item", lambda n: n.startswith("Caption 4\n")), "line added")
    log_lines(ed)
    merge_lines(app, ed, 2, 3, gone=4)
    log_lines(ed)
    editor_save_close(app, ed)
    app.quit()
    show_clips("after adding a line and merging Hand B into it")


def caption(ed, k):
    return ak.find(ed, "list item", lambda n, k=k: n.startswith("Caption %d\n" % k), what="caption %d" % k)


def set_field(ed, name, value):
    """Types `value` into the selected caption's field `name` (Start, End or Text) and leaves it."""
    field = ak.find(ed, "text", lambda n: n == name, what=name + " field")
    field.queryComponent().grabFocus()
    time.sleep(0.2)
    ak.key("ctrl+a")
    ak.type_text(value)
    ak.key("Tab")
    time.sleep(0.4)


def editor_button(ed, name):
    import pyatspi as p
    buttons = [b for b in ak.find_all(ed, "push button", lambda n: n == name)
               if b.getState().contains(p.STATE_SHOWING)]
    ak.press(buttons[-1])
    time.sleep(0.4)


def hand_clips(specs):
    """The walk's project holds these clips made by hand: (text, start, end, status, passes, note)."""
    root = ak.storage_root(HOME)
    pj = os.path.join(root, "projects.json")
    data = json.load(open(pj))
    p = data[0]
    base = dict(p["clips"][0])
    clips = []
    for i, (text, s, e, status, loops, note) in enumerate(specs):
        c = dict(base)
        c.update({"id": "0000000%d-0000-4000-8000-000000000000" % (i + 1), "index": i, "text": text,
                  "startTime": s, "endTime": e, "status": status, "loopCount": loops, "note": note,
                  "translation": "tr " + text})
        clips.append(c)
    p["clips"] = clips
    with open(pj, "w") as f:
        json.dump(data, f, indent=2, sort_keys=True)


def edited_and_saved(chosen, label, edit):
    """Opens the walk's project with `chosen` playing, opens its caption editor, lets `edit(app, ed)` work
    there, saves, closes, quits and prints the clips on disk under `label`."""
    app = start()
    app.open_project("Walk")
    app.choose(chosen)
    ed = editor_open(app)
    edit(app, ed)
    editor_save_close(app, ed)
    app.quit()
    show_clips(label)


def move_merge():
    """Hand A moved after Hand C in the editor, then merged with it: both clips' work is kept."""
    def edit(app, ed):
        ak.press(caption(ed, 1))
        set_field(ed, "End", "00:12.00")
        set_field(ed, "Start", "00:11.00")
        log_lines(ed)
        merge_lines(app, ed, 2, 3, gone=3)
        log_lines(ed)
    edited_and_saved("Hand B", "after moving Hand A past Hand C and merging them", edit)


def delete_stretch():
    """Hand A deleted in the editor, then Hand B stretched over its place: A goes, B keeps only its own work."""
    import pyatspi as p

    def edit(app, ed):
        ak.press(caption(ed, 1))
        editor_button(ed, "Delete")
        dlg = app.wait_for(lambda: [m for m in ak.walk(ed) if ak.role_of(m) == "dialog"
                                    and ak.name_of(m) == "Delete this caption?"
                                    and m.getState().contains(p.STATE_SHOWING)], "delete question")[0]
        ak.press(ak.find(dlg, "push button", lambda n: n == "Delete", what="Delete"))
        app.wait_for(lambda: not ak.find_all(ed, "list item", lambda n: n.startswith("Caption 3\n")), "deleted")
        ak.press(caption(ed, 1))
        set_field(ed, "Start", "00:00.50")
        log_lines(ed)
    edited_and_saved("Hand C", "after deleting Hand A and stretching Hand B over it", edit)


def split_line():
    """Hand B split in the editor: both halves stay made by hand with the half's work."""
    def edit(app, ed):
        ak.press(caption(ed, 2))
        editor_button(ed, "Split")
        app.wait_for(lambda: ak.find_all(ed, "list item", lambda n: n.startswith("Caption 4\n")), "split")
        log_lines(ed)
    edited_and_saved("Hand C", "after splitting Hand B", edit)


def setup_nested():
    """Two clips made by hand, one inside the other, beside Hand A."""
    setup()
    hand_clips([("Hand A", 0.5, 3.0, "difficult", 2, "note A"),
                ("Outer", 15.0, 19.0, "new", 0, "note O"),
                ("Inner", 16.0, 17.5, "difficult", 2, "note I")])


def nested_merge():
    """The outer and inner clips merged in the editor: 15.00-19.00, the inner clip's work on the outer."""
    def edit(app, ed):
        log_lines(ed)
        merge_lines(app, ed, 2, 3, gone=3)
        log_lines(ed)
    edited_and_saved("Hand A", "after merging the inner clip into the outer", edit)


def import_while_editor(lines=240000):
    """A caption import lands while the editor is open on the old lines: the editor takes up the new
    ones, and Ctrl+S there does not put the old file back (read on disk: the accessibility tree of a
    list this long is too slow to walk)."""
    big = os.path.join(MEDIA, "Big.srt")
    with open(big, "w") as f:
        for i in range(lines):
            f.write("%d\n%s --> %s\nline %d\n\n" % (i + 1, t(i * 0.3), t(i * 0.3 + 0.25), i))
    app = start()
    app.open_project("Walk")
    app.choose("Hand A")
    ak.key("ctrl+alt+i")
    dialog = app.wait_window(lambda n: n.startswith("Import Subtitles"), "file dialog")
    field = ak.find(dialog, "text", lambda n: n == "File name:", what="file name field")
    field.queryComponent().grabFocus()
    time.sleep(0.2)
    ak.type_text(big)
    ak.key("Return")
    time.sleep(0.3)
    ak.key("ctrl+alt+e")
    ed = app.wait_window(lambda n: n.startswith("Caption Editor"), "caption editor")
    opened = time.time()
    app.wait_for(lambda: any(p.get("processStatus") == "completed" and p.get("captionFileName") == "Big.srt"
                             for p in projects()), "import landed", 180)
    log("import landed %.1f s after the editor opened" % (time.time() - opened))
    time.sleep(3)
    shot("editor_after_import")
    ak.key("ctrl+s")
    time.sleep(8)
    p = projects()[0]
    log("after Ctrl+S in the editor:", p.get("processStatus"), p.get("captionFileName"), len(p.get("clips", [])),
        "clips (expected Big.srt and %d)" % (lines + 3))
    app.kill()


def kill_after_save(rounds=int(os.environ.get("WALK_ROUNDS", "10"))):
    """Ctrl+S over the hand-made project in a 100-project library, SIGKILL 0-0.5 s later: the next
    start holds the edit or not, whole (the caption file's lines and the clips agree), and a later save
    doubles nothing."""
    import random
    many_projects(100)
    large = os.environ.get("WALK_LARGE") == "1"
    if large:
        large_neighbour()
    rng = random.Random(7)
    wrong = 0
    for r in range(rounds):
        app = start()
        app.open_project("Walk")
        app.choose("Hand C")
        ed = editor_open(app)
        ak.press(caption(ed, 1))
        set_field(ed, "Text", "edit %d" % r)
        delay = rng.uniform(0.0, 0.5)
        ak.key("ctrl+s")
        time.sleep(delay)
        app.kill()
        journalled = journal_holds_projects()
        # The next start settles what the kill left.
        app = start()
        app.open_project("Walk")
        time.sleep(1.0)
        app.quit()
        p = ak.project_named(projects(), "Walk")
        texts_ = [c["text"] for c in p["clips"]]
        lines = []
        if p.get("captionFilePath"):
            lines = ak.caption_lines(os.path.join(ak.storage_root(HOME), p["captionFilePath"]))
        whole = len(texts_) == 3 and (not lines or sorted(lines) == sorted(texts_))
        first = texts_[0] if texts_ else None
        log("round %d: kill %.2f s after Ctrl+S: clips %s, file %s%s -> %s" % (
            r, delay, texts_, lines, " (a change in the journal)" if journalled else "",
            "whole" if whole else "WRONG"))
        wrong += 0 if whole else 1
    log("kills after Ctrl+S: %d of %d wrong" % (wrong, rounds))

def quit_from_settings():
    """Ctrl+Q with Settings open, in Settings and again with the main window active: the application ends."""
    for where in ("settings", "main window"):
        app = start()
        app.open_project("Walk")
        app.choose("Hand A")
        ak.key("ctrl+comma")
        app.wait_window(lambda n: n == "Settings", "settings")
        if where == "main window":
            subprocess.run(["xdotool", "search", "--name", "^Lumaro$", "windowactivate", "--sync"], check=False)
            time.sleep(0.5)
        asked = time.time()
        ak.key("ctrl+q")
        try:
            app.proc.wait(15)
            log("Ctrl+Q with Settings open (%s active): ended in %.2f s" % (where, time.time() - asked))
        except subprocess.TimeoutExpired:
            log("Ctrl+Q with Settings open (%s active): STILL RUNNING after 15 s" % where)
            app.kill()


def editor_keys():
    """Down, Down, Up in the caption editor the application opens: the selected caption goes 1 -> 3 -> 2,
    and the accessibility tree names that row as the one with the keyboard."""
    import pyatspi as p
    app = start()
    app.open_project("Walk")
    app.choose("Hand A")
    ed = editor_open(app)
    time.sleep(0.5)

    def state():
        lists = ak.find_all(ed, "list", lambda n: n == "Caption List")
        rows = ak.find_all(lists[0], "list item", lambda n: n.startswith("Caption ")) if lists else []
        focused = [ak.name_of(n).split("\n")[0] for n in ak.walk(ed) if n.getState().contains(p.STATE_FOCUSED)]
        selected = [ak.name_of(n).split("\n")[0] for n in rows if n.getState().contains(p.STATE_SELECTED)]
        start_field = ak.find(ed, "text", lambda n: n == "Start", what="Start field")
        return focused, selected, start_field.queryText().getText(0, -1)

    log("opened: focused %s, selected %s, Start %s" % state())
    for k in ("Down", "Down", "Up"):
        ak.key(k)
        time.sleep(0.5)
        log("after %s: focused %s, selected %s, Start %s" % ((k,) + state()))
    ak.key("ctrl+w")
    time.sleep(0.5)
    app.quit()


def editor_selection_keys():
    """The caption editor by keys alone, as a screen reader hears it: Shift+Down twice from the first caption
    selects three and the row says how many; Tab reaches Merge and Space merges them; Tab goes on to the
    timeline, whose stop must not be a list item (it is the timeline, the chosen caption its description);
    Ctrl+S saves, and the clip left keeps the three clips' work."""
    import pyatspi as p
    app = start()
    app.open_project("Walk")
    app.choose("Hand A")
    ed = editor_open(app)
    time.sleep(0.5)

    def focused():
        out = []
        for n in ak.walk(ed):
            if n.getState().contains(p.STATE_FOCUSED):
                out.append("%s | %s | %s" % (ak.role_of(n), ak.name_of(n).split("\n")[0],
                                             (n.description or "").replace("\n", " / ")))
        return out

    def selected():
        lists = ak.find_all(ed, "list", lambda n: n == "Caption List")
        rows = ak.find_all(lists[0], "list item", lambda n: n.startswith("Caption ")) if lists else []
        return [ak.name_of(n).split("\n")[0] for n in rows if n.getState().contains(p.STATE_SELECTED)]

    log("opened: focused %s, selected %s" % (focused(), selected()))
    for k in ("shift+Down", "shift+Down"):
        ak.key(k)
        time.sleep(0.4)
        log("after %s: focused %s, selected %s" % (k, focused(), selected()))
    ak.key("Tab")
    time.sleep(0.4)
    log("after Tab: focused %s" % focused())
    ak.key("space")
    time.sleep(0.6)
    log("after Space: focused %s, selected %s" % (focused(), selected()))
    log_lines(ed)
    # Round the Tab stops to the timeline: every stop is one focused object, and the timeline's is no list item.
    for i in range(30):
        ak.key("Tab")
        time.sleep(0.2)
        now = focused()
        log("Tab: focused %s" % now)
        if any(f.split(" | ")[1] == "Timeline" for f in now):
            ak.key("Right")
            time.sleep(0.4)
            log("after Right: focused %s" % focused())
            break
    editor_save_close(app, ed)
    show_clips("after Shift+Down twice and Merge by keys")
    app.quit()


def starts():
    """WALK_ROUNDS fresh starts with the runtime folder and as many without: none may print Qt's warning
    about its main thread, and each opens the project by a real click on its card within 2 s."""
    import pyatspi as p
    rounds = int(os.environ.get("WALK_ROUNDS", "40"))
    desktop()
    for runtime in (True, False):
        warned, slow = 0, []
        for r in range(rounds):
            logfile = os.path.join(HOME, "app.log")
            if os.path.exists(logfile):
                os.remove(logfile)
            app = ak.App(BIN, HOME, runtime_dir=runtime)
            card = ak.find(app.frame, "push button", lambda n: n.split("\n")[0] == "Walk", what="card")
            x, y, w, h = card.queryComponent().getExtents(p.DESKTOP_COORDS)
            clicked = time.time()
            subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)
            try:
                app.wait_for(lambda: app.clip_rows(), "clip list", 10)
                took = time.time() - clicked
            except RuntimeError:
                took = None
            app.kill()
            text = open(logfile, "rb").read().decode("utf-8", "replace")
            warned += "main() thread" in text
            if took is None or took > 2.0:
                slow.append(took)
        log("%d starts %s the runtime folder: %d printed the main-thread warning; %d did not open the project "
            "by a click within 2 s %s" % (rounds, "with" if runtime else "without", warned, len(slow), slow))


def replace_question():
    """An unsaved edit in the caption editor, then new captions imported in the main window, then Ctrl+S in
    the editor: the question before replacing them, shot in each language at scale 1 and 2 (WALK_SCALES)."""
    import pyatspi as p
    srt = os.path.join(MEDIA, "New.srt")
    desktop()
    for scale in os.environ.get("WALK_SCALES", "1 2").split():
        os.environ["QT_SCALE_FACTOR"] = scale
        for language in ("english", "chineseSimplified", "japanese"):
            with open(srt, "w") as f:
                f.write("1\n%s --> %s\nnew line\n" % (t(1), t(2)))
            ini = os.path.join(HOME, ".config", "Lumaro", "defaults.ini")
            os.makedirs(os.path.dirname(ini), exist_ok=True)
            with open(ini, "w") as f:
                f.write("[General]\ndefaults.appLanguage=%s\n" % language)
            app = ak.App(BIN, HOME, english=False)
            time.sleep(2.0)
            press = ak.find(app.frame, "push button", lambda n: n.split("\n")[0] == "Walk", what="card")
            ak.press(press)
            app.wait_for(lambda: app.clip_rows(), "clip list")
            ak.key("ctrl+alt+e")
            ed = app.wait_for(lambda: [app.root.getChildAtIndex(i) for i in range(app.root.childCount)
                                       if ak.role_of(app.root.getChildAtIndex(i)) == "frame"
                                       and ak.name_of(app.root.getChildAtIndex(i)) != "Lumaro"], "editor")[0]
            time.sleep(1.5)
            fields = ak.find_all(ed, "text")
            fields[2].queryComponent().grabFocus()
            time.sleep(0.3)
            ak.key("ctrl+a")
            ak.type_text("unsaved edit")
            time.sleep(0.5)
            subprocess.run(["xdotool", "search", "--name", "^Lumaro$", "windowactivate", "--sync"], check=False)
            time.sleep(0.5)
            ak.key("ctrl+alt+i")
            time.sleep(2.0)
            ak.key("ctrl+a")
            ak.type_text(srt)
            ak.key("Return")
            time.sleep(3.0)
            subprocess.run(["xdotool", "search", "--name", " - Walk$", "windowactivate", "--sync"], check=False)
            time.sleep(0.8)
            ak.key("ctrl+s")
            time.sleep(1.5)
            kept = os.path.join(WORK + "-shots", "replace_%s_x%s.png" % (language, scale))
            os.makedirs(os.path.dirname(kept), exist_ok=True)
            shutil.copy(shot("replace"), kept)
            log("shot:", kept)
            app.kill()
            setup_quiet()
    os.environ.pop("QT_SCALE_FACTOR", None)


def setup_quiet():
    """The walk's library as setup() leaves it, without its output."""
    import contextlib, io
    with contextlib.redirect_stdout(io.StringIO()):
        setup()


def editor_end():
    """A 1,500-caption project (lines long enough to wrap): End in its caption editor puts the keyboard on the
    last caption, whose Start, End and Text fields lie inside its card."""
    import pyatspi as p
    srt = os.path.join(MEDIA, "Long.srt")
    with open(srt, "w") as f:
        for i in range(1500):
            f.write("%d\n%s --> %s\nline %d of a caption long enough to wrap onto a second row in the list\n\n"
                    % (i + 1, t(i * 0.4), t(i * 0.4 + 0.3), i + 1))
    app = start()
    app.open_project("Walk")
    ak.key("ctrl+alt+i")
    dialog = app.wait_window(lambda n: n.startswith("Import Subtitles"), "file dialog")
    field = ak.find(dialog, "text", lambda n: n == "File name:", what="file name field")
    field.queryComponent().grabFocus()
    time.sleep(0.2)
    ak.type_text(srt)
    ak.key("Return")
    app.wait_for(lambda: any(q.get("processStatus") == "completed" and q.get("captionFileName") == "Long.srt"
                             for q in projects()), "import landed", 60)
    ed = editor_open(app)
    time.sleep(1.0)
    ak.key("End")
    time.sleep(1.5)
    last = ak.find(ed, "list item", lambda n: n.startswith("Caption 1500\n"), what="caption 1500")
    box = last.queryComponent().getExtents(p.DESKTOP_COORDS)
    inside = []
    for name in ("Start", "End", "Text"):
        f = ak.find(ed, "text", lambda n, name=name: n == name, what=name)
        x, y, w, h = f.queryComponent().getExtents(p.DESKTOP_COORDS)
        inside.append("%s %s" % (name, "inside" if box.y <= y and y + h <= box.y + box.height else
                                  "OUTSIDE (field y %d-%d, card y %d-%d)" % (y, y + h, box.y, box.y + box.height)))
    log("after End in the 1,500-caption editor:", ", ".join(inside))
    log("shot:", shot("editor_end"))
    app.kill()


def signal_media_import():
    """SIGTERM at a random moment (WALK_DELAY, 0.3-4 s) after a 1 GiB media file is chosen for Import Media: the
    application ends within 2 s, and the next start shows the project whole (its clips, one media file)."""
    import random, signal as sig
    big = os.path.join(MEDIA, "Big.wav")
    if not os.path.exists(big):
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=5600",
                        "-ac", "2", "-ar", "48000", big], check=True)
    rng = random.Random(11)
    times = []
    for r in range(int(os.environ.get("WALK_ROUNDS", "10"))):
        app = start()
        app.open_project("Walk")
        ak.key("ctrl+i")
        dialog = app.wait_window(lambda n: n == "Import Media...", "file dialog")
        field = ak.find(dialog, "text", lambda n: n == "File name:", what="file name field")
        field.queryComponent().grabFocus()
        time.sleep(0.2)
        ak.type_text(big)
        ak.key("Return")
        time.sleep(rng.uniform(*map(float, os.environ.get("WALK_DELAY", "0.3,4").split(","))))
        sent = time.time()
        app.proc.send_signal(sig.SIGTERM)
        try:
            app.proc.wait(10)
            took = time.time() - sent
        except subprocess.TimeoutExpired:
            took = None
            app.kill()
        times.append(took)
        p = ak.project_named(projects(), "Walk")
        folder = os.path.join(ak.storage_root(HOME), "Projects", p["id"], "media")
        media = os.listdir(folder) if os.path.isdir(folder) else []
        log("round %d: ended %s after SIGTERM; clips %d, media %s, files %s" % (
            r, "%.2f s" % took if took is not None else "NOT within 10 s", len(p["clips"]), p.get("mediaFileName"),
            media))
    log("SIGTERM during 1 GiB media imports: %d of %d ended within 2 s; slowest %.2f s" % (
        sum(1 for x in times if x is not None and x <= 2.0), len(times), max(x or 99 for x in times)))


def probe_sheet():
    app = start()
    app.open_project("Walk")
    ak.press(ak.find(app.frame, "menu item", lambda n: n == "Edit Project...", what="Edit Project"))
    time.sleep(1.5)
    for i in range(app.root.childCount):
        w = app.root.getChildAtIndex(i)
        log("window:", ak.role_of(w), ak.name_of(w))
    dump(app.window(lambda n: n == "Edit project"), limit=30)
    app.kill()


def probe_merge():
    app = start()
    app.open_project("Walk")
    app.choose("Hand C")
    ed = editor_open(app)
    items = [ak.find(ed, "list item", lambda n, k=k: n.startswith("Caption %d\n" % k), what="caption") for k in (1, 2)]
    import pyatspi as p
    for it in items:
        log("extent", it.queryComponent().getExtents(p.DESKTOP_COORDS))
    click_item(items[0])
    click_item(items[1], shift=True)
    time.sleep(0.5)
    shot("merge")
    dump(ed, limit=30)
    app.kill()


def sheet(app):
    ak.press(ak.find(app.frame, "menu item", lambda n: n == "Edit Project...", what="Edit Project"))
    return app.wait_window(lambda n: n == "Edit project", "project sheet")


def confirm_removal(app, sh, which, title):
    ak.press(ak.find(sh, "push button", lambda n: n == "Remove (%s)" % which, what="remove " + which))
    import pyatspi as p
    dlg = app.wait_for(lambda: [m for m in ak.walk(app.root) if ak.role_of(m) == "dialog"
                                and ak.name_of(m) == title and m.getState().contains(p.STATE_SHOWING)], title)[0]
    ak.press(ak.find(dlg, "push button", lambda n: n == "Remove", what="Remove"))
    time.sleep(0.5)


def card_line(app):
    return [ak.name_of(n) for n in ak.find_all(app.frame, "list item", lambda n: n.startswith("Walk\n"))]


def removed_in_sheet(what, question, app=None, project="Walk"):
    """Opens the walk's project, removes `what` in Edit Project and saves; the app stays up."""
    app = app or start()
    app.open_project(project)
    sh = sheet(app)
    confirm_removal(app, sh, what, question)
    ak.press(ak.find(sh, "push button", lambda n: n == "Save", what="Save"))
    time.sleep(1.0)
    return app


def remove_subs():
    app = removed_in_sheet("Subtitles", "Remove subtitles from this project?")
    log("shown:", card_line(app))
    app.quit()
    show_clips("after Remove Subtitles")


def remove_import_media():
    app = removed_in_sheet("Media", "Remove media from this project?")
    shot("nomedia")
    log("after removal, shown:", card_line(app), [t for t in ak.texts(app.frame) if "media" in t.lower()][:3])
    ak.key("ctrl+i")
    dialog = app.wait_window(lambda n: n == "Import Media...", "file dialog")
    field = ak.find(dialog, "text", lambda n: n == "File name:", what="file name field")
    field.queryComponent().grabFocus()
    time.sleep(0.2)
    ak.type_text(os.path.join(MEDIA, "Walk.wav"))
    ak.key("Return")
    time.sleep(3)
    log("after import, shown:", card_line(app))
    app.go_home()
    cards = [ak.name_of(n) for n in ak.find_all(app.frame, "push button", lambda n: n.startswith("Walk"))]
    log("cards:", cards)
    app.quit()
    show_clips("after Remove Media + Import Media")


def delete_while_playing():
    delete_by_keyboard(playing=True)


def delete_by_keyboard(playing=False):
    import pyatspi as p
    app = start()
    if playing:
        app.open_project("Walk")
        app.choose("Hand B")
        app.go_home()
        log("playing:", [ak.name_of(n) for n in ak.find_all(app.frame, "push button", lambda n: n == "Open playing project")])
    card = ak.find(app.frame, "push button", lambda n: n.startswith("Walk"), what="card")
    for i in range(30):
        card.clear_cache()
        if card.getState().contains(p.STATE_FOCUSED):
            break
        ak.key("Tab")
        time.sleep(0.15)
    log("card focused after", i, "tabs:", card.getState().contains(p.STATE_FOCUSED))
    ak.key("shift+F10")
    time.sleep(0.8)
    ak.key("Up", "Return")
    try:
        dlg = app.wait_for(lambda: [m for m in ak.walk(app.frame) if ak.role_of(m) == "dialog"
                                    and ak.name_of(m) == "Delete this project?"
                                    and m.getState().contains(p.STATE_SHOWING)], "delete question", 5)[0]
    except RuntimeError:
        log("Shift+F10 on the card: no menu / no delete question")
        ak.key("Escape")
        app.kill()
        return
    ak.press(ak.find(dlg, "push button", lambda n: n == "Delete", what="Delete"))
    gone = app.wait_for(lambda: not ak.find_all(app.frame, "push button", lambda n: n.startswith("Walk")), "card gone", 10)
    log("Shift+F10, Delete: project removed:", gone, "on disk:", [q["name"] for q in projects()])
    app.kill()


def provider():
    app = start(timeout=CAP)
    ak.key("ctrl+comma")
    settings = app.wait_window(lambda n: n == "Settings", "settings")
    ak.press(ak.find(settings, "push button", lambda n: n.startswith("Add Vocabulary"), what="add provider"))
    sheet_ = app.wait_window(lambda n: n.startswith("Add Vocabulary"), "provider sheet")

    def fill(field, value):
        n = [x for x in ak.find_all(sheet_, None, lambda x: x == field)
             if ak.role_of(x) in ("text", "password text")][0]
        n.queryComponent().grabFocus()
        time.sleep(0.05)
        ak.key("ctrl+a")
        ak.type_text(value)

    fill("Name", "Walk provider")
    fill("Base URL", "http://127.0.0.1:9/v1")
    fill("Model", "model-1")
    fill("API key", "sk-walk-0123456789")
    ak.press(ak.find(sheet_, "push button", lambda n: n == "Save", what="Save"))
    app.wait_for(lambda: any(t == "Walk provider added." for t in ak.texts(settings)), "provider added")
    log("provider added")
    ended(app, "quit", "provider")


def large_neighbour(clips=30000):
    """A project of `clips` clips beside the others: the library passes the size from which changes of
    small projects go into the journal beside projects.json."""
    import uuid
    root = ak.storage_root(HOME)
    pj = os.path.join(root, "projects.json")
    data = json.load(open(pj))
    p = json.loads(json.dumps(data[0]))
    p["id"] = str(uuid.uuid4()).upper()
    p["name"] = "Neighbour"
    base = p["clips"][0]
    p["clips"] = []
    for i in range(clips):
        c = dict(base)
        c.update({"id": str(uuid.uuid4()).upper(), "projectId": p["id"], "index": i,
                  "text": "neighbour line %d" % i, "startTime": i * 0.5, "endTime": i * 0.5 + 0.4})
        p["clips"].append(c)
    data.append(p)
    with open(pj, "w") as f:
        json.dump(data, f, indent=2, sort_keys=True)
    log("library with a neighbour of %d clips: %.1f MB" % (clips, os.path.getsize(pj) / 1e6))


def large():
    """The walk's library with a large neighbour (the steps after it act beside it)."""
    large_neighbour()


def journal_holds_projects():
    path = os.path.join(ak.storage_root(HOME), ".projects.journal")
    return os.path.exists(path) and b'"projects":[' in open(path, "rb").read()


def many_projects(n=9):
    import uuid
    root = ak.storage_root(HOME)
    pj = os.path.join(root, "projects.json")
    data = json.load(open(pj))
    base = data[0]
    for k in range(1, n):
        p = json.loads(json.dumps(base))
        p["id"] = str(uuid.uuid4()).upper()
        p["name"] = "Walk %d" % k
        for c in p["clips"]:
            c["id"] = str(uuid.uuid4()).upper()
            c["projectId"] = p["id"]
        data.append(p)
    with open(pj, "w") as f:
        json.dump(data, f, indent=2, sort_keys=True)


def cards_vs_bar(width=1128, height=752):
    import pyatspi as p
    many_projects()
    app = start()
    subprocess.run(["xdotool", "search", "--name", "^Lumaro$", "windowsize", "%d" % width, "%d" % height], check=False)
    time.sleep(1)
    app.open_project("Walk")
    app.choose("Hand B")
    app.go_home()
    time.sleep(0.5)
    bar = [n for n in ak.find_all(app.frame, "push button", lambda n: n == "Play/Pause")]
    ret = ak.find_all(app.frame, "push button", lambda n: n == "Open playing project")
    def ext(n):
        return n.queryComponent().getExtents(p.DESKTOP_COORDS)
    log("bar play button:", [ext(b) for b in bar], "return card:", [ext(r) for r in ret])
    seen = set()
    for i in range(40):
        ak.key("Tab")
        time.sleep(0.15)
        for c in ak.find_all(app.frame, "push button", lambda n: n.startswith("Walk")):
            c.clear_cache()
            if c.getState().contains(p.STATE_FOCUSED):
                nm = ak.name_of(c)
                if nm not in seen:
                    seen.add(nm)
                    log("focused card", nm.split("\n")[0], ext(c))
    shot("cards")
    app.kill()


def long_list():
    root = ak.storage_root(HOME)
    pj = os.path.join(root, "projects.json")
    data = json.load(open(pj))
    p = data[0]
    base = p["clips"][0]
    clips = []
    for i in range(30):
        c = dict(base)
        c.update({"id": "%08d-0000-4000-8000-000000000000" % (i + 1), "index": i + 1, "text": "Line %d" % (i + 1),
                  "startTime": 0.5 * i, "endTime": 0.5 * i + 0.5, "status": "new", "loopCount": 0, "note": "", "translation": ""})
        clips.append(c)
    p["clips"] = clips
    with open(pj, "w") as f:
        json.dump(data, f, indent=2, sort_keys=True)


def narrow_and_now_playing():
    import pyatspi as p
    long_list()
    many_projects(2)
    app = start()
    subprocess.run(["xdotool", "search", "--name", "^Lumaro$", "windowsize", "860", "660"], check=False)
    time.sleep(1)
    app.open_project("Walk 1")
    app.choose("Line 2")
    app.go_home()
    app.open_project("Walk")
    names = [ak.name_of(n) for n in app.clip_rows() if "Now Playing" in ak.name_of(n)]
    log("other project open while 'Walk 1' plays; rows read Now Playing:", names)
    app.choose("Line 1")
    bar = ak.find(app.frame, "push button", lambda n: n == "Play/Pause", what="bar")
    bx, by, bw, bh = bar.queryComponent().getExtents(p.DESKTOP_COORDS)
    worst = None
    for i in range(25):
        ak.key("Down")
        time.sleep(0.25)
        for r in app.clip_rows():
            r.clear_cache()
            if r.getState().contains(p.STATE_FOCUSED):
                x, y, w, h = r.queryComponent().getExtents(p.DESKTOP_COORDS)
                gap = by - 8 - (y + h)
                worst = gap if worst is None else min(worst, gap)
    shot("narrow")
    log("860x660: 25 Downs; bar top y", by, "; smallest room between the focused row and the bar:", worst)
    app.kill()


# --- What covers the focused row or card, measured through the accessibility tree ----------------

def ext(node):
    import pyatspi as p
    node.clear_cache()
    return tuple(node.queryComponent().getExtents(p.DESKTOP_COORDS))


def showing(node):
    import pyatspi as p
    node.clear_cache()
    return node.getState().contains(p.STATE_SHOWING)


def focused(nodes):
    import pyatspi as p
    for n in nodes:
        n.clear_cache()
        if n.getState().contains(p.STATE_FOCUSED):
            return n
    return None


def covers(app):
    """What floats over the page's foot: the player bar (the capsule that holds Play/Pause; its
    extents take in the capsule's shadow) and the card back to the playing project."""
    out = []
    for b in ak.find_all(app.frame, "push button", lambda n: n == "Play/Pause"):
        if showing(b):
            out.append(("bar", ext(b.parent)))
    for r in ak.find_all(app.frame, "push button", lambda n: n == "Open playing project"):
        if showing(r):
            out.append(("return card", ext(r)))
    return out


def room(item, cover):
    """Pixels from the item's bottom down to the cover's top when they share columns (negative:
    the item goes under it); None when they lie side by side."""
    x, y, w, h = item
    cx, cy, cw, ch = cover
    if x >= cx + cw or cx >= x + w:
        return None
    if y >= cy + ch:
        return None  # wholly below the cover: not under it
    return cy - (y + h)


def bottom_bands(app, area):
    """Unnamed, childless fillers over the foot of `area` (the fade under the list's last rows)."""
    ax, ay, aw, ah = area
    out = []
    for n in ak.walk(app.frame):
        try:
            if ak.role_of(n) != "filler" or n.childCount or ak.name_of(n) or not showing(n):
                continue
            x, y, w, h = ext(n)
        except Exception:
            continue
        if 0 < h < ah // 2 and abs((y + h) - (ay + ah)) <= 2 and x < ax + aw and ax < x + w:
            out.append(("list fade", (x, y, w, h)))
    return out


def at_point(app, x, y):
    """The deepest node of the window at (x, y), as role and name."""
    import pyatspi as p
    node, found = app.frame, None
    for _ in range(30):
        try:
            child = node.queryComponent().getAccessibleAtPoint(x, y, p.DESKTOP_COORDS)
        except Exception:
            child = None
        if child is None:
            break
        found = node = child
    return (ak.role_of(found), ak.name_of(found).split("\n")[0]) if found is not None else None


def inside(item, area):
    x, y, w, h = item
    ax, ay, aw, ah = area
    return y >= ay and y + h <= ay + ah and x >= ax and x + w <= ax + aw


def size_window(width, height):
    subprocess.run(["xdotool", "search", "--name", "^Lumaro$", "windowmove", "0", "0",
                    "windowsize", str(width), str(height)], check=False)
    time.sleep(1.2)


def position(app):
    return ak.slider_value(ak.find(app.frame, "slider", lambda n: n == "Position", what="position slider"))


def plays(app, seconds=1.5):
    """Whether the position moves within `seconds`."""
    first = position(app)
    end = time.time() + seconds
    while time.time() < end:
        time.sleep(0.1)
        if position(app) != first:
            return True
    return False


def play_with_space(app):
    """Space from where the keyboard is, if the chosen clip isn't moving yet; returns whether it plays."""
    if plays(app):
        log("the chosen clip plays already")
        return True
    ak.key("space")
    time.sleep(0.3)
    ok = plays(app)
    log("after Space the clip plays:", ok)
    return ok


def restarts(app, count=2, timeout=20):
    """Waits for the looping clip to start over `count` times (a pass each)."""
    slider = ak.find(app.frame, "slider", lambda n: n == "Position", what="position slider")
    seen, last, end = 0, ak.slider_value(slider), time.time() + timeout
    while time.time() < end and seen < count:
        time.sleep(0.03)
        v = ak.slider_value(slider)
        if v < last - 1000:
            seen += 1
        last = v
    return seen


def list_walk(label, width, height, downs, other_playing=False):
    """Down through the 30-clip list, one key at a time, with Line 1 looping: the focused row
    against the list's viewport, the bar and the return card after each key. With `other_playing`
    the copy "Walk 1" loops and the keyboard comes into the list of "Walk" by Tab."""
    setup()
    long_list()
    if other_playing:
        many_projects(2)
    app = start()
    size_window(width, height)
    log("%s: window" % label, ext(app.frame), "screen", SCREEN)
    app.open_project("Walk 1" if other_playing else "Walk")
    app.choose("Line 1")
    play_with_space(app)
    if other_playing:
        app.go_home()
        app.open_project("Walk")
        for i in range(40):
            if focused(app.clip_rows()):
                break
            ak.key("Tab")
            time.sleep(0.2)
        log("a row of 'Walk' took the keyboard after %d Tabs:" % i, ak.name_of(focused(app.clip_rows()) or app.frame))
    clips = ak.find(app.frame, "list", lambda n: n == "Clips", what="clip list")
    rows = app.clip_rows()
    if focused(rows) is None:
        log("no row has the keyboard")
    smallest, cut, under = None, [], []
    for i in range(1, downs + 1):
        ak.key("Down")
        time.sleep(0.45)
        row = focused(app.clip_rows())
        if row is None:
            log("%2d Down: no focused row" % i)
            continue
        r, view = ext(row), ext(clips)
        line = "%2d Down: %-8s row y %d-%d (x %d-%d)  list %d-%d" % (
            i, ak.name_of(row).split("\n")[0], r[1], r[1] + r[3], r[0], r[0] + r[2], view[1], view[1] + view[3])
        if not inside(r, view):
            cut.append((i, ak.name_of(row).split("\n")[0]))
            line += "  CUT BY THE LIST'S EDGE"
        for what, c in covers(app) + bottom_bands(app, view):
            g = room(r, c)
            line += "  %s top %d x %d-%d: %s" % (what, c[1], c[0], c[0] + c[2], "side by side" if g is None else "room %d" % g)
            if g is not None:
                smallest = g if smallest is None else min(smallest, g)
                if g < 0:
                    under.append((i, what, g))
        log(line)
        shot("%s_%02d" % (label, i))
    log("%s: smallest room between the focused row and what floats over it: %s; under: %s; cut by the list's edge: %s; "
        "still playing: %s" % (label, smallest, under, cut, plays(app)))
    app.kill()


def narrow_list():
    """860x660 on an 860x700 screen (run with WALK_SCREEN=860x700)."""
    desktop("860x700")
    list_walk("narrow", 860, 660, 32)


def narrow_list_other_playing():
    """As narrow_list, with another project looping (the return card shown)."""
    desktop("860x700")
    list_walk("narrow_other", 860, 660, 32, other_playing=True)


def wide_list():
    """1128x752 on the 1440x900 screen."""
    desktop("1440x900")
    list_walk("wide", 1128, 752, 32)


def now_playing_rows(app, project):
    return [ak.name_of(n).replace("\n", " / ") for n in app.clip_rows() if "Now Playing" in ak.name_of(n)]


def now_playing():
    """Which rows are read "Now Playing" while another project plays, in the playing one, and in a
    project whose media was removed."""
    setup()
    many_projects(2)
    app = start()
    app.open_project("Walk 1")
    app.choose("Hand B")
    play_with_space(app)
    log("passes seen (the clip started over):", restarts(app, 2))
    app.go_home()
    app.open_project("Walk")
    time.sleep(0.5)
    log("'Walk' open while 'Walk 1' plays; rows read Now Playing:", now_playing_rows(app, "Walk"),
        "; all rows:", [ak.name_of(n).replace("\n", " / ") for n in app.clip_rows()])
    shot("now_playing_other")
    app.go_home()
    app.open_project("Walk 1")
    time.sleep(0.5)
    log("'Walk 1' (playing Hand B); rows read Now Playing:", now_playing_rows(app, "Walk 1"))
    app.go_home()
    removed_in_sheet("Media", "Remove media from this project?", app)
    time.sleep(0.5)
    log("'Walk' after Remove Media, 'Walk 1' still playing:", plays(app), "; rows read Now Playing:",
        now_playing_rows(app, "Walk"), "; all rows:", [ak.name_of(n).replace("\n", " / ") for n in app.clip_rows()])
    shot("now_playing_nomedia")
    app.go_home()
    removed_in_sheet("Media", "Remove media from this project?", app, "Walk 1")
    time.sleep(0.5)
    log("'Walk 1' after removing its own playing media: playing:", plays(app), "; rows read Now Playing:",
        now_playing_rows(app, "Walk 1"), "; all rows:", [ak.name_of(n).replace("\n", " / ") for n in app.clip_rows()])
    shot("now_playing_own_media_removed")
    app.quit()
    for p in projects():
        log("on disk", p["name"], "media:", p.get("mediaFileName"),
            "passes:", {c["text"]: c["loopCount"] for c in p["clips"]})


def library_cards():
    """1128x752 with nine projects and one playing: each card the keyboard reaches against the bar
    and the return card, then a click at each second-row card's reported centre."""
    import pyatspi as p
    setup()
    many_projects(9)
    app = start()
    size_window(1128, 752)
    app.open_project("Walk 1")
    app.choose("Hand B")
    play_with_space(app)
    app.go_home()
    time.sleep(0.6)
    for what, c in covers(app):
        log(what, c)
    log("library window", ext(app.frame))
    # Clicks where the tree says each second-row card is, the library scrolled to its top.
    for name in ("Walk 3", "Walk 4", "Walk 5"):
        card = ak.find(app.frame, "push button", lambda n, name=name: n.split("\n")[0] == name, what=name)
        x, y, w, h = ext(card)
        cx, cy = x + w // 2, y + h // 2
        there = at_point(app, cx, cy)
        subprocess.run(["xdotool", "mousemove", str(cx), str(cy), "click", "1"], check=True)
        time.sleep(1.5)
        header = [ak.name_of(n).split("\n")[0] for n in app.clip_rows() if " clips - " in ak.name_of(n)]
        log("click at %s's centre (%d, %d), card y %d-%d; the tree there: %s; opened: %s; playing after: %s" % (
            name, cx, cy, y, y + h, there, header or "nothing (library still shown)", plays(app, 0.8)))
        shot("cards_click_" + name.replace(" ", ""))
        subprocess.run(["xdotool", "mousemove", "5", "5"], check=True)
        if header:
            app.go_home()
            time.sleep(0.8)
    cards = lambda: [n for n in ak.find_all(app.frame, "push button", lambda n: n.split("\n")[0].startswith("Walk"))]
    seen, worst = [], None
    for i in range(40):
        ak.key("Tab")
        time.sleep(0.35)
        c = focused(cards())
        if c is None:
            continue
        nm = ak.name_of(c).split("\n")[0]
        if nm in seen:
            continue
        seen.append(nm)
        e, frame = ext(c), ext(app.frame)
        line = "Tab %2d: %-7s y %d-%d x %d-%d%s" % (i + 1, nm, e[1], e[1] + e[3], e[0], e[0] + e[2],
                                                   "" if inside(e, frame) else "  OUTSIDE THE WINDOW")
        for what, cv in covers(app):
            g = room(e, cv)
            line += "  %s: %s" % (what, "side by side" if g is None else "room %d" % g)
            if g is not None:
                worst = g if worst is None else min(worst, g)
        log(line)
        shot("cards_tab_%02d" % (i + 1))
    log("cards reached by Tab:", seen, "; smallest room:", worst)
    app.kill()


class FocusHeard:
    """What a screen reader is told gets the keyboard: focus events from the accessibility bus,
    read on a thread of their own (popup menus are no children of the window, so only their
    events tell where the keyboard is in them)."""

    def __init__(self):
        import pyatspi as p
        import threading
        self.events = []

        def heard(e):
            try:
                if e.detail1:
                    self.events.append((ak.role_of(e.source), ak.name_of(e.source).split("\n")[0], ext(e.source)))
            except Exception:
                pass
        p.Registry.registerEventListener(heard, "object:state-changed:focused")
        threading.Thread(target=lambda: p.Registry.start(asynchronous=True, gil=True), daemon=True).start()
        time.sleep(0.5)

    def after(self, keys, wait=0.5):
        n = len(self.events)
        ak.key(*keys)
        time.sleep(wait)
        return self.events[n:]


def menu_delete_while_playing():
    """Shift+F10 on a focused card while another project loops: Down to Delete, Return, then the
    question answered by keyboard; projects.json must lose that project and keep the playing one."""
    setup()
    many_projects(3)
    app = start()
    heard = FocusHeard()
    app.open_project("Walk 1")
    app.choose("Hand B")
    play_with_space(app)
    log("passes seen before the menu:", restarts(app, 1))
    app.go_home()
    time.sleep(0.5)
    target = ak.find(app.frame, "push button", lambda n: n.split("\n")[0] == "Walk 2", what="card Walk 2")
    for i in range(30):
        if focused([target]):
            break
        ak.key("Tab")
        time.sleep(0.2)
    card = ext(target)
    log("card 'Walk 2' focused after", i, "Tabs:", bool(focused([target])), card)
    log("Shift+F10, the keyboard went to:", heard.after(["shift+F10"], 1.0))
    shot("menu_open")
    items, chosen = [], None
    for k in range(5):
        got = [e for e in heard.after(["Down"], 0.4) if e[0] == "menu item"]
        if not got:
            log("Down %d: no menu item took the keyboard" % (k + 1))
            continue
        items.append(got[-1])
        if got[-1][1] == "Delete":
            chosen = got[-1]
            break
    log("Downs in the menu:", [(e[1], e[2]) for e in items])
    if chosen is None:
        log("no Delete in the card's menu")
        shot("menu_none")
        app.kill()
        return
    x, y, w, h = chosen[2]
    log("Delete at (%d, %d); inside the card %s: %s" % (x, y, card, inside((x, y, 1, 1), card)))
    got = heard.after(["Return"], 0.8)
    dlg = app.wait_for(lambda: [m for m in ak.walk(app.root) if ak.role_of(m) == "dialog"
                                and ak.name_of(m) == "Delete this project?" and showing(m)], "delete question", 5)[0]
    log("the question shown; the keyboard went to:", got)
    log("question", ext(dlg), "buttons:", [(ak.name_of(b), ext(b)) for b in ak.find_all(dlg, "push button")])
    shot("menu_question")
    keys = []
    last = got[-1][1] if got else ""
    for _ in range(6):
        if last == "Delete":
            break
        got = heard.after(["Tab"], 0.3)
        keys.append("Tab")
        last = got[-1][1] if got else last
    keys.append("Return")
    ak.key("Return")
    app.wait_for(lambda: not ak.find_all(app.frame, "push button", lambda n: n.split("\n")[0] == "Walk 2"), "card gone", 10)
    log("keys on the question:", keys, "; card gone; still playing:", plays(app), "; passes seen after:", restarts(app, 1))
    app.quit()
    log("on disk:", [(q["name"], {c["text"]: c["loopCount"] for c in q["clips"]}) for q in projects()])


# --- The learner's work at scale and across saves, timed from outside -----------------------------
#
# Each step prints what it timed and what the library holds after it: per project its clips' ids
# (first 8 digits), kinds (the caption type, or "hand" for a clip made by hand), times, marks,
# passes and notes; a long project is summed up. The library is read as the next start would read
# it: projects.json with the change journal beside it applied.

CAP = float(os.environ.get("WALK_CAP", "300"))  # the longest wait for any one thing in these steps
LIBRARIES = os.environ.get("WALK_LIBRARIES", "/tmp/walk-libraries")  # libraries kept between runs
SAVED = "LRC saved to project."


def fresh():
    """An empty walk folder (the library comes from one of the makers below)."""
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(MEDIA)


def tone(path, seconds):
    if not os.path.exists(path):
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=%g" % seconds, "-ac", "1", "-ar", "22050", path], check=True)
    return path


def srt(path, lines):
    """An SRT of `lines`: (start, end, text)."""
    with open(path, "w") as f:
        for i, (s, e, text) in enumerate(lines):
            f.write("%d\n%s --> %s\n%s\n\n" % (i + 1, t(s), t(e), text))
    return path


def made_library(name, pairs):
    """A library the store's own imports made (bench_appKillsLibrary: one project per media and
    caption file, named after the media), kept in WALK_LIBRARIES per build and copied into the walk's
    home (media hard-linked)."""
    import hashlib
    template = os.path.join(LIBRARIES, "%s-%s" % (name, hashlib.md5(BUILD.encode()).hexdigest()[:6]))
    if not os.path.exists(os.path.join(ak.storage_root(template), "projects.json")):
        shutil.rmtree(template, ignore_errors=True)
        began = time.time()
        subprocess.run([os.path.join(BUILD, "bench", "bench_appKillsLibrary"), ak.storage_root(template)]
                       + [f for pair in pairs for f in pair], check=True, stdout=subprocess.DEVNULL, timeout=CAP)
        log("library %s made by the store's imports in %.1f s" % (name, time.time() - began))
    ak.copy_library(template, HOME)


def scale_library(lines, small=0):
    """One project "Walk" of a 5 s tone and `lines` caption lines, one every 2.5 s (2 s long), and
    `small` projects "Small k" of 20 lines beside it."""
    src = os.path.join(LIBRARIES, "media")
    os.makedirs(src, exist_ok=True)
    big = os.path.join(src, "lines%d" % lines)
    os.makedirs(big, exist_ok=True)
    pairs = [(tone(os.path.join(big, "Walk.wav"), 5), os.path.join(big, "Walk.srt"))]
    if not os.path.exists(pairs[0][1]):
        srt(pairs[0][1], [(2.5 * i, 2.5 * i + 2.0, "line %d" % (i + 1)) for i in range(lines)])
    made_library("lines%d-small%d" % (lines, small), pairs + small_pairs(src, small))


def small_pairs(src, small):
    """Media and captions of `small` projects "Small k" of 20 lines."""
    return [(tone(os.path.join(src, "Small %d.wav" % k), 20),
             srt(os.path.join(src, "Small %d.srt" % k),
                 [(0.5 + 0.9 * i, 1.2 + 0.9 * i, "small %d line %d" % (k, i + 1)) for i in range(20)]))
            for k in range(1, small + 1)]


def mixed_library(lines, small=11):
    """"Walk": a 5 s tone and `lines` caption lines timed to the millisecond, with a clip made by hand
    (a note "mine") after every 20th, beside `small` projects of 20 lines."""
    import uuid
    src = os.path.join(LIBRARIES, "media")
    os.makedirs(src, exist_ok=True)
    big = os.path.join(src, "mixed%d" % lines)
    os.makedirs(big, exist_ok=True)
    pairs = [(tone(os.path.join(big, "Walk.wav"), 5), os.path.join(big, "Walk.srt"))]
    if not os.path.exists(pairs[0][1]):
        srt(pairs[0][1], [(2.5 * i + 0.5 + (i * 37 % 1000) / 1000.0, 2.5 * i + 1.7 + (i * 37 % 1000) / 1000.0,
                           "line %d" % (i + 1)) for i in range(lines)])
    made_library("mixed%d-small%d" % (lines, small), pairs + small_pairs(src, small))
    pj = os.path.join(ak.storage_root(HOME), "projects.json")
    data = json.load(open(pj))
    p = ak.project_named(data, "Walk")
    clips = []
    for i, c in enumerate(p["clips"]):
        clips.append(c)
        if i % 20 == 19:
            h = dict(c)
            h.pop("captionType", None)
            h.update({"id": str(uuid.uuid4()).upper(), "text": "By hand %d" % i, "note": "mine",
                      "startTime": round(c["startTime"] + 0.37, 2), "endTime": round(c["startTime"] + 1.17, 2)})
            clips.append(h)
    for k, c in enumerate(clips):
        c["index"] = k + 1
    p["clips"] = clips
    with open(pj, "w") as f:
        json.dump(data, f, indent=2, sort_keys=True)
    log("library of %d projects, Walk with %d clips (%d by hand): %.1f MB" % (
        len(data), len(clips), len(clips) - lines, os.path.getsize(pj) / 1e6))


def walk_state(label):
    """What a start holds of Walk (projects.json and its journal, as the Python reader applies it)."""
    p = ak.project_named(library(), "Walk")
    hand = [c for c in p["clips"] if kind(c) == "hand"]
    state = (len(p["clips"]), len(hand), sum(1 for c in hand if c.get("note") == "mine"), bool(p.get("captionFilePath")))
    log("%s: %d clips, %d by hand (%d with their note), caption file %s" % ((label,) + state))
    return state


def ended_by(app, how):
    import signal
    began = time.time()
    if how == "SIGKILL":
        app.kill()
    else:
        app.proc.send_signal(signal.SIGTERM)
        app.proc.wait(30)
    return time.time() - began


def mixed_kills():
    """WALK_LINES (default 20000) millisecond caption lines with clips made by hand among them, in a
    library of a dozen projects: two editor saves that add a line near the top, each ended by SIGKILL
    right after its notice; Remove Subtitles ended by SIGTERM. Each start must hold what the screen
    showed before the end, and say nothing went wrong."""
    lines = int(os.environ.get("WALK_LINES", "20000"))
    fresh()
    mixed_library(lines)
    walk_state("before")
    expected = lines + lines // 20
    for n in range(2):
        app = start()
        choose_row(app, open_long(app, "Walk"), "line 1")
        ed = editor_open(app)
        first = [r for r in ak.rows_at(caption_list(ed), 0, 5) if ak.name_of(r).startswith("Caption 1\n")]
        ak.press(first[0])
        editor_button(ed, "Add Caption")
        before = set(ak.texts(ed))
        ak.key("ctrl+s")
        app.wait_for(lambda: [x for x in ak.find_all(ed, "alert") if ak.name_of(x) not in before and "saved" in ak.name_of(x)],
                     "save message", CAP)
        root = ak.storage_root(HOME)
        jpath = os.path.join(root, ".projects.journal")
        time.sleep(0.3)
        log("save %d shown; journal %d bytes; killed after %.2f s" % (
            n + 1, os.path.getsize(jpath) if os.path.exists(jpath) else 0, ended_by(app, "SIGKILL")))
        expected += 1
        state = walk_state("on disk after the kill")
        app = start()
        open_long(app, "Walk")
        time.sleep(1.0)
        log("the start shows errors:", app.errors_on_screen())
        ended_by(app, "SIGKILL")
        log("%s: %d clips expected" % ("OK" if state[0] == expected and state[2] == lines // 20 else "WRONG", expected))
    app = start()
    open_long(app, "Walk")
    sh = sheet(app)
    confirm_removal(app, sh, "Subtitles", "Remove subtitles from this project?")
    ak.press(ak.find(sh, "push button", lambda n: n == "Save", what="Save"))
    time.sleep(1.0)
    log("shown after Remove Subtitles:", card_line(app))
    log("SIGTERM ended it in %.2f s" % ended_by(app, "SIGTERM"))
    state = walk_state("on disk after SIGTERM")
    app = start()
    open_long(app, "Walk")
    time.sleep(1.0)
    log("the start shows errors:", app.errors_on_screen())
    app.quit()
    folded = ak.project_named(projects(), "Walk")
    log("%s: %d clips made by hand left, all with their note: %s; after the quit's fold %d clips" % (
        "OK" if state[0] == lines // 20 == state[2] and not state[3] else "WRONG", state[1], state[1] == state[2],
        len(folded["clips"])))



def damage_last_save(root):
    """The record of the last editor save (the line after its drop intent) damaged as a disk can damage
    it: its second kept run made to start where the first does, the checksum made right again."""
    import hashlib, re
    path = os.path.join(root, ".projects.journal")
    lines = open(path, "rb").read().split(b"\n")
    drops = [i for i, line in enumerate(lines) if b'"drop"' in line]
    if not drops or drops[-1] + 1 >= len(lines) or not lines[drops[-1] + 1]:
        return None
    at = drops[-1] + 1
    body = lines[at][17:].decode()
    runs = list(re.finditer(r'"(\d+)\+(\d+)', body))
    if len(runs) < 2:
        return None
    body = body[:runs[1].start(1)] + runs[0].group(1) + body[runs[1].end(1):]
    raw = body.encode()
    lines[at] = hashlib.sha256(raw).hexdigest()[:16].encode() + b" " + raw
    open(path, "wb").write(b"\n".join(lines))
    return at


def damaged_save():
    """In each language (WALK_LANGUAGES): WALK_LINES (default 20000) millisecond caption lines with clips
    made by hand among them beside a dozen projects, a line played, two editor saves that add a line,
    SIGTERM; the last save's record damaged (checksum right); a start in that language: what it says,
    and whether Walk names a caption file that is on disk; then the editor opened on it, a line added
    and saved, and what a start after a quit holds."""
    lines = int(os.environ.get("WALK_LINES", "20000"))
    for language in os.environ.get("WALK_LANGUAGES", "english chineseSimplified japanese").split():
        fresh()
        mixed_library(lines)
        root = ak.storage_root(HOME)
        app = start()
        choose_row(app, open_long(app, "Walk"), "line 1")
        ed = editor_open(app)
        for n in range(2):
            first = [r for r in ak.rows_at(caption_list(ed), 0, 5) if ak.name_of(r).startswith("Caption 1\n")]
            ak.press(first[0])
            editor_button(ed, "Add Caption")
            before = set(ak.texts(ed))
            ak.key("ctrl+s")
            app.wait_for(lambda: [x for x in ak.find_all(ed, "alert") if ak.name_of(x) not in before
                                  and SAVED in ak.name_of(x)], "save message", CAP)
            time.sleep(0.5)
        log("%s: two saves shown; SIGTERM ended it in %.2f s" % (language, ended_by(app, "SIGTERM")))
        walk_state("on disk after SIGTERM")
        at = damage_last_save(root)
        log("damaged the journal's line %s" % at)
        ini = os.path.join(HOME, ".config", "Lumaro", "defaults.ini")
        os.makedirs(os.path.dirname(ini), exist_ok=True)
        with open(ini, "w") as f:
            f.write("[General]\ndefaults.appLanguage=%s\n" % language)
        app = ak.App(BIN, HOME, english=False)
        APPS.append(app)
        time.sleep(2.0)
        said = [x for x in ak.texts(app.frame) if "2026" in x or "journal" in x or "记录" in x or "記録" in x]
        log("%s: the start says %s" % (language, said))
        kept = os.path.join(WORK + "-shots", "damaged_%s_x%s.png" % (language, os.environ.get("QT_SCALE_FACTOR", "1")))
        os.makedirs(os.path.dirname(kept), exist_ok=True)
        shutil.copy(shot("damaged"), kept)
        log("shot:", kept)
        # (Lists and Now Playing are named in the interface's language: the longest list is the one.)
        def longest(node):
            found = [n for n in ak.find_all(node, "list") if n.childCount > lines]
            return found[0] if found else None
        ak.press(ak.find(app.frame, "push button", lambda n: n.split("\n")[0] == "Walk", what="card Walk"))
        clips = app.wait_for(lambda: longest(app.frame), "Walk's clip list", CAP)
        [r for r in ak.rows_at(clips, 0, 5) if ak.name_of(r).split("\n")[0] == "line 1"][0].queryAction().doAction(0)
        time.sleep(1.0)
        ak.key("ctrl+alt+e")
        ed = app.wait_window(lambda n: n != "Lumaro", "caption editor", CAP)
        rows = app.wait_for(lambda: longest(ed), "the caption list's rows", CAP)
        time.sleep(1.0)
        log("%s: the editor opens with %d rows and says %s" % (
            language, rows_in(rows), [ak.name_of(x) for x in ak.find_all(ed, "alert")]))
        first = [r for r in ak.rows_at(rows, 0, 5) if ak.name_of(r).split("\n")[0].endswith("1")]
        ak.press(first[0])
        before = set(ak.texts(ed))
        editor_button(ed, [b for b in ("Add Caption", "添加字幕", "字幕を追加")
                           if ak.find_all(ed, "push button", lambda n, b=b: n == b)][0])
        ak.key("ctrl+s")
        time.sleep(3.0)
        log("%s: after Ctrl+S the editor shows %s" % (language, [x for x in ak.texts(ed) if x not in before][:4]))
        try:
            app.quit()
            how = "a quit"
        except RuntimeError:  # the menu's names differ by language
            ended_by(app, "SIGTERM")
            how = "SIGTERM"
        state = walk_state("after the editor's save and %s" % how)
        p = walk_project()
        cap = p.get("captionFilePath") or ""
        on_disk = bool(cap) and os.path.exists(cap if os.path.isabs(cap) else os.path.join(root, cap))
        log("%s: Walk names %s (on disk: %s), %s; %s" % (
            language, os.path.basename(cap), on_disk, p.get("processStatus"),
            "OK" if on_disk and state[1] == state[2] == lines // 20 else "WRONG"))


BASES = {}


def journal_records(root):
    """The journal's records that check, in order, and whether it belongs to this projects.json."""
    import hashlib
    path = os.path.join(root, ".projects.journal")
    if not os.path.exists(path):
        return False, []
    head, _, rest = open(path, "rb").read().partition(b"\n")
    pj = os.path.join(root, "projects.json")
    st = os.stat(pj)
    key = (st.st_ino, st.st_size, st.st_mtime_ns)
    if key not in BASES:
        BASES[key] = b"Lumaro projects journal 1 %d %s" % (st.st_size, hashlib.sha256(open(pj, "rb").read()).hexdigest().encode())
    tied = head == BASES[key]
    records = []
    for line in rest.split(b"\n"):
        body = line[17:]
        if line[16:17] != b" " or hashlib.sha256(body).hexdigest()[:16].encode() != line[:16]:
            break  # cut short or torn: nothing after it counts
        records.append(json.loads(body))
    return tied, records


def library():
    """projects.json with the journal applied: its clips' study records and its records of projects
    (a long project's kept runs of clips taken from the one before)."""
    root = ak.storage_root(HOME)
    held = projects()
    tied, records = journal_records(root)
    if not tied:
        return held
    by = {p["id"].upper(): p for p in held}
    order = [p["id"].upper() for p in held]
    for r in records:
        if "clip" in r or isinstance(r.get("project"), dict):
            p = by.get(r["project"]["id"].upper())
            if p is None:
                continue
            p.update({k: v for k, v in r["project"].items() if k != "id"})
            for c in p["clips"] if "clip" in r else []:
                if c["id"].upper() == r["clip"]["id"].upper():
                    c.update({k: v for k, v in r["clip"].items() if k != "id"})
                    break
        elif "projects" in r:
            runs = {x["project"].upper(): x["runs"] for x in r.get("clipsAt", [])}
            for q in r["projects"]:
                pid = q["id"].upper()
                if pid in runs:
                    before, clips = by.get(pid, {}).get("clips", []), []
                    follows = next(x.get("follows", []) for x in r["clipsAt"] if x["project"].upper() == pid)
                    for run in kept_runs(runs[pid], follows):
                        if "from" in run:
                            kept = [dict(c) for c in before[run["from"]:run["from"] + run["count"]]]
                            for k, c in enumerate(kept):
                                c["index"] = run["index"] + k if run.get("index") else c["index"]
                                took = run.get("took")
                                if took:
                                    c["updatedAt"] = took["updatedAt"]
                                    if "captionType" in took:
                                        c["captionType"] = took["captionType"]
                                    if took.get("move"):
                                        c["startTime"] = moved_start(c["startTime"], took["move"])
                                        c["endTime"] = moved_end(c["endTime"], c["startTime"], took["move"])
                            clips += kept
                        else:
                            clips += run["clips"]
                    q = dict(q, clips=clips)
                by[pid] = q
                if pid not in order:
                    order.append(pid)
            if r.get("order"):
                order = [i.upper() for i in r["order"]]
    return [by[i] for i in order if i in by]


def kept_runs(runs, follows):
    """A record's runs, each line of kept runs ("from+count[=index][~follow]") as run objects."""
    for run in runs:
        if not isinstance(run, str):
            yield run
            continue
        for token in run.split(" "):
            head, _, follow = token.partition("~")
            span, _, index = head.partition("=")
            first, _, count = span.partition("+")
            yield {"from": int(first), "count": int(count), "index": int(index) if index else 0,
                   "took": follows[int(follow)] if follow else None}


def hundredths(seconds):
    return int(math.floor(seconds * 100 + 0.5)) if seconds > 0 else 0


def line_time(h):
    return float(h // 6000) * 60.0 + float(h % 6000) / 100.0


def moved_start(start, move):
    return max(0.0, line_time(max(0, hundredths(start + 1.0) + move)) - 1.0)


def moved_end(end, start, move):
    return max(line_time(max(0, hundredths(end - 1.0) + move)) + 1.0, start + 0.05)


def kind(c):
    return c.get("captionType") or "hand"


def work(c):
    return (c["status"], c["loopCount"], c.get("note") or "", c.get("translation") or "")


def clip_line(c):
    return "   %s %-4s %8.2f-%8.2f %-9s passes=%-2d note=%r tr=%r %r" % (
        c["id"][:8], kind(c), c["startTime"], c["endTime"], c["status"], c["loopCount"], c.get("note") or "",
        c.get("translation") or "", c["text"][:40])


def show_library(label, upto=12):
    """What the library holds, compactly: a long project by its sums and the clips with work."""
    from collections import Counter
    held = library()
    for p in held:
        clips = sorted(p.get("clips", []), key=lambda c: (c["startTime"], c["index"]))
        kinds = Counter(kind(c) for c in clips)
        marks = Counter(c["status"] for c in clips if c["status"] != "new")
        log("%s: %s %s, caption %s: %d clips %s, marks %s, passes %d, notes %d, 'New caption' %d" % (
            label, p["name"], p.get("processStatus"), p.get("captionFileName"), len(clips), dict(kinds), dict(marks),
            sum(c["loopCount"] for c in clips), sum(1 for c in clips if c.get("note")),
            sum(1 for c in clips if c["text"] == "New caption")))
        shown = clips if len(clips) <= upto else \
            [c for c in clips if work(c) != ("new", 0, "", "") or c["text"] == "New caption"][:upto]
        for c in shown:
            log(clip_line(c))
        if len(clips) > upto and shown:
            log("   (%d clips with work or added; the first %d shown)" % (
                sum(1 for c in clips if work(c) != ("new", 0, "", "") or c["text"] == "New caption"), len(shown)))
    return held


def compare_clips(before, after, name="Walk"):
    """Each clip of `before` by id: gone, or its kind and work as they are now."""
    old = {c["id"]: c for c in ak.project_named(before, name)["clips"]}
    new = {c["id"]: c for c in ak.project_named(after, name)["clips"]}
    for i, c in old.items():
        n = new.get(i)
        if n is None:
            log("   %s %-4s %r: GONE" % (i[:8], kind(c), c["text"]))
        else:
            same = kind(c) == kind(n) and work(c) == work(n)
            log("   %s %-4s %r -> %-4s %r %s" % (i[:8], kind(c), c["text"], kind(n), n["text"],
                                                "same work" if same else "work %s -> %s" % (work(c), work(n))))
    for i, n in new.items():
        if i not in old:
            log("   %s %-4s %r: NEW id, work %s" % (i[:8], kind(n), n["text"], work(n)))


def files_of(project_id):
    """The storage root's files and the project's caption files: size, change time and inode."""
    root = ak.storage_root(HOME)
    out = {}
    for folder in (root, os.path.join(root, "Projects", project_id, "captions")):
        try:
            entries = list(os.scandir(folder))
        except OSError:
            continue
        for e in entries:
            try:
                if e.is_file(follow_symlinks=False):
                    st = e.stat(follow_symlinks=False)
                    out[os.path.relpath(e.path, root)] = (st.st_size, st.st_mtime_ns, st.st_ino)
            except OSError:
                pass
    return out


class DiskWatch:
    """What the store writes, read every few milliseconds from `began`: per file its first and last
    change and the bytes written (a file written anew counts whole, a grown one its growth)."""

    def __init__(self, project_id, began=None):
        import threading
        self.project_id = project_id
        self.began = began or time.time()
        self.last = files_of(project_id)
        self.files = {}
        self.changed_at = None
        self.stopped = False

        def watch():
            # On a thread of its own: a read of the screen that waits for the application delays nothing here.
            while not self.stopped:
                self.poll()
                time.sleep(0.005)
        self.thread = threading.Thread(target=watch, daemon=True)
        self.thread.start()

    def stop(self):
        self.stopped = True
        self.thread.join()

    def poll(self):
        now, t_ = files_of(self.project_id), time.time() - self.began
        for name in set(now) | set(self.last):
            a, b = self.last.get(name), now.get(name)
            if a == b:
                continue
            f = self.files.setdefault(name, {"first": t_, "bytes": 0})
            f["last"], f["size"] = t_, b[0] if b else None
            if b is not None:
                f["bytes"] += b[0] if a is None or b[2] != a[2] or b[0] <= a[0] else b[0] - a[0]
            self.changed_at = time.time()
        self.last = now

    def quiet(self):
        return time.time() - (self.changed_at or self.began)

    def report(self, label):
        for name, f in sorted(self.files.items(), key=lambda x: x[1]["first"]):
            log("   %s: %-40s first %.2f s, last %.2f s, written %d bytes, now %s" % (
                label, name, f["first"], f["last"], f["bytes"], "gone" if f["size"] is None else "%d bytes" % f["size"]))


def answer_time(app, limit=None):
    """Seconds until the application answers a question on the accessibility bus (its GUI thread
    answers), or None."""
    import pyatspi as p
    asked = time.time()
    while time.time() - asked < (limit or CAP) and app.proc.poll() is None:
        try:
            app.frame.queryComponent().getExtents(p.DESKTOP_COORDS)
            return time.time() - asked
        except Exception:
            time.sleep(0.05)
    return None


def timed_start(label):
    app = start(timeout=CAP)
    log("%s: on the accessibility bus %.2f s, window %.2f s, library shown and answering %.2f s after the launch" % (
        label, app.phases["bus"], app.phases["window"], app.phases["library"]))
    return app


def ended(app, how, label):
    """Ends the application by the menu's Quit (the journal folded) or SIGTERM: seconds until the
    process is gone, or None when it was still there after WALK_CAP (then killed)."""
    import signal as sig
    asked = time.time()
    if how == "quit":
        ak.press(ak.find(app.frame, "menu item", lambda n: n == "Quit Lumaro", what="Quit", timeout=CAP))
    else:
        app.proc.send_signal(sig.SIGTERM)
    try:
        app.proc.wait(CAP)
        took = time.time() - asked
    except subprocess.TimeoutExpired:
        took = None
        app.kill()
    if not app.log.closed:
        app.log.close()
    log("%s: %s ended the process %s" % (label, "Quit" if how == "quit" else "SIGTERM",
                                         "in %.2f s" % took if took is not None else "NOT within %d s (killed)" % CAP))
    return took


def open_long(app, name):
    """Opens a project whose list may be too long to walk: its clip list, once it has rows."""
    opened = time.time()
    ak.press(ak.find(app.frame, "push button", lambda n: n.split("\n")[0] == name, what="card " + name))
    found = app.wait_for(lambda: [n for n in ak.find_all(app.frame, "list", lambda n: n == "Clips")
                                  if n.childCount > 1], "clip list of " + name, CAP)[0]
    log("%s opened in %.2f s (%d rows in its list)" % (name, time.time() - opened, found.childCount))
    return found


def choose_row(app, rows, text):
    """Chooses the row `text` among the list's first rows and waits until it is read Now Playing."""
    for r in ak.rows_at(rows, 0, 50):
        if ak.name_of(r).split("\n")[0] == text:
            r.queryAction().doAction(0)
            app.wait_for(lambda: "Now Playing" in ak.name_of(r), "row chosen " + text, CAP)
            return r
    raise RuntimeError("no row " + text)


def caption_list(ed):
    return ak.find(ed, "list", lambda n: n == "Caption List", what="caption list", timeout=CAP)


def rows_in(node):
    node.clear_cache()
    return node.childCount


def walk_project():
    return ak.project_named(library(), "Walk")


def caption_file_lines(p):
    if not p.get("captionFilePath"):
        return []
    return ak.caption_lines(os.path.join(ak.storage_root(HOME), p["captionFilePath"]))


def settled_after(app, signalled, label, acked):
    """After an end by SIGTERM: the next start, a quit, and whether the editor's save is there whole."""
    took = ended(app, "term", signalled)
    app = timed_start("the start after it")
    ended(app, "quit", "then")
    p = walk_project()
    file_lines = caption_file_lines(p)
    clips = [c["text"] for c in p["clips"]]
    log("%s: SIGTERM %s: ended %s; the save was %s before it; on disk: %d clips (%d 'New caption'), caption file %s "
        "of %d lines (%d 'New caption'); clips and file agree: %s; left behind: %s" % (
            label, signalled, "in %.2f s" % took if took is not None else "NOT within the cap", "acknowledged"
            if acked else "not acknowledged", len(clips), clips.count("New caption"), p.get("captionFileName"),
            len(file_lines), file_lines.count("New caption"),
            sorted(file_lines) == sorted(c["text"] for c in p["clips"] if c.get("captionType")),
            ak.partial_files(HOME)))


def scale_editor():
    """WALK_LINES caption lines (default 2000) in one project, a provider set up, the first line
    playing: Ctrl+Alt+E, timed until the editor's window is on the bus, until its list holds the lines,
    and until it answers; two lines added (Ctrl+Shift+N); Ctrl+S (WALK_SAVES times, WALK_SAVE_GAP s
    apart), timed until the editor says it saved,
    until the files stop changing (per file: when, how many bytes), and the longest the GUI thread left
    a question unanswered meanwhile. WALK_SIGTERM_AT=open|save|follow sends SIGTERM instead right after
    the shortcut, right after Ctrl+S, or when the editor says it saved; the next start must hold the
    lines whole, with the two added ones when the save landed."""
    lines = int(os.environ.get("WALK_LINES", "2000"))
    at = os.environ.get("WALK_SIGTERM_AT", "")
    label = "editor of %d lines" % lines
    fresh()
    scale_library(lines)
    provider()
    app = timed_start("start")
    rows = open_long(app, "Walk")
    choose_row(app, rows, "line 1")
    log("line 1 plays:", plays(app))
    pid = walk_project()["id"]
    asked = time.time()
    ak.key("ctrl+alt+e")
    if at == "open":
        return settled_after(app, "right after Ctrl+Alt+E", label, False)
    try:
        ed = app.wait_window(lambda n: n.startswith("Caption Editor"), "caption editor", CAP)
        on_bus = time.time() - asked
        app.wait_for(lambda: rows_in(caption_list(ed)) >= lines, "the caption list's rows", CAP)
        listed = time.time() - asked
    except RuntimeError as e:
        log("%s: Ctrl+Alt+E -> NOT open within the cap of %d s (%s)" % (label, CAP, e))
        log("shot:", shot("scale_editor_open"))
        ended(app, "term", "%s: still opening" % label)
        return
    answer_time(app)
    log("%s: Ctrl+Alt+E -> window on the bus %.2f s, its list holds the lines %.2f s, answers %.2f s" % (
        label, on_bus, listed, time.time() - asked))
    log("shot:", shot("scale_editor_open"))
    for k in (1, 2):
        added = time.time()
        ak.key("ctrl+shift+n")
        app.wait_for(lambda: rows_in(caption_list(ed)) >= lines + k, "line %d added" % k, CAP)
        log("%s: Ctrl+Shift+N %d: the list holds it after %.2f s" % (label, k, time.time() - added))
    disk = DiskWatch(pid)
    ak.key("ctrl+s")
    # WALK_SAVES=2: Ctrl+S again WALK_SAVE_GAP s later (default 0.1), as a learner unsure the first press took,
    # while the questions below go on.
    saves, gap = int(os.environ.get("WALK_SAVES", "1")), float(os.environ.get("WALK_SAVE_GAP", "0.1"))
    if saves > 1:
        import threading
        def again():
            for _ in range(saves - 1):
                time.sleep(gap)
                ak.key("ctrl+s")
        threading.Thread(target=again, daemon=True).start()
    if at == "save":
        disk.stop()
        return settled_after(app, "right after Ctrl+S", label, False)
    # Until the editor says it saved and the files have been still for 3 s: a question to the GUI
    # thread at a time, each timed until answered.
    acked, longest, until = None, 0.0, 0.0
    while time.time() - disk.began < CAP:
        waited = answer_time(app)
        if waited is None:
            break
        if waited > longest:
            longest, until = waited, time.time() - disk.began
        if acked is None and ak.find_all(ed, "alert", lambda n: SAVED in n):
            acked = time.time() - disk.began
            if at == "follow":
                disk.stop()
                return settled_after(app, "when the editor said it saved (%.2f s after Ctrl+S)" % acked, label, True)
        if acked is not None and disk.quiet() >= 3.0 and (disk.files or disk.quiet() >= 30):
            break
        time.sleep(0.02)
    disk.stop()
    log("%s: Ctrl+S -> the editor says it saved %s; the files' last change %.2f s after Ctrl+S; the longest "
        "unanswered question meanwhile %.2f s (answered %.2f s after Ctrl+S)" % (
            label, "%.2f s" % acked if acked is not None else "NOT within the cap", (disk.changed_at or disk.began)
            - disk.began, longest, until))
    disk.report("written")
    ak.key("ctrl+w")
    app.wait_for(lambda: not app.window(lambda n: n.startswith("Caption Editor")), "editor closed", CAP)
    ended(app, "quit", label)
    show_library("after the save and a quit")



def journal_state(label):
    root = ak.storage_root(HOME)
    path = os.path.join(root, ".projects.journal")
    tied, records = journal_records(root)
    log("%s: projects.json %.1f MB, journal %s, %d records%s" % (
        label, os.path.getsize(os.path.join(root, "projects.json")) / 1e6,
        "%d bytes" % os.path.getsize(path) if os.path.exists(path) else "none", len(records),
        "" if tied or not records else " (NOT for this projects.json)"))
    return len(records)


def journal_start():
    """WALK_CHANGES changes (default 1000) through the window on a project of WALK_LINES lines
    (default 20000) beside three small ones: marks by D and M, spread over the list's first rows by
    Down and Return, then two passes of line 1 played, and WALK_NOTES clips (default 10) with a note
    added to a small project by Add Clip (a note can't be written to an existing clip from the
    window). SIGTERM then (no fold), and the next start timed
    until the window answers; then a quit (the journal folded) and the start after it timed too."""
    lines = int(os.environ.get("WALK_LINES", "20000"))
    changes = int(os.environ.get("WALK_CHANGES", "1000"))
    label = "%d lines, %d changes" % (lines, changes)
    fresh()
    scale_library(lines, small=3)
    app = timed_start("%s: first start" % label)
    rows = open_long(app, "Walk")
    choose_row(app, rows, "line 1")
    rows.queryComponent().grabFocus()
    time.sleep(0.3)
    root = ak.storage_root(HOME)
    base = journal_state("before the changes")
    # Ten marks a row, D and M in turn: each one changes the row's mark.
    per_row = max(1, min(10, changes))
    keys = []
    for k in range(changes):
        if k % per_row == 0:
            keys += ["Down", "Return"]
        keys.append("d" if k % 2 == 0 else "m")
    sent = time.time()
    for i in range(0, len(keys), 300):
        subprocess.run(["xdotool", "key", "--delay", "8"] + keys[i:i + 300], check=True)
    typed = time.time() - sent
    count, since = base, time.time()
    while time.time() - sent < CAP and time.time() - since < 3.0:
        n = len(journal_records(root)[1])
        if n != count:
            count, since = n, time.time()
        time.sleep(0.1)
    expected = {}
    for k in range(changes):
        expected[k // per_row] = "difficult" if k % 2 == 0 else "learned"
    log("%s: %d keys typed in %.1f s; the journal took %d records in %.1f s; expected on disk: rows 2-%d marked %s" % (
        label, len(keys), typed, count - base, since - sent, len(expected) + 1,
        {m: list(expected.values()).count(m) for m in set(expected.values())}))
    ak.key("Home", "Down", "Return")
    passes = restarts(app, 2, timeout=30)
    log("%s: passes of the first row seen: %d" % (label, passes))
    time.sleep(1.2)
    notes = int(os.environ.get("WALK_NOTES", "10"))
    if notes:
        app.go_home()
        app.open_project("Small 1")
        added = time.time()
        added_clips(app, notes)
        log("%s: %d clips with a note added to Small 1 by Add Clip in %.1f s" % (label, notes, time.time() - added))
    records = journal_state("before SIGTERM")
    ended(app, "term", label)
    journal_state("after SIGTERM")
    app = timed_start("%s: the start after SIGTERM over a journal of %d records" % (label, records))
    journal_state("once started")
    ended(app, "quit", "%s: the quit after it" % label)
    journal_state("after the quit")
    app = timed_start("%s: the start after a quit" % label)
    ended(app, "quit", "%s: and its quit" % label)
    show_library("after the changes, SIGTERM and two starts")


def added_clips(app, count):
    """Add Clip (Ctrl+Shift+N) in the open project `count` times, each with its text, translation and note."""
    for k in range(count):
        ak.key("ctrl+shift+n")
        sheet = app.wait_window(lambda n: n == "Add clip", "clip sheet")
        for field, value in (("Original text", "added %d" % (k + 1)), ("Translation", "tr added %d" % (k + 1)),
                             ("Note", "note %d" % (k + 1))):
            box = ak.find(sheet, "text", lambda n, field=field: n == field, what=field)
            box.queryComponent().grabFocus()
            time.sleep(0.1)
            ak.key("ctrl+a")  # the text comes filled in
            ak.type_text(value)
        ak.press(ak.find(sheet, "push button", lambda n: n == "Save", what="Save"))
        app.wait_for(lambda: not app.window(lambda n: n == "Add clip"), "clip sheet closed")
        app.wait_for(lambda: app.row("added %d" % (k + 1)), "clip added")


def own_project(kind_):
    """The walk's project of three clips with work: caption clips of an SRT the store imported
    ("caption"), clips made by hand ("hand"), or two caption clips and one made by hand ("mixed")."""
    if kind_ == "hand":
        setup_quiet()
        return
    fresh()
    lines = [(1.0, 3.0, "Cap one two"), (5.0, 7.0, "Cap three four"), (9.0, 11.0, "Cap five six")]
    src = os.path.join(LIBRARIES, "media")
    os.makedirs(src, exist_ok=True)
    count = 3 if kind_ == "caption" else 2
    made_library("own-%d" % count, [(tone(os.path.join(src, "Walk.wav"), 20),
                                     srt(os.path.join(src, "Own %d.srt" % count), lines[:count]))])
    pj = os.path.join(ak.storage_root(HOME), "projects.json")
    data = json.load(open(pj))
    p = data[0]
    if kind_ == "mixed":
        c = dict(p["clips"][0])
        for k in ("captionType", "captionLines"):
            c.pop(k, None)
        c.update({"id": "00000003-0000-4000-8000-000000000000", "text": "Hand seven eight", "startTime": 14.0,
                  "endTime": 17.0, "index": 2, "learningAnalyses": {}})
        p["clips"].append(c)
    for c, (status, passes, note) in zip(p["clips"], [("difficult", 2, "note 1"), ("new", 5, ""), ("learned", 1, "note 3")]):
        c.update({"status": status, "loopCount": passes, "note": note, "translation": "tr " + c["text"]})
    with open(pj, "w") as f:
        json.dump(data, f, indent=2, sort_keys=True)


def draft_log(ed):
    log("editor lines:", [ak.name_of(n).replace("\n", " | ")
                          for n in ak.find_all(caption_list(ed), "list item", lambda n: n.startswith("Caption "))])


def draft_lines(ed):
    """The editor's lines as its list reads them: (start, end, text)."""
    def seconds(text):
        out = 0.0
        for part in text.split(":"):
            out = out * 60 + float(part)
        return out
    out = []
    for n in ak.find_all(caption_list(ed), "list item", lambda n: n.startswith("Caption ")):
        _, times, text = ak.name_of(n).split("\n", 2)
        start_, _, end_ = times.partition(" - ")
        out.append((seconds(start_), seconds(end_) if end_ else seconds(start_) + 3.0, text))
    return out


def showing_button(app, name):
    import pyatspi as p
    return [b for b in ak.find_all(app.root, "push button", lambda n: n == name) if b.getState().contains(p.STATE_SHOWING)]


def add_captions_from_file(app, ed, path):
    """Add Captions, Import Captions, Replace All, the file in the open panel: waits for the editor's notice."""
    editor_button(ed, "Add Captions from Text or File")
    ak.press(app.wait_for(lambda: showing_button(app, "Import Captions"), "Add Captions sheet")[-1])
    ak.press(app.wait_for(lambda: showing_button(app, "Replace All"), "the replace question")[-1])
    dialog = app.wait_window(lambda n: n.startswith("Import Captions"), "file dialog")
    field = ak.find(dialog, "text", lambda n: n == "File name:", what="file name field")
    field.queryComponent().grabFocus()
    time.sleep(0.2)
    ak.type_text(path)
    ak.key("Return")
    app.wait_for(lambda: ak.find_all(ed, "alert", lambda n: "Timed captions loaded." in n), "captions loaded")


def import_own_srt():
    """WALK_KIND=caption|hand|mixed (default caption): a project of three clips with passes, marks,
    notes and translations; its lines as the editor shows them, and those of its clips made by hand
    that the editor leaves out, written to an SRT (the application exports none), brought back by Add Captions (Import Captions) in the editor and saved: each clip's
    id, kind and work before and after."""
    kind_ = os.environ.get("WALK_KIND", "caption")
    own_project(kind_)
    before = show_library("%s clips, before" % kind_)
    app = start()
    app.open_project("Walk")
    app.choose(ak.project_named(before, "Walk")["clips"][1]["text"])
    ed = editor_open(app)
    lines = draft_lines(ed)
    # The project's clips made by hand that the draft of its caption file leaves out, at their own times.
    shown = {text for _, _, text in lines}
    lines = sorted(lines + [(c["startTime"], c["endTime"], c["text"]) for c in ak.project_named(before, "Walk")["clips"]
                            if kind(c) == "hand" and c["text"] not in shown])
    path = srt(os.path.join(MEDIA, "Own.srt"), lines)
    log("the project's lines (the editor's, and its clips made by hand the draft leaves out), written to %s: %s" % (
        path, lines))
    add_captions_from_file(app, ed, path)
    draft_log(ed)
    editor_save_close(app, ed)
    app.quit()
    after = show_library("%s clips, after Add Captions of its own lines and Ctrl+S" % kind_)
    compare_clips(before, after)


FIVE = [("Hand A one two three", 0.5, 3.0, "difficult", 2, "note A"), ("Hand B", 4.0, 6.5, "new", 5, "note B"),
        ("Hand C", 7.5, 10.5, "learned", 1, "note C"), ("Hand D", 11.5, 14.0, "new", 3, "note D"),
        ("Hand E", 15.0, 18.0, "difficult", 4, "note E")]


def saved_in_editor(app, ed, label):
    """Ctrl+S in the editor: waits for its notice and for the library's files to stop changing, then
    prints the library."""
    pid = ak.project_named(projects(), "Walk")["id"]
    disk = DiskWatch(pid)
    ak.key("ctrl+s")
    while time.time() - disk.began < 30 and (not disk.files or disk.quiet() < 1.0
                                              or not ak.find_all(ed, "alert", lambda n: SAVED in n)):
        time.sleep(0.05)
    disk.stop()
    log("%s: %s" % (label, [ak.name_of(x) for x in ak.find_all(ed, "alert")]))
    return show_library(label)


def captions_count(ed, count):
    return lambda: len(ak.find_all(caption_list(ed), "list item", lambda n: n.startswith("Caption "))) == count


def undo_across_save():
    """WALK_CASE=merge|split|delete (default merge) over five clips made by hand with work: (merge) B
    and C merged, Ctrl+S, Ctrl+Z, Ctrl+S; (split) A split, Ctrl+S, the second half studied in the main
    window (two passes, a mark: a note can't be written there), Ctrl+Z, Ctrl+S; (delete) B deleted,
    Ctrl+S, Ctrl+Z, Ctrl+S. The library after each save."""
    import pyatspi as p
    case = os.environ.get("WALK_CASE", "merge")
    setup_quiet()
    hand_clips(FIVE)
    before = show_library("five clips made by hand")
    app = start()
    app.open_project("Walk")
    app.choose("Hand D")
    ed = editor_open(app)
    draft_log(ed)
    if case == "merge":
        merge_lines(app, ed, 2, 3, gone=5)
        saved_in_editor(app, ed, "after merging B and C, Ctrl+S")
    elif case == "split":
        ak.press(caption(ed, 1))
        editor_button(ed, "Split")
        app.wait_for(captions_count(ed, 6), "split")
        draft_log(ed)
        half = draft_lines(ed)[1][2]
        saved_in_editor(app, ed, "after splitting A, Ctrl+S")
        subprocess.run(["xdotool", "search", "--name", "^Lumaro$", "windowactivate", "--sync"], check=False)
        app.wait_for(lambda: app.row(half), "the second half's row")
        app.choose(half)
        log("the second half %r: passes seen %d" % (half, restarts(app, 2)))
        ak.key("d")
        app.wait_for(lambda: app.row_status(half) == "Difficult", "mark on the second half")
        log("the second half marked Difficult; a note can't be written to a clip from the window")
        time.sleep(1.0)
        show_library("after studying the second half")
        subprocess.run(["xdotool", "search", "--name", "^Caption Editor", "windowactivate", "--sync"], check=False)
        time.sleep(0.5)
    else:
        ak.press(caption(ed, 2))
        editor_button(ed, "Delete")
        dlg = app.wait_for(lambda: [m for m in ak.walk(ed) if ak.role_of(m) == "dialog"
                                    and ak.name_of(m) == "Delete this caption?"
                                    and m.getState().contains(p.STATE_SHOWING)], "delete question")[0]
        ak.press(ak.find(dlg, "push button", lambda n: n == "Delete", what="Delete"))
        app.wait_for(captions_count(ed, 4), "deleted")
        saved_in_editor(app, ed, "after deleting B, Ctrl+S")
    ak.key("ctrl+z")
    app.wait_for(captions_count(ed, 5), "undone")
    draft_log(ed)
    saved_in_editor(app, ed, "after Ctrl+Z, Ctrl+S")
    ak.key("ctrl+w")
    app.wait_for(lambda: not app.window(lambda n: n.startswith("Caption Editor")), "editor closed", 10)
    app.quit()
    log("each clip made by hand, from before the walk to its end:")
    compare_clips(before, show_library("after the quit"))


class Heard:
    """What a screen reader is told, from the accessibility bus on a thread of its own: focus,
    selection and active-descendant events, with their source's role, name and description."""

    def __init__(self):
        import pyatspi as p
        import threading
        self.events = []

        def heard(e):
            try:
                if e.type.startswith("object:state-changed:focused") and not e.detail1:
                    return
                src = e.source
                self.events.append((e.type.split(":")[-1], ak.role_of(src), ak.name_of(src).replace("\n", " / "),
                                    src.description or ""))
            except Exception:
                pass
        p.Registry.registerEventListener(heard, "object:state-changed:focused", "object:selection-changed",
                                         "object:active-descendant-changed", "object:state-changed:selected")
        threading.Thread(target=lambda: p.Registry.start(asynchronous=True, gil=True), daemon=True).start()
        time.sleep(0.5)

    def after(self, keys, wait=0.5):
        n = len(self.events)
        ak.key(*keys)
        time.sleep(wait)
        return self.events[n:]


def selection_read(ed):
    """The caption list as a screen reader reads it: its name and description, the selected rows, the
    focused one, and the Merge buttons shown."""
    import pyatspi as p
    lst = caption_list(ed)
    rows = ak.find_all(lst, "list item", lambda n: n.startswith("Caption "))
    selected = [ak.name_of(n).split("\n")[0] for n in rows if n.getState().contains(p.STATE_SELECTED)]
    focused_ = [ak.name_of(n).split("\n")[0] for n in [lst] + rows if n.getState().contains(p.STATE_FOCUSED)]
    merges = showing_button_in(ed, "Merge")
    return "list %r (%r), selected %s, focused %s, Merge buttons shown %d (enabled %d)" % (
        ak.name_of(lst), lst.description or "", selected, focused_, len(merges),
        sum(1 for b in merges if b.getState().contains(p.STATE_ENABLED)))


def showing_button_in(node, name):
    import pyatspi as p
    return [b for b in ak.find_all(node, "push button", lambda n: n == name) if b.getState().contains(p.STATE_SHOWING)]


def merge_by_keys():
    """Five clips made by hand; in the editor the list takes the keyboard by Tab, Shift+Down twice
    from the first caption (WALK_KEYS=ctrl: captions 1, 3 and 5 by Ctrl+Down and Ctrl+Space), then Tab
    to Merge and Space: what a screen reader hears at each key, the
    selection the list reports, and the library after Ctrl+S."""
    import pyatspi as p
    setup_quiet()
    hand_clips(FIVE)
    before = show_library("five clips made by hand")
    app = start()
    heard = Heard()
    app.open_project("Walk")
    app.choose("Hand A one two three")
    ed = editor_open(app)
    def list_has_keyboard():
        lst = caption_list(ed)
        for n in [lst] + ak.find_all(lst, "list item", lambda n: n.startswith("Caption ")):
            n.clear_cache()
            if n.getState().contains(p.STATE_FOCUSED):
                return True
        return False
    tabs = 0
    while tabs < 30 and not list_has_keyboard():
        heard.after(["Tab"], 0.25)
        tabs += 1
    log("the caption list has the keyboard after %d Tabs: %s" % (tabs, list_has_keyboard()))
    log("  ", selection_read(ed))
    # WALK_KEYS=ctrl: captions 1, 3 and 5 by Ctrl+Down and Ctrl+Space; else Shift+Down twice.
    keys = [["ctrl+Down"], ["ctrl+Down"], ["ctrl+space"], ["ctrl+Down"], ["ctrl+Down"], ["ctrl+space"]] \
        if os.environ.get("WALK_KEYS") == "ctrl" else [["shift+Down"], ["shift+Down"]]
    for k, key in enumerate(keys):
        got = heard.after(key)
        log("%s %d: heard %s" % (key[0], k + 1, got))
        log("  ", selection_read(ed))
    path = []
    for i in range(25):
        got = [e for e in heard.after(["Tab"], 0.3) if e[0] == "focused"]
        path.append(got[-1][2][:24] if got else "?")
        if got and got[-1][1] == "push button" and got[-1][2] == "Merge":
            break
    log("Tabs toward Merge:", path)
    if path[-1] == "Merge":
        got = heard.after(["space"], 0.8)
        log("Space on Merge: heard %s" % got)
    else:
        log("Merge never took the keyboard")
    draft_log(ed)
    log("  ", selection_read(ed))
    saved_in_editor(app, ed, "after the keys and Ctrl+S")
    ak.key("ctrl+w")
    app.wait_for(lambda: not app.window(lambda n: n.startswith("Caption Editor")), "editor closed", 10)
    app.quit()
    compare_clips(before, show_library("after the quit"))

def focused_now(heard):
    """The last object a screen reader was told has the keyboard: (role, name's first line)."""
    got = [e for e in heard.events if e[0] == "focused"]
    return (got[-1][1], got[-1][2].split(" / ")[0]) if got else ("?", "?")


def tab_to(heard, names, limit=40):
    """Tab until a push button named one of `names` has the keyboard; the Tabs it took, or None."""
    for k in range(limit):
        heard.after(["Tab"], 0.25)
        role, name = focused_now(heard)
        if role == "push button" and name in names:
            return k + 1
    return None


def row_against_list(lst, index):
    """Where the row at `index` lies against the list's view, from the accessibility bus."""
    import pyatspi as p
    row = ak.rows_at(lst, index, 1)[0]
    r = row.queryComponent().getExtents(p.DESKTOP_COORDS)
    # The list is as tall as its rows; its view is the first ancestor of a height less than that.
    v = lst.queryComponent().getExtents(p.DESKTOP_COORDS)
    node = lst.parent
    while node is not None and v.height > 2000:
        v = node.queryComponent().getExtents(p.DESKTOP_COORDS)
        node = node.parent
    inside = v.y <= r.y and r.y + r.height <= v.y + v.height
    return "%s: row y %d-%d, list's view y %d-%d: %s" % (
        ak.name_of(row).replace("\n", " | ")[:64], r.y, r.y + r.height, v.y, v.y + v.height, "INSIDE" if inside else "OUTSIDE")


def import_subtitles(app, path):
    """The walk's project opened, and `path` imported into it by Import Subtitles' file panel, until cut."""
    app.open_project("Walk")
    ak.key("ctrl+alt+i")
    dialog = app.wait_window(lambda n: n.startswith("Import Subtitles"), "file dialog")
    field = ak.find(dialog, "text", lambda n: n == "File name:", what="file name field")
    field.queryComponent().grabFocus()
    time.sleep(0.2)
    ak.type_text(path)
    ak.key("Return")
    name = os.path.basename(path)
    app.wait_for(lambda: any(q.get("processStatus") == "completed" and q.get("captionFileName") == name
                             for q in projects()), "import landed", 60)


def keys_focus():
    """1,500 captions (every third long enough to wrap, every third Chinese) in a project's caption editor,
    all by keys: Shift+Down, Tab to Merge, Space, and Space again right after the editor opens (what has
    the keyboard, caption 1's times, Save); Ctrl+Z, Escape, the editor opened again and Ctrl+End at once
    (where the keyboard's row lies against the list's view); then Add Captions, Import Captions, Replace
    All and a file in the open panel (what has the keyboard after, and what Space does there). Shots after
    each part."""
    import pyatspi as p
    setup_quiet()
    long_srt = os.path.join(MEDIA, "Long.srt")
    with open(long_srt, "w") as f:
        for i in range(1500):
            text = ("line %d of a caption long enough to wrap onto a second row in the list" % (i + 1) if i % 3 == 1
                    else "第%d行，中文字幕" % (i + 1) if i % 3 == 2 else "line %d" % (i + 1))
            f.write("%d\n%s --> %s\n%s\n\n" % (i + 1, t(i * 0.4), t(i * 0.4 + 0.3), text))
    short_srt = srt(os.path.join(MEDIA, "Short.srt"), [(1, 2, "short one"), (3, 4, "short two"), (5, 6, "short three")])
    app = start()
    heard = Heard()
    import_subtitles(app, long_srt)
    ed = editor_open(app)
    lst = caption_list(ed)
    log("the fresh editor: keyboard on %s" % (focused_now(heard),))
    heard.after(["shift+Down"], 0.5)
    tabs = tab_to(heard, ["Merge"], 10)
    log("Shift+Down, %s Tabs to Merge" % tabs)
    heard.after(["space"], 1.0)
    log("Space on Merge: keyboard on %s; %s" % (focused_now(heard), row_against_list(lst, 0)))
    log("shot:", shot("keys_merged"))
    heard.after(["space"], 1.0)
    saves = showing_button_in(ed, "Save")
    log("a second Space: keyboard on %s; %s; Save %s" % (
        focused_now(heard), row_against_list(lst, 0),
        "enabled" if saves and saves[0].getState().contains(p.STATE_ENABLED) else "NOT enabled"))
    log("shot:", shot("keys_second_space"))
    # Undone, the draft is the project's again: Escape closes without a question, and the editor opens afresh.
    ak.key("ctrl+z")
    time.sleep(0.5)
    ak.key("Escape")
    app.wait_for(lambda: not app.window(lambda n: n.startswith("Caption Editor")), "editor closed", 10)
    ed = editor_open(app)
    lst = caption_list(ed)
    heard.after(["ctrl+End"], 1.5)
    log("Ctrl+End in the fresh editor: keyboard on %s; %s" % (focused_now(heard), row_against_list(lst, 1499)))
    log("shot:", shot("keys_ctrl_end"))

    tabs = tab_to(heard, ["Add Captions from Text or File"])
    log("%s Tabs to Add Captions" % tabs)
    heard.after(["space"], 1.5)
    log("Space: the sheet, keyboard on %s" % (focused_now(heard),))
    heard.after(["shift+Tab"], 0.5)
    log("Shift+Tab: keyboard on %s" % (focused_now(heard),))
    heard.after(["space"], 1.0)
    log("Space: keyboard on %s" % (focused_now(heard),))
    heard.after(["Tab"], 0.5)
    log("Tab: keyboard on %s" % (focused_now(heard),))
    heard.after(["space"], 0.5)
    dialog = app.wait_window(lambda n: n.startswith("Import Captions"), "file dialog")
    time.sleep(1.0)
    ak.type_text(short_srt)
    ak.key("Return")
    app.wait_for(lambda: ak.find_all(ed, "alert", lambda n: "Timed captions loaded." in n), "captions loaded")
    time.sleep(1.5)
    active = subprocess.run(["xdotool", "getactivewindow", "getwindowname"], capture_output=True, text=True).stdout
    focused_ = [(ak.role_of(n), ak.name_of(n).split("\n")[0]) for n in ak.walk(ed)
                if n.getState().contains(p.STATE_FOCUSED)]
    log("after the file: active window %r; focused %s; last told %s" % (active.strip(), focused_, focused_now(heard)))
    log("shot:", shot("keys_imported"))
    heard.after(["space"], 1.5)
    log("Space then: keyboard on %s; sheet shown: %s" % (
        focused_now(heard), bool(showing_button(app, "Import Captions"))))
    ak.key("Escape")
    time.sleep(0.5)
    app.kill()


def saves_by_keys():
    """The learner of the editor's Save, with a screen reader's bus listening: 1,500 captions imported into
    the walk's project, the editor opened; Shift+Down, Tab to Merge, Space and Space again; Ctrl+S twice
    0.1 s apart; a clip added in the main window (Ctrl+Shift+N there); Ctrl+S in the editor with nothing
    changed in it; then Add Captions, Import Captions, Replace All and a file, all by keys. After each part:
    what has the keyboard, the project's caption files and what a start would hold."""
    setup_quiet()
    long_srt = os.path.join(MEDIA, "Long.srt")
    srt(long_srt, [(i * 0.4 + 0.013 * (i % 7), i * 0.4 + 0.3 + 0.011 * (i % 5), "line %d" % (i + 1))
                   for i in range(1500)])
    short_srt = srt(os.path.join(MEDIA, "Short.srt"), [(1.234, 2.017, "short one"), (3.5, 4.25, "short two")])
    app = start()
    heard = Heard()
    import_subtitles(app, long_srt)
    root = ak.storage_root(HOME)

    def files():
        p_ = walk_project()
        folder = os.path.join(root, "Projects", p_["id"].upper(), "captions")
        return "%d clips (%d by hand), caption file %s, captions folder %s" % (
            len(p_["clips"]), sum(1 for c in p_["clips"] if kind(c) == "hand"),
            os.path.basename(p_.get("captionFilePath") or "") or None, sorted(os.listdir(folder)))

    ed = editor_open(app)
    heard.after(["shift+Down"], 0.5)
    tabs = tab_to(heard, ["Merge"], 10)
    heard.after(["space"], 1.0)
    log("Shift+Down, %s Tabs to Merge, Space: keyboard on %s" % (tabs, focused_now(heard)))
    heard.after(["space"], 1.0)
    log("Space again: keyboard on %s" % (focused_now(heard),))
    notices = []
    watching = [True]

    def watch():
        while watching[0]:
            try:
                for x in ak.find_all(ed, "alert"):
                    n = ak.name_of(x)
                    if n and (not notices or notices[-1] != n):
                        notices.append(n)
            except Exception:
                pass
            time.sleep(0.02)
    import threading
    threading.Thread(target=watch, daemon=True).start()
    ak.key("ctrl+s")
    time.sleep(0.1)
    ak.key("ctrl+s")
    time.sleep(4.0)
    log("Ctrl+S twice 0.1 s apart: notices %s; %s" % (notices, files()))
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Lumaro$", "windowactivate", "--sync"],
                   check=False)
    time.sleep(0.8)
    ak.key("ctrl+shift+n")
    sheet_ = app.wait_for(lambda: [m for m in ak.walk(app.frame) if ak.role_of(m) == "dialog"
                                   and ak.name_of(m) == "Add clip"] or app.window(lambda n: n == "Add clip"),
                          "Add Clip sheet")
    sheet_ = sheet_[0] if isinstance(sheet_, list) else sheet_
    text = ak.find(sheet_, "text", lambda n: n == "Original text", what="text")
    text.queryComponent().grabFocus()
    time.sleep(0.2)
    ak.key("ctrl+a")
    ak.type_text("added in the main window")
    ak.press(ak.find(sheet_, "push button", lambda n: n == "Save", what="Save"))
    time.sleep(2.0)
    log("a clip added in the main window: %s" % files())
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", " - Walk$", "windowactivate", "--sync"],
                   check=False)
    time.sleep(0.8)
    del notices[:]
    ak.key("ctrl+s")
    time.sleep(4.0)
    texts_ = [c["text"] for c in walk_project()["clips"]]
    log("Ctrl+S in the editor, its draft unchanged: notices %s; %s; the added clip %s" % (
        notices, files(), "kept" if any("added in the main window" in x for x in texts_) else "GONE"))
    watching[0] = False
    tabs = tab_to(heard, ["Add Captions from Text or File"])
    heard.after(["space"], 1.5)
    heard.after(["shift+Tab"], 0.5)
    heard.after(["space"], 1.0)
    heard.after(["Tab"], 0.5)
    log("%s Tabs to Add Captions, Space, Shift+Tab, Space, Tab: keyboard on %s" % (tabs, focused_now(heard)))
    heard.after(["space"], 0.5)
    app.wait_window(lambda n: n.startswith("Import Captions"), "file dialog")
    time.sleep(1.0)
    ak.type_text(short_srt)
    ak.key("Return")
    app.wait_for(lambda: ak.find_all(ed, "alert", lambda n: "Timed captions loaded." in n), "captions loaded")
    time.sleep(1.5)
    log("after the file: keyboard on %s" % (focused_now(heard),))
    log("shot:", shot("saves_by_keys_imported"))
    ak.key("ctrl+s")
    time.sleep(3.0)
    log("Ctrl+S: %s" % files())
    app.quit()
    log("after a quit: %s" % files())


def merged_row_shots():
    """The ring of the keyboard on a merged caption's row: the walk's three clips in the caption editor,
    Home, Shift+Down, Tab to Merge, Space; shot in each language at scale 1 and 2 (WALK_SCALES)."""
    names = {"english": "Merge", "chineseSimplified": "合并", "japanese": "結合"}
    desktop()
    heard = Heard()
    for scale in os.environ.get("WALK_SCALES", "1 2").split():
        os.environ["QT_SCALE_FACTOR"] = scale
        for language in ("english", "chineseSimplified", "japanese"):
            setup_quiet()
            ini = os.path.join(HOME, ".config", "Lumaro", "defaults.ini")
            os.makedirs(os.path.dirname(ini), exist_ok=True)
            with open(ini, "w") as f:
                f.write("[General]\ndefaults.appLanguage=%s\n" % language)
            app = ak.App(BIN, HOME, english=False)
            APPS.append(app)
            time.sleep(2.0)
            ak.press(ak.find(app.frame, "push button", lambda n: n.split("\n")[0] == "Walk", what="card"))
            app.wait_for(lambda: app.clip_rows(), "clip list")
            ak.key("ctrl+alt+e")
            app.wait_for(lambda: [app.root.getChildAtIndex(i) for i in range(app.root.childCount)
                                  if ak.role_of(app.root.getChildAtIndex(i)) == "frame"
                                  and ak.name_of(app.root.getChildAtIndex(i)) != "Lumaro"], "editor")
            time.sleep(1.5)
            heard.after(["Home"], 0.5)
            heard.after(["shift+Down"], 0.5)
            tabs = tab_to(heard, [names[language]], 10)
            heard.after(["space"], 1.0)
            kept = os.path.join(WORK + "-shots", "merged_%s_x%s.png" % (language, scale))
            os.makedirs(os.path.dirname(kept), exist_ok=True)
            shutil.copy(shot("merged"), kept)
            log("%s x%s: %s Tabs to Merge; then the keyboard on %s; shot: %s" % (
                language, scale, tabs, focused_now(heard), kept))
            app.kill()
    os.environ.pop("QT_SCALE_FACTOR", None)


if __name__ == "__main__":
    import signal
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))  # a timeout's signal still ends what the walk started
    try:
        for step in sys.argv[2:] or ["setup"]:
            globals()[step]()
    finally:
        for app in APPS:
            if app.proc.poll() is None:
                app.kill()
        if DESK is not None:
            DESK.close()
