"""Random keys and clicks in one form from a printed seed, replayed exactly, and a failing list of events
made as short as it can be (delta debugging, each try from a fresh start)."""

import json
import os
import random
import time

from session import Failure, Session
from world import SOURCE, wait_for

# F1 is left out (help), Alt+F4 and the Archivo menu too (they end the program, which is no fault), and
# Ctrl+P (the system's print dialog, not the program's).
KEYS = (["Tab", "shift+Tab", "Return", "Escape", "Up", "Down", "Left", "Right", "Prior", "Next", "Home", "End",
         "ctrl+Home", "ctrl+End", "Delete", "BackSpace", "space"] + [f"F{n}" for n in range(2, 13)] +
        [f"shift+F{n}" for n in (5, 6)] + [f"ctrl+{c}" for c in "abcdefghijklmnorstuvwxyz"])
TEXTS = ["a", "z", "7", "0", "1", "x", "s", "n", "PRU", "DESPL", "MO-HORA", "TORNO1", "XX", "31/02/2026", "08:01", "12,5", "-3",
         # Spanish, the euro and the other Windows-1252 signs, and a text past most fields' size.
         "ñ", "PEÑA", "cañón", "Óscar Núñez", "pingüino", "¿Qué? ¡Sí!", "Coste 12 €", "Škoda Œuvre", "“Nave” – 2",
         "Revisión anual del compresor de la nave dos, según el fabricante"]
# A spreadsheet's cell (its line end kept), a row of cells, several lines.
PASTES = ["ALM9\r\n", "PRU\tPrueba\t12,5", "línea uno\nlínea dos\n"]
# The menus' Alt letters (Archivo, which ends the program, left out): a second form mid-session.
MENU_KEYS = ["alt+c", "alt+f", "alt+o", "alt+i", "alt+h"]
BURST = 4


def point(rng):
    return round(rng.uniform(0.02, 0.98), 3), round(rng.uniform(0.02, 0.98), 3)


# Each kind of event with its share: keys, texts, pastes, clicks (left, double, right), the wheel, drags,
# a menu, Alt+F4 on the form in front (its question answered by the events after it: s, n, Return, Escape).
KINDS = [(0.44, lambda rng: ("key", rng.choice(KEYS))), (0.22, lambda rng: ("type", rng.choice(TEXTS))),
         (0.05, lambda rng: ("paste", rng.choice(PASTES))), (0.12, lambda rng: ("point", *point(rng))),
         (0.04, lambda rng: ("point", *point(rng), 1, 2)), (0.03, lambda rng: ("point", *point(rng), 3)),
         (0.03, lambda rng: ("point", *point(rng), rng.choice((4, 5)), 3)),
         (0.03, lambda rng: ("drag", *point(rng), *point(rng))), (0.03, lambda rng: ("key", rng.choice(MENU_KEYS))),
         (0.01, lambda rng: ("close",))]


def events(seed, form, count, user="LUIS", lose_server=False):
    """The seed's events for the form and user: keys, texts, pastes and clicks at points inside the
    window (fractions); with lose_server, the server stopped at a moment among them."""
    rng = random.Random(f"{seed}/{form}/{user}")
    result = []
    for _ in range(count):
        r = rng.random()
        for share, make in KINDS:
            r -= share
            if r < 0:
                break
        result.append(make(rng))
    if lose_server:
        result.insert(rng.randrange(count + 1), ("server", "kill"))
    return result


def play(run, user, entry, evts, log=lambda s: None):
    """Plays the events in the form from a fresh start; answers (steps, events, the program's memory at
    the end in MB, None when its user chose to end it) or raises Failure."""
    session = Session(run, user, log=log)
    try:
        open_form(session, entry)
        for start in range(0, len(evts), BURST):
            burst = evts[start:start + BURST]
            active = session.active()
            if active is None or active.wid == session.program.main:
                open_form(session, entry)
            where = f"events {start + 1}-{start + len(burst)} {burst}"
            for event in burst:
                session.do(event)
            try:
                if not session.server.process:
                    reconnect(session, where)
                session.check(where, allow_box=".")
            except Failure:
                # A click on Salir in the lost-connection question ends the program: no fault.
                if not session.chose_exit():
                    raise
                if not session.server.process:
                    session.server.start()
                session.check_rows(where)
                return session.steps, session.events, None
        return session.steps, session.events, session.program.memory_mb()
    finally:
        session.close()


def reconnect(session, where):
    """The server back, and each question about the lost connection answered Reintentar (Return)."""
    session.server.start()
    for _ in range(5):
        box = session.active()
        if not box or not box.is_box:
            return
        session.check(where, allow_box=".", check_rows=False)
        session.do(("key", "Return"))
    raise Failure(f"{where}: the questions about the lost connection keep coming")


def open_form(session, entry):
    session.open(entry, 10)
    if entry.then:
        session.idle()
        session.do(("key", *entry.then))
    session.check(f"open {entry.caption}", allow_box=".")


# How far from a form's first field the search for choosers goes, in Tabs.
CHOOSER_TABS = 8


def choosers(run, user, forms, log=print):
    """The fields of the forms whose F6 opens a chooser, as (form's caption, Tabs from its first field):
    each form opened once and F6 pressed at each Tab, what opened closed by Escape; of the fields with
    the same chooser (a list's column on each row) the first. Kept among the run's artifacts for the
    same program, demo database, user and forms."""
    stat = os.stat(run.executable)
    demo = max(os.stat(os.path.join(folder, name)).st_mtime_ns
               for folder, _, names in os.walk(os.path.join(SOURCE, "db")) for name in names)
    key = {"program": [stat.st_size, stat.st_mtime_ns], "demo": demo, "user": user, "tabs": CHOOSER_TABS,
           "forms": [form.caption for form in forms]}
    path = os.path.join(run.artifacts, f"choosers-{user}.json")
    try:
        with open(path) as f:
            kept = json.load(f)
        if kept["key"] == key:
            found = [tuple(found) for found in kept["choosers"]]
            print(f"choosers [{user}], as found before in this build: {named(found)}", flush=True)
            return found
    except (OSError, ValueError, KeyError):
        pass
    started, found = time.monotonic(), []
    for form in forms:
        session = Session(run, user, log=log)
        try:
            open_form(session, form)
            window, titles = session.active(), set()
            for tabs in range(CHOOSER_TABS + 1):
                if tabs:
                    session.do(("key", "Tab"))
                title = window and chooser_title(session, window)
                if title and title not in titles:
                    titles.add(title)
                    found.append((form.caption, tabs))
        finally:
            session.close()
    print(f"choosers [{user}], found in {time.monotonic() - started:.0f} s: {named(found)}", flush=True)
    with open(path, "w") as f:
        json.dump({"key": key, "choosers": found}, f)
    return found


def named(choosers):
    return ", ".join(f"{form} > F6 {tabs}" for form, tabs in choosers) or "none"


def chooser_title(session, form):
    """The title of the chooser F6 opens in the form (None when it opens none): a window the form owns
    that is no box (a question, a calendar or a text's editor) nor a record's form (its title names
    the record). What opened is closed."""
    before = {w.wid for w in session.windows()}

    def new():
        return [w for w in session.windows() if w.wid not in before]
    session.do(("key", "F6"))
    session.idle()
    session.display.wm_sync()
    title = next((w.title for w in new() if not w.is_box and w.owner == form.wid and " - " not in w.title), None)
    for _ in range(4):
        if not new():
            return title
        session.do(("key", "Escape"))
        session.idle()
        wait_for(lambda: not new(), 2.0)
    raise Failure(f"F6 in {form.title} opened {new()}, which Escape does not close")


def kind_of(failure):
    """What a failure is, without the step it happened at or the trace: the same fault when shrinking."""
    text = str(failure).split("\n")[0]
    return text.split(": ", 1)[1].split("'")[0][:60] if ": " in text else text


def shrink(run, user, entry, evts, failure, budget_s, log=print):
    """ddmin over the events: the shortest list found within the budget that fails the same way."""
    target = kind_of(failure)
    deadline = time.monotonic() + budget_s

    def fails(candidate):
        try:
            play(run, user, entry, candidate)
            return False
        except Failure as e:
            return kind_of(e) == target

    n = 2
    while len(evts) >= 2 and time.monotonic() < deadline:
        chunk = max(1, len(evts) // n)
        subsets = [evts[i:i + chunk] for i in range(0, len(evts), chunk)]
        reduced = False
        for i, subset in enumerate(subsets):
            if time.monotonic() >= deadline:
                break
            complement = [e for j, s in enumerate(subsets) if j != i for e in s]
            for candidate in (subset, complement):
                if candidate and len(candidate) < len(evts) and fails(candidate):
                    evts, n, reduced = candidate, max(2, n - 1 if candidate is complement else 2), True
                    log(f"  shrunk to {len(evts)} events")
                    break
            if reduced:
                break
        if not reduced:
            if n >= len(evts):
                break
            n = min(len(evts), n * 2)
    return evts
