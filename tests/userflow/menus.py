"""The forms the demo's menus open, found the way a user finds them: each entry of each menu tried in turn
(Alt+letter, Down, Return), the window it opens noted and closed."""

import json
import os
import time

from world import wait_for

# The menus walked, by their Alt letter. Archivo (Salir ends the program) and Ayuda (about boxes and
# the window list, no forms) are left out.
TOP_MENUS = [("Configuración", "c"), ("Fichas", "f"), ("Formularios", "o"), ("Informes", "i"),
             ("Herramientas", "h")]
MAX_ENTRIES = 30


class Entry:
    def __init__(self, menu, top, index, title, kind):
        self.menu, self.top, self.index, self.title, self.kind = menu, top, index, title, kind

    def as_dict(self):
        return vars(self)

    def __repr__(self):
        return f"{self.menu} > {self.title} ({self.kind}, alt+{self.top} Down x{self.index})"


def close_window(session, wid):
    """Closes a window as its user does (Alt+F4), answering "No" to a question on the way."""
    session.input.key("alt+F4")
    for _ in range(3):
        session.idle()
        if wait_for(lambda: wid not in {w.wid for w in session.windows()}, 3):
            return True
        box = session.active()
        if box and box.is_dialog and box.wid != wid:
            session.input.key("Escape")
        else:
            session.input.key("alt+F4")
    return False


def discover(session):
    entries = []
    for menu, top in TOP_MENUS:
        titles = []
        empty = 0
        for index in range(MAX_ENTRIES):
            before = {w.wid for w in session.windows()}
            session.open_menu(top, index)
            session.idle()
            new = wait_for(lambda: [w for w in session.windows() if w.wid not in before], 3) or []
            if not new:
                session.input.key("Escape", "Escape")
                session.idle()
                empty += 1
                if empty >= 3:
                    break
                continue
            empty = 0
            window = new[-1]
            time.sleep(0.3)
            title = next((w.title for w in session.windows() if w.wid == window.wid), window.title)
            if title in titles:
                close_window(session, window.wid)
                break
            titles.append(title)
            entries.append(Entry(menu, top, index, title, "dialog" if window.is_dialog else "form"))
            for w in reversed(new):
                close_window(session, w.wid)
            session.known_boxes.clear()
    return entries


def load_or_discover(session, cache):
    if cache and os.path.exists(cache):
        return [Entry(**d) for d in json.load(open(cache))]
    entries = discover(session)
    if cache:
        json.dump([e.as_dict() for e in entries], open(cache, "w"), ensure_ascii=False, indent=1)
    return entries
