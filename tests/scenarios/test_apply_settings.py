"""A changed settings record reaches the running program: launch at login through the simulated registry and
the XDG autostart folder, the tray's marks, and what a switch leaves alone."""

import os
import unittest

import sim
from sim import Run, service

PROGRAM = '"C:\\Program Files\\Ombrix\\Ombrix.exe"'
REFRESH = {"kind": "refresh"}


def settings_call(id, **settings):
    return {"id": id, "invoke": "update_settings", "args": {"settings": settings}}


def ready():
    # The chrome has read the state: notices are sent at once from then on.
    return {"id": 100, "invoke": "get_state", "args": {}}


def stored(run):
    return run.answer(99)["ok"]["settings"]


def run_with(lines, state=None, options=()):
    lines = [ready(), *lines, {"inspect": "registry"}, {"id": 99, "invoke": "get_state", "args": {}}]
    return Run(state=state or {"services": []}, lines=lines, options=options)


def notices(run):
    return [p for p in run.events("notice")]


class LaunchAtLogin(unittest.TestCase):
    def test_turning_on_writes_the_user_entry_and_the_approval_when_its_key_exists(self):
        for key, approved in ((False, {}), (True, {"Ombrix": "02" + "00" * 11})):
            with self.subTest(startup_approved_key=key):
                run = run_with([{"event": {"registry": {"startup_approved_key": key}}},
                                settings_call(1, launchAtLogin=True)])
                registry = run.inspected("registry")[0]
                self.assertEqual(registry["user_run"], {"Ombrix": PROGRAM})
                self.assertEqual(registry["startup_approved"], approved)
                self.assertTrue(stored(run)["launchAtLogin"])
                self.assertEqual(notices(run), [])

    def test_a_switch_that_cannot_move_is_stored_back_told_and_the_chrome_refreshed(self):
        turn_off_state = {"services": [], "settings": {"launchAtLogin": True}}
        cases = [
            ("on, write refused", None, [{"event": {"registry": {"fail_writes": "Access is denied."}}}],
             True, "Couldn’t turn on launch at login: Access is denied."),
            ("on, the program's path holds a quote", None, [{"event": {"program_file": 'C:\\a"b\\Ombrix.exe'}}],
             True, "Couldn’t turn on launch at login: app_path must be nonempty and contain no embedded quotes "
                   "or NUL characters"),
            ("on, the program's path unknown", None, [{"event": {"program_file": None}}], True,
             "Couldn’t turn on launch at login: GetModuleFileNameW failed: The specified module could not be "
             "found."),
            ("off, removal refused", turn_off_state, [{"event": {"registry": {"fail_removals": "Access is denied."}}}],
             False, "Couldn’t turn off launch at login: Access is denied."),
        ]
        for name, state, setup, on, notice in cases:
            with self.subTest(name):
                run = run_with([*setup, settings_call(1, launchAtLogin=on)], state=state)
                self.assertEqual(stored(run)["launchAtLogin"], not on)
                self.assertEqual(notices(run), [notice])
                self.assertIn("launch at login: " + notice.split(": ", 1)[1], run.logs())
                self.assertIn(REFRESH, run.events("navigate"))
                # The stored record is written back: the file on disk says the same as the state.
                self.assertIn(f'"launchAtLogin":{str(not on).lower()}', run.read("config/state.json").decode())

    def test_an_entry_for_every_user_stays_and_turning_off_says_so(self):
        state = {"services": [], "settings": {"launchAtLogin": True}}
        run = run_with([{"event": {"registry": {"machine_value": {"name": "Ombrix", "command": PROGRAM}}}},
                        settings_call(1, launchAtLogin=False)], state=state)
        self.assertEqual(run.inspected("registry")[0]["machine_run"], {"Ombrix": PROGRAM})
        self.assertTrue(stored(run)["launchAtLogin"])
        self.assertEqual(len(notices(run)), 1)
        self.assertTrue(notices(run)[0].startswith("Couldn’t turn off launch at login: "))

    def test_turning_off_without_an_entry_is_quiet(self):
        state = {"services": [], "settings": {"launchAtLogin": True}}
        run = run_with([settings_call(1, launchAtLogin=False)], state=state)
        self.assertFalse(stored(run)["launchAtLogin"])
        self.assertEqual(notices(run), [])
        self.assertEqual([l for l in run.logs() if "launch at login" in l], [])

    def test_the_xdg_facility_writes_and_removes_the_autostart_entry(self):
        lines = [{"event": {"program_file": "/opt/My Apps/ombrix"}}, settings_call(1, launchAtLogin=True),
                 {"inspect": "registry"}]
        run = Run(state={"services": []}, lines=lines, options=["--login-item=xdg"])
        entry = os.path.join(run.root, "config", "autostart", "Ombrix.desktop")
        with open(entry) as f:
            self.assertEqual(f.read(), '[Desktop Entry]\nType=Application\nName=Ombrix\nExec="/opt/My Apps/ombrix"\n')
        self.assertEqual(run.inspected("registry")[0]["user_run"], {})

        state = {"services": [], "settings": {"launchAtLogin": True}}
        run = Run(state=state, lines=[settings_call(1, launchAtLogin=False)], options=["--login-item=xdg"])
        self.assertFalse(os.path.exists(os.path.join(run.root, "config", "autostart", "Ombrix.desktop")))
        self.assertEqual(run.answer(1).get("error"), None)


class TrayMarks(unittest.TestCase):
    def test_an_unchanged_record_sets_the_marks_and_nothing_else(self):
        run = run_with([{"inspect": "tray"}, {"inspect": "window"}, {"inspect": "frame"},
                        settings_call(1), {"inspect": "tray"}, {"inspect": "window"}, {"inspect": "frame"}])
        before, after = run.inspected("tray")
        self.assertEqual({k: v + 1 for k, v in before["marks_set"].items()}, after["marks_set"])
        self.assertEqual(before["menu"], after["menu"])
        first, second = run.inspected("window")
        self.assertEqual(first, second)
        first, second = run.inspected("frame")
        self.assertEqual(first, second)
        self.assertEqual(run.inspected("registry")[0]["user_run"], {})
        self.assertEqual(run.events("navigate"), [])

    def test_mute_all_leaves_a_service_muted_by_its_own_switch_muted(self):
        state = {"services": [service("a", muted=True), service("b")]}
        lines = [{"build_view": "a"}, {"advance_ms": 50}, {"build_view": "b"}, {"advance_ms": 50},
                 settings_call(1, muteAll=True), {"inspect": "views"}, settings_call(2, muteAll=False),
                 {"inspect": "views"}]
        run = run_with(lines, state=state)
        muted = [{v["label"]: v["muted"] for v in views if v["label"] != "chrome"} for views in run.inspected("views")]
        self.assertEqual(muted, [{"svc-a": True, "svc-b": True}, {"svc-a": True, "svc-b": False}])


class Rebuild(unittest.TestCase):
    def test_hardware_acceleration_rebuilds_every_loaded_view_private_ones_too(self):
        state = {"services": [service("a", private=True), service("b"), service("c")]}
        lines = [{"build_view": "a"}, {"advance_ms": 50}, {"build_view": "b"}, {"advance_ms": 50},
                 {"inspect": "views"}, settings_call(1, hardwareAcceleration=False),
                 *[{"advance_ms": 250}] * 8, {"inspect": "views"}]
        run = run_with(lines, state=state)
        self.assertEqual([l for l in run.logs() if "could not restart" in l], [])
        at = run.lines.index(next(l for l in run.lines if l.get("id") == 1))
        later = [l["payload"] for l in run.lines[at:] if l.get("event") == "runtime"]
        self.assertEqual(sorted({p["id"] for p in later if p["status"] == "hibernated"}), ["a", "b"])
        labels = [sorted(v["label"] for v in views) for views in run.inspected("views")]
        self.assertEqual(labels, [["chrome", "svc-a", "svc-b"], ["chrome", "svc-a", "svc-b"]])


if __name__ == "__main__":
    sim.main()
