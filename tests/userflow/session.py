"""A user at the program: steps of keys and clicks, and after every step what must hold."""

import os
import re
import time

from picture import xwd_to_png
from world import wait_for

# What no box may say: the program's internal error, and the engine's English texts (which belong
# under "Detalles" only).
INTERNAL_ERROR = re.compile(r"error interno", re.I)
ENGLISH = re.compile(r"validation error|violation|Dynamic SQL Error|A component named|Unsuccessful execution|"
                     r"conversion error|arithmetic exception|lock conflict|deadlock|attempt to store|"
                     r"Invalid token|Token unknown|is not defined|not found|cannot|Access violation|"
                     r"Segmentation|unknown", re.I)

# Rows nobody typed, per table: the count of each must not grow while a user works.
JUNK = {
    "empty unconfirmed document": "select count(*) from OV_TABLA_DATOS d where d.SYS_NRO_LINEA = -1 and "
                                  "coalesce(d.SYS_CONFIRMADO, 'N') = 'N' and d.SYS_COD_ACTIVO is null and {header_empty} and "
                                  "not exists (select 1 from OV_TABLA_DATOS l where l.SYS_NRO_DOC = d.SYS_NRO_DOC "
                                  "and l.SYS_NRO_LINEA <> -1)",
    "document line with every value null": "select count(*) from OV_TABLA_DATOS where SYS_NRO_LINEA <> -1 and "
                                           "{values_null}",
    "delivery note line with no product, quantity, price or amount":
        "select count(*) from LIN_ALBARAN_VENTA where COD_PRODUCTO is null and CANTIDAD is null and "
        "PRECIO_VENTA is null and IMPORTE is null",
}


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
        try:
            self.junk_sql = self._junk_sql()
            self.junk_base = self.junk()
            if not self.idle():
                raise Failure(f"the program does not answer a ping after its start{self.program.trace_tail()}")
        except BaseException:
            self.program.stop()
            raise

    # ---- reading what the user sees
    def _junk_sql(self):
        # The demo's columns are those of every copy: read once per run.
        if self.run.junk_sql:
            return self.run.junk_sql
        values = [r[0] for r in self.server.rows(
            self.program.database,
            "select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS f where f.RDB$RELATION_NAME = 'OV_TABLA_DATOS' "
            "and f.RDB$FIELD_NAME not starting with 'SYS_' and (select RDB$COMPUTED_BLR from RDB$FIELDS t where "
            "t.RDB$FIELD_NAME = f.RDB$FIELD_SOURCE) is null")]
        nulls = " and ".join(f"{v} is null" for v in values) or "1 = 1"
        self.run.junk_sql = {name: sql.format(header_empty=nulls, values_null=nulls) for name, sql in JUNK.items()}
        return self.run.junk_sql

    def junk(self):
        columns = ", ".join(f"({sql})" for sql in self.junk_sql.values())
        (row,) = self.server.rows(self.program.database, f"select {columns} from RDB$DATABASE")
        return dict(zip(self.junk_sql, (int(v) for v in row)))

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

    def box_text(self, box):
        """The text of a box, as its Ctrl+C copies it."""
        self.display.clear_clipboard()
        self.input.key("ctrl+c")
        self.idle()
        return self.display.clipboard() or ""

    def field_text(self, in_cell=False):
        """The focused field's text: selected whole and copied, as a user would. In a grid's cell End
        goes to the last column, so there the caret is taken to stand at the end of what was typed."""
        self.display.clear_clipboard()
        self.input.key(*(() if in_cell else ("End",)), "shift+Home", "ctrl+c")
        self.idle()
        return self.display.clipboard() or ""

    # ---- the checks after every step
    def check(self, where, allow_box=None, check_rows=True):
        """What must hold after a step; allow_box is a regex the text of a new box must match
        (None: no box may appear). Answers the new boxes' texts."""
        if not self.program.alive():
            raise Failure(f"{where}: the program ended (exit {self.program.process.returncode})"
                          f"{self.program.trace_tail()}")
        if not self.idle(4.0):
            raise Failure(f"{where}: the program does not answer within 2 s (hang){self.program.trace_tail()}")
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
        self.steps += 1
        return new

    def check_rows(self, where):
        """No row is stored that nothing was typed into (read while the server is there)."""
        if not self.server.process:
            return
        junk = self.junk()
        grown = [f"{n} ({self.junk_base[n]} -> {c})" for n, c in junk.items() if c > self.junk_base[n]]
        if grown:
            raise Failure(f"{where}: rows stored that nothing was typed into (by this step or one since the "
                          f"last read): {', '.join(grown)}")

    # ---- the steps
    def do(self, step):
        """One step of a scenario: a tuple (kind, arguments...)."""
        kind, *args = step
        if kind == "key":
            self.input.key(*args)
            self.events += len(args)
        elif kind == "type":
            self.input.type(args[0])
            self.events += len(args[0])
        elif kind == "paste":
            self.input.paste(args[0])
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
            # The window opened by the step before, active; a moment for what its timers load.
            if not wait_for(lambda: (a := self.active()) and re.search(args[0], a.title), 15):
                raise Failure(f"no window /{args[0]}/ became active (active: {self.active()})")
            self.idle()
            time.sleep(1.0)
        elif kind == "mark":
            self.mark = time.monotonic()
        elif kind == "wait after mark":
            time.sleep(max(0.0, self.mark + args[0] - time.monotonic()))
        elif kind == "menu":
            self.open_menu(*args)
        elif kind == "server":
            getattr(self.server, args[0])()
        elif kind == "wait":
            time.sleep(args[0])
        elif kind == "sql":
            # Another workstation's change, committed.
            self.server.isql(self.program.database, args[0] + ";\ncommit;\n")
        else:
            raise ValueError(f"unknown step {step!r}")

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
