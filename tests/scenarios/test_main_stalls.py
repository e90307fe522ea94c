"""A main thread busy for longer than every wait on it: each kind of work that waits for the main thread meets
the stall, gives up or finishes late, and the program goes on whole."""

import unittest

import sim
from sim import Run, service

STAGE_RECT = {"left": 240, "top": 8, "right": 8, "bottom": 8, "radius": 8}
STAGE = {"id": 90, "invoke": "set_layout", "args": {"rect": STAGE_RECT}}
STEPS = [{"advance_ms": 100}] * 12
# Past the longest wait for the main thread (the data store removal's 30 s) and past the watchdog's.
BUSY_MS = 40_000


def activate(id, service_id):
    return {"id": id, "invoke": "activate_service", "args": {"id": service_id, "focus": True}}


def pages(*ids):
    return [{"event": {"page": {"url": f"https://{i}.example.com/", "load_ms": 300}}} for i in ids]


def opened(*ids):
    """Scripts the pages and opens the services in order: the last one is active on the stage."""
    lines = [*pages(*ids), STAGE]
    for n, id in enumerate(ids):
        lines += [activate(n + 1, id), *STEPS]
    return lines


def busy(line=None, then=()):
    stall = {"main_busy_ms": BUSY_MS}
    if line is not None:
        stall["with"] = line
    return [stall, *STEPS, *then]


def labels(run):
    return [v["label"] for v in run.inspected("views")[-1]]


def last_status(run, id):
    return [p["status"] for p in run.events("runtime") if p["id"] == id][-1]


# Each case: the state, the lines that set it up, the stall (with the work it starts), and what must hold
# once the main thread is free again; a case's `then` lines follow the stall.
CASES = [
    ("sleep of an idle service by the housekeeping",
     {"services": [service("a"), service("b")], "settings": {"hibernateAfterMinutes": 1}},
     [*opened("a", "b"), {"advance_ms": 50_000}], busy(),
     lambda t, run: (t.assertEqual(last_status(run, "a"), "hibernated"),
                     t.assertNotIn("svc-a", labels(run), "closed once the main thread came back"))),
    ("sleep asked for by the chrome",
     {"services": [service("a"), service("b")]},
     opened("a", "b"), busy({"id": 40, "invoke": "hibernate_service", "args": {"id": "a"}}),
     lambda t, run: (t.assertNotIn("svc-a", labels(run)), t.assertIn("svc-b", labels(run)))),
    ("wake of a sleeping service, asked for during the stall",
     {"services": [service("a"), service("b")]},
     [*opened("a"), *pages("b")], busy(activate(40, "b"), then=[activate(41, "b"), *STEPS]),
     lambda t, run: (t.assertEqual(run.answer(40).get("error"), "window not ready"),
                     t.assertEqual(run.answer(41), {"id": 41, "ok": None}, "asked again once the stall is over"),
                     t.assertEqual(last_status(run, "b"), "ready"))),
    ("wake of a sleeping service, its page loading as the stall begins",
     {"services": [service("a"), service("b")]},
     [*opened("a"), *pages("b"), activate(40, "b"), {"advance_ms": 100}], busy(),
     lambda t, run: (t.assertIn("svc-b", labels(run)), t.assertEqual(last_status(run, "b"), "ready"))),
    ("stage slide",
     {"services": [service("a")]},
     opened("a"), busy({"id": 40, "invoke": "set_layout",
                        "args": {"rect": {"left": 64, "top": 0, "right": 0, "bottom": 0, "radius": 0},
                                 "animateMs": 240}}),
     lambda t, run: t.assertEqual([v["bounds"] for v in run.inspected("views")[-1] if v["label"] == "svc-a"],
                                  [[64, 0, 1216, 820]])),
    ("recovery of a failed load",
     {"services": [service("a")]},
     opened("a"), busy({"event": {"load_failed": {"view": "svc-a", "status": 7, "http": 0}}}),
     lambda t, run: t.assertIn("svc-a", labels(run))),
    ("housekeeping of the window put away and back",
     {"services": [service("a")], "settings": {"hibernateAfterMinutes": 30}},
     [*opened("a"), {"event": {"window": "minimize"}}, {"advance_ms": 10_000}, {"event": {"window": "unminimize"}}],
     busy({"event": {"window": "focus_gained"}}),
     lambda t, run: t.assertIn("svc-a", labels(run))),
    ("service update closing the developer tools",
     {"services": [service("a", devtools=True)], "settings": {"devtools": True}},
     opened("a"), busy({"id": 40, "invoke": "update_service", "args": {"service": service("a", devtools=False)}}),
     lambda t, run: t.assertIn("ok", run.answer(40))),
    ("service update switching the sound",
     {"services": [service("a")]},
     opened("a"), busy({"id": 40, "invoke": "update_service", "args": {"service": service("a", muted=True)}}),
     lambda t, run: t.assertIn("ok", run.answer(40))),
]


class StalledMainThread(unittest.TestCase):
    def test_every_kind_of_waiting_work_outlives_a_stall_past_its_deadline(self):
        for name, state, setup, stall, holds in CASES:
            with self.subTest(name):
                run = Run(state=state, lines=[*setup, *stall, {"inspect": "views"},
                                              {"id": 99, "invoke": "get_state"}])
                self.assertEqual(run.rc, 0, run.stderr[-3000:])
                self.assertIn("main thread answered after", " ".join(run.logs()), "the stall was one")
                self.assertIn("ok", run.answer(99), "the program still answers")
                holds(self, run)


if __name__ == "__main__":
    sim.main()
