#!/usr/bin/env python3
"""The real program under a user's hands: the scenario table and the seeded monkey, driven by X input
events only, on a private display, server and demo database. Prints what ran and fails on any fault."""

import argparse
import os
import re
import signal
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import menus  # noqa: E402
import monkey  # noqa: E402
import scenarios  # noqa: E402
from session import Failure, Session  # noqa: E402
from world import Run  # noqa: E402


class Tally:
    def __init__(self):
        self.events = self.steps = self.seeds = self.rows = 0
        self.failures = []
        self.monkey = {}  # (size, user): [forms, steps, events]
        self.memory = {}  # (size, user, form): the program's memory at the end of each seed's session

    def add(self, steps, events):
        self.steps += steps
        self.events += events

    def climbs(self):
        """The monkey's forms whose program memory grew at every seed of a soak (four at least), by a fifth."""
        return [f"the program's memory climbs over the seeds in {form} [{size} {user}]: {values} MB"
                for (size, user, form), values in self.memory.items()
                if len(values) >= 4 and all(b > a for a, b in zip(values, values[1:])) and values[-1] > 1.2 * values[0]]

    def add_monkey(self, size, user, steps, events):
        self.add(steps, events)
        forms = self.monkey.setdefault((size, user), [0, 0, 0])
        forms[0], forms[1], forms[2] = forms[0] + 1, forms[1] + steps, forms[2] + events


def run_row(run, row, tally, log):
    session = Session(run, row.user, row.settings, log=log, setup=row.setup)
    try:
        scenarios.play(session, row)
        tally.add(session.steps, session.events)
    except Failure as failure:
        tally.add(session.steps, session.events)
        shot = session.screenshot(f"{row.name}-{run.size}-{row.user}")
        raise Failure(f"{failure}\n  screenshot: {shot}{session.program.trace_tail(8)}") from None
    finally:
        session.close()


def scenario_part(run, args, tally, log):
    for row in scenarios.rows():
        if args.only and not re.search(args.only, row.name):
            continue
        if row.user not in args.users and not row.both_users:
            continue
        for user in (args.users if row.both_users else [row.user]):
            row_for = row.for_user(user)
            started = time.monotonic()
            tally.rows += 1
            try:
                run_row(run, row_for, tally, log)
                print(f"ok    {row_for.name} [{run.size} {user}] ({time.monotonic() - started:.0f} s)", flush=True)
            except Failure as failure:
                if row.known:
                    print(f"KNOWN {row_for.name} [{run.size} {user}] ({row.known}): {failure}", flush=True)
                    continue
                tally.failures.append(f"{row_for.name} [{run.size} {user}]: {failure}")
                print(f"FAIL  {row_for.name} [{run.size} {user}]: {failure}", flush=True)


def chosen(run, args, user, log):
    """The monkey's windows whose titles match --form: the forms, and the choosers found in those of
    them whose choosers could match."""
    def wanted(caption):
        return not args.form or re.search(args.form, caption)
    searched = [form for form in menus.forms()
                if any(wanted(menus.chooser(form, tabs).caption) for tabs in range(monkey.CHOOSER_TABS + 1))]
    found = monkey.choosers(run, user, searched, log) if searched else []
    return [e for e in menus.targets(found) if wanted(e.caption)]


def monkey_part(run, args, tally, log, seeds, deadline):
    targets = {}
    for seed in seeds:
        if deadline and time.monotonic() > deadline:
            break
        tally.seeds += 1
        for user in args.users:
            if user not in targets:
                targets[user] = chosen(run, args, user, log)
            for entry in targets[user]:
                if deadline and time.monotonic() > deadline:
                    return
                evts = monkey.events(seed, entry.caption, args.events, user, args.lose_server)
                try:
                    steps, count, memory = monkey.play(run, user, entry, evts)
                    tally.add_monkey(run.size, user, steps, count)
                    if memory is None:
                        print(f"ok    monkey seed {seed} {entry.caption} [{run.size} {user}] (Salir chosen "
                              "after the lost connection)", flush=True)
                        continue
                    tally.memory.setdefault((run.size, user, entry.caption), []).append(round(memory))
                    print(f"ok    monkey seed {seed} {entry.caption} [{run.size} {user}] ({memory:.0f} MB)",
                          flush=True)
                except (Failure, RuntimeError, OSError) as failure:
                    print(f"FAIL  monkey seed {seed} {entry.caption} [{run.size} {user}]: {failure}", flush=True)
                    short = evts
                    if args.shrink > 0:
                        started = time.monotonic()
                        short = monkey.shrink(run, user, entry, evts, failure, args.shrink, log=print)
                        args.shrink -= time.monotonic() - started
                    replay = (f"bash scripts/userflow --replay {seed} --form '^{re.escape(entry.caption)}$' "
                              f"--users {user} --size {run.size} --events {args.events}" +
                              (" --lose-server" if args.lose_server else ""))
                    tally.failures.append(f"monkey seed {seed} in {entry.caption} [{run.size} {user}]: {failure}\n"
                                          f"  replay: {replay}\n  shrunk ({len(short)} of {len(evts)} events): "
                                          f"{short}")


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--size", action="append", help="WIDTHxHEIGHT (repeat for several)")
    parser.add_argument("--users", default="LUIS", help="LUIS,ANA")
    parser.add_argument("--only", help="run only the scenario rows whose name matches")
    parser.add_argument("--no-scenarios", action="store_true")
    parser.add_argument("--seeds", default="", help="monkey seeds, e.g. 1,2,3")
    parser.add_argument("--minutes", type=float, default=0,
                        help="monkey for this long at each size: the seeds, then new ones")
    parser.add_argument("--replay", type=int, help="replay one monkey seed (with --form)")
    parser.add_argument("--form", help="the monkey's forms: titles matching")
    parser.add_argument("--events", type=int, default=24, help="monkey events per form and seed")
    parser.add_argument("--lose-server", action="store_true",
                        help="the monkey stops the server at a seeded moment of each form's events")
    parser.add_argument("--shrink", type=float, default=0, help="seconds to shrink failing seeds, in all")
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "userflow-artifacts"))
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    args.users = args.users.split(",")
    log = print if args.verbose else (lambda s: None)
    seeds = [int(s) for s in args.seeds.split(",") if s]
    if args.replay is not None:
        seeds, args.no_scenarios = [args.replay], True
    tally = Tally()
    started = time.monotonic()
    for size in args.size or ["1366x768"]:
        width, height = (int(v) for v in size.split("x"))
        run = Run(args.program, width, height, args.artifacts, log=log)
        run.size = size
        try:
            if not args.no_scenarios:
                scenario_part(run, args, tally, log)
            deadline = time.monotonic() + args.minutes * 60 if args.minutes else 0
            monkey_part(run, args, tally, log, seeds, deadline)
            seed = max(seeds, default=0) + 1
            while deadline and time.monotonic() < deadline:
                monkey_part(run, args, tally, log, [seed], deadline)
                seed += 1
        except Exception:
            tally.failures.append(traceback.format_exc())
        finally:
            run.close()
    tally.failures += tally.climbs()
    print(f"userflow: {tally.rows} scenario rows, {tally.seeds} seeds, {tally.steps} steps, {tally.events} events "
          f"in {time.monotonic() - started:.0f} s; {len(tally.failures)} failed")
    for (size, user), (forms, steps, events) in tally.monkey.items():
        print(f"  monkey [{size} {user}]: {forms} forms passed, {steps} steps, {events} events")
    for failure in tally.failures:
        print("  - " + failure.replace("\n", "\n    "))
    return 1 if tally.failures else 0


if __name__ == "__main__":
    sys.exit(main())
