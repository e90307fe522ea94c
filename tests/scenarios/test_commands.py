"""The command layer as the chrome and the service pages reach it: every command answers once, the allow-lists,
the locked refusals, and what the state and settings commands change."""

import json
import unittest

import sim
from sim import Run, service

NOT_BUILT = " is not available in this build"

# Every command of the chrome with arguments it can read; quit_app and restart_app end the run and have tests of
# their own, service_bridge is the service pages' (below).
COMMANDS = {
    "update_ready": {}, "check_for_updates": {}, "update_status": {}, "open_link": {"url": "https://x.example"},
    "get_sandbox": {}, "sandbox_package": {}, "system_accent": {}, "retry_sandbox": {}, "tray_missing": {},
    "window_fullscreen": {"toggle": False}, "close_window": {}, "spell_dictionaries": {}, "get_diagnostics": {},
    "get_memory": {}, "install_update": {}, "updated_to": {}, "export_backup": {}, "import_backup": {"json": "{}"},
    "last_auto_backup": {}, "show_backups": {}, "restore_backup": {}, "ferdium_found": {}, "import_ferdium": {},
    "import_ferdium_text": {"text": "{}", "choice": "preview"}, "get_state": {}, "get_runtime": {},
    "take_open_request": {},
    "add_service": {"service": {"recipeId": "custom", "name": "Mail", "url": "https://mail.example.com"}},
    "update_service": {"service": service("a")}, "pause_notifications": {}, "current_code": {"take": False},
    "copy_code": {}, "remove_service": {"id": "a"}, "hold_removal": {"id": "a", "on": True},
    "reorder_services": {"ids": []}, "set_sidebar": {"workspace": "w", "order": []},
    "activate_service": {"id": "a"}, "hibernate_service": {"id": "a"}, "hibernate_inactive": {}, "reload_all": {},
    "reload_service": {"id": "a"}, "retry_failed": {}, "open_in_browser": {"id": "a"},
    "navigate_service": {"id": "a", "action": "back"},
    "find_in_page": {"id": "a", "query": "q", "back": False, "fresh": True}, "zoom_service": {"id": "a", "dir": 1},
    "print_service": {"id": "a"}, "inspect_service": {"id": "a"}, "pick_unread": {"id": "a"}, "get_downloads": {},
    "open_download": {"id": 1, "reveal": False}, "open_downloads_folder": {}, "clear_downloads": {},
    "remove_download": {"id": 1}, "dismiss_restored": {}, "cancel_download": {"id": 1}, "retry_download": {"id": 1},
    "clear_service_data": {"id": "a"}, "clear_service_cache": {"id": "a"},
    "add_workspace": {"name": "Work", "color": "#336699"},
    "update_workspace": {"workspace": {"id": "w", "name": "W", "color": "#000000"}},
    "reorder_workspaces": {"ids": []}, "remove_workspace": {"id": "nothing"}, "set_active_workspace": {},
    "update_settings": {"settings": {}}, "set_download_dir": {"choose": False}, "set_lock": {},
    "set_lock_after": {"minutes": 5}, "set_lock_session_off": {}, "set_lock_hello": {}, "lock_app": {},
    "is_locked": {}, "hello_available": {}, "login_item": {"open": False}, "hello_unlock": {},
    "recent_notifications": {}, "clear_recent_notifications": {}, "recent_notification_click": {"seq": 1},
    "unlock": {"password": "pw"}, "set_notify_icon": {"id": "a"}, "set_layout": {"rect": [0, 0, 0, 0, 0]},
    "set_backdrop": {"rgb": [1, 2, 3]}, "set_overlay": {"open": False}, "backdrop_painted": {"gen": 1},
    "answer_media": {"no": 1, "ver": 1, "choice": "deny"}, "get_media": {}, "get_webrtc": {},
    "add_extension": {"file": True}, "remove_extension": {"id": "e"}, "set_extensions_on": {"on": True},
    "set_service_extensions": {"id": "a", "ids": []}, "extensions_status": {}, "extension_popups": {"serviceId": "a"},
    "open_extension_popup": {"serviceId": "a", "extId": "e"}, "get_passkeys": {}, "os_privacy": {},
    "open_os_privacy": {"kind": "camera"}, "set_ui_lang": {"tag": "en-US", "morning": "Tomorrow morning"},
    "set_go_menu": {"services": [["a", "A"]]}, "get_app_menu": {}, "set_app_menu": {"on": False},
}

STATE = {"services": [service("a", workspaceIds=["w"]), service("b", workspaceIds=["w"]), service("c")],
         "workspaces": [{"id": "w", "name": "Work", "color": "#336699"}]}


def calls(*pairs):
    return [{"id": i, "invoke": name, "args": args} for i, (name, args) in enumerate(pairs, 1)]


class Reach(unittest.TestCase):
    def test_every_command_answers_once(self):
        self.assertEqual(len(COMMANDS), 101)
        names = list(COMMANDS)
        # A view still being built when a later command puts it to sleep finishes on the clock.
        # The file dialogs that add_extension, export_backup, restore_backup and import_ferdium open are
        # answered with Cancel, the answers given before the dialogs show.
        cancel = {"event": {"dialog_answer": None}}
        run = Run(state=STATE, lines=[*[cancel] * 4, *calls(*COMMANDS.items()), {"advance_ms": 11000}])
        for i, name in enumerate(names, 1):
            with self.subTest(command=name):
                answers = [l for l in run.lines if l.get("id") == i and ("ok" in l or "error" in l)]
                self.assertEqual(len(answers), 1)
                error = answers[0].get("error", "")
                self.assertFalse(error.startswith("invalid args"), error)
                self.assertNotIn("not found", error)
                self.assertNotIn("not allowed", error)
        self.assertEqual(run.exit()["exit"], 0)

    def test_service_pages_reach_the_bridge_only_from_the_web(self):
        cases = [
            ("svc-a", "https://a.example.com", "service_bridge", None),
            ("svc-a", "http://intranet:8080", "service_bridge", None),
            ("svc-a", "file://", "service_bridge", "Command service_bridge not allowed by ACL"),
            ("svc-a", "https://a.example.com", "get_state", "Command get_state not allowed by ACL"),
            ("popup-a-1", "https://a.example.com", "service_bridge", "Command service_bridge not allowed by ACL"),
            ("chrome", None, "service_bridge", "Command service_bridge not allowed by ACL"),
        ]
        lines = []
        for i, (view, origin, name, _) in enumerate(cases, 1):
            line = {"id": i, "invoke": name, "args": {"msg": {"kind": "caps"}}, "from": view}
            if origin is not None:
                line["origin"] = origin
            lines.append(line)
        run = Run(lines=lines)
        for i, (view, origin, name, expected) in enumerate(cases, 1):
            with self.subTest(view=view, origin=origin, command=name):
                self.assertEqual(run.answer(i).get("error"), expected)

    def test_unknown_names_are_not_found_exactly_as_sent(self):
        run = Run(lines=[{"id": 1, "invoke": "Get_state"}, {"id": 2, "invoke": "get_state "}])
        self.assertEqual(run.answer(1)["error"], "Command Get_state not found")
        self.assertEqual(run.answer(2)["error"], "Command get_state  not found")


class StateCommands(unittest.TestCase):
    def test_the_start_line_of_get_state_is_written_once(self):
        run = Run(lines=calls(("get_state", {}), ("get_state", {})))
        asked = [l for l in run.logs() if l.startswith("chrome asked for its state ")]
        self.assertEqual(len(asked), 1)
        self.assertRegex(asked[0], r"^chrome asked for its state \d+ ms after start$")
        self.assertEqual(run.answer(1)["ok"]["platform"], "windows")

    def test_answers_arrive_as_the_core_wrote_them(self):
        # Key order and number forms are the core's: the chrome reads this very text.
        run = Run(state=dict(STATE, zeta=2.50, alpha={"b": 1, "a": 2}), lines=calls(("get_state", {})))
        text = run.answer_text(1)
        state = json.loads(text)
        self.assertEqual(list(state)[:6], ["services", "workspaces", "settings", "activeWorkspace",
                                           "activeService", "pendingDeletes"])
        # Whether the page can be cut around a toast is said last, after the state's own keys.
        self.assertEqual(list(state)[-4:], ["schema", "alpha", "zeta", "cutOut"])
        self.assertIn('"alpha":{"a":2,"b":1},"zeta":2.5,"cutOut":true}', text)

    def test_changes_show_in_the_next_get_state(self):
        run = Run(state=STATE, lines=calls(
            ("add_workspace", {"name": "Home", "color": "#112233"}),
            ("set_sidebar", {"workspace": "w", "order": ["b", "c", "b"]}),
            ("reorder_services", {"ids": ["c", "a"]}),
            ("set_active_workspace", {"id": "w"}),
            ("get_state", {}),
        ))
        state = run.answer(5)["ok"]
        self.assertEqual([s["id"] for s in state["services"]], ["c", "a", "b"])
        self.assertEqual([w["name"] for w in state["workspaces"]], ["Work", "Home"])
        self.assertEqual(state["workspaces"][0]["order"], ["b", "a"])
        self.assertEqual(state["activeWorkspace"], "w")
        self.assertEqual(run.events("navigate"), [{"kind": "refresh"}])

    def test_a_workspace_that_is_gone_leaves_no_trace(self):
        run = Run(state=dict(STATE, activeWorkspace="w"), lines=calls(("remove_workspace", {"id": "w"}),
                                                                      ("get_state", {})))
        state = run.answer(2)["ok"]
        self.assertEqual(state["workspaces"], [])
        self.assertIsNone(state["activeWorkspace"])
        self.assertTrue(all(s["workspaceIds"] == [] for s in state["services"]))

    def test_an_added_service_is_saved_with_its_defaults(self):
        run = Run(lines=calls(("add_service", {"service": {"recipeId": "custom", "name": " Mail ",
                                                           "url": "https://mail.example.com"}})))
        added = run.answer(1)["ok"]
        saved = json.loads(run.read("config/state.json"))["services"]
        self.assertEqual(saved, [added])
        self.assertEqual((added["name"], added["url"], added["zoom"], added["workspaceIds"]),
                         ("Mail", "https://mail.example.com/", 1.0, []))

    def test_a_refused_service_is_not_stored(self):
        run = Run(lines=calls(
            ("add_service", {"service": {"recipeId": "custom", "name": "Files", "url": "ftp://files.example.com"}}),
            ("get_state", {}),
        ))
        self.assertEqual(run.answer(1)["error"], "Only http(s) URLs are supported")
        self.assertEqual(run.answer(2)["ok"]["services"], [])


class SettingsAndLock(unittest.TestCase):
    LOCKED = {"services": [], "settings": {"lock": "verifier-text", "downloadDir": "/home/u/Files",
                                           "lockAfterMinutes": 10}}

    def test_the_verifier_never_reaches_the_chrome_and_a_set_lock_is_only_tightened(self):
        run = Run(state=self.LOCKED, lines=calls(
            ("get_state", {}),
            ("update_settings", {"settings": {"lock": None, "downloadDir": "/tmp", "lockAfterMinutes": 0,
                                              "theme": "dark"}}),
            ("update_settings", {"settings": {"lockAfterMinutes": 5}}),
        ))
        self.assertEqual(run.answer(1)["ok"]["settings"]["lock"], "set")
        first = run.answer(2)["ok"]
        self.assertEqual(first["lock"], "set")
        self.assertEqual(first["downloadDir"], "/home/u/Files")
        self.assertEqual(first["lockAfterMinutes"], 10)
        self.assertEqual(first["theme"], "dark")
        self.assertEqual(run.answer(3)["ok"]["lockAfterMinutes"], 5)
        self.assertNotIn("verifier-text", run.stdout.decode())
        # The saved file keeps the installed verifier and the folder; the record is replaced whole, so the
        # theme the last call left out is back at its default.
        saved = json.loads(run.read("config/state.json"))["settings"]
        self.assertEqual((saved["lock"], saved["downloadDir"], saved["lockAfterMinutes"], saved["theme"]),
                         ("verifier-text", "/home/u/Files", 5, "system"))

    def test_a_locked_app_refuses_the_locked_commands(self):
        run = Run(state=self.LOCKED, lines=calls(("is_locked", {}), ("set_lock", {}), ("reload_all", {}),
                                                 ("set_lock_after", {})))
        self.assertIs(run.answer(1)["ok"], True)
        self.assertEqual(run.answer(2)["error"], "Unlock Ombrix first")
        self.assertEqual(run.answer(3)["error"], "Unlock Ombrix first")
        self.assertTrue(run.answer(4)["error"].startswith("invalid args `minutes` for command `set_lock_after`"))


class WindowCommands(unittest.TestCase):
    def test_close_window_minimises_without_a_tray_and_never_quits(self):
        run = Run(options=["--no-tray"],
                  lines=calls(("close_window", {}), ("window_fullscreen", {"toggle": False})) + [{"inspect": "window"}])
        self.assertIsNone(run.answer(1)["ok"])
        self.assertIs(run.answer(2)["ok"], False)
        self.assertTrue(run.inspected("window")[0]["minimized"])
        self.assertEqual(run.exit()["exit"], 0)

    def test_full_screen_toggles_and_the_window_shows_it(self):
        toggle = {"invoke": "window_fullscreen", "args": {"toggle": True}}
        run = Run(lines=[dict(toggle, id=1), {"inspect": "window"}, dict(toggle, id=2), {"inspect": "window"}])
        self.assertIs(run.answer(1)["ok"], True)
        self.assertIs(run.answer(2)["ok"], False)
        self.assertEqual([w["fullscreen"] for w in run.inspected("window")], [True, False])


if __name__ == "__main__":
    sim.main()
