"""The state file while the program runs: the saver writes a change and the day's backup, quitting writes the
state once more, a run that may not save writes nothing, and a lock setting that cannot be read keeps the app
locked."""

import json
import os
import unittest

import sim
from sim import Run, service

STATE = {"services": [service("a"), service("b")]}


def calls(*pairs):
    return [{"id": i, "invoke": name, "args": args} for i, (name, args) in enumerate(pairs, 1)]


class Saving(unittest.TestCase):
    def test_the_saver_saves_a_change_and_quitting_saves_what_came_after(self):
        run = Run(state=STATE, lines=calls(
            ("add_workspace", {"name": "Home", "color": "#112233"}),
            # Sent while the saver pauses after its save; nothing moves the clock, so only the quit writes it.
            ("add_workspace", {"name": "Work", "color": "#336699"}),
        ))
        self.assertEqual(run.exit()["exit"], 0)
        saved = json.loads(run.read("config/state.json"))
        self.assertEqual([s["id"] for s in saved["services"]], ["a", "b"])
        self.assertEqual([w["name"] for w in saved["workspaces"]], ["Home", "Work"])
        self.assertEqual(json.loads(run.read("config/icons.json")), {})
        # Only the saver keeps daily backups, from the text it has just written.
        backups = os.listdir(run.path("config/backups"))
        self.assertEqual(len(backups), 1)
        self.assertRegex(backups[0], r"^state-\d{4}-\d{2}-\d{2}\.json$")
        backup = json.loads(run.read("config/backups/" + backups[0]))
        self.assertEqual([w["name"] for w in backup["workspaces"]], ["Home"])

    def test_quitting_saves_a_state_that_was_never_changed(self):
        run = Run(state=STATE, lines=[{"quit": True}])
        saved = json.loads(run.read("config/state.json"))
        self.assertEqual([s["id"] for s in saved["services"]], ["a", "b"])
        self.assertEqual(saved["schema"], 1)
        self.assertFalse(os.path.exists(run.path("config/backups")))

    def test_a_state_file_that_cannot_be_read_is_retried_and_nothing_is_written(self):
        # A folder in the file's place fails every read: the first three failures are retried after
        # simulated waits on the start-up thread, then the run goes on without saving.
        run = Run(files={"config/state.json/x": "a folder where the file should be"},
                  lines=calls(("add_workspace", {"name": "Home", "color": "#112233"})))
        self.assertIn("ready", run.traces())
        self.assertNotIn("thread: state saver", run.traces())
        self.assertTrue(any(l.startswith("could not read state (") and l.endswith("); not saving this session")
                            for l in run.logs()))
        self.assertTrue(run.answer(1)["ok"])
        self.assertEqual(os.listdir(run.path("config/state.json")), ["x"])
        for name in ("config/icons.json", "config/backups"):
            self.assertFalse(os.path.exists(run.path(name)), name)


class DamagedLock(unittest.TestCase):
    NOTE = "kept a bad setting lock, so the app stays locked: "

    def test_a_lock_setting_that_cannot_be_read_starts_the_app_locked(self):
        cases = [(12345, "12345", "invalid type: integer"),
                 ({"salt": "s"}, '{"salt":"s"}', "invalid type: map, expected a string")]
        for lock, kept_as, reason in cases:
            with self.subTest(lock=lock):
                original = json.dumps({"services": [service("a")], "settings": {"lock": lock}})
                run = Run(files={"config/state.json": original},
                          lines=calls(("is_locked", {}), ("get_state", {}), ("reload_all", {})))
                self.assertIs(run.answer(1)["ok"], True)
                self.assertEqual(run.answer(2)["ok"]["settings"]["lock"], "set")
                self.assertEqual(run.answer(3)["error"], "Unlock Ombrix first")
                self.assertIn(self.NOTE + reason, run.logs())
                # The file as it was is kept beside, and the saved state carries the value on as its text.
                kept = [n for n in os.listdir(run.path("config/")) if n.startswith("state.broken-")]
                self.assertEqual(len(kept), 1)
                self.assertEqual(run.read("config/" + kept[0]).decode(), original)
                saved = run.read("config/state.json").decode()
                self.assertEqual(json.loads(saved)["settings"]["lock"], kept_as)

                again = Run(files={"config/state.json": saved}, lines=calls(("is_locked", {})))
                self.assertIs(again.answer(1)["ok"], True)
                self.assertFalse(any(l.startswith(self.NOTE) for l in again.logs()))

    def test_a_lock_that_is_null_leaves_the_app_open(self):
        run = Run(state={"services": [service("a")], "settings": {"lock": None}}, lines=calls(("is_locked", {})))
        self.assertIs(run.answer(1)["ok"], False)
        self.assertFalse(any(n.startswith("state.broken-") for n in os.listdir(run.path("config/"))))


class HeldRemovalAtQuit(unittest.TestCase):
    def test_a_removal_held_for_undo_is_committed_by_the_quit(self):
        state = {"services": [service("a", workspaceIds=["w"]), service("b", workspaceIds=["w"])],
                 "activeService": "a",
                 "workspaces": [{"id": "w", "name": "W", "color": "#112233", "order": ["a", "b"]}]}
        run = Run(state=state, lines=calls(("hold_removal", {"id": "a", "on": True}),
                                           ("hold_removal", {"id": "b", "on": True}),
                                           ("hold_removal", {"id": "b", "on": False})) + [{"quit": True}])
        self.assertEqual(run.exit()["exit"], 0)
        self.assertEqual(run.logs().count("committing a removal left waiting by the chrome"), 1)
        saved = json.loads(run.read("config/state.json"))
        self.assertEqual([s["id"] for s in saved["services"]], ["b"], "the undone removal stays")
        self.assertEqual(saved["pendingDeletes"], ["a"])
        self.assertEqual(saved["workspaces"][0]["order"], ["b"])
        self.assertIsNone(saved["activeService"])


class LostSettings(unittest.TestCase):
    def test_settings_that_are_not_an_object_are_reset_with_a_notice(self):
        original = json.dumps({"services": [service("a")], "settings": ["not", "an", "object"]})
        run = Run(files={"config/state.json": original}, lines=calls(("get_state", {})))
        kept = [n for n in os.listdir(run.path("config/")) if n.startswith("state.broken-")]
        self.assertEqual(len(kept), 1)
        self.assertEqual(run.events("notice"), [
            "Ombrix couldn’t read part of its saved file. All settings are back to their defaults. The original "
            "file is kept as " + run.path("config/" + kept[0]) + "."])
        self.assertIn("reset settings that weren't an object", run.logs())
        self.assertEqual([s["id"] for s in run.answer(1)["ok"]["services"]], ["a"])


class PrivateFiles(unittest.TestCase):
    def test_the_programs_folders_and_files_are_the_users_alone(self):
        # An install of an older version: every folder readable by all, made under the usual umask.
        old_mask = os.umask(0o022)
        try:
            run = Run(state=STATE, files={"data/last_version": "0.0.9", "cache/x/old": "", "log/ombrix.log": ""},
                      lines=calls(("add_workspace", {"name": "Home", "color": "#112233"})) + [{"quit": True}])
        finally:
            os.umask(old_mask)
        self.assertEqual(run.exit()["exit"], 0)
        self.assertTrue(os.path.exists(run.path("config/backups")))
        own = [run.folders[k] for k in ("config", "data", "cache", "log")] + [os.path.dirname(run.folders["log"])]
        for folder in own + [run.path("config/backups")]:
            self.assertEqual(oct(os.stat(folder).st_mode & 0o777), oct(0o700), folder)
        # Every file the program wrote, the state replaced over an older one included.
        written = ["config/state.json", "config/icons.json", "data/last_version", "log/ombrix.log"]
        written += ["config/backups/" + n for n in os.listdir(run.path("config/backups"))]
        for name in written:
            self.assertEqual(oct(os.stat(run.path(name)).st_mode & 0o777), oct(0o600), name)


if __name__ == "__main__":
    sim.main()
