"""Waking services and the stage: activate_service, set_layout, hibernate_service and hibernate_inactive."""

import unittest

import sim
from sim import Run, service

STAGE = {"left": 240, "top": 8, "right": 8, "bottom": 8, "radius": 8}
PAGES = [{"event": {"page": {"url": f"https://{id}.example.com/", "load_ms": 300}}} for id in "abcd"]
# Enough steps of the clock for a build, its first page load and the reveal under the curtain.
STEPS = [{"advance_ms": 100}] * 12


def layout(id, rect=STAGE, animate=None):
    args = {"rect": rect}
    if animate is not None:
        args["animateMs"] = animate
    return {"id": id, "invoke": "set_layout", "args": args}


def activate(id, service_id, focus=True):
    return {"id": id, "invoke": "activate_service", "args": {"id": service_id, "focus": focus}}


def views(run):
    return {v["label"]: v for v in run.inspected("views")[-1]}


class Showing(unittest.TestCase):
    def test_no_view_is_shown_before_the_first_layout_and_then_at_its_rectangle(self):
        run = Run(state={"services": [service("a")]},
                  lines=[*PAGES, activate(1, "a"), *STEPS, {"inspect": "views"},
                         layout(2), *STEPS, {"inspect": "views"}])
        self.assertEqual(run.answer(1)["ok"], None)
        before, after = run.inspected("views")
        self.assertFalse({v["label"]: v for v in before}["svc-a"]["visible"])
        shown = {v["label"]: v for v in after}["svc-a"]
        self.assertTrue(shown["visible"])
        self.assertEqual(shown["bounds"], [240, 8, 1280 - 248, 820 - 16])

    def test_switching_hides_the_first_and_shows_the_second(self):
        run = Run(state={"services": [service("a"), service("b")]},
                  lines=[*PAGES, layout(1), activate(2, "a"), *STEPS, activate(3, "b"), *STEPS,
                         {"inspect": "views"}])
        seen = views(run)
        self.assertFalse(seen["svc-a"]["visible"])
        self.assertTrue(seen["svc-b"]["visible"])
        self.assertEqual(seen["svc-b"]["bounds"], [240, 8, 1032, 804])

    def test_an_animated_layout_is_placed_at_once_at_its_target(self):
        run = Run(state={"services": [service("a")]},
                  lines=[*PAGES, layout(1), activate(2, "a"), *STEPS,
                         layout(3, {"left": 64, "top": 0, "right": 0, "bottom": 0, "radius": 0}, 240), *STEPS,
                         {"inspect": "views"}])
        self.assertEqual(run.answer(3)["ok"], None)
        self.assertEqual(views(run)["svc-a"]["bounds"], [64, 0, 1216, 820])

    def test_a_disabled_or_unknown_service_is_refused(self):
        run = Run(state={"services": [service("a", enabled=False)]},
                  lines=[layout(1), activate(2, "a"), activate(3, "zz")])
        self.assertEqual(run.answer(2)["error"], "service removed or disabled")
        self.assertEqual(run.answer(3)["error"], "service removed or disabled")


class Layout(unittest.TestCase):
    def test_bad_records_are_refused_with_the_readers_words(self):
        bad = "invalid args `{}` for command `set_layout`: {}"
        cases = [
            ({**STAGE, "hole": [1, 2, 3]}, None, "rect", "invalid length 3, expected an array of length 4"),
            ({**STAGE, "hole": None}, None, "rect", "invalid type: null, expected an array of length 4"),
            ({k: v for k, v in STAGE.items() if k != "radius"}, None, "rect", "missing field `radius`"),
            (STAGE, 240.5, "animateMs", "invalid type: floating point `240.5`, expected u32"),
            (STAGE, -1, "animateMs", "invalid value: integer `-1`, expected u32"),
        ]
        run = Run(lines=[layout(i, rect, animate) for i, (rect, animate, _, _) in enumerate(cases, 1)])
        for i, (_, _, key, reason) in enumerate(cases, 1):
            with self.subTest(key=key, reason=reason):
                self.assertEqual(run.answer(i)["error"], bad.format(key, reason))

    def test_an_unknown_key_is_ignored(self):
        # (A repeated key is refused by the reader, tested beside it: the driver hands the arguments on as
        # it read them, so a repeat never reaches the program from here.)
        run = Run(state={"services": [service("a")]},
                  lines=[*PAGES, layout(1, {**STAGE, "shadow": 3}), activate(2, "a"), *STEPS, {"inspect": "views"}])
        self.assertEqual(run.answer(1)["ok"], None)
        self.assertEqual(views(run)["svc-a"]["bounds"], [240, 8, 1032, 804])


class Sleeping(unittest.TestCase):
    def test_hibernate_inactive_counts_the_slept_and_the_kept(self):
        state = {"services": [service("a"), service("b"), service("c", keepAwake=True), service("d")]}
        lines = [*PAGES, layout(1), activate(2, "a"), *STEPS, {"id": 3, "invoke": "hibernate_inactive"}]
        self.assertEqual(Run(state=state, lines=lines).answer(3)["ok"], [1, 0], "the keep-awake c, loaded at start")
        lines = [*PAGES, layout(1), *[activate(10 + i, id) for i, id in enumerate("dcba")], *STEPS,
                 {"id": 3, "invoke": "hibernate_inactive"},
                 {"inspect": "views"}]
        run = Run(state=state, lines=lines)
        self.assertEqual(run.answer(3)["ok"], [3, 0], "the idle keep-awake c sleeps too")
        self.assertEqual(sorted(views(run)), ["chrome", "svc-a"])

    def test_hibernate_service_closes_the_view_and_says_asleep(self):
        run = Run(state={"services": [service("a"), service("b")]},
                  lines=[*PAGES, layout(1), activate(2, "b"), activate(3, "a"), *STEPS,
                         {"id": 4, "invoke": "hibernate_service", "args": {"id": "b"}},
                         {"id": 5, "invoke": "hibernate_service", "args": {"id": "b"}}, {"inspect": "views"}])
        self.assertEqual(run.answer(4)["ok"], None)
        self.assertEqual(run.answer(5)["ok"], None)
        self.assertNotIn("svc-b", views(run))
        b = [p for p in run.events("runtime") if p["id"] == "b"]
        self.assertEqual(b[-1]["status"], "hibernated")
        self.assertEqual(sum(1 for p in b if p["status"] == "hibernated"), 1, "a second sleep sends nothing")


if __name__ == "__main__":
    sim.main()
