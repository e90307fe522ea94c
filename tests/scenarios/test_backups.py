"""Backups through ombrix-sim: the export's save dialog and file, the backups folder and its newest daily
backup, and a restore followed by the import's preview and the import itself."""

import json
import os
import unittest

import sim
from sim import Run, service

# Local dates are those of UTC; the simulated clock starts at 2026-01-01 00:00 UTC.
UTC = {"TZ": "UTC"}
NOT_SAVING = {"config/state.json/x": "a folder where the state file should be"}

STATE = {
    "services": [service("a", workspaceIds=["w"], extensions=["e1"]), service("b")],
    "workspaces": [{"id": "w", "name": "Work", "color": "#336699"}],
    "settings": {"theme": "dark", "downloadDir": "@data@/dl", "extensionsOn": True,
                 "extensions": [{"id": "e1", "name": "E", "version": "1", "folder": "e1", "wvId": None, "added": 1}]},
    "pendingDeletes": ["old"],
    "downloads": [{"name": "a.pdf", "path": "@data@/dl/a.pdf", "size": 1, "finished": 1, "service": "a"}],
    "unlockFails": 2,
}


def calls(*pairs, first=1):
    return [{"id": i, "invoke": name, "args": args} for i, (name, args) in enumerate(pairs, first)]


def answer(path):
    return {"event": {"dialog_answer": path}}


class Export(unittest.TestCase):
    def test_the_file_is_the_pretty_backup_and_replaces_an_older_one_whole(self):
        files = {"data/out/mine.json": "x" * 100000}
        run = Run(state=STATE, files=files, env=UTC, lines=[
            *calls(("export_backup", {})), answer("@data@/out/mine.json"),
            {"inspect": "dialogs"}, {"inspect": "opened"},
        ])
        target = run.path("data/out/mine.json")
        self.assertEqual(run.answer(1)["ok"], target)
        self.assertEqual(run.inspected("dialogs")[0], [{
            "kind": "save", "title": "Save a backup", "folder": run.path("config/backups"),
            "name": "ombrix-backup-2026-01-01.json", "filters": [{"name": "Backup", "extensions": ["json"]}],
            "owner": "main"}])
        self.assertEqual(run.inspected("opened")[0], [{"reveal": target}])
        self.assertEqual(os.listdir(os.path.dirname(target)), ["mine.json"])
        self.assertEqual(os.stat(target).st_mode & 0o777, 0o600)
        text = run.read("data/out/mine.json").decode()
        self.assertTrue(text.startswith('{\n  "services": [\n    {\n      "id": "a",'), text[:60])
        backup = json.loads(text)
        self.assertEqual([s["id"] for s in backup["services"]], ["a", "b"])
        self.assertEqual(backup["services"][0]["extensions"], [])
        self.assertEqual(backup["settings"]["theme"], "dark")
        for key, cleared in (("downloadDir", None), ("extensionsOn", False), ("extensions", []), ("lock", None)):
            self.assertEqual(backup["settings"][key], cleared, key)
        for key, cleared in (("pendingDeletes", []), ("downloads", []), ("unlockFails", 0)):
            self.assertEqual(backup[key], cleared, key)
        self.assertNotIn("unfinished", backup)
        # The state keeps what the backup leaves behind.
        saved = json.loads(run.read("config/state.json"))
        self.assertEqual([d["name"] for d in saved["downloads"]], ["a.pdf"])

    def test_cancel_answers_null_and_a_locked_app_shows_no_dialog(self):
        run = Run(state=STATE, env=UTC, lines=[*calls(("export_backup", {})), answer(None),
                                               {"inspect": "opened"}])
        self.assertIsNone(run.answer(1)["ok"])
        self.assertEqual(run.inspected("opened"), [[]])
        self.assertFalse([n for n in os.listdir(run.path("config/backups")) if n.startswith("ombrix-backup")])

        locked = dict(STATE, settings={"lock": "verifier"})
        run = Run(state=locked, env=UTC, lines=[*calls(("export_backup", {})), {"inspect": "dialogs"}])
        self.assertEqual(run.answer(1)["error"], "Unlock Ombrix first")
        self.assertEqual(run.inspected("dialogs"), [[]])

    def test_without_saving_the_dialog_starts_in_the_downloads_folder(self):
        run = Run(files=NOT_SAVING, env=dict(UTC, XDG_DOWNLOAD_DIR="@root@/Downloads"), lines=[
            *calls(("export_backup", {})), answer("@root@/b.json"), {"inspect": "dialogs"}])
        self.assertEqual(run.inspected("dialogs")[0][0]["folder"], os.path.join(run.root, "Downloads"))
        self.assertEqual(run.answer(1)["ok"], os.path.join(run.root, "b.json"))
        self.assertFalse(os.path.exists(run.path("config/backups")))


class ExportSize(unittest.TestCase):
    LIMIT = 8388608

    @staticmethod
    def export(pad):
        # Custom styles near their own limit fill the text; the last one tunes its length byte by byte.
        services = [service(f"s{i}", css="a" * 65000) for i in range(127)] + [service("pad", css="b" * pad)]
        run = Run(state={"services": services}, env=UTC, lines=[
            *calls(("export_backup", {})), answer("@data@/big.json")])
        path = run.path("data/big.json")
        return run.answer(1), (os.path.getsize(path) if os.path.exists(path) else None)

    def test_a_text_of_the_limit_is_written_and_one_byte_more_is_not(self):
        first, size = self.export(20000)
        self.assertIn("ok", first)
        pad = 20000 + self.LIMIT - size
        self.assertTrue(0 < pad <= 65536, pad)
        exact, size = self.export(pad)
        self.assertIn("ok", exact)
        self.assertEqual(size, self.LIMIT)
        over, size = self.export(pad + 1)
        self.assertEqual(over["error"], "This backup is too big to restore later; remove some custom styles")
        self.assertIsNone(size)


class Folder(unittest.TestCase):
    def test_the_newest_daily_backup_not_after_tomorrow_and_the_folder_opened(self):
        files = {f"config/backups/state-{d}.json": "{}" for d in ("2025-12-31", "2026-01-01", "2026-01-02", "2026-01-03")}
        files["config/backups/notes.txt"] = "x"
        run = Run(state=STATE, files=files, env=UTC, lines=[
            *calls(("last_auto_backup", {}), ("show_backups", {})), {"inspect": "opened"}])
        self.assertEqual(run.answer(1)["ok"], "2026-01-02")
        self.assertIsNone(run.answer(2)["ok"])
        self.assertEqual(run.inspected("opened")[0], [{"open": run.path("config/backups")}])

    def test_saving_off_keeps_no_backups(self):
        files = dict(NOT_SAVING, **{"config/backups/state-2026-01-01.json": "{}"})
        run = Run(files=files, env=UTC, lines=calls(("last_auto_backup", {}), ("show_backups", {})))
        self.assertIsNone(run.answer(1)["ok"])
        self.assertEqual(run.answer(2)["error"], "Ombrix isn’t saving this session, so it keeps no backups")


class RestoreAndImport(unittest.TestCase):
    BACKUP = {
        "services": [service("a", name="Renamed"),
                     service("n", workspaceIds=["w2"], script="go()", scriptOff=False, media="allow")],
        "workspaces": [{"id": "w2", "name": "Play", "color": "#112233"}],
        "settings": {"theme": "light", "downloadDir": "/elsewhere"},
    }

    def test_restore_then_preview_then_import_everything(self):
        backup = json.dumps(self.BACKUP)
        run = Run(state=STATE, files={"data/mine.json": backup}, env=UTC, lines=[
            *calls(("restore_backup", {})), answer("@data@/mine.json"), {"inspect": "dialogs"},
            *calls(("import_backup", {"json": backup, "choice": "preview"}), ("get_state", {}),
                   ("import_backup", {"json": backup, "choice": "everything"}), ("get_state", {}),
                   ("import_backup", {"json": backup}), first=2),
            {"quit": True},
        ])
        self.assertEqual(run.answer(1)["ok"], backup)
        dialog = run.inspected("dialogs")[0][0]
        self.assertEqual((dialog["kind"], dialog["title"], dialog["filters"], dialog["owner"]),
                         ("open", "Restore from a backup", [{"name": "Backup", "extensions": ["json"]}], "main"))
        summary_text = run.answer_text(2)
        self.assertTrue(summary_text.startswith('{"services":1,"workspaces":1,"existing":1,"skippedTotal":0,'),
                        summary_text)
        preview = json.loads(summary_text)
        self.assertEqual(preview["settings"], [{"key": "theme", "from": "dark", "to": "light"}])
        self.assertEqual(preview["added"], [{"name": "n", "host": "n.example.com", "css": None, "cssFetches": False,
                                             "script": 4, "scriptOff": True, "userAgent": None, "openHosts": []}])
        self.assertEqual([s["id"] for s in run.answer(3)["ok"]["services"]], ["a", "b"])
        self.assertEqual(run.answer(4)["ok"], preview)
        after = run.answer(5)["ok"]
        self.assertEqual([s["name"] for s in after["services"]], ["a", "b", "n"])
        added = after["services"][2]
        self.assertEqual((added["script"], added["scriptOff"], added["media"]), ("go()", True, "ask"))
        self.assertEqual(after["settings"]["theme"], "light")
        self.assertEqual(after["settings"]["downloadDir"], STATE["settings"]["downloadDir"].replace("@data@", run.folders["data"]))
        # A second import finds everything there.
        self.assertEqual(run.answer(6)["ok"]["existing"], 2)
        saved = json.loads(run.read("config/state.json"))
        self.assertEqual([s["id"] for s in saved["services"]], ["a", "b", "n"])

    def test_refusals_change_nothing(self):
        locked = dict(STATE, settings={"lock": "verifier"})
        marked = json.dumps(dict(self.BACKUP, ombrixBackup=1))
        run = Run(state=locked, files={"data/marked.json": marked, "data/big.json": " " * 8388609}, env=UTC, lines=[
            *calls(("import_backup", {"json": json.dumps(self.BACKUP), "choice": "preview"})),
            *calls(("restore_backup", {}), first=2), answer("@data@/marked.json"),
            *calls(("restore_backup", {}), first=3), answer("@data@/big.json"),
            *calls(("import_backup", {"json": json.dumps(self.BACKUP), "choice": "all"}), first=4),
        ])
        self.assertEqual(run.answer(1)["error"], "Unlock Ombrix first")
        self.assertEqual(run.answer(2)["error"], "This backup was locked by an older Ombrix; it can’t be opened")
        self.assertEqual(run.answer(3)["error"], "That file is too big to be a Ombrix backup")
        self.assertEqual(run.answer(4)["error"], "invalid args `choice` for command `import_backup`: unknown variant "
                                                 "`all`, expected one of `preview`, `without`, `everything`")

        run = Run(files=NOT_SAVING, env=UTC, lines=calls(
            ("import_backup", {"json": json.dumps(self.BACKUP), "choice": "everything"}),
            ("import_backup", {"json": json.dumps(self.BACKUP), "choice": "preview"}), ("get_state", {})))
        self.assertEqual(run.answer(1)["error"], "Ombrix isn’t saving this session, so it can’t keep an import")
        self.assertEqual(run.answer(2)["ok"]["services"], 2)
        self.assertEqual(run.answer(3)["ok"]["services"], [])


if __name__ == "__main__":
    sim.main()
