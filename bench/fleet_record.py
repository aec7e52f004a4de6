#!/usr/bin/env python3
"""A fleet's run record for measuring vn818fw-report: runs on many PCs, each over a few printers,
with the lines the tool writes (same events, same fields in the same order), mostly upgrades,
some printers up to date, some failed downloads, and now and then a run killed mid-transfer.

Usage: fleet_record.py [--lines N] [--printers P] [--seed S] > fleet.jsonl
Writes exactly N lines (the last run is cut where the count is reached, as a killed run would
be). Every one of the P printers appears; the same seed gives the same file.
"""

import argparse
import datetime
import json
import random
import sys
import uuid

COMPONENTS = ("USB", "MAIN", "DSP", "TABLE")
SLOTS = {"USB": "USB", "DSP": "DSP", "TABLE": "TABLE"}


def dumps(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def version(major, minor):
    return "%02X.%02X" % (major, minor)


class Fleet:
    def __init__(self, printers, rng):
        self.rng = rng
        self.serials = ["VN%06d" % n for n in range(1, printers + 1)]
        # What each printer runs, as (major, minor) per component.
        self.installed = {
            s: {c: (1, rng.randrange(0, 4)) for c in COMPONENTS} for s in self.serials
        }
        self.order = []
        self.time = datetime.datetime(2026, 3, 2, 7, 30, 0, tzinfo=datetime.timezone.utc)

    def next_printers(self, count):
        """Printers in turns, each turn in a new order, so every printer is reached."""
        out = []
        while len(out) < count:
            if not self.order:
                self.order = self.serials[:]
                self.rng.shuffle(self.order)
            serial = self.order.pop()
            if serial not in out:
                out.append(serial)
        return out

    def stamp(self, step_ms):
        self.time += datetime.timedelta(milliseconds=step_ms)
        return self.time.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (self.time.microsecond // 1000)


def run_lines(fleet, rng, images):
    """The lines of one run, as a generator."""
    run = str(uuid.UUID(int=rng.getrandbits(128), version=4))
    computer = "SERVICE-PC%d" % rng.randrange(1, 400)
    serials = fleet.next_printers(rng.choice((1, 1, 1, 2, 2, 3, 4)))
    killed = rng.random() < 0.01

    def head(event, step_ms=3):
        return {
            "format": 1,
            "run": run,
            "time": fleet.stamp(step_ms),
            "computer": computer,
            "tool": "1.0.0",
            "event": event,
        }

    line = head("run_start", rng.randrange(60_000, 3_600_000))
    line.update(
        settings_file="C:\\fw\\upgrade.ini",
        options=["--summary", "--record", "C:\\fw\\runs.jsonl"],
        force_download=False,
        density_target=5,
        images=[
            {
                "slot": slot,
                "path": image["path"],
                "size": image["size"],
                "sha256": image["sha256"],
                "sha256_error": None,
                "stamp": version(*image["version"]),
                "stamp_error": None,
            }
            for slot, image in images.items()
        ],
    )
    yield line
    line = head("printers_listed")
    line.update(
        count=len(serials),
        printers=[
            {"printer": n + 1, "serial": s, "serial_hex": s.encode().hex()}
            for n, s in enumerate(serials)
        ],
    )
    yield line

    counts = dict(upgraded=0, up_to_date=0, failed=0)
    for number, serial in enumerate(serials, 1):
        installed = fleet.installed[serial]

        def event(name, step_ms=5, **fields):
            line = head(name, step_ms)
            line.update(printer=number, serial=serial, serial_hex=serial.encode().hex())
            line.update(fields)
            return line

        yield event("printer", installed={c: version(*installed[c]) for c in COMPONENTS})
        yield event("board", board_id="R7734100", board="new PCB")
        sent = []
        failed = None
        for component in COMPONENTS:
            slot = "MAIN_NEWPCB" if component == "MAIN" else SLOTS[component]
            image = images[slot]
            newer = image["version"] > installed[component]
            yield event(
                "component_decision",
                component=component,
                image=slot,
                decision="send" if newer else "skip",
                reason="newer" if newer else "same_version",
                printer_version=version(*installed[component]),
                image_version=version(*image["version"]),
                stamp_error=None,
            )
        for component in COMPONENTS:
            slot = "MAIN_NEWPCB" if component == "MAIN" else SLOTS[component]
            image = images[slot]
            if image["version"] <= installed[component] or failed:
                continue
            before, after = version(*installed[component]), version(*image["version"])
            yield event(
                "download_announced",
                **{
                    "component": component,
                    "image": slot,
                    "path": image["path"],
                    "from": before,
                    "to": after,
                    "sha256": image["sha256"],
                    "size": image["size"],
                },
            )
            if killed:
                return
            ok = rng.random() > 0.03
            yield event(
                "download_finished",
                rng.randrange(2000, 9000),
                component=component,
                image=slot,
                result="ok" if ok else "failed",
                bytes=image["size"] if ok else image["size"] // 4,
                duration_ms=rng.randrange(2000, 9000),
                error_code=0 if ok else 2600,
                error_text=None if ok else "Error\ufffdF USB communication error(2600)",
            )
            sent.append({"component": component, "from": before, "to": after})
            if not ok:
                failed = component
                break
            installed[component] = image["version"]
            yield event("rewrite_wait", 60000, component=component, wait_ms=60000)
        density = None
        if not failed and sent:
            yield event(
                "readiness", ready=True, last_status=0, error_code=None, error_text=None
            )
            before = rng.randrange(3, 6)
            density = "raised" if before < 5 else "kept"
            yield event(
                "density",
                target=5,
                result=density,
                before=before,
                after=5 if before < 5 else None,
                error_code=None,
                error_text=None,
            )
            yield event(
                "verification",
                verified=True,
                report_read=True,
                components=[
                    {
                        "component": s["component"],
                        "printer_version": s["to"],
                        "image_version": s["to"],
                        "match": True,
                    }
                    for s in sent
                ],
            )
        outcome = "failed" if failed else ("upgraded" if sent else "up_to_date")
        counts[outcome] += 1
        yield event(
            "printer_outcome",
            outcome=outcome,
            board="new PCB",
            sent=sent,
            failed_step=("%s download" % failed) if failed else None,
            error_code=2600 if failed else None,
            error_text="Error\ufffdF USB communication error(2600)" if failed else None,
            ready=True if sent and not failed else None,
            density=density or "not_run",
            verified=True if sent and not failed else None,
        )
    line = head("run_end")
    line.update(
        outcome="failed" if counts["failed"] else "completed",
        exit_status=1 if counts["failed"] else 0,
        duration_ms=rng.randrange(60_000, 400_000),
        printers=dict(
            total=len(serials),
            upgraded=counts["upgraded"],
            up_to_date=counts["up_to_date"],
            failed=counts["failed"],
            not_reached=0,
            passed_over=0,
            not_ready=0,
            not_verified=0,
        ),
    )
    yield line


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--printers", type=int, default=10_000)
    parser.add_argument("--seed", type=int, default=818)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    fleet = Fleet(args.printers, rng)
    out = sys.stdout
    written = 0
    release = 0
    while written < args.lines:
        # A new package every so often: the images move on, so printers have something to take.
        if written >= release:
            release += args.lines // 4 + 1
            step = release // (args.lines // 4 + 1)
            images = {
                slot: {
                    "path": "%s_%d.bin" % (slot.lower(), step),
                    "size": rng.randrange(4096, 600_000),
                    "sha256": "%064x" % rng.getrandbits(256),
                    "version": (1, 3 + step),
                }
                for slot in ("USB", "MAIN_NEWPCB", "DSP", "TABLE")
            }
        for line in run_lines(fleet, rng, images):
            out.write(dumps(line))
            out.write("\n")
            written += 1
            if written == args.lines:
                break
    return 0


if __name__ == "__main__":
    sys.exit(main())
