#!/usr/bin/python3
"""A learner's walk through the real application (Xvfb, xdotool keys, the accessibility tree), on
bench/app_kills.py's harness: a project with media, no caption file and three clips made by hand,
then the caption editor, merges, removals, imports and the card's menu, printing what the library
holds after each step. Not a test. Needs what `scripts/setup.sh --app-kills` installs, and a build.

Run: bench/learner_walk.py BUILD_DIR STEP...   (steps are the functions below, run in one desktop;
     e.g. setup provider edit_line1 merge12 remove_subs, or setup remove_import_media delete_by_keyboard)
"""
import json, os, shutil, subprocess, sys, time
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_kills as ak

BUILD = os.path.abspath(sys.argv[1])
BIN = os.path.join(BUILD, "src", "app", "lumaro")
WORK = "/tmp/walk"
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
        for c in p.get("clips", []):
            log("   %-24s %6.2f-%6.2f type=%-5s %-9s passes=%d note=%r tr=%r" % (
                c["text"][:24], c["startTime"], c["endTime"], c.get("captionType"), c["status"],
                c["loopCount"], c.get("note"), c.get("translation")))





def start():
    global DESK
    if "DESK" not in globals():
        DESK = ak.Desktop(":77")
        ak.load_atspi()
    return ak.App(BIN, HOME)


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
    app = start()
    app.open_project("Walk")
    app.choose("Hand C")
    ed = editor_open(app)
    items = [ak.find(ed, "list item", lambda n, k=k: n.startswith("Caption %d\n" % k), what="caption") for k in (1, 2)]
    click_item(items[0])
    click_item(items[1], shift=True)
    import pyatspi as p
    merges = [m for m in ak.find_all(ed, "push button", lambda n: n == "Merge")
              if m.getState().contains(p.STATE_SHOWING)]
    ak.press(merges[-1])
    app.wait_for(lambda: len(ak.find_all(ed, "list item", lambda n: n.startswith("Caption 3\n"))) == 0, "merged")
    editor_save_close(app, ed)
    app.quit()
    show_clips("after merging lines 1 and 2")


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
    subprocess.run(["import", "-window", "root", "/tmp/walk/merge.png"])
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


def removed_in_sheet(what, question):
    """Opens the walk's project, removes `what` in Edit Project and saves; the app stays up."""
    app = start()
    app.open_project("Walk")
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
    subprocess.run(["import", "-window", "root", "/tmp/walk/nomedia.png"])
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
    app = start()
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
    app.quit()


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
    subprocess.run(["import", "-window", "root", "/tmp/walk/cards.png"])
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
    subprocess.run(["import", "-window", "root", "/tmp/walk/narrow.png"])
    log("860x660: 25 Downs; bar top y", by, "; smallest room between the focused row and the bar:", worst)
    app.kill()


if __name__ == "__main__":
    for step in sys.argv[2:] or ["setup"]:
        globals()[step]()
