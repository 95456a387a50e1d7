"""The scenario table: one row per flow of keys and clicks, and what must hold after it. Beside the rows
written by hand, every form the menus open gets the generic rows."""

import dataclasses
import re

import menus

from session import Failure


@dataclasses.dataclass
class Row:
    name: str
    open: str  # the caption of the menu entry that opens the window ("" for none)
    steps: list  # ("key", ...), ("type", text), ("box", regex, keys...), ("server", "kill"|"start"), ("wait", s)
    holds: list = dataclasses.field(default_factory=list)  # ("field", text), ("sql", select, rows), ("title", re)
    user: str = "LUIS"
    settings: dict = None
    setup: str = ""  # statements run on the database before the program reads it
    both_users: bool = False

    def for_user(self, user):
        return dataclasses.replace(self, user=user)


def play(session, row):
    if row.open:
        if not session.open(menus.entry(row.open)):
            raise Failure(f"{row.open} did not open")
        session.check(f"open {row.open}")
    steps = row.steps
    for i, step in enumerate(steps):
        if step[0] == "box":
            continue
        if step[0].endswith("?"):
            session.do((step[0][:-1], *step[1:]))
            dismiss(session, f"step {i + 1} {step}")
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


def dismiss(session, where):
    """Checks the boxes a step brought and answers each as a user who wants none: Escape, else Return."""
    for _ in range(4):
        if not session.check(where, allow_box="."):
            return
        for key in ("Escape", "Return"):
            box = session.active()
            if not box or not box.is_box:
                break
            session.do(("key", key))
            session.idle()
    raise Failure(f"{where}: boxes keep coming")


def following_timeout(step):
    return 60 if step[0] in ("wait", "server") else 10


def rows():
    return FAULT_ROWS + generic_rows()


NOTHING = [("0",)]
REFUSED_CODE = r"No existe ningún código"
# A new REVDIA document from Formularios > Crear formulario (the chooser lists INCID, REVDIA).
NEW_REVDIA = [("key", "Down"), ("key", "Return")]
NEW_INCID = [("key", "Return")]
# An age of 20 s for the automatic commit of a form's transaction.
SHORT_AGE = {"SegundosMaxTransaccion": "20", "SegundosInactividad": "600"}
# The document the lost-server rows open: INCID number 3 with a third spare-part line.
THIRD_LINE = ("insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, REPUESTO, "
              "CANTIDAD_REPUESTO) values (3, 60000, 30000, 'INCID', 'DESPL', 2);")
LINES_OF_3 = ("select SYS_NRO_LINEA, REPUESTO, CANTIDAD_REPUESTO from OV_TABLA_DATOS where SYS_NRO_DOC = 3 "
              "and SYS_NRO_GRID = 60000 order by SYS_NRO_LINEA")

FAULT_ROWS = [
    Row("78.1 a warehouse code that names nothing is refused in its field", "Centros de actividad",
        [("key", "F5"), ("key", "F3"), ("type", "PRU2"), ("key", "Tab"), ("type", "Centro dos"), ("key", "Tab"),
         ("type", "XX"), ("key", "Tab"), ("box", REFUSED_CODE, "Return")],
        [("field", "XX"),
         ("sql", "select count(*) from OV_CENTRO_ACTIVIDAD where CODIGO = 'PRU2' and COD_ALMACEN is null", NOTHING)]),
    Row("78.1 an impossible date is refused in its field", "Crear formulario",
        NEW_INCID + [("type", "TORNO1"), ("key", "Tab"), ("type", "31/02/2026"), ("key", "Tab"),
                     ("box", r"fecha", "Return")],
        [("field", "31/02/2026")]),
    Row("78.2 the first key typed into a new document is kept", "Crear formulario",
        NEW_REVDIA + [("type", "TORNO1")], [("field", "TORNO1")]),
    Row("78.2 a new document nothing was typed into leaves nothing", "Crear formulario",
        NEW_REVDIA + [("type", "x"), ("key", "BackSpace"), ("key?", "alt+F4"), ("key?", "alt+F4")],
        [("sql", "select count(*) from OV_TABLA_DATOS where SYS_NRO_DOC > 3", NOTHING)]),
    Row("79.1 Tab in an untouched new row stores nothing and says nothing", "Productos",
        [("key", "ctrl+End"), ("key", "Down"), ("key", "Tab")],
        [("sql", "select count(*) from PRODUCTO", [("5",)])]),
    Row("79.4 Escape on a half-typed new row keeps the window and stores nothing", "Productos",
        [("key", "ctrl+End"), ("key", "Down"), ("type", "PRUEBA-ESC"), ("key", "Tab"), ("key?", "Escape")],
        [("title", "Productos"), ("sql", "select count(*) from PRODUCTO where CODIGO = 'PRUEBA-ESC'", NOTHING)]),
    Row("78.5 a second document opens beside the first", "Crear formulario",
        NEW_REVDIA + [("menu", "o", 0), ("key", "Return")],
        [("title", r"REVDIA|INCID|Parte|Revisi")]),
]


def generic_rows():
    """For every window the menus open, one row: Tab and Shift+Tab through an untouched new record, Down
    past the last line, a new record typed with valid, refused and impossible values, the function keys,
    Escape and closing. A step marked "?" may bring a box (it is read, checked and dismissed); the others
    may not."""
    flows = ([("key?", "F3")] + [("key", "Tab")] * 5 + [("key", "shift+Tab")] * 5 + [("key?", "Escape")] +
             [("key", "ctrl+End"), ("key", "Down"), ("key", "Down"), ("key", "Up"), ("key?", "Escape")] +
             [("key?", "F3"), ("type?", "UF1"), ("key?", "Tab"), ("type?", "Prueba de usuario"), ("key?", "Tab"),
              ("type?", "ZZZ9"), ("key?", "Tab"), ("type?", "31/02/2026"), ("key?", "Tab"), ("type?", "12"),
              ("key?", "Tab"), ("key?", "shift+Tab"), ("key?", "Escape"), ("key?", "Escape")] +
             [("key?", k) for k in ("F5", "F5", "F6", "Escape", "F11", "Escape", "F4", "Escape", "shift+F6",
                                    "Escape")] +
             [("close?",)])
    return [Row(f"{entry.caption}: every flow of a form", entry.caption, flows, both_users=True)
            for entry in menus.entries()]
