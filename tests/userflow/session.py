"""A user at the program: steps of keys and clicks, and after every step what must hold."""

import os
import re
import time

import stored
from picture import xwd_to_png
from world import wait_for

# What no box may say: the program's internal error, and the engine's English texts (which belong
# under "Detalles" only).
INTERNAL_ERROR = re.compile(r"error interno", re.I)
# The question before a code that other rows use is changed.
CODE_QUESTION = re.compile(r"también en (1 fila|las \d+ filas) de otras tablas")
ENGLISH = re.compile(r"validation error|violation|Dynamic SQL Error|A component named|Unsuccessful execution|"
                     r"conversion error|arithmetic exception|lock conflict|deadlock|attempt to store|"
                     r"Invalid token|Token unknown|is not defined|not found|cannot|Access violation|"
                     r"Segmentation|unknown", re.I)

# The program's trace when its user answered Salir to the lost-connection question.
EXIT_CHOSEN = "Salir tras perder la conexión: el programa termina"
# Keys after which a text typed stays as it was typed: they leave the field or act on the record.
KEEPING = {"Tab", "shift+Tab", "Return", "Escape", "Up", "Down", "Prior", "Next", "space"} | \
    {f"F{n}" for n in range(1, 13)} | {"shift+F5", "shift+F6"}
# The program at rest: at most this share of a processor, and this many title changes in a second, over
# this many seconds after a step at least (the step's checks take about as long).
IDLE_CPU, IDLE_TITLES, IDLE_SECONDS = 0.25, 10, 0.25


class Failure(Exception):
    pass


class Session:
    """One program started for a user, driven by keys and clicks, checked after every step."""

    def __init__(self, run, user, settings=None, log=print, setup=""):
        self.run, self.user, self.log = run, user, log
        self.program = run.program(user, settings, setup)
        self.display, self.input, self.server = run.screen.display, run.input, run.server
        self.steps = 0
        self.events = 0
        self.mark = time.monotonic()
        self.known_boxes = set()
        self.boxes = []  # the texts of the boxes seen, in order
        self.boxes_judged = 0  # those seen before the last change of the stored rows was judged
        self.editing_asked = False  # F2 pressed (a chooser's row edited on purpose) since then
        self.typed = []  # every text typed or pasted
        self.recent = []  # those not edited since (by keys that move the caret, delete or undo)
        self.typing = ""  # the texts typed one after another into one field, as one
        self.blanks = 0  # spaces keyed: a cell may hold them before a text typed
        self.own = set()  # the tables of the forms that were open
        try:
            self.store = run.store(self.rows)
            if not self.idle():
                raise Failure(f"the program does not answer a ping after its start{self.program.trace_tail()}")
        except BaseException:
            self.program.stop()
            raise

    # ---- reading what the user sees
    def rows(self, select):
        return self.server.rows(self.program.database, select)

    def windows(self):
        return self.program.windows()

    def active(self):
        wid = self.display.active()
        for w in self.windows():
            if w.wid == wid:
                return w
        return None

    def idle(self, timeout=15.0):
        """Waits until the program has handled what was sent: a ping round trip, twice."""
        time.sleep(0.05)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.program.alive():
                return False
            if self.display.ping(self.program.main, 2.0) and self.display.ping(self.program.main, 2.0):
                return True
        return False

    def rest(self, timeout=15.0):
        """Waits until the program rests: it answers, then half a second passes with little processor
        time and no title change."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.idle():
                return False
            cpu, titles, _ = self.spent(self.counters(), 0.5)
            if cpu < 0.05 and not titles:
                return True
        return False

    def counters(self):
        """Where the program's processor time and its windows' title changes stand now."""
        self.display.watch_titles(w.wid for w in self.windows())
        return time.monotonic(), self.program.cpu_seconds(), self.display.title_changes

    def spent(self, counters, seconds):
        """The processor time and title changes since the counters, once seconds have passed since:
        (processor seconds, title changes, seconds passed)."""
        since, cpu, titles = counters
        wait_for(lambda: time.monotonic() - since >= seconds, seconds + 1)
        self.display.pump()
        return self.program.cpu_seconds() - cpu, self.display.title_changes - titles, time.monotonic() - since

    def box_text(self, box):
        """The text of a box, as its Ctrl+C copies it."""
        self.display.clear_clipboard()
        self.input.key("ctrl+c")
        self.idle()
        return self.display.clipboard() or ""

    def field_text(self, in_cell=False):
        """The focused field's text: selected whole and copied, as a user would. In a grid's cell the
        caret is taken to stand at the end of what was typed (End there, without the cell's editor,
        would go to the last column)."""
        self.display.clear_clipboard()
        self.input.key(*(() if in_cell else ("End",)), "shift+Home", "ctrl+c")
        self.idle()
        return self.display.clipboard() or ""

    def chose_exit(self, timeout=30.0):
        """Whether the program ended as its user chose: Salir answered to the lost-connection question
        (its trace says so), and it exits 0 within the timeout."""
        if not self.program.traced(EXIT_CHOSEN):
            return False
        return bool(wait_for(lambda: not self.program.alive(), timeout)) and self.program.process.returncode == 0

    # ---- the checks after every step
    def check(self, where, allow_box=None, check_rows=True):
        """What must hold after a step; allow_box is a regex the text of a new box must match
        (None: no box may appear). Answers the new boxes' texts."""
        if not self.program.alive():
            raise Failure(f"{where}: the program ended (exit {self.program.process.returncode})"
                          f"{self.program.trace_tail()}")
        if not self.idle(4.0):
            raise Failure(f"{where}: the program does not answer within 2 s (hang){self.program.trace_tail()}")
        counters = self.counters()
        new = []
        windows = self.windows()
        for w in windows:
            if w.is_box and w.wid not in self.known_boxes:
                self.known_boxes.add(w.wid)
                if self.display.active() != w.wid:
                    wait_for(lambda: self.display.active() == w.wid, 2)
                text = self.box_text(w) if self.display.active() == w.wid else ""
                new.append(text or w.title)
                self.boxes.append(text or w.title)
                self.log(f"    box {w.title!r}: {(text or '').strip()!r}")
        self.known_boxes &= {w.wid for w in windows}
        for text in new:
            shown = text.split("\nDetalles:")[0]
            if INTERNAL_ERROR.search(shown):
                raise Failure(f"{where}: a box says an internal error: {text.strip()!r}")
            if ENGLISH.search(shown):
                raise Failure(f"{where}: a box shows an English engine text: {text.strip()!r}")
            if allow_box is None:
                raise Failure(f"{where}: a box appeared that no key asked for: {text.strip()!r}")
            if not re.search(allow_box, text, re.I | re.S):
                raise Failure(f"{where}: the box says {text.strip()!r}, expected /{allow_box}/")
        def ours():
            active = self.display.active()
            return active is None or active in {w.wid for w in self.windows()}
        # A window closing hands the focus on through the window manager: a moment to settle.
        if not wait_for(ours, 6):
            raise Failure(f"{where}: the focus went to a window that is not the program's")
        if check_rows:
            self.check_rows(where)
            self.check_idle(where, counters)
        self.steps += 1
        return new

    def check_rows(self, where):
        """The rows stored since the last read are those the keys could reach, typed as typed."""
        if not self.server.process:
            return
        for w in self.windows():
            # A chooser stands for the form it was opened from and shows no record in its title.
            chooser = w.owner not in (None, self.program.main) and " - " not in w.title
            if not w.is_box and not chooser:
                self.own |= stored.tables_of(w.title)
        # A chooser's code changes after F2 asked to edit its row, or after the program asked, naming
        # how many rows that use it follow; either counts until the next change is read.
        found = self.store.read()
        asked = self.editing_asked or any(CODE_QUESTION.search(text) for text in self.boxes[self.boxes_judged:])
        if found:
            self.boxes_judged, self.editing_asked = len(self.boxes), False
        faults = stored.judge(found, self.store.full, self.typed, self.recent, self.own, asked, self.blanks)
        if faults:
            raise Failure(f"{where}: " + "; ".join(faults))

    def check_idle(self, where, counters):
        """The program rests after a step: little processor time and no title changes since the
        input ended (over a quarter of a second at least, and two seconds more when it was busy)."""
        def busy(cpu, titles, seconds):
            return cpu / seconds > IDLE_CPU or titles / max(seconds, 1.0) > IDLE_TITLES
        if not busy(*self.spent(counters, IDLE_SECONDS)):
            return
        cpu, titles, seconds = self.spent(self.counters(), 2.0)
        if busy(cpu, titles, seconds):
            raise Failure(f"{where}: the program does not rest: {cpu:.2f} s of processor and {titles} title "
                          f"changes in {seconds:.1f} s without input")

    # ---- the steps
    def do(self, step):
        """One step of a scenario: a tuple (kind, arguments...)."""
        kind, *args = step
        self.note_typing(kind, args)
        if kind == "key":
            self.input.key(*args)
            self.events += len(args)
            self.editing_asked |= "F2" in args
        elif kind == "type":
            self.input.type(args[0])
            self.events += len(args[0])
        elif kind == "paste":
            self.input.paste(args[0])
            self.events += 1
        elif kind == "point":
            # A click (or several, or another button) at shares of the size of the window in front.
            spot = self.at(*args[:2])
            if spot:
                self.input.click(*spot, *args[2:])
                self.events += 1
        elif kind == "drag":
            spots = self.at(*args[:2]), self.at(*args[2:])
            if all(spots):
                self.input.drag(*spots[0], *spots[1])
                self.events += 1
        elif kind == "close":
            # Alt+F4 on the form in front; never on the main window, which would end the program.
            active = self.active()
            if active and active.wid != self.program.main:
                self.input.key("alt+F4")
                self.events += 1
        elif kind == "click":
            self.input.click(*args)
            self.events += 1
        elif kind == "click in":
            # A window just opened may take a moment to be the active one, on top.
            def in_front():
                active, windows = self.active(), self.windows()
                return active if active and windows and windows[-1].wid == active.wid else None
            window = wait_for(in_front, 5) or self.active()
            if not window:
                raise Failure(f"no window of the program is active to click in at {args}")
            x, y, _, _ = self.display.geometry(window.wid)
            self.input.click(x + args[0], y + args[1])
            # Keys after the click go at once, as a user's hand goes from the mouse to the keyboard.
            if args[2:]:
                self.input.key(*args[2:])
            self.events += 1 + len(args[2:])
        elif kind == "window":
            # The window opened by the step before, active, and what it loads loaded.
            if not wait_for(lambda: (a := self.active()) and re.search(args[0], a.title), 15):
                raise Failure(f"no window /{args[0]}/ became active (active: {self.active()})")
            self.rest()
        elif kind == "mark":
            self.mark = time.monotonic()
        elif kind == "wait after mark":
            time.sleep(max(0.0, self.mark + args[0] - time.monotonic()))
        elif kind == "menu":
            self.open_menu(*args)
        elif kind == "server":
            getattr(self.server, args[0])()
        elif kind == "rest":
            if not self.rest():
                raise Failure("the program does not come to rest within 15 s")
        elif kind == "wait":
            time.sleep(args[0])
        elif kind == "sql":
            # Another workstation's change, committed.
            self.server.isql(self.program.database, args[0] + ";\ncommit;\n")
        else:
            raise ValueError(f"unknown step {step!r}")

    def at(self, x, y):
        """The point at shares of the width and height of the window in front (None with none)."""
        active = self.active()
        geometry = self.display.geometry(active.wid) if active else None
        if not geometry:
            return None
        left, top, width, height = geometry
        return left + int(x * width), top + int(y * height)

    def note_typing(self, kind, args):
        """Keeps the texts typed, each cell of a paste apart; a key that moves the caret, deletes or
        undoes, or a click, may edit those typed before it."""
        texts = []
        if kind in ("type", "paste"):
            texts = [t for t in re.split(r"[\r\n\t]+", args[0]) if t.strip()]
        elif kind == "key":
            texts = ["".join(k for k in args if len(k) == 1)] if any(len(k) == 1 for k in args) else []
            self.blanks += args.count("space")
        moving = kind == "key" and any(len(k) > 1 and k not in KEEPING for k in args)
        if moving or kind in ("point", "drag", "click", "click in"):
            self.recent = []
        else:
            self.recent += texts
        self.typed += texts
        # "1" then "z" into one field is the code "1Z": a key that is not a letter ends the run.
        joined = kind == "type" or (kind == "key" and all(len(k) == 1 for k in args))
        self.typing = self.typing + "".join(texts) if joined else ""
        if joined and self.typing not in texts:
            self.typed.append(self.typing)
            self.recent.append(self.typing)

    def open_menu(self, top, index):
        """The entry index (0 the first) of the top menu with the Alt letter top."""
        self.input.key(f"alt+{top}")
        self.idle()
        if index:
            self.input.key(*["Down"] * index)
        self.input.key("Return")
        self.events += index + 2

    def open(self, entry, timeout=20):
        """Opens a menu entry; answers the window it brings to the front (None when none)."""
        before = {w.wid for w in self.windows()}
        self.open_menu(entry.top, entry.index)

        def opened():
            a = self.active()
            return a if a and a.wid not in before else None
        return wait_for(opened, timeout)

    def screenshot(self, name):
        """The screen saved as a PNG among the run's artifacts."""
        base = os.path.join(self.run.artifacts, re.sub(r"[^A-Za-z0-9_.-]+", "_", name))
        self.run.screen.screenshot(base + ".xwd")
        xwd_to_png(base + ".xwd", base + ".png")
        os.remove(base + ".xwd")
        return base + ".png"

    def close(self):
        self.program.stop()
