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



def targets():
    """The monkey's windows: every entry's, a new document (its first template taken), and the choosers
    (F6) of fields, as "Activos > F6 2" for the chooser after two Tabs."""
    found = entries() + [dataclasses.replace(entry("Crear formulario"), caption=DOCUMENT, then=("Return",))]
    by_caption = {e.caption: e for e in found}
    return found + [dataclasses.replace(by_caption[form], caption=f"{form} > F6 {tabs}",
                                        then=by_caption[form].then + ("Tab",) * tabs + ("F6",))
                    for form, tabs in CHOOSERS]


DOCUMENT = "Crear formulario > INCID"
# Fields with a chooser, by window and the Tabs from its first field to them: a new document's asset,
# resource and centre, an asset's centre.
CHOOSERS = [(DOCUMENT, 0), (DOCUMENT, 1), (DOCUMENT, 2), ("Activos", 2)]
