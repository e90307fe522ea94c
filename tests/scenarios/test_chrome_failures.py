"""The chrome's failure chain, its rebuild after the browser process ended, and the unresponsive note."""

import unittest

import sim
from sim import Run

DETAILS = ", crashed, exit code -1"


def crashes_at(seconds, kind="render_exited"):
    lines, now = [], 0
    for t in seconds:
        if t > now:
            lines.append({"advance_ms": (t - now) * 1000})
            now = t
        lines.append({"event": {"process_failure": kind, "details": DETAILS}})
    return lines + [{"inspect": "chrome"}]


class FailureChain(unittest.TestCase):
    def test_failures_less_than_30_s_apart_form_a_chain_and_the_third_quits(self):
        cases = [
            # crash times (s) → exit code of the run, reloads of the page
            ([0, 30, 40], None, 3),  # 40 s and 10 s: the second of a chain
            ([0, 29, 58], 1, 2),
            ([0, 30, 60], None, 3),
            ([0, 10], None, 2),
        ]
        for times, code, reloads in cases:
            with self.subTest(times=times):
                run = Run(lines=crashes_at(times))
                reloading = [l for l in run.logs() if l.endswith("; reloading")]
                self.assertEqual(len(reloading), reloads)
                self.assertEqual(reloading[0], f"chrome: web process ended (renderer exited{DETAILS}); reloading")
                if code is None:
                    self.assertEqual(run.inspected("chrome")[0]["reloads"], reloads)
                    self.assertEqual(run.exit()["exit"], 0)
                else:
                    self.assertIn(f"chrome: web process ended (renderer exited{DETAILS}) 3 times in a row; "
                                  "quitting instead of restarting in a loop", run.logs())
                    self.assertEqual(run.exit()["exit"], code)
                    self.assertEqual(run.rc, code)

    def test_an_unresponsive_page_is_noted_at_most_once_a_minute_and_never_counts(self):
        lines = []
        for advance in (0, 59, 1, 1):
            if advance:
                lines.append({"advance_ms": advance * 1000})
            lines.append({"event": {"process_failure": "render_unresponsive"}})
        run = Run(lines=lines + [{"event": {"process_failure": "other"}}, {"inspect": "chrome"}])
        self.assertEqual(run.logs().count("chrome: web process not responding"), 2)
        self.assertEqual(run.inspected("chrome")[0]["reloads"], 0)
        self.assertEqual(run.exit()["exit"], 0)

    def test_notices_wait_again_after_a_failure_until_the_chrome_reads_its_state(self):
        run = Run(files={"config/state.json/x": "a folder where the file should be"}, lines=[
            {"id": 1, "invoke": "get_state"},
            {"event": {"process_failure": "render_exited"}},
            {"write_file": {"path": "@config@/state.json", "text": "{}"}},
            {"advance_ms": 10000},
            {"id": 2, "invoke": "get_state"},
        ])
        self.assertIn("state can be read again", run.logs())
        again = run.index(lambda l: l.get("payload") == "Settings are available again: restart Ombrix to load them.")
        self.assertGreater(again, run.index(lambda l: l.get("id") == 2))
        # The load's own notice reached the chrome at its first read of the state.
        self.assertEqual(len(run.events("notice")), 2)
        first_notice = run.index(lambda l: l.get("event") == "notice")
        self.assertLess(first_notice, run.index(lambda l: "process ended" in l.get("log", "")))


class Rebuild(unittest.TestCase):
    def rebuild_run(self, failures, steps, before=()):
        lines = list(before) + [
            {"event": {"fail_webview_creations": {"count": failures, "reason": "no browser"}}},
            {"event": {"process_failure": "browser_exited", "details": DETAILS}},
        ]
        lines += [{"advance_ms": 250}] * steps
        return Run(lines=lines + [{"inspect": "chrome"}])

    def test_twenty_failed_rebuilds_end_the_run_with_code_1(self):
        run = self.rebuild_run(20, 20)
        self.assertEqual(run.logs().count("chrome: not rebuilt yet (no browser), retrying"), 20)
        self.assertIn("chrome: could not be rebuilt; quitting", run.logs())
        self.assertEqual(run.exit()["exit"], 1)
        self.assertEqual(run.rc, 1)

    def test_a_rebuild_that_succeeds_on_the_last_attempt_puts_the_chrome_below_the_services(self):
        run = self.rebuild_run(19, 19)
        chrome = run.inspected("chrome")[0]
        self.assertEqual(chrome["moved_to_bottom"], 1)
        self.assertEqual(chrome["url"], "ombrix://localhost/index.html")
        self.assertEqual(run.logs().count("chrome: not rebuilt yet (no browser), retrying"), 19)
        self.assertEqual(run.exit()["exit"], 0)

    def test_the_rebuild_waits_while_the_window_is_minimised(self):
        run = Run(lines=[
            {"event": {"window": "minimize"}},
            {"event": {"process_failure": "browser_exited"}},
            {"advance_ms": 250}, {"advance_ms": 250}, {"inspect": "chrome"},
            {"event": {"window": "unminimize"}},
            {"advance_ms": 250}, {"inspect": "chrome"},
        ])
        self.assertEqual(run.inspected("chrome"), [None, run.inspected("chrome")[1]])
        self.assertEqual(run.inspected("chrome")[1]["moved_to_bottom"], 1)


if __name__ == "__main__":
    sim.main()
