"""The import from Ferdium through ombrix-sim: finding Ferdium's data, choosing an export file, and its
preview and import with the user's own styles and scripts, committed like a backup import."""

import json
import os
import unittest

import sim
from sim import Run, service

# Ferdium's data folder sits in the run's data folder, where `files` can put it.
FERDIUM_HOME = {"APPDATA": "@root@/data/" + sim.APP}

EXPORT = json.dumps({
    "services": [
        {"serviceId": "f1", "name": "Team chat", "recipeId": "slack", "settings": {"team": "acme", "order": 1}},
        {"serviceId": "f2", "name": "Intranet", "recipeId": "franz-custom-website",
         "settings": {"customUrl": "intranet.example.com", "order": 2}},
        {"serviceId": "f3", "name": "Old proxy", "recipeId": "gmail", "settings": {"proxy": {"isEnabled": True, "host": "proxy.example.com"}}},
    ],
    "workspaces": [{"name": "Work", "services": ["f1", "f2"]}],
})

USER_FILES = {
    "data/Ferdium/recipes/slack/user.css": "body { color: red }",
    "data/Ferdium/recipes/slack/user.js": "console.log('mine');",
}


def calls(*pairs, first=1):
    return [{"id": i, "invoke": name, "args": args} for i, (name, args) in enumerate(pairs, first)]


def answer(path):
    return {"event": {"dialog_answer": path}}


class Found(unittest.TestCase):
    def test_ferdium_is_found_only_where_its_data_folder_is(self):
        for case, files, found in (("no folder", {}, False), ("its folder", USER_FILES, True)):
            with self.subTest(case):
                run = Run(files=files, env=FERDIUM_HOME, lines=calls(("ferdium_found", {})))
                self.assertEqual(run.answer(1)["ok"], found)


class ChoosingTheFile(unittest.TestCase):
    def test_the_dialog_and_what_each_file_answers(self):
        cases = (
            ("an export", EXPORT, {"ok": EXPORT}),
            ("an array", "[]", {"error": "That isn\u2019t a Ferdium or Ferdi export. In Ferdium, choose Help \u2192 "
                                          "Import/Export Configuration Data, then Export data."}),
            ("no services", json.dumps({"services": {}, "workspaces": []}),
             {"error": "That file has no services or workspaces"}),
            ("too big", " " * (8 * 1024 * 1024 + 1), {"error": "That file is too big to be an export"}),
        )
        for case, text, expected in cases:
            with self.subTest(case):
                run = Run(files={"data/in/export.ferdium-data": text},
                          env={"XDG_DOWNLOAD_DIR": "@root@/Downloads"},
                          lines=[*calls(("import_ferdium", {})), answer("@data@/in/export.ferdium-data"),
                                 {"inspect": "dialogs"}])
                got = {k: v for k, v in run.answer(1).items() if k in ("ok", "error")}
                self.assertEqual(got, expected)
                self.assertEqual(run.inspected("dialogs")[0], [{
                    "kind": "open", "title": "Import from Ferdium", "folder": os.path.join(run.root, "Downloads"),
                    "name": "",
                    "filters": [{"name": "Ferdium or Ferdi export", "extensions": ["ferdium-data", "ferdi-data", "json"]}],
                    "owner": "main"}])

    def test_cancel_answers_null(self):
        run = Run(lines=[*calls(("import_ferdium", {})), answer(None)])
        self.assertIsNone(run.answer(1)["ok"])


class Importing(unittest.TestCase):
    STATE = {"services": [service("a")]}

    def test_the_preview_changes_nothing_and_the_import_brings_services_styles_and_workspaces(self):
        run = Run(state=self.STATE, files=USER_FILES, env=FERDIUM_HOME, lines=calls(
            ("import_ferdium_text", {"text": EXPORT, "choice": "preview"}),
            ("get_state", {}),
            ("import_ferdium_text", {"text": EXPORT, "choice": "everything"}),
            ("get_state", {}),
        ))
        preview = run.answer(1)["ok"]
        self.assertEqual(preview["services"], 2)
        self.assertEqual(preview["workspaces"], 1)
        self.assertEqual(preview["skippedTotal"], 1)
        self.assertEqual(preview["skipped"][0]["reason"], "its proxy isn\u2019t supported here")
        self.assertEqual([s["id"] for s in run.answer(2)["ok"]["services"]], ["a"], "a preview changes nothing")

        self.assertEqual(run.answer(3)["ok"], preview)
        state = run.answer(4)["ok"]
        by_name = {s["name"]: s for s in state["services"]}
        self.assertEqual(list(by_name), ["a", "Team chat", "Intranet"])
        chat = by_name["Team chat"]
        self.assertEqual(chat["recipeId"], "slack")
        self.assertEqual(chat["css"], "body { color: red }")
        self.assertEqual(chat["script"], "console.log('mine');")
        self.assertTrue(chat["scriptOff"], "an imported script starts switched off")
        self.assertEqual([w["name"] for w in state["workspaces"]], ["Work"])
        work = state["workspaces"][0]["id"]
        self.assertEqual([work in by_name[n]["workspaceIds"] for n in ("Team chat", "Intranet")], [True, True])
        saved = json.loads(run.read("config/state.json"))
        self.assertEqual(len(saved["services"]), 3, "the import is saved")

    def test_refusals_change_nothing(self):
        locked = {"services": [service("a")], "settings": {"lock": "verifier"}}
        cases = (
            ("locked", locked, {}, EXPORT, "Unlock Ombrix first"),
            ("not saving", None, {"config/state.json/x": "a folder where the state file should be"}, EXPORT,
             "Ombrix isn\u2019t saving this session, so it can\u2019t keep an import"),
            ("not an export", self.STATE, {}, "[]", "That isn\u2019t a Ferdium or Ferdi export. In Ferdium, choose "
                                                  "Help \u2192 Import/Export Configuration Data, then Export data."),
        )
        for case, state, files, text, error in cases:
            with self.subTest(case):
                run = Run(state=state, files=files, lines=calls(
                    ("import_ferdium_text", {"text": text, "choice": "everything"}), ("get_state", {})))
                self.assertEqual(run.answer(1).get("error"), error)
                self.assertNotIn("Team chat", [s["name"] for s in run.answer(2)["ok"]["services"]])


if __name__ == "__main__":
    sim.main()
