"""The entries of the demo's menus that open a window, as a user reaches them: the menu's Alt letter, then
Down to the entry, then Return. Archivo (Salir ends the program) and Ayuda (about boxes) are left out."""

import dataclasses

MENUS = {
    ("Configuración", "c"): ["Usuarios", "Grupos de datos", "Diccionario de datos", "Plantillas de formularios",
                             None, "Granularidades de agenda", "Grupos de privilegios", "Tipos de dato",
                             "Procedimientos de datos", "Conexiones activas"],
    ("Fichas", "f"): ["Centros de actividad", "Activos", "Turnos", "Recursos", "Estados de recurso", "Almacenes",
                      "Terceros", "Productos", "Recursos y estados"],
    ("Formularios", "o"): ["Crear formulario", "Ver formularios"],
    ("Informes", "i"): ["Activos por centro", "Albaranes entre fechas", "Albaranes pendientes", "Consultas SQL"],
    ("Herramientas", "h"): ["Diccionario", "Consultas", "Usuarios (clic en el menú)"],
}


@dataclasses.dataclass
class Entry:
    menu: str
    top: str
    index: int
    caption: str
    then: tuple = ()  # keys after the window opens (a document's template taken, a chooser opened)

    def __repr__(self):
        return f"{self.menu} > {self.caption}"


def entries():
    return [Entry(menu, top, index, caption) for (menu, top), captions in MENUS.items()
            for index, caption in enumerate(captions) if caption]


def entry(caption):
    return next(e for e in entries() if e.caption == caption)


def forms():
    """The windows the monkey opens: every entry's and a new document (its first template taken)."""
    return entries() + [dataclasses.replace(entry("Crear formulario"), caption=DOCUMENT, then=("Return",))]


def targets(choosers=()):
    """The monkey's windows: the forms, and the choosers (F6) of fields found in them, given as (form,
    Tabs from its first field), named as "Activos > F6 2" for the chooser after two Tabs."""
    found = forms()
    by_caption = {e.caption: e for e in found}
    return found + [chooser(by_caption[form], tabs) for form, tabs in choosers]


def chooser(form, tabs):
    return dataclasses.replace(form, caption=f"{form.caption} > F6 {tabs}", then=form.then + ("Tab",) * tabs + ("F6",))


DOCUMENT = "Crear formulario > INCID"
