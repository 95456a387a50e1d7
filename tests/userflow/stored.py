"""What the demo database stores, read whole before and after each step, and the difference judged against
what the user typed and where: a key renamed outside its own form, a typed text stored cut or mangled, a
line end or TAB in a single-line column, a row that nothing was typed into."""

import dataclasses
import re

# Tables the program keeps by itself (settings, connections, debug rows, the agenda made from the shifts,
# its forms' register).
OWN_BOOKS = {"Z_REGISTRO", "Z_DEPURACION", "TPV_DATOS_CONEXION", "Z_TABLAS_TEMPORALES", "OV_AGENDA", "Z_FORM",
             "Z_FORM_COMPONENT"}
# Columns the program fills in a new document, not the user.
FILLED = {"SYS_COD_PLANTILLA", "SYS_REGISTRADO"}
# A document's header (its lines share its number): a header with a line typed into is no empty row.
DOCUMENTS, HEADER_LINE = "OV_TABLA_DATOS", "-1"
# The tables each form edits, by its title: a key may change only in a form of its table.
FORMS = {
    "Usuarios": {"USUARIO", "OV_USUARIO_PRIV"}, "Grupos de datos": {"OV_GRUPO_ESTAD_DIC_DATO"},
    "Diccionario de datos": {"OV_DIC_DATO", "OV_DIC_DATO_VAL_PERM", "OV_DIC_DATO_PRIV"},
    "Plantillas de formularios": {"OV_FORM_PLANTILLA_CAB", "OV_FORM_PLANTILLA_LIN", "OV_FORM_PLANTILLA_DET"},
    "Granularidades de agenda": {"OV_VISTA_GRANULARIDAD"}, "Grupos de privilegios": {"OV_GRUPO_PRIV"},
    "Tipos de dato": {"OV_TIPO_DATO"}, "Procedimientos de datos": {"OV_PROC"},
    "Centros de actividad": {"OV_CENTRO_ACTIVIDAD"}, "Activos": {"OV_ACTIVO"},
    "Turnos": {"OV_TURNO_CAB", "OV_TURNO_LIN"}, "Recursos": {"OV_RECURSO"},
    "Estados de recurso": {"OV_RECURSO_ESTADO"}, "Recursos y estados": {"OV_RECURSO", "OV_RECURSO_ESTADO"},
    "Almacenes": {"ALMACEN"}, "Terceros": {"TERCERO"}, "Productos": {"PRODUCTO"},
    "Formularios": {"OV_TABLA_DATOS"}, "Formularios existentes": {"OV_TABLA_DATOS"},
    "Albarán venta": {"CAB_ALBARAN_VENTA", "LIN_ALBARAN_VENTA"},
    "Albaranes de venta": {"CAB_ALBARAN_VENTA", "LIN_ALBARAN_VENTA"},
    "Diccionario": {"Z_DIC_TABLAS", "Z_DIC_CAMPOS", "Z_DIC_CAMPOS_EXT", "Z_FKS_VIRTUALES"},
}
EVERY = "*"  # Consultas SQL runs any statement typed
FORMS["Consultas SQL"] = FORMS["Consultas"] = {EVERY}
CONTROLS = {"<CR>": "\r", "<LF>": "\n", "<TAB>": "\t"}
TEXT_TYPES = {14, 37}  # CHAR, VARCHAR
BLOB = 261


@dataclasses.dataclass
class Table:
    name: str
    columns: list  # names, the key's first
    keys: int  # how many of the columns are the primary key
    texts: set  # single-line text columns
    blobs: set
    defaults: dict  # column: its default's literal text (None when not a literal)
    sizes: dict  # text column: how many characters it holds


def schema(rows):
    """The demo's tables as the catalogue describes them (rows reads a select)."""
    found = rows("select trim(f.RDB$RELATION_NAME), trim(f.RDB$FIELD_NAME), t.RDB$FIELD_TYPE, "
                 "cast(coalesce(f.RDB$DEFAULT_SOURCE, t.RDB$DEFAULT_SOURCE) as varchar(200)), "
                 "t.RDB$CHARACTER_LENGTH, "
                 "(select s.RDB$FIELD_POSITION from RDB$RELATION_CONSTRAINTS c join RDB$INDEX_SEGMENTS s on "
                 "s.RDB$INDEX_NAME = c.RDB$INDEX_NAME where c.RDB$RELATION_NAME = f.RDB$RELATION_NAME and "
                 "c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and s.RDB$FIELD_NAME = f.RDB$FIELD_NAME) from RDB$RELATION_FIELDS f join RDB$FIELDS t on "
                 "t.RDB$FIELD_NAME = f.RDB$FIELD_SOURCE join RDB$RELATIONS r on r.RDB$RELATION_NAME = "
                 "f.RDB$RELATION_NAME where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 and r.RDB$RELATION_TYPE = 0 and "
                 "t.RDB$COMPUTED_BLR is null order by 1, 6 nulls last, f.RDB$FIELD_POSITION")
    tables = {}
    for name, column, kind, default, length, key in found:
        table = tables.setdefault(name, Table(name, [], 0, set(), set(), {}, {}))
        table.columns.append(column)
        table.keys += key is not None
        if int(kind) in TEXT_TYPES:
            table.texts.add(column)
            if length:
                table.sizes[column] = int(length)
        elif int(kind) == BLOB:
            table.blobs.add(column)
        if default:
            literal = default.strip()[len("default"):].strip()
            table.defaults[column] = literal.strip("'") if literal[:1] == "'" or literal[:1].isdigit() else None
    return tables


def spell(column):
    for mark, char in CONTROLS.items():
        column = f"replace({column}, ascii_char({ord(char)}), '{mark}')"
    return column


def select(table):
    """One select of a table's rows: its name first, text columns with their control characters spelled,
    blobs by their hash."""
    def value(column):
        return f"hash({column})" if column in table.blobs else spell(column) if column in table.texts else column
    columns = ", ".join(f"{value(c)} as C{i}" for i, c in enumerate(table.columns))
    return f"select '{table.name}' as T, {columns} from {table.name}"


def digest(table):
    """One select of a table's rows as one text each: its name, its key and a hash of the other columns."""
    key = " || '|' || ".join(spell(f"coalesce({c}, '')") for c in table.columns[:table.keys]) or "''"
    rest = " + ".join(f"coalesce(mod(hash({c}), 1000000007), 7) * {i + 1}"
                      for i, c in enumerate(table.columns[table.keys:])) or "0"
    return f"select '{table.name}' || '|' || {key} || '|' || ({rest}) as D from {table.name}"


class Store:
    """The rows of every table as last read, by table and key: {table: {key: (values...)}}. Each read
    takes a digest of every table and reads whole only the tables whose digest changed."""

    def __init__(self, rows, tables, start=None):
        self.rows, self.tables = rows, tables
        self.sums = {name: {} for name in tables}
        self.full = {name: {} for name in tables}
        if start:
            self.sums = {name: dict(v) for name, v in start.sums.items()}
            self.full = {name: dict(v) for name, v in start.full.items()}
        self.read()

    def read(self):
        """The changes since the last read."""
        sums = {name: {} for name in self.tables}
        for (line,) in self.rows(";\n".join(digest(t) for t in self.tables.values())):
            name, rest = line.split("|", 1)
            key, value = rest.rsplit("|", 1)
            sums[name][key] = value
        changed = [self.tables[n] for n in self.tables if sums[n] != self.sums[n]]
        full = {t.name: {} for t in changed}
        if changed:
            for row in self.rows(";\n".join(select(t) for t in changed)):
                table = self.tables[row[0]]
                values = tuple(spelled(v) for v in row[1:])
                full[table.name][values[:table.keys]] = values
        found = []
        for table in changed:
            old, new = self.full[table.name], full[table.name]
            found += [Change(table, k, old.get(k), new.get(k)) for k in old.keys() | new.keys()
                      if old.get(k) != new.get(k)]
        self.sums = sums
        self.full.update(full)
        return found


def spelled(value):
    for mark, char in CONTROLS.items():
        value = value.replace(mark, char) if value else value
    return value


def tables_of(title):
    """The tables of the form with this window title ("[DEMO] Activos - CALD01")."""
    name = re.sub(r" - .*$", "", re.sub(r"^.*\] ", "", title))
    return FORMS.get(name, set())


@dataclasses.dataclass
class Change:
    table: Table
    key: tuple
    old: tuple  # None for a new row
    new: tuple  # None for a removed row

    def where(self):
        return f"{self.table.name} {'/'.join(str(k) for k in self.key)}"


def judge(found, after, typed, recent, own, asked=False, blanks=0):
    """The faults in the changes: typed are the texts typed so far, recent those typed lately and not
    edited since (each must be stored whole where it went), own the tables of the forms the user had
    open; asked, whether the program asked before changing a code that other rows use; blanks, how many
    spaces were keyed so far. Answers texts naming the table, the key and the two values."""
    found = [c for c in found if c.table.name not in OWN_BOOKS]
    return ((renamed(found, own) if not asked else []) +
            [f for c in found for f in text_faults(c, recent, blanks)] +
            [f"{c.where()}: a row stored that nothing was typed into: {named(c.table, c.new)}"
             for c in found if empty(c, after, typed)])


def renamed(found, own):
    """Keys that changed: a removed and a new row of the same table with the same values besides the key."""
    faults = []
    for gone in (c for c in found if c.new is None):
        keys = gone.table.keys
        for came in (c for c in found if c.old is None and c.table is gone.table):
            rest = gone.old[keys:]
            if rest == came.new[keys:] and any(v not in (None, "") for v in rest) and \
                    not {gone.table.name, EVERY} & own:
                faults.append(f"{gone.where()}: its key became {'/'.join(came.key)} in a window that is not "
                              f"{gone.table.name}'s own form: {named(gone.table, gone.old)}")
    return faults


def text_faults(change, recent, blanks=0):
    if change.new is None:
        return []
    faults = []
    for i, column in enumerate(change.table.columns):
        value, old = change.new[i], change.old[i] if change.old else None
        if column not in change.table.texts or not value or value == old:
            continue
        if any(c in value for c in "\r\n\t"):
            faults.append(f"{change.where()}: {column} holds a line end or TAB: {old!r} -> {value!r}")
        for text in recent:
            if mangled(text, value, old, recent, change.table.sizes.get(column), blanks):
                faults.append(f"{change.where()}: {column} stored {value!r} (before {old!r}) for the typed "
                              f"{text!r}")
    return faults


def taken(text, value, size, blanks):
    """The typed text as far as a cell of size characters took it: a text longer than the column stops
    there, as the user sees while typing, and blanks keyed into the cell before it (trimmed when stored)
    took room too, at most one for each space keyed."""
    if size and len(text) > size and size - blanks <= len(value) <= size:
        return text[:len(value)]
    return text


def mangled(text, value, old, recent=(), size=None, blanks=0):
    """Whether a stored value is a typed text cut (its start alone, after what the field held, or its end
    alone; not another text typed; the start a cell of the column's size took is whole), with letters or
    signs lost or replaced, or its letters' case changed other than upper-cased whole."""
    text, value = text.strip(), value.strip()
    if len(text) < 4:
        return False
    text = taken(text, value, size, blanks).strip()
    folded, value_folded, was = text.casefold(), value.casefold(), (old or "").casefold()
    if folded in was:
        return False
    if value_folded == folded:
        return value not in (text, text.upper())
    if folded in value_folded or value_folded in (t.strip().casefold() for t in recent):
        return False
    if lossy(folded, value_folded):
        return True
    cuts = range(3, len(text))
    return any(value_folded in (folded[:n], was.strip() + folded[:n]) or value_folded == folded[-n:] for n in cuts)


def lossy(text, value):
    """Whether a value is the text with letters or signs beyond ASCII replaced (one for one) or dropped."""
    if len(value) == len(text):
        return all(a == b or ord(a) > 127 for a, b in zip(text, value))
    return value == "".join(c for c in text if ord(c) < 128).strip()


def empty(change, after, typed):
    """A new row none of whose values anyone typed: every column besides the key null or its default,
    and no typed text in the key. A document's header with a line typed into is not, nor a row that is
    a key alone."""
    table = change.table
    # A row of a key alone (a slot marked in a shift) is its own value.
    if change.old is not None or change.new is None or table.keys == len(table.columns):
        return False
    if not all(blank(table, c, v) for c, v in zip(table.columns[table.keys:], change.new[table.keys:])):
        return False
    if any(k and any(typed_into(t.casefold(), k.casefold()) for t in typed) for k in change.key):
        return False
    if table.name == DOCUMENTS and change.key[2] == HEADER_LINE:
        lines = [v for k, v in after[DOCUMENTS].items() if k[0] == change.key[0] and k != change.key]
        return not any(not all(blank(table, c, x) for c, x in zip(table.columns[3:], v[3:])) for v in lines)
    return True


def typed_into(text, key):
    """Whether a key holds a typed text: the text itself, the text within it, or the text cut at the
    column's size as an edit's maximum length cuts typing (its start, 3 characters or more)."""
    return text == key or (len(text) >= 3 and text in key) or (len(key) >= 3 and text.startswith(key))


def blank(table, column, value):
    """Whether a value is one nobody typed: null, empty, the column's default, a zero (a trigger's
    amount) or filled by the program."""
    if value in (None, "") or column in FILLED or _number(value) == 0:
        return True
    if column in table.defaults:
        default = table.defaults[column]
        return default is None or value.strip() == default or _number(value) == _number(default)
    return False


def _number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def named(table, values):
    return ", ".join(f"{c}={v!r}" for c, v in zip(table.columns, values) if v not in (None, ""))
