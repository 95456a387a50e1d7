"""Random keys and clicks in one form from a printed seed, replayed exactly, and a failing list of events
made as short as it can be (delta debugging, each try from a fresh start)."""

import random
import time

from session import Failure, Session

# F1 is left out (help), Alt+F4 and the Archivo menu too (they end the program, which is no fault), and
# Ctrl+P (the system's print dialog, not the program's).
KEYS = (["Tab", "shift+Tab", "Return", "Escape", "Up", "Down", "Left", "Right", "Prior", "Next", "Home", "End",
         "ctrl+Home", "ctrl+End", "Delete", "BackSpace", "space"] + [f"F{n}" for n in range(2, 13)] +
        [f"shift+F{n}" for n in (5, 6)] + [f"ctrl+{c}" for c in "abcdefghijklmnorstuvwxyz"])
TEXTS = ["a", "z", "7", "0", "1", "x", "PRU", "DESPL", "MO-HORA", "TORNO1", "XX", "31/02/2026", "08:01", "12,5", "-3"]
BURST = 4


def events(seed, form, count):
    """The seed's events for the form: keys, texts and clicks at points inside the window (fractions)."""
    rng = random.Random(f"{seed}/{form}")
    result = []
    for _ in range(count):
        r = rng.random()
        if r < 0.55:
            result.append(("key", rng.choice(KEYS)))
        elif r < 0.85:
            result.append(("type", rng.choice(TEXTS)))
        else:
            result.append(("click", round(rng.uniform(0.02, 0.98), 3), round(rng.uniform(0.02, 0.98), 3)))
    return result


def play(run, user, entry, evts, log=lambda s: None):
    """Plays the events in the form from a fresh start; answers (steps, events) or raises Failure."""
    session = Session(run, user, log=log)
    try:
        form = open_form(session, entry)
        for start in range(0, len(evts), BURST):
            burst = evts[start:start + BURST]
            active = session.active()
            if active is None or active.wid == session.program.main:
                form = open_form(session, entry)
                active = session.active()
            for event in burst:
                if event[0] == "click":
                    geometry = session.display.geometry(active.wid) if active else None
                    if geometry:
                        x, y, w, h = geometry
                        session.input.click(x + int(event[1] * w), y + int(event[2] * h))
                        session.events += 1
                else:
                    session.do(event)
            where = f"events {start + 1}-{start + len(burst)} {burst}"
            session.check(where, allow_box=".")
        return session.steps, session.events
    finally:
        session.close()


def open_form(session, entry):
    window = session.open(entry, 10)
    session.check(f"open {entry.caption}", allow_box=".")
    return window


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
