"""The tray icon and its menu, the window title, and what a second launch asks of them."""

import json
import unittest

import sim
from sim import Run, service

NO_TRAY = "no notification area: nothing on this desktop shows tray icons"


def items(menu):
    """The ids of a menu's items, the submenus' included, in menu order."""
    found = []
    for item in menu:
        if isinstance(item, dict):
            found += items(item["items"]) if "items" in item else [item["id"]]
    return found


def navigations(run):
    return [(n["kind"], n.get("id")) for n in run.events("navigate")]


class Building(unittest.TestCase):
    def test_a_start_builds_the_icon_with_its_menu(self):
        run = Run(lines=[{"inspect": "tray"}])
        self.assertFalse([l for l in run.logs() if l.startswith("tray unavailable")])
        tray = run.inspected("tray")[0]
        self.assertEqual(tray["tooltip"], "Ombrix")
        self.assertFalse(tray["menu_on_left_click"])
        self.assertEqual(items(tray["menu"]), [
            "open", "settings", "dnd", "pause:hour", "pause:hours3", "pause:morning", "pause:tomorrow", "mute",
            "hibernate", "reload_all", "quit"])

    def test_a_desktop_without_a_notification_area_runs_on_without_a_tray(self):
        run = Run(options=["--no-tray"], lines=[{"inspect": "tray"}, {"id": 1, "invoke": "get_state"}])
        tray = run.index(lambda l: l.get("trace") == "tray")
        # Said in the tray step, before the next step begins; other threads' lines (the start-up summary) may
        # come between.
        after = run.lines[tray + 1:]
        step = next((i for i, l in enumerate(after) if "trace" in l), len(after))
        self.assertIn({"log": "tray unavailable: " + NO_TRAY}, after[:step])
        self.assertEqual(run.inspected("tray"), [None])
        self.assertIn("ok", run.answer(1))
        self.assertIn("ready", run.traces())

    def test_the_menu_follows_the_state_at_start(self):
        state = {"services": [service("mail", name="Mail & More")],
                 "settings": {"dnd": True, "muteAll": True, "lock": "verifier"}}
        menu = Run(state=state, lines=[{"inspect": "tray"}]).inspected("tray")[0]["menu"]
        checks = {i["id"]: i["checked"] for i in menu if isinstance(i, dict) and "checked" in i}
        self.assertEqual(checks, {"dnd": True, "mute": True})
        # Locked at start: no lock item, and do-not-disturb leaves no pause submenu.
        self.assertEqual(items(menu), ["open", "settings", "dnd", "mute", "hibernate", "reload_all", "quit"])


class MenuPicks(unittest.TestCase):
    HIDDEN = ["--restarted", "--hidden"]

    def test_picks(self):
        cases = [
            ("open", [], True, []),
            ("settings", [], True, [("settings", None)]),
            ("quit", ["quit: from the tray menu"], False, []),
        ]
        for item, logs, visible, navigated in cases:
            with self.subTest(item=item):
                run = Run(flags=self.HIDDEN, lines=[{"event": {"tray": "pick", "item": item}}, {"inspect": "window"}])
                for line in logs:
                    self.assertIn(line, run.logs())
                self.assertEqual(navigations(run), navigated)
                if item == "quit":
                    self.assertEqual(run.exit()["exit"], 0)
                    self.assertEqual(run.inspected("window"), [])
                else:
                    self.assertEqual(run.inspected("window")[0]["visible"], visible)

    def test_do_not_disturb_is_saved_and_the_chrome_refreshes(self):
        run = Run(lines=[{"event": {"tray": "pick", "item": "dnd"}}, {"inspect": "tray"}])
        self.assertEqual(navigations(run), [("refresh", None)])
        dnd = [i for i in run.inspected("tray")[0]["menu"] if isinstance(i, dict) and i.get("id") == "dnd"]
        self.assertTrue(dnd[0]["checked"])
        self.assertTrue(json.loads(run.read("config/state.json"))["settings"]["dnd"])

    def test_do_not_disturb_while_locked_changes_nothing(self):
        run = Run(state={"settings": {"lock": "verifier"}}, lines=[{"event": {"tray": "pick", "item": "dnd"}},
                                                                     {"inspect": "tray"}])
        dnd = [i for i in run.inspected("tray")[0]["menu"] if isinstance(i, dict) and i.get("id") == "dnd"]
        self.assertFalse(dnd[0]["checked"])
        self.assertEqual(navigations(run), [])
        self.assertFalse(json.loads(run.read("config/state.json"))["settings"]["dnd"])

    def test_a_click_shows_the_hidden_window_and_a_quick_second_click_keeps_it(self):
        run = Run(flags=self.HIDDEN, lines=[
            {"event": {"tray": "click"}}, {"inspect": "window"},
            {"advance_ms": 200}, {"event": {"window": "focus_gained"}}, {"event": {"tray": "click"}}, {"inspect": "window"},
            {"advance_ms": 1000}, {"event": {"tray": "click"}}, {"inspect": "window"},
        ])
        self.assertEqual([w["visible"] for w in run.inspected("window")], [True, True, False])


class MenuRefresh(unittest.TestCase):
    def test_a_new_morning_label_rebuilds_the_menu_at_most_once_a_second(self):
        def morning(run):
            menus = [t["menu"] for t in run.inspected("tray")]
            return [[s for s in m if isinstance(s, dict) and "items" in s][0]["items"][2]["text"] for m in menus]

        run = Run(lines=[
            {"id": 1, "invoke": "set_ui_lang", "args": {"tag": "de", "morning": "Bis 9 Uhr"}}, {"inspect": "tray"},
            {"id": 2, "invoke": "set_ui_lang", "args": {"tag": "de", "morning": "Bis 10 Uhr"}}, {"inspect": "tray"},
            {"advance_ms": 999}, {"inspect": "tray"},
            {"advance_ms": 1}, {"inspect": "tray"},
        ])
        self.assertEqual(morning(run), ["Bis 9 Uhr", "Bis 9 Uhr", "Bis 9 Uhr", "Bis 10 Uhr"])
        self.assertEqual([t["menus_set"] for t in run.inspected("tray")], [1, 1, 1, 2])


class WindowTitle(unittest.TestCase):
    def test_the_title_names_the_service_on_show_unless_locked(self):
        services = [service("mail", name="Mail"), service("off", name="Off", enabled=False)]
        cases = [
            ({"services": services, "activeService": "mail"}, "Mail \u00b7 Ombrix"),
            ({"services": services, "activeService": "off"}, "Ombrix"),
            ({"services": services}, "Ombrix"),
            ({"services": services, "activeService": "mail", "settings": {"lock": "verifier"}}, "Ombrix"),
        ]
        for state, title in cases:
            with self.subTest(state=state):
                run = Run(state=state, lines=[{"event": {"window": "resized", "width": 900, "height": 700}},
                                              {"inspect": "window"}])
                self.assertEqual(run.inspected("window")[0]["title"], title)


class SecondLaunch(unittest.TestCase):
    def test_settings_brings_the_hidden_window_forward_and_opens_them(self):
        run = Run(flags=["--restarted", "--hidden"],
                  lines=[{"inspect": "window"}, {"second_launch": ["--settings", "--add"]}, {"inspect": "window"}])
        self.assertEqual([w["visible"] for w in run.inspected("window")], [False, True])
        self.assertEqual(navigations(run), [("settings", None)])


if __name__ == "__main__":
    sim.main()
