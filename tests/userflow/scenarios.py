"""The scenario table: one row per flow of keys and clicks, and what must hold after it. Beside the rows
written by hand, every form the menus open gets the generic rows."""

import dataclasses
import re

from session import Failure


@dataclasses.dataclass
class Row:
    name: str
    open: str  # the title of the window a menu entry opens, as a regex ("" for none)
    steps: list  # ("key", ...), ("type", text), ("box", regex, keys...), ("server", "kill"|"start"), ("wait", s)
    holds: list = dataclasses.field(default_factory=list)  # ("field", text), ("sql", select, rows), ("title", re)
    user: str = "LUIS"
    settings: dict = None
    setup: str = ""  # statements run on the database before the program reads it
    both_users: bool = False

    def for_user(self, user):
        return dataclasses.replace(self, user=user)


def entry_for(forms, pattern):
    for entry in forms:
        if re.search(pattern, entry.title):
            return entry
    raise Failure(f"no menu entry opens a window titled /{pattern}/ ({[e.title for e in forms]})")


def play(session, row, forms):
    if row.open:
        entry = entry_for(forms, row.open)
        session.open_menu(entry.top, entry.index)
        if not session.wait_window(row.open):
            raise Failure(f"{row.open} did not open")
        session.check(f"open {entry.title}", allow_box=None if entry.kind == "form" else ".")
    steps = row.steps
    for i, step in enumerate(steps):
        if step[0] == "box":
            continue
        session.do(step)
        following = steps[i + 1] if i + 1 < len(steps) else None
        where = f"step {i + 1} {step}"
        if following and following[0] == "box":
            _, pattern, *answer = following
            boxes = []
            for _ in range(int(following_timeout(step) / 0.5)):
                boxes = session.check(where, allow_box=pattern, check_rows=False)
                if boxes:
                    break
                session.idle(0.5)
            if not boxes:
                raise Failure(f"{where}: no box /{pattern}/ appeared")
            if answer:
                session.do(("key", *answer))
                session.check(f"{where}, box answered with {answer}")
        else:
            session.check(where)
    for hold in row.holds:
        kind, *args = hold
        if kind == "field":
            text = session.field_text()
            if text != args[0]:
                raise Failure(f"the field shows {text!r}, typed {args[0]!r}")
        elif kind == "sql":
            got = session.rows(args[0])
            if got != args[1]:
                raise Failure(f"stored {got}, expected {args[1]} ({args[0]})")
        elif kind == "title":
            active = session.active()
            if not active or not re.search(args[0], active.title):
                raise Failure(f"the active window is {active}, expected /{args[0]}/")
        session.check(f"after {hold[0]}")


def following_timeout(step):
    return 60 if step[0] in ("wait", "server") else 10


def rows(forms):
    return FAULT_ROWS + generic_rows(forms)


FAULT_ROWS = []


def generic_rows(forms):
    return []
