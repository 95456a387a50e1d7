"""The scenario table: one row per flow of keys and clicks, and what must hold after it. Beside the rows
written by hand, every form the menus open gets the generic rows."""

import dataclasses
import re
import time

import menus

from session import Failure


@dataclasses.dataclass
class Row:
    name: str
    open: str  # the caption of the menu entry that opens the window ("" for none)
    # ("key", ...), ("type", text), ("paste", text) from the clipboard, ("box", regex, keys...),
    # ("server", "kill"|"start"), ("rest",) until the program rests, ("wait", s) for a timer,
    # ("window", title re) active, ("click in", x, y, keys...) in the window in front and the keys at once,
    # ("mark",), ("wait after mark", s),
    # ("sql", statement) committed by another workstation
    steps: list
    # ("field", text), ("cell", text) for a grid's cell, ("sql", select, rows), ("title", re),
    # ("windows", title re, how many), ("cpu", seconds idle, most processor seconds),
    # ("titles", seconds idle, most changes of the active window's title)
    holds: list = dataclasses.field(default_factory=list)
    user: str = "LUIS"
    settings: dict = None
    setup: str = ""  # statements run on the database before the program starts
    both_users: bool = False
    known: str = ""  # a fault still open: the row runs and its failure is reported, not counted

    def for_user(self, user):
        return dataclasses.replace(self, user=user)


def play(session, row):
    """Plays the row's steps and checks what must hold after each (the stored rows among it)."""
    if row.open:
        if not session.open(menus.entry(row.open)):
            raise Failure(f"{row.open} did not open")
        session.check(f"open {row.open}")
    steps = row.steps
    for i, step in enumerate(steps):
        if step[0] == "box":
            continue
        following = steps[i + 1] if i + 1 < len(steps) else None
        if step[0].endswith("?"):
            session.do((step[0][:-1], *step[1:]))
            dismiss(session, f"step {i + 1} {step}")
            continue
        session.do(step)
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
                session.check_rows(where)
                session.do(("key", *answer))
                session.check(f"{where}, box answered with {answer}")
        else:
            session.check(where)
    for hold in row.holds:
        kind, *args = hold
        if kind in ("field", "cell"):
            text = session.field_text(in_cell=kind == "cell")
            if text != args[0]:
                raise Failure(f"the field shows {text!r}, typed {args[0]!r}")
        elif kind == "sql":
            got = session.rows(args[0])
            if got != args[1]:
                raise Failure(f"stored {got}, expected {args[1]} ({args[0]})")
        elif kind == "cpu":
            used = session.program.cpu_seconds()
            time.sleep(args[0])
            used = session.program.cpu_seconds() - used
            if used > args[1]:
                raise Failure(f"the program used {used:.2f} s of processor in {args[0]} s idle, at most {args[1]}")
        elif kind == "titles":
            active = session.active()
            if active:
                session.display.watch_titles([active.wid])
            before, deadline = session.display.title_changes, time.monotonic() + args[0]
            while time.monotonic() < deadline:
                session.display.pump()
                time.sleep(0.05)
            changes = session.display.title_changes - before
            if changes > args[1]:
                raise Failure(f"the titles changed {changes} times in {args[0]} s idle, at most {args[1]}")
        elif kind == "windows":
            titles = [w.title for w in session.windows() if re.search(args[0], w.title)]
            if len(titles) != args[1]:
                raise Failure(f"{len(titles)} windows /{args[0]}/ ({titles}), expected {args[1]}")
        elif kind == "title":
            active = session.active()
            if not active or not re.search(args[0], active.title):
                raise Failure(f"the active window is {active}, expected /{args[0]}/")
        session.check(f"after {hold[0]}")


def dismiss(session, where):
    """Checks the boxes a step brought and answers each as a user who wants none: Escape, else Return.
    The stored rows are read before a box is answered (its answer may remove one) and after the last."""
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
# Usuarios' notice of what the server still needs for a user just made.
USER_MADE = r"El usuario \S+ está en la lista del programa, pero aún no puede entrar"
REFUSED_CODE = r"No existe ningún código"
NEW_ROW_STORED = r"La fila nueva ya está guardada\. ¿Eliminarla\?"
# A new REVDIA document from Formularios > Crear formulario (the chooser lists INCID, REVDIA).
NEW_REVDIA = [("key", "Down"), ("key", "Return")]
NEW_INCID = [("key", "Return")]
# The question before a code other rows use is changed in a chooser.
CODE_CHANGE = r"El código '.*' pasará a ser '.*' también en (1 fila|las \d+ filas) de otras tablas"
ASSETS = [("CALD01",), ("CARR01",), ("COMP01",), ("GEN01",), ("PUENTE1",), ("TORNO1",)]
# An age of 20 s for the automatic commit of a form's transaction.
SHORT_AGE = {"SegundosMaxTransaccion": "20", "SegundosInactividad": "600"}
# The document the lost-server rows open: INCID number 3 with a third spare-part line.
THIRD_LINE = ("insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, REPUESTO, "
              "CANTIDAD_REPUESTO) values (3, 60000, 30000, 'INCID', 'DESPL', 2);")
LINES_OF_3 = ("select SYS_NRO_LINEA, REPUESTO, CANTIDAD_REPUESTO from OV_TABLA_DATOS where SYS_NRO_DOC = 3 "
              "and SYS_NRO_GRID = 60000 order by SYS_NRO_LINEA")
THREE_LINES = [("10000", "CORREA-A42", "2.0000"), ("20000", "FILT-AC", "1.0000"), ("30000", "DESPL", "2.0000")]
# Ver formularios lists document 3 first: Return opens it. Its lines' cells, from the window's corner.
# A document's window: "Formularios - " + its template and number.
DOCUMENT = r"\] Formularios( - |$)"
# In the delivery note's window: its Nº albarán, and its lines grid's first row (in Producto, in Nº albarán).
NOTE_NUMBER, EMPTY_LINES, EMPTY_LINES_NUMBER = (200, 82), (177, 155), (60, 155)
# Its Nº albarán's own edit, to type a number over.
NUMBER_TYPED_OVER = (200, 62)
OPEN_3 = [("key", "Return"), ("window", DOCUMENT)]
FIRST_QUANTITY, LAST_PART, LAST_QUANTITY = (298, 360), (120, 400), (298, 400)
# A new document's Activo, and its lines grid's first Repuesto cell.
NEW_ASSET, NEW_FIRST_PART = (200, 82), (120, 360)
LOST = r"Se ha perdido la conexión con la base de datos\."
# The server goes while the form waits for the value typed; Return meets the loss; Reintentar once it is back.
RETURN_LOST = [("server", "kill"), ("key", "Return"), ("box", LOST), ("server", "start"), ("key", "Return")]
# Productos' Descripción cell of DESPL, from the window's corner.
DESPL_DESCRIPTION = (300, 116)
# A new REVDIA document's Mediciones tab, and its Nivel de aceite correcto there; Temperatura's range refusal.
MEDICIONES, OIL_LEVEL = (117, 33), (433, 59)
OUT_OF_RANGE = r"El valor 150 está fuera del rango -10 - 120\."
NEW_LINES = "select HORA_MEDIDA, LECTURA_CONTADOR from OV_TABLA_DATOS where SYS_NRO_DOC > 3 and SYS_NRO_LINEA <> -1"

# Plantillas: MANT opened by its arrow (10, 27), PREV (100, 55) chosen, REVDIA's row (80, 158) clicked; F10
# lists its documents; Tab goes to their Plantilla column: Shift+F6 there opens REVDIA's record form.
REVDIA_RECORD_FORM = [("rest",), ("click in", 10, 27), ("rest",), ("click in", 100, 55), ("rest",),
                      ("click in", 80, 158), ("key", "F10"), ("window", DOCUMENT), ("key", "Tab"),
                      ("key", "shift+F6"), ("window", r"Plantillas de formularios - REVDIA")]

FAULT_ROWS = [
    Row("78.1 a warehouse code that names nothing is refused in its field", "Centros de actividad",
        [("key", "F5"), ("key", "F3"), ("type", "PRU2"), ("key", "Tab"), ("type", "Centro dos"), ("key", "Tab"),
         ("type", "XX"), ("key", "Tab"), ("box", REFUSED_CODE, "Return")],
        # Leaving Nombre stored the record as typed; the refused code adds nothing to it.
        [("field", "XX"),
         ("sql", "select NOMBRE, COD_ALMACEN from OV_CENTRO_ACTIVIDAD where CODIGO = 'PRU2'", [("Centro dos", None)])]),
    Row("78.1 an impossible date is refused in its field", "Crear formulario",
        NEW_INCID + [("type", "TORNO1")] + [("key", "Tab")] * 3 + [("type", "31/02/2026"), ("key", "Tab"),
                     ("box", r"fecha", "Return")],
        [("field", "31/02/2026")]),
    Row("78.2 the first key typed into a new document is kept", "Crear formulario",
        NEW_REVDIA + [("type", "TORNO1")], [("field", "TORNO1")]),
    Row("78.2 a new document nothing was typed into leaves nothing", "Crear formulario",
        NEW_REVDIA + [("type", "x"), ("key", "BackSpace"), ("key", "alt+F4")],
        [("sql", "select count(*) from OV_TABLA_DATOS where SYS_NRO_DOC > 3", NOTHING)]),
    Row("79.1 Tab in an untouched new row stores nothing and says nothing", "Productos",
        [("key", "ctrl+End"), ("key", "Down"), ("key", "Tab")],
        [("sql", "select count(*) from PRODUCTO", [("5",)])]),
    Row("79.1 F3 and Tab in Grupos de datos' tree store nothing and say nothing", "Grupos de datos",
        [("key", "F3"), ("key", "Tab")], [("sql", "select count(*) from OV_GRUPO_ESTAD_DIC_DATO", [("4",)])]),
    # The code of a listed record typed over: the record is stored under its new code.
    Row("a code typed over in a master file's list renames the record", "Activos",
        [("type", "X1"), ("key", "Tab"), ("type", "Prueba"), ("key", "Tab")],
        [("sql", "select CODIGO, NOMBRE from OV_ACTIVO where CODIGO in ('X1', 'CALD01')", [("X1", "Prueba")])]),
    # The same by a click into the current cell, the first after the list opened: it replaces the code.
    Row("a click into the current cell of a list just opened and a code typed rename the record", "Activos",
        [("click in", 50, 158), ("type", "X1"), ("key", "Tab"), ("type", "Prueba"), ("key", "Tab")],
        [("sql", "select CODIGO, NOMBRE from OV_ACTIVO where CODIGO in ('X1', 'CALD01')", [("X1", "Prueba")])]),
    Row("Alt with a letter no menu has types nothing into the grid", "Productos",
        [("key", "Tab"), ("key", "alt+z"), ("key", "Tab")],
        [("sql", "select DESCRIPCION from PRODUCTO where CODIGO = 'ACEITE-5L'", [("Aceite hidráulico 5 l",)])]),
    # Leaving the code stored the row; Escape asks before leaving it stored, and Sí (its letter) removes it.
    Row("79.4 Escape on a half-typed new row asks, keeps the window and removes the row", "Productos",
        [("key", "ctrl+End"), ("key", "Down"), ("type", "PRUEBA-ESC"), ("key", "Tab"), ("key", "Escape"),
         ("box", NEW_ROW_STORED, "s")],
        [("title", "Productos"), ("sql", "select count(*) from PRODUCTO where CODIGO = 'PRUEBA-ESC'", NOTHING)]),
    # Typed on into the question, Return and more letters keep the asset, and none reach another record.
    Row("keys typed on into the question after Escape keep the new record and touch no other", "Activos",
        [("key", "F3"), ("type", "FRESA1"), ("key", "Tab"), ("type", "Fresadora"), ("key", "Escape"),
         ("box", NEW_ROW_STORED, "Return", *"xyz", "Tab")],
        [("sql", "select CODIGO from OV_ACTIVO where CODIGO = 'FRESA1' or NOMBRE containing 'xyz'", [("FRESA1",)])],
        both_users=True),
    # The same in a record view: leaving the code stored the asset; Escape on the name typed asks, Sí removes it.
    Row("79.4 Escape on a half-typed new record in the record view asks and removes it", "Activos",
        [("key", "F3"), ("type", "FRESA1"), ("key", "Tab"), ("type", "Fresadora"), ("key", "Escape"),
         ("box", NEW_ROW_STORED, "s")],
        [("title", r"\] Activos - "), ("sql", "select count(*) from OV_ACTIVO where CODIGO = 'FRESA1'", NOTHING)],
        both_users=True),
    Row("78.3 after a lost age commit and Reintentar the new row waits at the end", "Ver formularios",
        # The age is counted from the document's opening: the server goes some 8 s before it.
        OPEN_3[:1] + [("mark",)] + OPEN_3[1:] +
        [("click in", *LAST_QUANTITY), ("key", "Tab"), ("wait after mark", 12), ("server", "kill"), ("box", LOST),
         ("server", "start"), ("key", "Return"), ("type", "MO-HORA"), ("key", "Tab"), ("type", "1"), ("key", "Return")],
        [("sql", LINES_OF_3, THREE_LINES + [("40000", "MO-HORA", "1.0000")])], settings=SHORT_AGE, setup=THIRD_LINE),
    Row("78.4 a quantity typed into a new line is stored after Reintentar", "Ver formularios",
        OPEN_3 + [("click in", *LAST_PART), ("key", "Down"), ("type", "DESPL"), ("key", "Tab"), ("type", "6")] +
        RETURN_LOST,
        [("sql", LINES_OF_3, THREE_LINES + [("40000", "DESPL", "6.0000")])], setup=THIRD_LINE),
    Row("78.4 a quantity changed on an existing line is stored after Reintentar", "Ver formularios",
        OPEN_3 + [("click in", *FIRST_QUANTITY), ("type", "8")] + RETURN_LOST,
        [("sql", LINES_OF_3, [("10000", "CORREA-A42", "8.0000")] + THREE_LINES[1:])], setup=THIRD_LINE),
    Row("79.2 Down past the last line of a delivery note stores no line", "Albaranes pendientes",
        [("key", "shift+F6"), ("window", r"\] Albarán venta"), ("click in", 177, 155), ("key", "Down"), ("key", "Up"),
         ("key?", "Escape"), ("close?",)],
        [("sql", "select count(*) from LIN_ALBARAN_VENTA where NRO_ALBARAN = 1002", [("2",)])]),
    # F3 on a line makes a new one before it, stored only once something is typed into it.
    Row("F3 on a delivery note's line stores nothing until something is typed", "Albaranes pendientes",
        [("key", "shift+F6"), ("window", r"\] Albarán venta"), ("click in", 448, 136), ("key", "F3"), ("rest",),
         ("key", "Escape")],
        [("sql", "select count(*) from LIN_ALBARAN_VENTA where NRO_ALBARAN = 1002", [("2",)])], both_users=True),
    Row("F3 on a delivery note's line and a product typed store the line", "Albaranes pendientes",
        [("key", "shift+F6"), ("window", r"\] Albarán venta"), ("click in", 448, 136), ("key", "F3"),
         ("type", "DESPL"), ("key", "Tab")],
        [("sql", "select COD_PRODUCTO from LIN_ALBARAN_VENTA where NRO_ALBARAN = 1002 order by NRO_LINEA",
          [("DESPL",), ("ACEITE-5L",), ("MO-HORA",)])]),
    Row("79.3 a reading typed after Tab into an empty lines grid is stored", "Crear formulario",
        NEW_REVDIA + [("type", "COMP01")] + [("key", "Tab")] * 3 +
        [("type", "08:01"), ("key", "Tab"), ("type", "1001"), ("key", "Tab")],
        [("sql", NEW_LINES, [("08:01", "1001.0000")])]),
    Row("79.7 a chooser takes the row Down moved to", "Crear formulario",
        NEW_INCID + [("key", "F6"), ("key", "Down"), ("key", "Return")], [("field", "CARR01")]),
    # The types' tree has the keys: Right opens Mecánica, Down goes to Rodamientos.
    Row("79.7 a multi-select chooser with nothing marked takes the row shown", "Crear formulario",
        NEW_INCID + [("type", "TORNO1")] + [("key", "Tab")] * 4 +
        [("key", "F6"), ("key", "Right"), ("key", "Down"), ("key", "Return")],
        [("field", "Mecánica\\Rodamientos")]),
    # A type picked in its tree (Eléctrica opened, Motor) is stored with its parents, as the demo's
    # documents hold it.
    Row("79 a type of incident picked in its tree is stored with its parents", "Crear formulario",
        NEW_INCID + [("type", "TORNO1")] + [("key", "Tab")] * 4 +
        [("key", "F6"), ("key", "Down"), ("key", "Right"), ("key", "Down"), ("key", "Return")],
        [("field", "Eléctrica\\Motor")], both_users=True),
    # A type typed by hand is stored as the chooser writes it: with its parents.
    Row("79 a type of incident typed by hand is stored with its parents", "Crear formulario",
        NEW_INCID + [("type", "TORNO1")] + [("key", "Tab")] * 4 +
        [("type", "motor"), ("key", "Tab"), ("key", "shift+Tab")],
        [("field", "Eléctrica\\Motor")], both_users=True),
    # A code the line's cell refuses, then a product picked in its chooser: the pick replaces it.
    Row("79.7 a product picked after a refused code replaces it in the line", "Ver formularios",
        OPEN_3 + [("click in", *FIRST_QUANTITY), ("key", "shift+Tab"), ("type", "zzz"), ("key", "Tab"),
                  ("box", r"El código 'zzz' no está en la lista de Repuesto", "Return"), ("key", "F6"),
                  ("key", "Down"), ("key", "Down"), ("key", "Return"), ("key", "Tab")],
        [("sql", LINES_OF_3, [("10000", "DESPL", "2.0000"), ("20000", "FILT-AC", "1.0000")])]),
    # Another workstation changes the product this one edits: after the box and Recargar, a click
    # into the same cell and what is typed replace the cell's text.
    Row("79.11 a click into the cell after the changed-record box and Recargar replaces its text", "Productos",
        [("click in", *DESPL_DESCRIPTION), ("type", "B"),
         ("sql", "update PRODUCTO set DESCRIPCION = 'Desplazamiento B' where CODIGO = 'DESPL'"), ("key", "Tab"),
         ("box", r"Otro usuario ha modificado este registro", "Return"), ("click in", *DESPL_DESCRIPTION),
         ("type", "Nuevo"), ("key", "Tab")],
        [("sql", "select DESCRIPCION from PRODUCTO where CODIGO = 'DESPL'", [("Nuevo",)])]),
    Row("79.8 Turnos left open uses no processor", "Turnos", [], [("cpu", 5, 0.5)]),
    Row("paste with nothing on the clipboard does nothing", "Consultas SQL", [("key", "ctrl+v")], []),
    # The console read UF_X as a procedure without outputs; UF_CAMBIAR gives it one through execute statement.
    Row("a procedure typed into Consultas SQL that redefines another is read anew", "Consultas SQL",
        [("type", "UF_X"), ("key", "alt+t"), ("box", r"¿Quiere ejecutar la instrucción\?", "Escape"),
         ("key", "ctrl+a"), ("type", "execute procedure UF_CAMBIAR"), ("key", "alt+t"),
         ("box", r"¿Quiere ejecutar la instrucción\?", "Return"), ("key", "ctrl+a"), ("type", "UF_X"),
         ("key", "alt+t")],
        [("field", "1")],
        setup="set term ^;\ncreate procedure UF_X as begin end^\n"
              "create procedure UF_CAMBIAR as begin execute statement "
              "'alter procedure UF_X returns (N integer) as begin N = 1; suspend; end'; end^\n"
              "set term ;^\ngrant execute on procedure UF_CAMBIAR to role OVANTA_ADMIN;\n"
              "grant execute on procedure UF_X to role OVANTA_ADMIN;"),
    Row("79.10 closing a record form opened from a list activates the list", "Albaranes pendientes",
        [("key", "shift+F6"), ("close",)], [("title", r"\] Albaranes de venta")]),
    Row("80.1 a company with no short name opens Activos", "Activos", [], [("title", r"^Activos")],
        setup="update EMPRESA set NOMBRE_CORTO = null;"),
    # A message asks nothing: the word typed on while it shows does not close it, and none of it lands in
    # the field the message is about.
    Row("a word typed on over a message leaves it open and the field as it was", "Turnos",
        [("key", "F3"), ("type", "NOC"), ("key", "Tab"),
         ("box", r"Ya existe un registro de Turnos con Código 'NOC'", "n", "o", "c", "h", "e", "Return")],
        [("field", "NOC")], both_users=True),
    # Turnos waits past its transaction's age: the agenda is read again whole, and a slot marked then
    # (01:00 of Mañana, by Right and Space) is stored when the window closes.
    Row("a slot marked in Turnos after its age commit is stored", "Turnos",
        [("wait", 25), ("key", "Right"), ("key", "space"), ("close",)],
        [("sql", "select count(*) from OV_TURNO_LIN where COD_TURNO = 'MAN' and NRO_PERIODO between 13 and 24",
          [("12",)])],
        settings=SHORT_AGE),
    Row("F3 in Turnos makes a new shift, typed from its code", "Turnos", [("key", "F3"), ("type", "UFT")],
        [("field", "UFT")]),
    # A shift deleted in the list is gone for another workstation at once, and not undone when the window closes.
    Row("a shift just made and deleted in the list is gone for another workstation", "Turnos",
        [("key", "F3"), ("type", "OTO"), ("key", "Tab"), ("type", "Otono"), ("key", "Tab"), ("type", "ACT"),
         ("key", "Tab"), ("key", "F5"), ("key", "F4"), ("box", r"¿Eliminar registro\?", "Return")],
        [("sql", "select count(*) from OV_TURNO_CAB where CODIGO = 'OTO'", NOTHING)], both_users=True),
    # The agenda is made from the shifts: F4 on a row (ZZ's, the fifth, clicked) deletes that row's shift, for
    # good.
    Row("F4 on a shift's agenda row deletes the shift", "Turnos",
        [("rest",), ("click in", 40, 270), ("key", "F4"), ("box", r"¿Eliminar registro\?", "s"), ("close",), ("menu", "f", 2),
         ("window", r"\] Turnos")],
        [("sql", "select count(*) from OV_TURNO_CAB where CODIGO = 'ZZ'", NOTHING), ("title", r"\] Turnos - (?!ZZ)")],
        setup="insert into OV_TURNO_CAB (CODIGO, NOMBRE, ESTADO) values ('ZZ', 'Turno prueba', 'PROV');"),
    # A report chosen in a delivery note's menu and previewed: closing the preview closes the report,
    # and the keyboard goes back to the delivery note it was chosen in.
    Row("a report chosen in another window's menu gives it the keyboard back after its preview",
        "Albaranes pendientes",
        [("key", "shift+F6"), ("window", r"\] Albarán venta"), ("menu", "i", 1), ("window", r"\] Albaranes entre fechas"),
         ("type", "01/01/2025"), ("key", "Tab"), ("type", "31/12/2025"), ("key", "Tab"), ("key", "alt+t"),
         ("box", "Vista preliminar", "Escape")],
        [("title", r"\] Albarán venta")], both_users=True),
    # Tab to the report's Aceptar, then Return: the preview shows, as with Alt+T.
    Row("Return on a report's focused Aceptar shows its preview", "Albaranes entre fechas",
        [("type", "01/01/2025"), ("key", "Tab"), ("type", "31/12/2025"), ("key", "Tab"), ("key", "Return"),
         ("box", "Vista preliminar", "Escape")],
        [("title", r"^Ovanta")], both_users=True),
    Row("Escape in Activos por centro activates the main window it was opened from", "Activos por centro",
        [("key?", "Escape")], [("title", r"^Ovanta")], both_users=True),
    Row("Escape in Albaranes entre fechas activates the main window it was opened from", "Albaranes entre fechas",
        [("key", "Tab"), ("key?", "Escape")], [("title", r"^Ovanta")], both_users=True),
    Row("a document chosen again in Ver formularios comes to the front, not a second window", "Ver formularios",
        OPEN_3 + [("menu", "o", 1), ("key", "Return")],
        [("windows", DOCUMENT, 1), ("title", DOCUMENT)]),
    # A new third party of a type the table refuses: the box names the field and the types allowed.
    Row("a refused third-party type names its field and what it allows", "Terceros",
        [("key", "ctrl+End"), ("key", "Down"), ("type", "XXX"), ("key", "Tab"), ("type", "T9"), ("key", "Tab"),
         ("box", r"El campo 'Tipo' de Terceros solo admite 'CLI', 'PRO' o 'EMP'\.", "Return")],
        [("sql", "select count(*) from TERCERO where CODIGO = 'T9'", NOTHING)], both_users=True),
    # Equipo auxiliar offers the assets of the document's centre (the lathe's, the workshop): the
    # generator GEN01 exists at another centre, and the refusal says it is not in this list.
    Row("an asset of another centre is refused as not in the document's list", "Crear formulario",
        NEW_INCID + [("type", "TORNO1"), ("key", "Tab"), ("key", "Tab"), ("type", "TALLER")] + [("key", "Tab")] * 5 +
        [("type", "GEN01"), ("key", "Tab"),
                     ("box", r"El código 'GEN01' no está en la lista de Equipo auxiliar para este registro\.",
                      "Return")],
        [("field", "GEN01")], both_users=True),
    # The lines open a moment after the document's window and lay it out again: the focus stays in
    # the field the Tab typed meanwhile took it to.
    Row("a Tab typed as a new document opens keeps the focus where it went", "Crear formulario",
        NEW_INCID + [("key", "Tab"), ("rest",), ("type", "EQMANT"), ("key", "Tab")],
        [("sql", "select SYS_COD_ACTIVO, SYS_COD_RECURSO from OV_TABLA_DATOS where SYS_NRO_DOC > 3 and "
                 "SYS_NRO_LINEA = -1", [(None, "EQMANT")])]),
    # Once the list shows CORR's items as it opened, Mostrar todo leaves no group marked in the tree
    # above it (CORR at 100, 41); a click on CORR then shows its items only: the last is TIPO_INCIDENCIA.
    Row("79.11 after Mostrar todo a click on the group marked before filters by it", "Diccionario de datos",
        [("rest",), ("key", "shift+ctrl+F7"), ("click in", 100, 41), ("rest",), ("click in", 80, 158), ("key", "ctrl+End")],
        [("title", r"Diccionario de datos - TIPO_INCIDENCIA-")]),
    # PREV (at 100, 55) chosen in the tree, Mostrar todo there shows every item: the last is ZONA_SENALIZADA.
    Row("Mostrar todo typed in the group tree shows every item", "Diccionario de datos",
        [("rest",), ("click in", 100, 55), ("rest",), ("key", "shift+ctrl+F7"), ("rest",), ("click in", 80, 158),
         ("key", "ctrl+End")],
        [("title", r"Diccionario de datos - ZONA_SENALIZADA-")], both_users=True),
    # A fast typist starts at once: the keys typed while the document's window is being made land in it.
    Row("a code typed at once into the first new document is kept whole", "Crear formulario",
        [("key", "Down", "Return", *"COMP01", "Tab"), ("rest",)],
        [("sql", "select SYS_COD_ACTIVO from OV_TABLA_DATOS where SYS_NRO_DOC > 3 and SYS_NRO_LINEA = -1",
          [("COMP01",)])], both_users=True),
    Row("a document's template opens its record form beside the templates it was listed from",
        "Plantillas de formularios", REVDIA_RECORD_FORM, [("windows", r"\] Plantillas de formularios", 2)],
        both_users=True),
    # Escape in REVDIA's record form shows its list on the code; a new code typed over it and Down is refused.
    Row("the code of a confirmed template typed over in its list is refused", "Plantillas de formularios",
        REVDIA_RECORD_FORM + [("key", "Escape"), ("rest",), ("type", "REVDIA2"), ("key", "Down"),
                              ("box", r"La plantilla REVDIA está confirmada: no se puede cambiar su código\.",
                               "Return"), ("key", "Escape")],
        [("sql", "select distinct SYS_COD_PLANTILLA from OV_TABLA_DATOS where SYS_NRO_DOC in (1, 2, 4)",
          [("REVDIA",)]),
         ("sql", "select CODIGO from OV_FORM_PLANTILLA_CAB where CODIGO starting with 'REVDIA'", [("REVDIA",)])]),
    # REVDIA's documents listed by F10; F5 and Escape leave the list on the first document's number:
    # a number typed over it is refused at once, and after Down every line keeps its document.
    Row("a document's number typed over in its list is refused", "Plantillas de formularios",
        REVDIA_RECORD_FORM[:7] + [("window", DOCUMENT), ("key", "F5"), ("rest",), ("key", "Escape"),
                                  ("rest",), ("type", "7"),
                                  ("box", r"El campo 'Nº documento' es de solo lectura\.", "Return"), ("key", "Down")],
        [("sql", "select count(*) from OV_TABLA_DATOS l where l.SYS_NRO_GRID <> -1 and not exists (select 1 from "
                 "OV_TABLA_DATOS h where h.SYS_NRO_DOC = l.SYS_NRO_DOC and h.SYS_NRO_GRID = -1)", NOTHING)],
        both_users=True),
    # The same list, Tab to the first document's template: another template typed over it is refused.
    Row("a document's template typed over in its list is refused", "Plantillas de formularios",
        REVDIA_RECORD_FORM[:7] + [("window", DOCUMENT), ("key", "F5"), ("rest",), ("key", "Escape"),
                                  ("rest",), ("key", "Tab"), ("type", "INCID"),
                                  ("box", r"El campo 'Plantilla' es de solo lectura\.", "Return"), ("key", "Down")],
        [("sql", "select distinct SYS_COD_PLANTILLA from OV_TABLA_DATOS where SYS_NRO_DOC in (1, 2, 4)",
          [("REVDIA",)])],
        both_users=True),
    # Escape in REVDIA's record form shows its list; what is typed at once goes into the cell it shows.
    Row("a word typed at once after Escape shows the list goes into its cell", "Plantillas de formularios",
        REVDIA_RECORD_FORM + [("key", "Escape"), ("type", "Prueba"), ("rest",)],
        [("cell", "Prueba")]),
    # A group clicked in the tree and a key typed at once into the list: the key goes to the rows of
    # that group (INCID's code, not the code of REVDIA, shown before).
    Row("a key typed at once after choosing a group goes into that group's list", "Plantillas de formularios",
        [("rest",), ("click in", 10, 27), ("rest",), ("click in", 100, 55), ("rest",), ("click in", 100, 41, "Tab", "x", "Down"),
         ("box", "La plantilla INCID está confirmada: no se puede cambiar su código", "Return")]),
    # A window chosen again from its own menu bar opens again beside the first.
    *[Row(f"{caption} chosen again from the menu opens a second window", caption, [("menu", top, index)],
          [("windows", rf"\] {caption}( -|$)", 2)])
      for caption, top, index in (("Plantillas de formularios", "c", 3), ("Turnos", "f", 2))],
    # CALD01's centre NAVE2 changed in its chooser (F2, the code typed over) and the question naming the rows
    # that use it answered Sí: the rename reaches the asset on the server, which then already holds what the
    # chooser writes into it, and no box says another user changed it.
    Row("a centre renamed in an asset's chooser after its question is taken without another box", "Activos",
        [("key", "Tab"), ("key", "Tab"), ("key", "F6"), ("rest",), ("key", "F2"), *[("key", "BackSpace")] * 5,
         ("type", "TAL"), ("key", "Return"), ("box", CODE_CHANGE, "s"), ("rest",)],
        [("sql", "select COD_CENTRO_ACTIVIDAD from OV_ACTIVO where CODIGO = 'CALD01'", [("TAL",)])]),
    # A centre typed into CALD01's Centro cell and Shift+F6 at once, the cell not left: the centre typed
    # opens; one that names nothing is refused there and opens nothing.
    Row("Shift+F6 right after a centre is typed opens the centre typed", "Activos",
        [("key", "Tab"), ("key", "Tab"), ("type", "OBRA1"), ("key", "shift+F6"), ("window", r"\] Centros de actividad")],
        [("title", r"\] Centros de actividad - OBRA1")]),
    Row("Shift+F6 right after a code that names nothing is typed refuses it in its cell", "Activos",
        [("key", "Tab"), ("key", "Tab"), ("type", "NADA"), ("key", "shift+F6"), ("box", REFUSED_CODE, "Return"),
         ("key", "Escape"), ("rest",)],
        [("title", r"\] Activos"), ("windows", r"\] Centros de actividad", 0),
         ("sql", "select COD_CENTRO_ACTIVIDAD from OV_ACTIVO where CODIGO = 'CALD01'", [("NAVE2",)])]),
    # A resource added under the state Activo (its lines are read by the state's code) takes that state
    # and stays in the list.
    Row("a new resource typed under a state takes that state", "Recursos y estados",
        [("rest",), ("click in", 50, 266), ("key", "ctrl+End"), ("key", "Down"), ("type", "NUEVO1"), ("key", "Tab"),
         ("type", "Nuevo"), ("key", "Tab"), ("rest",)],
        [("sql", "select CODIGO, COD_ESTADO from OV_RECURSO where CODIGO = 'NUEVO1'", [("NUEVO1", "ACT")])],
        both_users=True),
    # From Recursos, Fichas > Activos chosen and a new asset typed at once: every key goes to Activos,
    # none to Recursos, and no listed asset is typed over.
    Row("keys typed at once after a menu choice go to the window it opens", "Recursos",
        [("key", "alt+f", "Down", "Return", "F3", *"ACTX1", "Tab"), ("rest",)],
        [("sql", "select CODIGO from OV_ACTIVO where CODIGO in ('ACTX1', 'CALD01') order by 1",
          [("ACTX1",), ("CALD01",)]),
         ("sql", "select count(*) from OV_RECURSO", [("3",)])], both_users=True),
    # From Productos (MO-HORA's Descripción clicked), a new INCID chosen and its asset typed at once: every
    # key goes to the document, none to Productos behind it; Escape twice then gives Productos the keyboard.
    Row("keys typed at once after a new document is chosen go to it, none to the window behind", "Productos",
        [("click in", 300, 156), ("menu", "o", 0), ("window", "Plantillas"), ("key", "Return", *"GEN01"), ("rest",)],
        [("field", "GEN01"),
         ("sql", "select DESCRIPCION from PRODUCTO where CODIGO = 'MO-HORA'", [("Mano de obra (hora)",)])],
        both_users=True),
    Row("closing a new document chosen from Productos gives Productos the keyboard", "Productos",
        [("click in", 300, 156), ("menu", "o", 0), ("window", "Plantillas"), ("key", "Return"), ("window", r"\] Formularios"),
         ("type", "GEN01"), ("key", "Escape"), ("key", "Escape"), ("rest",)],
        [("title", r"\] Productos")], both_users=True),
    # A new asset stored by leaving its code, then F3 and Escape: only the empty record goes, no question.
    Row("Escape on another new record leaves the one stored before it", "Activos",
        [("key", "F3"), ("type", "FRESA2"), ("key", "Tab"), ("key", "F3"), ("key", "Escape")],
        [("sql", "select CODIGO from OV_ACTIVO where CODIGO = 'FRESA2'", [("FRESA2",)])], both_users=True),
    # The document just made, chosen in Ver formularios: its window comes to the front, no second one.
    Row("a document chosen while its new-document window is open opens no second window", "Crear formulario",
        NEW_REVDIA + [("type", "COMP01"), ("key", "Tab"), ("menu", "o", 1), ("key", "ctrl+End"), ("key", "Return")],
        [("windows", DOCUMENT, 1)], both_users=True),
    # A new document typed in full and confirmed with F11: Escape then closes it and keeps it, with no
    # question whether to delete it.
    Row("Escape after confirming a new document keeps it", "Crear formulario",
        NEW_INCID + [("type", "CALD01"), ("key", "Tab"), ("type", "FURG1"), ("key", "Tab"), ("type", "NAVE2"),
                     ("key", "Tab"), ("type", "11/12/2026"), ("key", "Tab"), ("type", "Otra"), ("key", "Tab"),
                     ("type", "Llama inestable"), ("key", "Tab"), ("key", "F11"),
                     ("box", r"¿Confirmar el documento\?", "Return"), ("key", "Escape")],
        [("sql", "select count(*) from OV_TABLA_DATOS where SYS_NRO_DOC > 3 and SYS_NRO_LINEA = -1 and "
                 "SYS_CONFIRMADO = 'S'", [("1",)])]),
    Row("78.5 a second document opens beside the first", "Crear formulario",
        NEW_REVDIA + [("menu", "o", 0), ("key", "Return")],
        [("windows", DOCUMENT, 2)]),
    # Two new documents of one template: each window's title tells it apart, in the window list too.
    Row("two new documents of one template are titled apart", "Crear formulario",
        NEW_REVDIA + [("menu", "o", 0)] + NEW_REVDIA,
        [("windows", r"\] Formularios - REVDIA \(nuevo\)$", 1), ("windows", r"\] Formularios - REVDIA \(nuevo\) \(2\)$", 1)],
        both_users=True),
    # A statement with a parameter opens a report on no table: left open, its title is written once
    # (Consultas SQL is the administrator's).
    Row("a report on a statement with no table keeps its title and idles", "Consultas SQL",
        [("type", "select CODIGO, NOMBRE from OV_ACTIVO where CODIGO >= :P_DESDE"), ("key", "alt+t"),
         ("window", r"\] Activos$")],
        [("titles", 3, 2), ("cpu", 3, 0.5), ("title", r"\] Activos$")]),
    # A new asset stored by leaving its code, a name typed and not posted, F4 and Sí: the asset is deleted
    # as it was read, and the name typed is no other user's change.
    Row("F4 on a record typed into deletes it without a changed-record box", "Activos",
        [("key", "F3"), ("type", "BORRA1"), ("key", "Tab"), ("type", "Borrar"), ("key", "F4"),
         ("box", r"¿Eliminar registro\?", "s")],
        [("sql", "select count(*) from OV_ACTIVO where CODIGO = 'BORRA1'", NOTHING)], both_users=True),
    # A new delivery note made by F3 in its number, a product typed into its empty lines: the note is
    # stored with the next number (1004) and the line under it; untouched, neither is stored.
    Row("a new delivery note made by F3 takes a line typed into its lines", "Albaranes pendientes",
        [("key", "shift+F6"), ("window", r"\] Albarán venta"), ("click in", *NOTE_NUMBER), ("key", "F3"),
         ("rest",), ("click in", *EMPTY_LINES), ("key", "Down"), ("type", "DESPL"), ("key", "Tab")],
        [("sql", "select NRO_ALBARAN, COD_PRODUCTO from LIN_ALBARAN_VENTA where NRO_ALBARAN > 1003",
          [("1004", "DESPL")]),
         ("sql", "select count(*) from CAB_ALBARAN_VENTA", [("4",)])], both_users=True),
    Row("a new delivery note made by F3 and its lines left untouched store nothing", "Albaranes pendientes",
        [("key", "shift+F6"), ("window", r"\] Albarán venta"), ("click in", *NOTE_NUMBER), ("key", "F3"),
         ("rest",), ("click in", *EMPTY_LINES), ("key", "Down"), ("key?", "Escape"), ("close?",)],
        [("sql", "select count(*) from CAB_ALBARAN_VENTA", [("3",)]),
         ("sql", "select count(*) from LIN_ALBARAN_VENTA where NRO_ALBARAN > 1003", [("0",)])], both_users=True),
    Row("F11 on an untouched new document says it is empty", "Crear formulario",
        NEW_INCID + [("key", "F11"), ("box", r"El documento está vacío: no hay nada que confirmar", "Return")],
        [("sql", "select count(*) from OV_TABLA_DATOS where SYS_NRO_DOC > 3", [("0",)])], both_users=True),
    Row("Aceptar in an empty template chooser says how to make a template", "Crear formulario",
        [("key", "Return"), ("box", r"No hay ninguna plantilla confirmada", "Return")],
        [("title", r"\] Plantillas disponibles"), ("windows", DOCUMENT, 0)], both_users=True,
        setup="update OV_FORM_PLANTILLA_CAB set TRG_OFF = 'S', CONFIRMADO = 'N';\n"
              "update OV_FORM_PLANTILLA_CAB set TRG_OFF = null;"),
    # A scale of 7-minute slots meets the table's check: the refusal names the fields by their labels, not the
    # check's name, and the refused value is not stored (it stays in its cell, the row unsaved).
    Row("a check constraint's refusal names the fields it reads", "Granularidades de agenda",
        [("key", "F3"), ("type", "7M"), ("key", "Tab"), ("type", "Siete"), ("key", "Tab"), ("type", "7"),
         ("key", "Tab"),
         ("box", r"Los campos 'Minutos por casilla' y 'Minutos en total' de Granularidades de agenda no admiten "
                 r"esos valores juntos: corríjalos\.", "Return")],
        [("sql", "select NOMBRE, MINUTOS_PERIODO from OV_VISTA_GRANULARIDAD where CODIGO = '7M'", [("Siete", None)])]),
    # The console asks first; the server's refusal of the grant then reads in Spanish, its text under Detalles.
    Row("a role the administrator may not grant is refused in Spanish in Consultas SQL", "Consultas SQL",
        [("type", "grant OVANTA_USUARIO to PEPE"), ("key", "alt+t"), ("box", r"¿Quiere ejecutar la instrucción\?"),
         ("key", "Return"),
         ("box", r"Error en la instrucción: no puede conceder ni retirar ese rol o permiso\. Lo hace el propietario "
                 r"de la base de datos \(SYSDBA\)", "Return")],
        [("sql", "select count(*) from RDB$USER_PRIVILEGES where RDB$USER = 'PEPE'", [("0",)])]),
    # The euro sign typed into a centre's name (its column ISO 8859-1): refused in Spanish at the field,
    # the text kept there; the code stored when it was left stays as typed.
    Row("the euro sign in a centre's name is refused naming it and the field, the text kept", "Centros de actividad",
        [("key", "F5"), ("key", "F3"), ("type", "EUR1"), ("key", "Tab"), ("paste", "Coste 12 €"), ("key", "Tab"),
         ("box", r"El carácter '€' no cabe en Nombre: escriba otro en su lugar\.", "Return")],
        [("field", "Coste 12 €"),
         ("sql", "select CODIGO, NOMBRE from OV_CENTRO_ACTIVIDAD where CODIGO = 'EUR1'", [("EUR1", None)])],
        both_users=True),
    # Two spreadsheet cells pasted into a new warehouse's code in the list, both within its length: the
    # line end between them is refused, naming the field; nothing is stored.
    Row("two cells pasted into a warehouse code are refused naming the field", "Almacenes",
        [("key", "F3"), ("paste", "alm9\r\nalm1\r\n"), ("key", "Tab"),
         ("box", r"Código es de una sola línea: no admite tabuladores, saltos de línea", "Return")],
        [("sql", "select count(*) from ALMACEN where CODIGO starting with 'ALM9' or CODIGO starting with 'ALM1'",
          NOTHING)], both_users=True),
    # A row pasted into one field: the tabulator inside is refused, naming the field; nothing is stored.
    Row("a centre code pasted with a tabulator is refused naming the field", "Centros de actividad",
        [("key", "F5"), ("key", "F3"), ("paste", "ANAX\tY"), ("key", "Tab"),
         ("box", r"es de una sola línea: no admite tabuladores", "Return")],
        [("sql", "select count(*) from OV_CENTRO_ACTIVIDAD where CODIGO starting with 'ANAX'", NOTHING)],
        both_users=True),
    # Codes are upper-cased as the database's upper() does: ñ and accented letters too.
    Row("a warehouse code with ñ and an accent is stored in capitals", "Almacenes",
        [("key", "F5"), ("key", "F3"), ("paste", "cañón"), ("key", "Tab"), ("type", "Tubo"), ("key", "Tab")],
        [("sql", "select CODIGO from ALMACEN where NOMBRE = 'Tubo'", [("CAÑÓN",)])], both_users=True),
    Row("a user code with ñ is stored in capitals, as its check wants", "Usuarios",
        [("key", "F3"), ("paste", "muñoz"), ("key", "Tab"), ("box", USER_MADE, "Return"), ("type", "Prueba"),
         ("key", "Tab")],
        [("sql", "select CODIGO from USUARIO where NOMBRE = 'Prueba'", [("MUÑOZ",)])]),
    # A name pasted longer than its field (60 characters) is refused whole; the edit used to cut it.
    Row("a name pasted longer than its field is refused, not cut", "Centros de actividad",
        [("key", "F5"), ("key", "F3"), ("type", "LARGO1"), ("key", "Tab"),
         ("paste", "Centro de mantenimiento preventivo y correctivo de la nave industrial dos"),
         ("box", r"El texto pegado no cabe en Nombre: admite como mucho 60 caracteres y quedaría con 73\.",
          "Return")],
        [("sql", "select NOMBRE from OV_CENTRO_ACTIVIDAD where CODIGO = 'LARGO1'", [(None,)])], both_users=True),
    # A colour typed in lower case is stored as the hexadecimal digits the table checks.
    Row("a colour typed in lower case is stored", "Estados de recurso",
        [("key", "F3"), ("type", "ROJ"), ("key", "Tab"), ("type", "Rojo"), ("key", "Tab"), ("type", "ff8080"),
         ("key", "Tab")],
        [("sql", "select COLOR from OV_RECURSO_ESTADO where CODIGO = 'ROJ'", [("FF8080",)])], both_users=True),
    # LUIS's record: a new privilege line passes over its Usuario, the record's own: the group typed at
    # once is the line's, and the line is LUIS's.
    Row("a user's new privilege line takes the record's user, its Usuario passed over", "Usuarios",
        [("key", "Down"), ("key", "F5"), ("click in", 40, 156), ("key", "Down"), ("type", "ADMIN"), ("key", "Up")],
        [("sql", "select COD_USUARIO from OV_USUARIO_PRIV where COD_GRUPO_PRIV = 'ADMIN' order by 1",
          [("LUIS",), ("SYSDBA",)])]),
    # A letter typed in a chooser finds the first row it begins: Return takes that row, and no code of
    # the list, nor of the rows that use it, is typed over.
    Row("a letter typed in the centres' chooser finds a centre and renames none", "Crear formulario",
        NEW_INCID + [("type", "torno1"), ("key", "Tab"), ("type", "eqmant"), ("key", "Tab"), ("key", "F6"),
                     ("window", r"Centros de actividad"), ("type", "t"), ("key", "Return"), ("rest",)],
        [("field", "TALLER"),
         ("sql", "select CODIGO from OV_CENTRO_ACTIVIDAD order by 1", [("NAVE2",), ("OBRA1",), ("TALLER",)])],
        both_users=True),
    Row("a letter typed in the resources' chooser renames none", "Crear formulario",
        NEW_INCID + [("type", "torno1"), ("key", "Tab"), ("key", "F6"), ("window", r"Recursos"), ("type", "z"),
                     ("key", "Down"), ("key", "Escape"), ("rest",)],
        [("sql", "select CODIGO from OV_RECURSO order by 1", [("EQMANT",), ("FURG1",), ("GRUA1",)])],
        both_users=True),
    Row("a letter typed in the assets' chooser renames none", "Crear formulario",
        NEW_INCID + [("key", "F6"), ("window", r"Activos"), ("type", "q"), ("key", "Return"), ("rest",)],
        [("sql", "select CODIGO from OV_ACTIVO order by 1", ASSETS)], both_users=True),
    # A new third party whose Tipo is refused when Código is left: the box once, then Shift+Tab reaches
    # Tipo; corrected there, the row is stored when Código is left again.
    Row("a refused Tipo in a new row of Terceros is reached and corrected", "Terceros",
        [("key", "ctrl+End"), ("key", "Down"), ("type", "CL"), ("key", "Tab"), ("type", "C9001"), ("key", "Tab"),
         ("box", r"TERCERO|Tipo|Terceros", "Return"), ("key", "shift+Tab"), ("key", "shift+Tab"), ("type", "CLI"),
         ("key", "Tab"), ("key", "Tab"), ("rest",)],
        [("sql", "select TIPO, CODIGO from TERCERO where CODIGO = 'C9001'", [("CLI", "C9001")])], both_users=True),
    # Down on the last row of the dictionary's field list, which takes no new rows: no box, nothing stored.
    Row("Down on the last row of Diccionario's field list says nothing", "Diccionario",
        [("key", "ctrl+Down"), ("key", "ctrl+End"), ("key", "Down"), ("rest",)],
        [("sql", "select count(*) from Z_DIC_CAMPOS where NOMBRE_TABLA = 'ALMACEN'", [("2",)])]),
    # F11 on document 3, whose description is not empty, and Sí once the server is gone: Reintentar attaches
    # again and the confirmation is stored with the description as it was.
    Row("a document with a description confirmed as the server goes is confirmed after Reintentar",
        "Ver formularios",
        OPEN_3 + [("key", "F11"), ("box", r"¿Confirmar el documento\?"), ("server", "kill"), ("key", "s"),
                  ("box", LOST), ("server", "start"), ("key", "Return"), ("rest",)],
        [("sql", "select SYS_CONFIRMADO, cast(DESCRIP_INCIDENCIA as varchar(100)) from OV_TABLA_DATOS where "
                 "SYS_NRO_DOC = 3 and SYS_NRO_GRID = -1",
          [("S", "Ruido en el cabezal; se sustituyen rodamientos.")])],
        setup="update OV_TABLA_DATOS set SYS_CONFIRMADO = 'N' where SYS_NRO_DOC = 3 and SYS_NRO_GRID = -1;",
        both_users=True),
    # Aceptar in a report's window with the server gone, Reintentar once it is back: Aceptar shows the report.
    Row("a report's Aceptar after a lost server and Reintentar shows the report", "Activos por centro",
        [("server", "kill"), ("key", "alt+t"), ("box", LOST), ("server", "start"), ("key", "Return"),
         ("key", "alt+t"), ("box", r"^Vista preliminar - .*Activos por centro", "Escape")], both_users=True),
    # F6 on an asset's centre (LUIS may change it) with the server gone: the lost-connection box; after Reintentar F6 opens the chooser.
    Row("F6 with the server gone asks, and after Reintentar opens the chooser", "Activos",
        [("key", "Tab"), ("key", "Tab"), ("server", "kill"), ("key", "F6"), ("box", LOST), ("server", "start"),
         ("key", "Return"), ("key", "F6"), ("window", r"Centros de actividad|Selección")],
        [("windows", r"Centros de actividad|Selección", 1)]),
    # A new user stored by leaving its code (the server fills its yes/no columns), a name typed and
    # not posted, F4 and Sí: the user is deleted as stored, with no changed-record box.
    Row("F4 on a user just made and typed into deletes it without a changed-record box", "Usuarios",
        [("key", "F3"), ("type", "PRUEBA1"), ("key", "Tab"), ("box", USER_MADE, "Return"),
         ("type", "Usuario de prueba"), ("key", "F4"), ("box", r"¿Eliminar registro\?"), ("key", "s"),
         ("box", r"El usuario PRUEBA1 ya no está en la lista del programa", "Return")],
        [("sql", "select count(*) from USUARIO where CODIGO = 'PRUEBA1'", NOTHING)]),
    # A chooser moved to another row and closed by its window (Alt+F4) takes nothing, as Escape does.
    Row("an asset's centre chooser closed by Alt+F4 leaves the centre as it was", "Activos",
        [("key", "Tab"), ("key", "Tab"), ("key", "F6"), ("window", r"Centros de actividad|Selección"), ("rest",),
         ("key", "Down"), ("key", "alt+F4"), ("rest",)],
        [("windows", r"\] Centros de actividad$|Selección", 0),
         ("sql", "select COD_CENTRO_ACTIVIDAD from OV_ACTIVO where CODIGO = 'CALD01'", [("NAVE2",)])]),
    Row("a new document's asset chooser closed by Alt+F4 stores nothing", "Crear formulario",
        NEW_INCID + [("key", "F6"), ("window", r"Activos|Selección"), ("rest",), ("key", "Down"),
                     ("key", "alt+F4"), ("rest",)],
        [("sql", "select count(*) from OV_TABLA_DATOS where SYS_NRO_DOC > 3", NOTHING)], both_users=True),
    # Ctrl+V with the focus out of Consultas' statement (a menu opened and left) pastes through the
    # program's action into that memo: with nothing on the clipboard it does nothing.
    Row("paste through the program's action with nothing on the clipboard does nothing", "Consultas",
        [("key", "ctrl+d"), ("key", "alt+f"), ("key", "F6"), ("key", "ctrl+v")], [], both_users=True),
    # Another workstation renames the shift this one is renaming in the list: Recargar in the changed-record
    # box shows the stored name, and the next name typed is stored with no box.
    Row("Recargar in Turnos shows the name another workstation stored and the next one is stored", "Turnos",
        [("key", "F5"), ("key", "Tab"), ("type", "Temprano"),
         ("sql", "update OV_TURNO_CAB set NOMBRE = 'Mañana (otro puesto)' where CODIGO = 'MAN'"), ("key", "Tab"),
         ("box", r"Otro usuario ha modificado este registro", "Return"), ("type", "Madrugada"), ("key", "Tab"), ("close",)],
        [("sql", "select NOMBRE from OV_TURNO_CAB where CODIGO = 'MAN'", [("Madrugada",)])], both_users=True),
    # A group's name in the tree edited after F2 and left by opening Lista de ventanas (Ctrl+O): the line
    # end of the pasted text is dropped, as in any one-line field.
    Row("a pasted line end in a tree node's name left by Ctrl+O is dropped", "Grupos de datos",
        [("key", "Up"), ("key", "F2"), ("paste", "ALM9\r\n"), ("key", "ctrl+o"),
         ("box", r"Grupos de datos", "Escape"), ("rest",)],
        [("sql", "select count(*) from OV_GRUPO_ESTAD_DIC_DATO where NOMBRE containing ascii_char(13) or "
                 "NOMBRE containing ascii_char(10)", NOTHING)]),
    # The same name pasted over a centre's name in the list: refused whole as in the record view (the
    # cell's editor used to cut it to its length); no name changes.
    Row("a name pasted longer than its cell in a list is refused, not cut", "Centros de actividad",
        [("key", "Tab"), ("paste", "Centro de mantenimiento preventivo y correctivo de la nave industrial dos"),
         ("box", r"El texto pegado no cabe en Nombre: admite como mucho 60 caracteres y quedaría con 73\.",
          "Return"), ("key", "Tab")],
        [("sql", "select NOMBRE from OV_CENTRO_ACTIVIDAD order by CODIGO",
          [("Nave de montaje",), ("Obra Polígono Norte",), ("Taller central",)])], both_users=True),
    # A new delivery note made by F3, a click into Nº albarán of its empty lines and a product typed: the
    # product goes into the line's Producto (its Nº albarán is the program's), and the description typed
    # right after the note is stored stays. One line is stored, under the note's number.
    Row("a product typed into a new delivery note's empty lines is its line's product", "Albaranes pendientes",
        [("key", "shift+F6"), ("window", r"\] Albarán venta"), ("click in", *NOTE_NUMBER), ("key", "F3"),
         ("rest",), ("click in", *EMPTY_LINES_NUMBER), ("type", "DESPL"), ("key", "Tab"), ("type", "Viaje"),
         ("key", "Tab"), ("rest",)],
        [("sql", "select NRO_ALBARAN, NRO_LINEA, COD_PRODUCTO, DESCRIPCION from LIN_ALBARAN_VENTA "
                 "where NRO_ALBARAN > 1003", [("1004", "10000", "DESPL", "Viaje")]),
         ("sql", "select count(*) from LIN_ALBARAN_VENTA", [("7",)]),
         ("sql", "select count(*) from CAB_ALBARAN_VENTA", [("4",)])], both_users=True),
    # Nº albarán of 1002 typed over with 1005 and left: the note and its lines are renamed, the lines shown
    # follow at once, and a value typed into a line is stored under 1005 with no changed-record box.
    Row("a delivery note renamed in its header stores the next line edit under its new number",
        "Albaranes pendientes",
        [("key", "shift+F6"), ("window", r"\] Albarán venta"), ("click in", *NUMBER_TYPED_OVER), ("key", "End"),
         ("key", "shift+Home"), ("type", "1005"), ("key", "Tab")] + [("key", "Tab")] * 3 +
        [("type", "3"), ("key", "Down"), ("rest",)],
        [("sql", "select NRO_ALBARAN, NRO_LINEA from LIN_ALBARAN_VENTA where NRO_ALBARAN in (1002, 1005) "
                 "order by NRO_LINEA", [("1005", "10000"), ("1005", "20000")]),
         ("sql", "select count(*) from LIN_ALBARAN_VENTA where NRO_ALBARAN = 1005 and NRO_LINEA = 10000 and "
                 "(CANTIDAD = 3 or DESCRIPCION = '3')", [("1",)])],
        both_users=True),
    # A new REVDIA document's Mediciones page: Temperatura 150 is out of its range (-10 to 120). The box comes
    # after the field is left and again on F11; the value stays stored and the document unconfirmed.
    Row("a document's temperature out of its range is said, kept and refuses F11", "Crear formulario",
        NEW_REVDIA + [("type", "TORNO1"), ("key", "Tab"), ("click in", *MEDICIONES), ("type", "150"), ("key", "Tab"),
                      ("box", OUT_OF_RANGE, "Return"), ("key", "F11"), ("box", OUT_OF_RANGE, "Return")],
        [("sql", "select cast(TEMPERATURA as integer), SYS_CONFIRMADO from OV_TABLA_DATOS where SYS_NRO_DOC > 3 "
                 "and SYS_NRO_GRID = -1", [("150", "N")])], both_users=True),
    # Nivel de aceite correcto (yes/no): '-' is refused at the field before the server, 's' is stored as S.
    Row("a document's yes/no item refuses '-' and takes s as S", "Crear formulario",
        NEW_REVDIA + [("type", "TORNO1"), ("key", "Tab"), ("click in", *MEDICIONES), ("click in", *OIL_LEVEL),
                      ("key", "End"), ("key", "BackSpace"), ("type", "-"), ("key", "Tab"),
                      ("box", r"Nivel de aceite correcto solo admite S \(sí\) o N \(no\)\.", "Return"),
                      ("type", "s"), ("key", "Tab")],
        [("sql", "select NIVEL_ACEITE from OV_TABLA_DATOS where SYS_NRO_DOC > 3 and SYS_NRO_GRID = -1", [("S",)])],
        both_users=True),
    # A drag from the description of a new document, whose asset typed names nothing: the box comes up
    # while the button is held and takes the release; answered, the program rests.
    Row("a drag from a memo whose release went to a box leaves the program at rest", "Crear formulario",
        NEW_INCID + [("type", "MO-HORA"), ("drag", 0.569, 0.362, 0.837, 0.561), ("box", REFUSED_CODE, "Return")],
        [("cpu", 3, 0.5)], both_users=True),
    # A space typed into a new state's code and Shift+Tab: blanks are nothing typed, the row is not stored.
    Row("a new row with only a blank typed into it stores nothing", "Recursos y estados",
        [("key", "F3"), ("key", "space"), ("key", "shift+Tab"), ("rest",)],
        [("sql", "select count(*) from OV_RECURSO_ESTADO", [("3",)])], both_users=True),
    # A space typed over a listed state's code and Shift+Tab: blanks are no value, the code is refused
    # and stays as stored.
    Row("a code typed over with a blank is refused and kept", "Recursos y estados",
        [("key", "space"), ("key", "shift+Tab"),
         ("box", r"El campo 'Código' de Estados de recurso debe tener un valor", "Return"), ("rest",)],
        [("sql", "select CODIGO from OV_RECURSO_ESTADO order by 1", [("ACT",), ("BAJA",), ("PROV",)])],
        both_users=True),
    # Insert on a delivery note's line, as F3: the new line waits for what is typed; Escape drops it and
    # the note stays in front as it was.
    Row("Insert on a delivery note's line stores nothing and Escape drops it", "Albaranes pendientes",
        [("key", "shift+F6"), ("window", r"\] Albarán venta"), ("click in", 448, 136), ("key", "Insert"), ("rest",),
         ("key", "Escape"), ("rest",)],
        [("sql", "select count(*) from LIN_ALBARAN_VENTA where NRO_ALBARAN = 1002", [("2",)]),
         ("title", r"\] Albarán venta")], both_users=True),
    # Another product typed over a stored line's product brings its description and price, as on a new line.
    Row("a product typed over a delivery note line's product brings its description and price",
        "Albaranes pendientes",
        [("key", "shift+F6"), ("window", r"\] Albarán venta"), ("click in", 177, 136), ("type", "FILT-AC"),
         ("key", "Tab"), ("rest",)],
        [("sql", "select COD_PRODUCTO, DESCRIPCION, cast(PRECIO_VENTA as numeric(9, 2)) from LIN_ALBARAN_VENTA "
                 "where NRO_ALBARAN = 1002 and NRO_LINEA = 10000",
          [("FILT-AC", "Filtro de aceite de compresor", "18.50")])], both_users=True),
    # A new INCID document with its asset typed (stored on leaving it), then dropped: F4 and Sí delete it
    # whatever items of it the user may not write (Ana reads Requiere parada and may not write it), and
    # Alt+F4 closes the window with no call to confirm it first.
    Row("a new document is deleted by F4 and its window closes unconfirmed", "Crear formulario",
        NEW_INCID + [("type", "TORNO1"), ("key", "Tab"), ("rest",), ("key", "F4"),
                     ("box", r"¿Eliminar registro\?", "s"), ("rest",), ("key", "alt+F4"), ("rest",)],
        [("sql", "select count(*) from OV_TABLA_DATOS where SYS_NRO_DOC > 3", NOTHING), ("windows", DOCUMENT, 0)],
        both_users=True),
    # Temperatura -12,5 in a new REVDIA document, below its range (-10 to 120): the box writes the number as
    # it was typed, with its decimal comma, and the value is stored.
    Row("a temperature with decimals out of its range is said with a decimal comma", "Crear formulario",
        NEW_REVDIA + [("type", "TORNO1"), ("key", "Tab"), ("click in", *MEDICIONES), ("type", "-12,5"), ("key", "Tab"),
                      ("box", r"El valor -12,5 está fuera del rango -10 - 120\.", "Return")],
        [("sql", "select cast(TEMPERATURA * 10 as integer) from OV_TABLA_DATOS where SYS_NRO_DOC > 3 and "
                 "SYS_NRO_GRID = -1", [("-125",)])], both_users=True),
    # 05:00 of Mañana marked (Right to its slot, Space) while another workstation plans Mañana for the first
    # five minutes of that hour and makes the agenda again (the slot partly covered): leaving the row meets
    # the changed-record box, Recargar shows the slot as stored, and Space and closing store the whole hour.
    Row("Recargar on a Turnos agenda row shows the slot as stored and the next mark is stored", "Turnos",
        [("rest",)] + [("key", "Right")] * 5 +
        [("key", "space"), ("sql", "insert into OV_TURNO_LIN (COD_TURNO, NRO_PERIODO) values ('MAN', 61)"),
         ("sql", "update OV_AGENDA set C6 = 'KEL$VARIOS' where FECHA_DESDE = '2000-01-01' and NOMBRE_TABLA = "
                 "'OV_TURNO_LIN' and VISTA_GRANULARIDAD = '60M' and VALOR_CLAVE = 'MAN'"),
         ("key", "Down"), ("box", r"Otro usuario ha modificado este registro", "Return"), ("key", "space"),
         ("close",)],
        [("sql", "select count(*) from OV_TURNO_LIN where COD_TURNO = 'MAN' and NRO_PERIODO between 61 and 72",
          [("12",)]),
         ("sql", "select C6 from OV_AGENDA where NOMBRE_TABLA = 'OV_TURNO_LIN' and VISTA_GRANULARIDAD = '60M' and "
                 "VALOR_CLAVE = 'MAN'", [("MAN",)])],
        both_users=True),
    # The same with the server gone as Sí is answered: after Reintentar the document is still there, and F4 and
    # Sí again delete it; the window then closes.
    Row("a new document deleted by F4 as the server goes is deleted by F4 after Reintentar", "Crear formulario",
        NEW_INCID + [("type", "TORNO1"), ("key", "Tab"), ("rest",), ("key", "F4"), ("box", r"¿Eliminar registro\?"),
                     ("server", "kill"), ("key", "s"), ("box", LOST), ("server", "start"), ("key", "Return"),
                     ("rest",), ("key", "F4"), ("box", r"¿Eliminar registro\?", "s"), ("rest",), ("key", "alt+F4"),
                     ("rest",)],
        [("sql", "select count(*) from OV_TABLA_DATOS where SYS_NRO_DOC > 3", NOTHING), ("windows", DOCUMENT, 0)],
        both_users=True),
    # Prices typed with dots grouping the thousands: ACEITE-5L's 1.234,5 and, a row down, CORREA-A42's 1.234.567.
    Row("a price typed with thousands dots is stored as that number", "Productos",
        [("key", "Tab"), ("key", "Tab"), ("type", "1.234,5"), ("key", "Down"), ("type", "1.234.567"), ("key", "Up"),
         ("rest",)],
        [("sql", "select CODIGO, PRECIO_VENTA from PRODUCTO where CODIGO in ('ACEITE-5L', 'CORREA-A42') order by 1",
          [("ACEITE-5L", "1234.5000"), ("CORREA-A42", "1234567.0000")])], both_users=True),
    # Home and End in the description being typed move in its text, not to the first and last columns.
    Row("Home and End in a cell being typed move in its text", "Productos",
        [("key", "Tab"), ("type", "Aceite"), ("key", "Home"), ("type", "Nuevo "), ("key", "End"), ("type", " 5 l"),
         ("key", "Tab"), ("rest",)],
        [("sql", "select CODIGO, DESCRIPCION from PRODUCTO where DESCRIPCION starting with 'Nuevo'",
          [("ACEITE-5L", "Nuevo Aceite 5 l")]),
         ("sql", "select count(*) from PRODUCTO where CODIGO = 'ACEITE-5L'", [("1",)])], both_users=True),
    # Activos opens on the assets of its first asset's centre (NAVE2: CALD01, CARR01, PUENTE1), the centre its
    # panel shows: the last of them is PUENTE1, not TORNO1, the last of all the assets.
    Row("Activos opens listing only the assets of the centre its panel shows", "Activos",
        [("rest",), ("key", "ctrl+End"), ("key", "Tab"), ("type", "Último de la lista"), ("key", "Tab"), ("rest",)],
        [("sql", "select CODIGO from OV_ACTIVO where NOMBRE = 'Último de la lista'", [("PUENTE1",)])],
        both_users=True),
    # Two delivery notes name a warehouse in Situación: almacén, a key Z_FKS_VIRTUALES declares and the
    # engine does not carry: the warehouse's code changed in a centre's chooser is refused, naming the row
    # that uses it, and nothing is renamed.
    Row("a code rows use through a virtual key is not changed in a chooser", "Centros de actividad",
        [("key", "Tab"), ("key", "Tab"), ("key", "F6"), ("rest",), ("key", "F2"), *[("key", "BackSpace")] * 5,
         ("type", "ALM7"), ("key", "Return"),
         ("box", r"El código 'ALM0\d' no puede pasar a ser 'ALM7': lo usa 1 fila de otras tablas que no cambiaría "
                 r"con él\.", "Return"), ("key", "Escape"), ("key", "Escape"), ("rest",)],
        [("sql", "select CODIGO from ALMACEN order by 1", [("ALM01",), ("ALM02",)]),
         ("sql", "select SIT_COD_ALMACEN from CAB_ALBARAN_VENTA where NRO_ALBARAN in (1001, 1002) order by 1",
          [("ALM01",), ("ALM02",)])],
        setup="insert into Z_FKS_VIRTUALES (ID, POSICION, NOMBRE_TABLA_DET, NOMBRE_CAMPO_DET, NOMBRE_TABLA_CAB, "
              "NOMBRE_CAMPO_CAB) values (1, 1, 'CAB_ALBARAN_VENTA', 'SIT_COD_ALMACEN', 'ALMACEN', 'CODIGO');\n"
              "update CAB_ALBARAN_VENTA set SIT_COD_ALMACEN = iif(NRO_ALBARAN = 1001, 'ALM01', 'ALM02') "
              "where NRO_ALBARAN in (1001, 1002);",
        both_users=True),
    # A key typed over a table's name in Diccionario's list of tables: the name is the database's, the box
    # says it cannot be written, and leaving the row the table keeps its name and its columns.
    Row("a table's name typed over in Diccionario stays as it is", "Diccionario",
        [("rest",), ("click in", 100, 76), ("key", "o"), ("box", r"El campo 'Tabla' es de solo lectura\.", "Return"),
         ("key", "Down"), ("rest",)],
        [("sql", "select count(*) from Z_DIC_CAMPOS where NOMBRE_TABLA = 'ALMACEN'", [("2",)])]),
    # A new asset made in the document's asset chooser (Down past its last row) with a code longer than the
    # column (10): the cell takes no more keys, and its first ten are stored, upper-cased.
    Row("a code longer than its cell in a chooser's new row is stored as far as the cell took it",
        "Crear formulario",
        NEW_INCID + [("key", "F6"), ("rest",), ("key", "ctrl+End"), ("key", "Down"), ("type", "Óscar Núñez"),
                     ("key", "shift+Tab"), ("rest",)],
        [("sql", "select CODIGO from OV_ACTIVO order by 1", ASSETS + [("ÓSCAR NÚÑE",)])], both_users=True),
    # The same after a space keyed into the new cell: the blank takes the first of its ten characters and is
    # trimmed as the code is stored, so nine letters typed are stored.
    Row("a blank keyed before a code longer than its cell takes a character of the cell", "Crear formulario",
        NEW_INCID + [("key", "F6"), ("rest",), ("key", "ctrl+End"), ("key", "Down"), ("key", "space"),
                     ("type", "Óscar Núñez"), ("key", "shift+Tab"), ("rest",)],
        [("sql", "select '[' || CODIGO || ']' from OV_ACTIVO where NOMBRE is null", [("[ ÓSCAR NÚÑ]",)])],
        both_users=True),
    # A new asset posted in the document's asset chooser by Tab: back in its code's cell, Return takes the new
    # asset, not the first of the list, which its row showed.
    Row("Return on a new asset posted in a chooser takes that asset", "Crear formulario",
        NEW_INCID + [("key", "F6"), ("rest",), ("key", "ctrl+End"), ("key", "Down"), ("type", "ZZ1"),
                     ("key", "Tab"), ("rest",), ("key", "shift+Tab"), ("rest",), ("key", "Return"), ("rest",)],
        [("field", "ZZ1"), ("sql", "select CODIGO from OV_ACTIVO order by 1", ASSETS + [("ZZ1",)])], both_users=True),
    # F3 in the warehouses' chooser of a centre, a code, Tab: the new warehouse stays the current row, so the
    # name typed next is its own, and Escape and Sí remove it, not the warehouse listed before it.
    Row("Escape and Sí after F3 in a chooser remove the new row, not another", "Centros de actividad",
        [("key", "Tab"), ("key", "Tab"), ("key", "F6"), ("rest",), ("key", "ctrl+End"), ("key", "F3"),
         ("type", "AAA"), ("key", "Tab"), ("rest",), ("type", "Nuevo"), ("key", "Escape"),
         ("box", NEW_ROW_STORED, "s"), ("rest",)],
        [("sql", "select CODIGO, NOMBRE from ALMACEN order by 1",
          [("ALM01", "Almacén central"), ("ALM02", "Almacén de obra")])], both_users=True),
    # A new document with a spare part typed into its lines (stored by Down), deleted by F4 in its Activo: the
    # line goes with the header, and no row of the document is left.
    Row("a document deleted by F4 in its header is deleted with its lines", "Crear formulario",
        NEW_INCID + [("type", "COMP01"), ("key", "Tab"), ("rest",), ("click in", *NEW_FIRST_PART),
                     ("type", "FILT-AC"), ("key", "Tab"), ("type", "3"), ("key", "Down"), ("rest",),
                     ("click in", *NEW_ASSET), ("key", "F4"), ("box", r"¿Eliminar registro\?", "s"), ("rest",)],
        [("sql", "select count(*) from OV_TABLA_DATOS where SYS_NRO_DOC > 3", NOTHING)], both_users=True),
]


# A spreadsheet's cell pasted into a new record's first field, its line end with it; a name in Spanish,
# then the euro added to it, which not every column can hold (the program refuses it there, keeping the
# text, and the euro is taken back).
FIRST_CELL = "PEÑA1\r\n"
SPANISH_NAME = "Año pingüino ¿sí? ¡Óscar!"
EURO = " 5 €"


def generic_rows():
    """For every window the menus open, one row: Tab and Shift+Tab through an untouched new record, Down
    past the last line, a new record with a cell pasted and valid Spanish, refused and impossible values
    typed, the function keys, Escape and closing. A step marked "?" may bring a box (it is read, checked
    and dismissed); the others may not."""
    flows = ([("key?", "F3")] + [("key", "Tab")] * 5 + [("key", "shift+Tab")] * 5 + [("key?", "Escape")] +
             [("key", "ctrl+End"), ("key", "Down"), ("key", "Down"), ("key", "Up"), ("key?", "Escape")] +
             [("key?", "F3"), ("paste?", FIRST_CELL), ("key?", "Tab"), ("type?", SPANISH_NAME), ("key?", "Tab"),
              ("key?", "shift+Tab"), ("key?", "End"), ("type?", EURO), ("key?", "Tab")] +
             [("key?", "BackSpace")] * len(EURO) + [("key?", "Tab"), ("key?", "Tab"),
              ("type?", "ZZZ9"), ("key?", "Tab"), ("type?", "31/02/2026"), ("key?", "Tab"), ("type?", "12"),
              ("key?", "Tab"), ("key?", "shift+Tab"), ("key?", "Escape"), ("key?", "Escape")] +
             [("key?", k) for k in ("F5", "F5", "F6", "Escape", "F11", "Escape", "F4", "Escape", "shift+F6",
                                    "Escape")] +
             [("close?",)])
    return [Row(f"{entry.caption}: every flow of a form", entry.caption, flows, both_users=True,
                known=KNOWN_GENERIC.get(entry.caption, "")) for entry in menus.entries()]


# Faults of the generic rows still open, by window.
KNOWN_GENERIC = {}
