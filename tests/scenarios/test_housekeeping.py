"""The housekeeping tick: resume from suspend, the wait on the wall clock, the window put away and back,
the idle timeout of the active service, the automatic lock, memory relief and check-while-asleep visits."""

import unittest

import sim
from sim import Run, service

TICK = {"advance_ms": 10_000}
STAGE = {"id": 90, "invoke": "set_layout", "args": {"rect": {"left": 240, "top": 8, "right": 8, "bottom": 8, "radius": 8}}}
STEPS = [{"advance_ms": 100}] * 12
MARK = {"inspect": "session"}


def activate(id, service_id):
    return {"id": id, "invoke": "activate_service", "args": {"id": service_id, "focus": True}}


def pages(*ids):
    return [{"event": {"page": {"url": f"https://{i}.example.com/", "load_ms": 300}}} for i in ids]


def between_marks(run):
    """The log lines and traces of each stretch between two MARK lines."""
    parts = [[]]
    for line in run.lines:
        if "session_watch" in line:
            parts.append([])
        elif "log" in line:
            parts[-1].append(line["log"])
        elif "trace" in line:
            parts[-1].append(line["trace"])
        elif line.get("event") == "runtime":
            parts[-1].append(f"{line['payload']['id']} {line['payload']['status']}")
    return parts


def statuses(run, id):
    return [p["status"] for p in run.events("runtime") if p["id"] == id]


class Resume(unittest.TestCase):
    def test_a_twenty_minute_suspend_is_noticed_once_and_the_retry_follows_five_seconds_later(self):
        run = Run(lines=[TICK, {"wall_jump_ms": 1_200_000}, MARK, {"advance_ms": 4_999}, MARK, {"advance_ms": 1}, MARK])
        resumed = [l for l in run.logs() if l.startswith("resumed from suspend")]
        self.assertEqual(resumed, ["resumed from suspend (1200 s away, 1200 s of it not counted by the clock); "
                                   "retrying failed pages in 5 s"])
        parts = between_marks(run)
        self.assertIn(resumed[0], parts[0])
        self.assertNotIn("retry failed pages", parts[1])
        self.assertIn("retry failed pages", parts[2])
        self.assertNotIn("trim session caches", run.traces(), "the monotonic clock counted none of it")

    def test_the_wall_clock_set_forward_ends_the_wait_at_once_and_set_back_does_not(self):
        forward = Run(lines=[TICK, {"event": {"window": "minimize"}}, {"wall_jump_ms": 300_000}, MARK])
        self.assertIn("resumed from suspend (300 s away, 300 s of it not counted by the clock); "
                      "retrying failed pages in 5 s", between_marks(forward)[0])
        self.assertIn("window put away (visible true, minimized true)", between_marks(forward)[0])
        back = Run(lines=[TICK, {"event": {"window": "minimize"}}, {"wall_jump_ms": -3_600_000}, MARK,
                          {"advance_ms": 9_999}, MARK, {"advance_ms": 1}, MARK])
        parts = between_marks(back)
        put_away = "window put away (visible true, minimized true)"
        self.assertEqual((put_away in parts[0], put_away in parts[1], put_away in parts[2]), (False, False, True))
        self.assertFalse([l for l in back.logs() if l.startswith("resumed from suspend")])


class Window(unittest.TestCase):
    def test_put_away_past_the_timeout_sleeps_the_active_service_and_its_return_wakes_it(self):
        state = {"services": [service("a")], "settings": {"hibernateAfterMinutes": 30}}
        lines = [*pages("a"), STAGE, activate(1, "a"), *STEPS, TICK, {"event": {"window": "minimize"}}, TICK,
                 MARK, *[TICK] * 186, MARK, {"event": {"window": "unminimize"}},
                 {"event": {"window": "focus_gained"}}, *STEPS, MARK]
        run = Run(state=state, lines=lines)
        parts = between_marks(run)
        self.assertIn("window put away (visible true, minimized true)", parts[0])
        self.assertIn("window put away past the timeout: hibernating a", parts[1])
        self.assertIn("window back: waking a", parts[2])
        seen = statuses(run, "a")
        self.assertEqual(seen.count("hibernated"), 1)
        self.assertEqual(seen[-1], "ready", "woken when the window came back")

    def test_a_keep_awake_active_service_stays_awake_however_long_the_window_is_away(self):
        state = {"services": [service("a", keepAwake=True)], "settings": {"hibernateAfterMinutes": 30}}
        run = Run(state=state, lines=[*pages("a"), STAGE, activate(1, "a"), *STEPS, {"event": {"window": "minimize"}},
                                      *[TICK] * 190])
        self.assertNotIn("hibernated", statuses(run, "a"))
        self.assertFalse([l for l in run.logs() if "hibernating" in l])


class Memory(unittest.TestCase):
    def test_critical_memory_sleeps_the_two_least_recently_used_and_says_why(self):
        state = {"services": [service("a"), service("b"), service("c"), service("d")],
                 "settings": {"maxBackground": 0}}
        lines = [*pages("a", "b", "c", "d"), STAGE]
        for n, id in enumerate("dcba"):
            lines += [activate(n + 1, id), *STEPS]
        lines += [{"event": {"memory": {"total_mib": 16_384, "avail_mib": 200}}}, TICK]
        run = Run(state=state, lines=lines)
        figures = "200 of 16384 MiB available; commit 16384 of 32768 MiB free"
        self.assertIn(f"memory critically low: {figures}", run.logs())
        self.assertIn(f"memory is low ({figures}): hibernating d", run.logs())
        self.assertIn(f"memory is low ({figures}): hibernating c", run.logs())
        self.assertEqual(statuses(run, "d")[-1], "hibernated")
        self.assertEqual(statuses(run, "b")[-1], "ready")


class Visits(unittest.TestCase):
    def test_a_service_asleep_half_an_hour_is_checked_put_back_after_its_page_settles_and_the_next_waits(self):
        state = {"services": [service("a"), service("b"), service("c")], "settings": {"checkAsleepMinutes": 30}}
        lines = [*pages("a", "b", "c"), STAGE, activate(1, "b"), *STEPS, activate(2, "c"), *STEPS,
                 activate(3, "a"), *STEPS, {"id": 4, "invoke": "hibernate_service", "args": {"id": "b"}},
                 {"id": 5, "invoke": "hibernate_service", "args": {"id": "c"}}, *STEPS, *[TICK] * 170,
                 *[TICK, MARK] * 30]
        run = Run(state=state, lines=lines)
        parts = between_marks(run)
        tick_of = lambda text: [i for i, p in enumerate(parts) if text in p]
        checks = tick_of("checking b while asleep")
        self.assertEqual(len(checks), 1)
        self.assertGreater(checks[0], 0, "not before the marked ticks began")
        ready = [i for i in tick_of("b ready") if i >= checks[0]][0]
        asleep_again = [i for i in tick_of("b hibernated") if i >= checks[0]][0]
        self.assertEqual(asleep_again - ready, 5, "the first tick 45 s or more after the page was ready")
        self.assertEqual(tick_of("checking c while asleep"), [asleep_again + 6], "a minute after the last visit")

    def test_on_battery_at_fifteen_percent_no_service_is_checked(self):
        state = {"services": [service("a"), service("b")], "settings": {"checkAsleepMinutes": 30}}
        lines = [{"event": {"power": {"battery": True, "percent": 15}}}, *pages("a", "b"), STAGE, activate(1, "b"),
                 *STEPS, activate(2, "a"), *STEPS, {"id": 3, "invoke": "hibernate_service", "args": {"id": "b"}},
                 *[TICK] * 200]
        run = Run(state=state, lines=lines)
        self.assertNotIn("checking b while asleep", run.logs())


if __name__ == "__main__":
    sim.main()
