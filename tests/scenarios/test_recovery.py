"""Recovery from failures of the processes behind the service views, the keep-awake loader at start, the
main-thread watchdog, reloading every service, and the start-up line."""

import unittest

import sim
from sim import Run, service

TICK = {"advance_ms": 10_000}
STAGE = {"id": 90, "invoke": "set_layout", "args": {"rect": {"left": 240, "top": 8, "right": 8, "bottom": 8, "radius": 8}}}
STEPS = [{"advance_ms": 100}] * 12
FIGURES = "12288 of 16384 MiB available; commit 18432 of 24576 MiB free"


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


def failure(view, kind="render_exited"):
    return {"event": {"process_failure": kind, "view": f"svc-{view}", "reason": "crashed", "exit_code": -1}}


def statuses(run, id):
    return [p["status"] for p in run.events("runtime") if p["id"] == id]


def ended(run):
    return [l for l in run.logs() if "web process ended" in l]


def live_labels(run):
    return [v["label"] for v in run.inspected("views")[-1]]


class PageProcess(unittest.TestCase):
    def test_where_the_page_was_decides_how_it_comes_back(self):
        on_screen = Run(state={"services": [service("a")]}, lines=[*opened("a"), failure("a"), *STEPS])
        self.assertEqual(ended(on_screen), ["a: web process ended (kind 1, crashed, exit code -1); reloading"])
        seen = statuses(on_screen, "a")
        self.assertEqual(seen[seen.index("hibernated"):][-1], "ready", "rebuilt at once")

        off_screen = Run(state={"services": [service("a"), service("b")]},
                         lines=[*opened("b", "a"), failure("b"), *STEPS, {"inspect": "views"}, activate(9, "b"),
                                *STEPS, {"inspect": "views"}])
        self.assertEqual(ended(off_screen), ["b: web process ended (kind 1, crashed, exit code -1); left asleep"])
        before, after = off_screen.inspected("views")
        self.assertNotIn("svc-b", [v["label"] for v in before], "left asleep")
        self.assertIn("svc-b", [v["label"] for v in after], "woken when opened")
        asleep = [p for p in off_screen.events("runtime") if p["id"] == "b" and p["status"] == "hibernated"]
        self.assertTrue(asleep and asleep[0]["crashed"], "the sleeping record says why")

    def test_a_page_that_keeps_failing_is_left_asleep(self):
        again = Run(state={"services": [service("a")]},
                    lines=[*opened("a"), failure("a"), *STEPS, {"advance_ms": 18_800}, failure("a"), *STEPS])
        self.assertEqual(ended(again), ["a: web process ended (kind 1, crashed, exit code -1); reloading",
                                        "a: web process ended (kind 1, crashed, exit code -1); crashed again within "
                                        "30 s, left asleep"])
        self.assertEqual(statuses(again, "a")[-1], "hibernated")

        third = Run(state={"services": [service("a")]},
                    lines=[*opened("a"), failure("a"), *STEPS, {"advance_ms": 40_000}, failure("a"), *STEPS,
                           {"advance_ms": 40_000}, failure("a"), *STEPS])
        self.assertEqual([l.split(")", 1)[1] for l in ended(third)],
                         ["; reloading", "; reloading", f"; 3 crashes in 10 min ({FIGURES}), left asleep"])
        self.assertEqual(statuses(third, "a")[-1], "hibernated")

    def test_a_keep_awake_page_off_screen_is_loaded_again_in_the_background(self):
        run = Run(state={"services": [service("a", keepAwake=True), service("b")]},
                  lines=[*opened("a", "b"), failure("a"), *STEPS])
        self.assertEqual(ended(run), ["a: web process ended (kind 1, crashed, exit code -1); reloading"])
        seen = statuses(run, "a")
        self.assertEqual(seen[seen.index("hibernated"):][-1], "ready")

    def test_events_of_a_view_already_handled_change_nothing(self):
        run = Run(state={"services": [service("a"), service("b")]},
                  lines=[*opened("b", "a"), failure("b"), failure("b"), *STEPS, failure("a", "other"), *STEPS])
        self.assertEqual(len(ended(run)), 1)


class SharedBrowser(unittest.TestCase):
    def test_one_exit_under_five_views_is_counted_and_told_once_and_each_view_is_handled(self):
        ids = ["e", "d", "c", "b", "a"]
        state = {"services": [service(i, keepAwake=i in "de") for i in ids]}
        lines = [{"id": 80, "invoke": "get_state"}, *opened(*ids)]
        lines += [failure(i, "browser_exited") for i in ids] + STEPS + [TICK] * 8
        run = Run(state=state, lines=lines)
        self.assertEqual([l for l in run.logs() if l.startswith("shared browser exited")],
                         ["shared browser exited (crash 1 this session)"])
        told = [p for p in run.events("notice") if "shared browser" in str(p)]
        self.assertEqual(told, ["The shared browser restarted; your services are coming back."])
        # The keep-awake ones come back through the memory-held list, the rest when opened.
        self.assertEqual(sorted(l.split(")", 1)[1] for l in ended(run)),
                         ["; left asleep", "; left asleep", "; reloading", "; reloading", "; reloading"])
        self.assertTrue(all("(kind 0, crashed, exit code -1)" in l for l in ended(run)))
        self.assertIn("a: web process ended (kind 0, crashed, exit code -1); reloading", ended(run))
        seen = statuses(run, "a")
        self.assertEqual(seen[seen.index("hibernated"):][-1], "ready", "the one on screen is rebuilt")
        recovered = [l for l in run.logs() if l.startswith("memory has recovered")]
        self.assertEqual(sorted(recovered), ["memory has recovered: loading keep-awake d again",
                                             "memory has recovered: loading keep-awake e again"])


class Responsiveness(unittest.TestCase):
    def test_unresponsive_at_once_and_clear_when_the_page_answers(self):
        run = Run(state={"services": [service("a")]},
                  lines=[*opened("a"), {"event": {"responsive": False, "view": "svc-a"}},
                         {"event": {"responsive": False, "view": "svc-a"}},
                         {"event": {"responsive": True, "view": "svc-a"}}])
        self.assertEqual([l for l in run.logs() if ": page " in l], ["a: page not responding", "a: page responding again"])
        marks = [p["unresponsive"] for p in run.events("runtime") if p["id"] == "a"]
        self.assertEqual(marks[-2:], [True, False])


def loader_lines(*steps):
    """Moves the clock in small steps so that the loader's polls run, with `steps` in between."""
    lines = []
    for step in steps:
        lines += [step, *[{"advance_ms": 100}] * 3]
    return lines


def finished(id):
    return {"event": {"page_load": "finished", "view": f"svc-{id}"}}


class KeepAwakeLoader(unittest.TestCase):
    STATE = {"services": [service("a", keepAwake=True), service("b", keepAwake=True), service("c", keepAwake=True),
                          service("d")], "activeService": "d"}

    def loading_order(self, run):
        order = []
        for p in run.events("runtime"):
            if p["status"] == "loading" and p["id"] not in order:
                order.append(p["id"])
        return order

    def test_the_active_service_first_then_each_keep_awake_one_once_the_one_before_has_loaded(self):
        run = Run(state=self.STATE, lines=loader_lines({"advance_ms": 1000}, finished("d"), finished("a"),
                                                       finished("b"), finished("c")))
        self.assertEqual(self.loading_order(run), ["d", "a", "b", "c"])
        # Each one begins only after the one before has finished.
        begun = [run.index(lambda l, i=i: l.get("event") == "runtime" and l["payload"]["id"] == i
                           and l["payload"]["status"] == "loading") for i in "abc"]
        ready = [run.index(lambda l, i=i: l.get("event") == "runtime" and l["payload"]["id"] == i
                           and l["payload"]["status"] == "ready") for i in "dab"]
        self.assertTrue(all(r < b for r, b in zip(ready, begun)), (ready, begun))

    def test_a_load_that_takes_too_long_is_waited_for_six_seconds_and_the_later_ones_for_a_little_over_one(self):
        run = Run(state=self.STATE, lines=[{"advance_ms": 100}] * 100)
        self.assertEqual(self.loading_order(run), ["d", "a", "b", "c"])

    def test_after_a_restart_the_active_service_waits_for_the_window(self):
        run = Run(state=self.STATE, flags=["--restarted"],
                  lines=[*[{"advance_ms": 100}] * 90, {"event": {"tray": "click"}}, TICK, *STEPS])
        self.assertEqual(self.loading_order(run), ["a", "b", "c", "d"])
        self.assertIn("window back: waking d", run.logs())

    def test_low_memory_leaves_the_rest_for_later(self):
        low = {"event": {"memory": {"total_mib": 16_384, "avail_mib": 200}}}
        run = Run(state=self.STATE, lines=loader_lines({"advance_ms": 1000}, finished("d"), low, finished("a"),
                                                       {"advance_ms": 2000}))
        self.assertIn("memory is low: keep-awake services from b on load when opened or once memory recovers",
                      run.logs())
        self.assertEqual(self.loading_order(run), ["d", "a"])

    def test_safe_mode_loads_nothing(self):
        run = Run(state=self.STATE, flags=["--safe-mode"], lines=[*[{"advance_ms": 100}] * 30])
        self.assertEqual(self.loading_order(run), [])


class Watchdog(unittest.TestCase):
    def late_lines(self, run):
        return [l for l in run.logs() if l.startswith("main thread")]

    def test_a_late_answer_is_logged_and_those_of_the_next_ten_seconds_summed_up(self):
        run = Run(lines=[{"advance_ms": 2000}, {"main_busy_ms": 2400}, {"main_busy_ms": 2300}, {"main_busy_ms": 2500},
                         {"main_busy_ms": 2350}, {"main_busy_ms": 2450}, {"advance_ms": 2000}])
        self.assertEqual(self.late_lines(run), [
            "main thread answered after 400 ms",
            "main thread: 4 more late answers in the 10 s after that, the worst 500 ms"])

    def test_a_main_thread_blocked_for_fifteen_seconds(self):
        run = Run(lines=[{"advance_ms": 2000}, {"main_busy_ms": 17_000}])
        self.assertEqual(self.late_lines(run), ["main thread answered after 10000 ms (still busy)",
                                                "main thread answered after 15000 ms"])

    def test_no_probe_while_the_window_is_minimised(self):
        busy = [TICK, {"advance_ms": 2000}, {"main_busy_ms": 5000}]
        shown = Run(lines=busy)
        self.assertTrue(self.late_lines(shown), "the same stall is seen while the window is shown")
        minimised = Run(lines=[{"event": {"window": "minimize"}}, *busy])
        self.assertEqual(self.late_lines(minimised), [])


class ReloadAll(unittest.TestCase):
    def test_nothing_open_answers_nothing_queued_twice(self):
        run = Run(state={"services": [service("a")]},
                  lines=[{"id": 1, "invoke": "reload_all"}, {"id": 2, "invoke": "reload_all"}])
        self.assertEqual(run.answer_text(1), '{"Ok":[0,0]}')
        self.assertEqual(run.answer_text(2), '{"Ok":[0,0]}')
        self.assertIn("reloading 0 of 0 loaded services", run.logs())

    def test_open_services_are_reloaded_two_seconds_apart_and_a_second_call_sees_the_run(self):
        run = Run(state={"services": [service("a"), service("b"), service("c")]},
                  lines=[*opened("c", "b", "a"), {"id": 20, "invoke": "reload_all"}, {"advance_ms": 1000},
                         {"id": 21, "invoke": "reload_all"}, *[{"advance_ms": 1000}] * 5,
                         {"id": 22, "invoke": "reload_all"}])
        self.assertEqual(run.answer_text(20), '{"Ok":[3,0]}')
        self.assertIn(run.answer_text(21), ['{"Err":[0,3]}', '{"Err":[1,3]}'])
        self.assertEqual(run.answer_text(22), '{"Ok":[3,0]}', "the first run has ended")

    def test_a_blank_or_unresponsive_view_is_rebuilt_rather_than_reloaded(self):
        for name, event in [("blank", {"history": {"url": "about:blank", "canBack": False, "canForward": False},
                                       "view": "svc-a"}),
                            ("unresponsive", {"responsive": False, "view": "svc-a"})]:
            with self.subTest(name):
                run = Run(state={"services": [service("a")]},
                          lines=[*opened("a"), {"event": event}, {"id": 20, "invoke": "reload_all"}, *STEPS])
                self.assertEqual(run.answer_text(20), '{"Ok":[1,0]}')
                seen = statuses(run, "a")
                self.assertIn("hibernated", seen, "the view was closed")
                self.assertEqual(seen[-1], "ready", "and built again")

    def test_the_tray_item_reloads_too_and_says_when_a_run_is_going(self):
        run = Run(state={"services": [service("a"), service("b")]},
                  lines=[*opened("b", "a"), {"event": {"tray": "pick", "item": "reload_all"}},
                         {"event": {"tray": "pick", "item": "reload_all"}}])
        self.assertIn("reloading 2 of 2 loaded services", run.logs())
        self.assertIn("reload all: already reloading (1 of 2)", run.logs())


class StartupLine(unittest.TestCase):
    def line(self, run):
        return [l for l in run.logs() if l.startswith("start: ")]

    def test_the_line_sums_up_machine_engine_and_settings(self):
        state = {"services": [service("a", keepAwake=True), service("b", enabled=False, keepAwake=True),
                              service("c")],
                 "settings": {"hardwareAcceleration": True, "maxBackground": 3, "hibernateAfterMinutes": 45}}
        safe = Run(state=state, flags=["--safe-mode"], options=["--system={\"cores\":4}"])
        self.assertEqual(self.line(safe), [
            "start: Ombrix 0.1.0, Windows 10.0.22631, WebView2 131.0.2903.86, 16384 MiB, 4 cores; 3 services (2 on, "
            "1 keep-awake), background cap 3, sleep after 45 min, hardware acceleration on, safe mode"])
        state["settings"]["hardwareAcceleration"] = False
        plain = Run(state=state, options=["--system={\"memory\":null,\"webview2\":null}"])
        self.assertEqual(self.line(plain), [
            "start: Ombrix 0.1.0, Windows 10.0.22631, WebView2 unknown, memory unknown, 8 cores; 3 services (2 on, "
            "1 keep-awake), background cap 3, sleep after 45 min, hardware acceleration off"])


if __name__ == "__main__":
    sim.main()
