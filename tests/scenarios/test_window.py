"""The main window's placement checks, and the chrome view inside it."""

import json
import unittest

import sim
from sim import Run

ONE_MONITOR = [{"name": "m1", "rect": [0, 0, 1920, 1080], "work": [0, 0, 1920, 1040], "scale": 1.0}]


def window_after(state, monitors=ONE_MONITOR):
    run = Run(options=[f"--monitors={json.dumps(monitors)}", f"--window-state={json.dumps(state)}"],
              lines=[{"inspect": "window"}])
    return run.inspected("window")[0]


class Placement(unittest.TestCase):
    def test_a_restored_window_is_kept_inside_its_work_area(self):
        cases = [
            # restored size, position, maximized → size, position
            ([3000, 2000], [50, 60], False, [1920, 1040], [0, 0]),
            ([800, 600], [1500, 900], False, [800, 600], [1120, 440]),
            ([800, 600], [-30, -20], False, [800, 600], [0, 0]),
            ([1920, 1040], [0, 0], False, [1920, 1040], [0, 0]),
            ([3000, 2000], [50, 60], True, [3000, 2000], [50, 60]),
        ]
        for size, position, maximized, want_size, want_position in cases:
            with self.subTest(size=size, position=position, maximized=maximized):
                w = window_after({"size": size, "position": position, "maximized": maximized})
                self.assertEqual((w["size"], w["position"]), (want_size, want_position))

    def test_work_area_of_the_monitor_the_window_is_on(self):
        monitors = ONE_MONITOR + [{"name": "m2", "rect": [1920, 0, 2560, 1440], "work": [1920, 40, 2560, 1400], "scale": 2.0}]
        w = window_after({"size": [3000, 3000], "position": [2000, 0]}, monitors)
        self.assertEqual((w["size"], w["position"]), ([2560, 1400], [1920, 40]))

    def test_a_window_on_no_monitor_is_centred(self):
        w = window_after({"size": [800, 600], "position": [5000, 5000]})
        self.assertEqual((w["size"], w["position"]), ([800, 600], [560, 220]))


class ChromeView(unittest.TestCase):
    def test_the_chrome_fills_the_window_from_its_own_assets(self):
        run = Run(lines=[{"inspect": "chrome"}, {"inspect": "window"}])
        chrome = run.inspected("chrome")[0]
        self.assertEqual(chrome["url"], "ombrix://localhost/index.html")
        self.assertEqual(chrome["init_script"], "Object.freeze(Object.prototype);")
        self.assertEqual(chrome["bounds"], [0, 0, 1280, 820])
        self.assertTrue(chrome["data_folder"].endswith("app.ombrix.desktop/chrome"))
        self.assertEqual(run.inspected("window")[0]["background"], [250, 250, 251])

    def test_a_dark_theme_gives_the_dark_background(self):
        run = Run(state={"settings": {"theme": "dark"}}, lines=[{"inspect": "window"}])
        window = run.inspected("window")[0]
        self.assertEqual((window["theme"], window["background"]), ("dark", [22, 22, 25]))

    def test_the_native_menus_take_the_chosen_theme_at_start(self):
        for setting, theme in (("dark", "dark"), ("light", "light"), ("system", None), ("Dark", None)):
            with self.subTest(setting=setting):
                run = Run(state={"settings": {"theme": setting}}, lines=[{"inspect": "frame"}])
                self.assertEqual(run.inspected("frame")[0]["popup_menu_themes"], [theme])

    def test_a_system_theme_change_does_not_override_the_users_choice(self):
        cases = [
            ("dark", "light", "dark", "dark"),
            ("dark", "dark", "dark", "unset"),  # already as chosen: nothing to do
            ("system", "dark", None, "unset"),
        ]
        for setting, system, window_theme, scheme in cases:
            with self.subTest(setting=setting, system=system):
                run = Run(state={"settings": {"theme": setting}},
                          lines=[{"event": {"window": "theme_changed", "theme": system}}, {"inspect": "window"},
                                 {"inspect": "frame"}])
                self.assertEqual(run.inspected("window")[0]["theme"], window_theme)
                self.assertEqual(run.inspected("frame")[0]["chrome_color_scheme"], scheme)

    def test_the_chrome_navigates_only_to_its_own_assets(self):
        cases = [
            ("ombrix://localhost/settings", True),
            ("http://ombrix.localhost/index.html", True),
            ("https://ombrix.localhost/", True),
            ("https://example.com/", False),
            ("https://ombrix.localhost.example.com/", False),
            ("file:///etc/passwd", False),
            ("not an address", False),
        ]
        run = Run(lines=[{"event": {"navigate": url}} for url, _ in cases])
        seen = [(l["navigation"], l["allowed"]) for l in run.lines if "navigation" in l]
        self.assertEqual(seen, cases)

    def test_only_the_chrome_on_its_own_origin_may_call_commands(self):
        run = Run(lines=[
            {"id": 1, "invoke": "get_sandbox"},
            {"id": 2, "invoke": "get_sandbox", "from": "svc-x", "origin": "https://x.example.com"},
            {"id": 3, "invoke": "get_sandbox", "origin": "https://evil.example.com"},
            {"id": 4, "invoke": "no_such_command"},
        ])
        self.assertEqual(run.answer(1)["ok"], "On. WebView2 sandboxes each page\u2019s renderer process.")
        self.assertIn("error", run.answer(2))
        self.assertIn("error", run.answer(3))
        self.assertEqual(run.answer(4)["error"], "Command no_such_command not found")


if __name__ == "__main__":
    sim.main()
