"""Closing the window, the quit paths with their exit codes, and restarting."""

import json
import unittest

import sim
from sim import Run


class Closing(unittest.TestCase):
    def test_closing_without_close_to_tray_quits_with_code_0(self):
        run = Run(state={"settings": {"closeToTray": False}}, lines=[{"event": {"window": "close_requested"}}])
        self.assertIn("quit: the window was closed", run.logs())
        self.assertEqual(run.exit()["exit"], 0)
        self.assertEqual(run.rc, 0)

    def test_closing_with_close_to_tray_hides_and_tells_once_for_a_state_file(self):
        close = {"event": {"window": "close_requested"}}
        for told in (False, True):
            with self.subTest(told=told):
                run = Run(state={"closeTold": True} if told else {},
                          lines=[close, {"inspect": "window"}, close, {"inspect": "toasts"}])
                window = run.inspected("window")[0]
                self.assertEqual((window["visible"], window["minimized"]), (False, False))
                toasts = run.inspected("toasts")[0]
                if told:
                    self.assertEqual(toasts, [])
                else:
                    self.assertEqual(toasts, [{
                        "title": "Ombrix is still running",
                        "body": "It stays in the notification area so messages keep arriving. "
                                "Change this in Settings \u2192 General (Close to tray).",
                        "silent": True, "tag": "close-notice", "group": "-1", "actions": [], "image": None,
                        "header": None, "on_show": True, "document": toasts[0]["document"]}])
                    self.assertIn('<text>Ombrix is still running</text>', toasts[0]["document"])
                    self.assertIn('<audio silent="true"/>', toasts[0]["document"])
                self.assertNotIn("quit: the window was closed", run.logs())
                self.assertTrue(json.loads(run.read("config/state.json"))["closeTold"])

    def test_a_failed_toast_is_logged_and_still_counts_as_told(self):
        run = Run(lines=[{"event": {"fail_toasts": "no notification server"}}, {"event": {"window": "close_requested"}},
                         {"event": {"fail_toasts": ""}}, {"event": {"window": "close_requested"}}, {"inspect": "toasts"}])
        self.assertIn("toast failed: no notification server", run.logs())
        self.assertEqual(run.inspected("toasts"), [[]])
        self.assertTrue(json.loads(run.read("config/state.json"))["closeTold"])

    def test_closing_with_close_to_tray_but_no_tray_minimises(self):
        run = Run(options=["--no-tray"],
                  lines=[{"event": {"window": "close_requested"}}, {"inspect": "window"}, {"inspect": "toasts"}])
        self.assertIn("no tray host on this desktop: closing minimizes", run.logs())
        window = run.inspected("window")[0]
        self.assertTrue(window["minimized"])
        self.assertTrue(window["visible"])
        self.assertEqual(run.inspected("toasts"), [[]])

    def test_the_chrome_quits_with_code_0(self):
        run = Run(lines=[{"id": 1, "invoke": "quit_app"}, {"inspect": "window"}])
        self.assertIn("quit: from the chrome (shortcut or palette)", run.logs())
        self.assertEqual(run.exit()["exit"], 0)


class Restart(unittest.TestCase):
    def test_a_restart_starts_the_program_with_restarted_only(self):
        run = Run(flags=["--safe-mode", "--service", "x"], lines=[{"id": 1, "invoke": "restart_app", "args": {"careful": True}}])
        self.assertEqual(run.answer(1)["ok"], None)
        self.assertEqual(run.exit(), {"exit": 0, "programs": [["ombrix", "--restarted"]]})

    def test_a_restart_whose_program_cannot_start_ends_with_a_failure_code(self):
        run = Run(lines=[
            {"event": {"fail_program_starts": "no such file"}},
            {"id": 1, "invoke": "restart_app", "args": {"careful": False}},
        ])
        self.assertIn("restart: could not start Ombrix again (no such file)", run.logs())
        self.assertEqual(run.exit()["exit"], 1)
        self.assertEqual(run.rc, 1)

    def test_a_restart_with_a_bad_argument_is_refused(self):
        cases = [{"careful": "yes"}, {"careful": 1}]
        for args in cases:
            with self.subTest(args=args):
                run = Run(lines=[{"id": 1, "invoke": "restart_app", "args": args}])
                self.assertTrue(run.answer(1)["error"].startswith("invalid args `careful` for command `restart_app`: "))
                self.assertEqual(run.exit()["programs"], [])


if __name__ == "__main__":
    sim.main()
