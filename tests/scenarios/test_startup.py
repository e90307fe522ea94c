"""The process entry, the start-up sequence and the start flags."""

import unittest

import sim
from sim import Run

FIRST_START = [
    "folders", "log folder", "thread: windows hello", "load state", "register shared", "thread: start-up line",
    "download list", "icons", "thread: state saver", "delete download staging", "delete private sessions",
    "data-store clean-up", "updater folder", "tray", "main window", "chrome view", "show window",
    "session watch", "last version", "update status", "thread: update timer", "notification actions",
    "own open requests", "thread: service loader (hidden false, wake [])", "thread: main-watch",
    "thread: hibernator", "ready",
]


class StartUp(unittest.TestCase):
    def test_a_first_start_runs_every_step_in_order(self):
        run = Run(lines=[{"inspect": "window"}, {"inspect": "session"}])
        self.assertEqual(run.traces(), FIRST_START)
        hello = run.index(lambda l: l.get("trace") == "thread: windows hello")
        sandbox = run.index(lambda l: l.get("log", "").startswith("web content: "))
        load = run.index(lambda l: l.get("trace") == "load state")
        self.assertLess(hello, sandbox)
        self.assertLess(sandbox, load)
        self.assertEqual(run.lines[sandbox]["log"], "web content: On. WebView2 sandboxes each page\u2019s renderer process.")
        self.assertFalse([l for l in run.logs() if l.startswith("tray unavailable")])
        window = run.inspected("window")[0]
        self.assertEqual(window["title"], "Ombrix")
        self.assertEqual(window["size"], [1280, 820])
        self.assertEqual(window["min_size"], [480, 400])
        self.assertTrue(window["visible"])
        self.assertEqual(run.inspected("session_watch"), ["main"])
        self.assertEqual(run.exit()["exit"], 0)
        self.assertTrue(any(p.endswith("logs/ombrix.log") for p in run.created_files()))
        self.assertFalse(any(p.startswith("cache") for p in run.created_files()), "the cache folder is not made")

    def test_version_prints_its_line_and_creates_nothing(self):
        run = Run(flags=["--version"], lines=[{"quit": True}])
        self.assertEqual(run.rc, 0)
        self.assertEqual(run.stdout, b"Ombrix 0.1.0\n")
        self.assertEqual(run.created_files(), [])

    def test_version_counts_only_as_the_exact_first_argument(self):
        for flags in (["--hidden", "--version"], ["--Version"], ["--version=1"]):
            with self.subTest(flags=flags):
                run = Run(flags=flags)
                self.assertIn("ready", run.traces())

    def test_quit_ends_at_once_with_code_0_and_creates_nothing(self):
        for flags in (["--quit"], ["--safe-mode", "--quit"]):
            with self.subTest(flags=flags):
                run = Run(flags=flags, lines=[{"inspect": "window"}])
                self.assertEqual(run.rc, 0)
                self.assertEqual(run.traces(), ["quit at once"])
                self.assertEqual(run.created_files(), [])

    def test_a_second_launch_hands_its_arguments_over_and_starts_nothing(self):
        run = Run(flags=["--service", "mail"], options=["--other-instance"])
        self.assertEqual(run.rc, 0)
        self.assertEqual(run.traces(), [])
        self.assertEqual(run.lines[0]["handed"]["args"], ["ombrix", "--service", "mail"])
        self.assertEqual(run.created_files(), [])

    def test_safe_mode_loads_nothing_at_start_and_says_so(self):
        for flags, safe in ((["x", "--safe-mode"], True), (["--safe-modex"], False)):
            with self.subTest(flags=flags):
                run = Run(flags=flags, lines=[{"id": 1, "invoke": "get_state"}])
                loader = [t for t in run.traces() if t.startswith("thread: service loader")]
                self.assertEqual(loader, [] if safe else ["thread: service loader (hidden false, wake [])"])
                self.assertEqual(run.answer(1)["ok"]["safeMode"], safe)

    def test_only_the_first_wake_argument_counts(self):
        cases = [
            (["--wake=mail,chat", "--wake=news"], "mail,chat"),
            (["--WAKE=mail"], ""),
            (["--wake=a,,b"], "a,,b"),
            (["--wake="], ""),
            (["--wake=a,"], "a,"),
        ]
        for flags, wake in cases:
            with self.subTest(flags=flags):
                run = Run(flags=flags)
                self.assertIn(f"thread: service loader (hidden false, wake [{wake}])", run.traces())

    def test_window_shows_at_start_unless_the_flags_keep_it_minimised_or_hidden(self):
        cases = [
            (["--hidden"], True, False, True),
            (["--restarted", "--hidden"], False, False, True),
            (["--restarted", "--hidden"], True, False, False),  # no tray: never hidden
            (["--restarted", "--minimized"], True, True, True),
            (["--minimized"], True, False, True),
        ]
        for flags, visible, minimized, tray in cases:
            with self.subTest(flags=flags, tray=tray):
                run = Run(flags=flags, options=[] if tray else ["--no-tray"], lines=[{"inspect": "window"}])
                window = run.inspected("window")[0]
                self.assertEqual((window["visible"], window["minimized"]), (visible, minimized))
                hidden = "true" if not visible else "false"
                self.assertIn(f"thread: service loader (hidden {hidden}, wake [])", run.traces())

    def test_start_minimized_hides_the_window_only_with_a_tray(self):
        for tray in (True, False):
            with self.subTest(tray=tray):
                run = Run(state={"settings": {"startMinimized": True}}, options=[] if tray else ["--no-tray"],
                          lines=[{"inspect": "window"}])
                self.assertEqual(run.inspected("window")[0]["visible"], not tray)
        restarted = Run(flags=["--restarted"], state={"settings": {"startMinimized": True}}, lines=[{"inspect": "window"}])
        self.assertTrue(restarted.inspected("window")[0]["visible"])


if __name__ == "__main__":
    sim.main()
