"""Browser extensions through ombrix-sim: installing from a folder the dialog picks, the limit of twenty,
re-installing, removing, and what extensions_status tells of each installed extension."""

import json
import os
import unittest

import sim
from sim import Run, service

IDS = [f"00000000-0000-4000-8000-{i:012d}" for i in range(30)]


def calls(*pairs, first=1):
    return [{"id": i, "invoke": name, "args": args} for i, (name, args) in enumerate(pairs, first)]


def manifest(name="Tab Tidy", version="1.0", **more):
    m = {"manifest_version": 3, "name": name, "version": version}
    m.update(more)
    return json.dumps(m)


def record(i, name=None, folder=None, **more):
    r = {"id": IDS[i], "name": name or f"Ext {i}", "version": "1", "folder": folder or IDS[i + 10],
         "wvId": None, "added": 1}
    r.update(more)
    return r


def folders(run):
    path = run.path("data/extensions")
    return sorted(os.listdir(path)) if os.path.isdir(path) else []


class Installing(unittest.TestCase):
    def test_cancel_changes_nothing_and_a_picked_folder_becomes_a_new_extension(self):
        run = Run(state={"services": [service("a")]}, files={"cache/src/tidy/manifest.json": manifest(),
                                                             "cache/src/tidy/js/a.js": "let a;"}, lines=[
            {"event": {"dialog_answer": None}},
            *calls(("add_extension", {"file": False})),
            {"event": {"dialog_answer": "@cache@/src/tidy"}},
            *calls(("add_extension", {"file": False}), ("get_state", {}), first=2),
            {"inspect": "dialogs"},
        ])
        self.assertEqual(run.answer(1)["ok"]["extensions"], [])
        added = run.answer(2)["ok"]["extensions"]
        self.assertEqual(len(added), 1)
        e = added[0]
        self.assertEqual((e["name"], e["version"], e["wvId"]), ("Tab Tidy", "1.0", None))
        self.assertNotIn("key", e)
        self.assertNotIn("reinstall", e)
        self.assertRegex(e["id"], r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
        self.assertEqual(folders(run), [e["folder"]])
        with open(os.path.join(run.path("data/extensions"), e["folder"], "js", "a.js")) as f:
            self.assertEqual(f.read(), "let a;")
        # Added, it runs nowhere yet.
        self.assertEqual(run.answer(3)["ok"]["services"][0].get("extensions", []), [])
        self.assertIn("extensions: Tab Tidy added", run.logs())
        dialogs = run.inspected("dialogs")[0]
        self.assertEqual([(d["kind"], d["title"], d["owner"]) for d in dialogs],
                         [("folder", "Choose the extension\u2019s folder", "main")] * 2)

    def test_a_crx_is_asked_for_with_its_filter_and_a_bad_one_is_refused(self):
        run = Run(files={"cache/x.crx": "PK\x03\x04 not a package"}, lines=[
            {"event": {"dialog_answer": "@cache@/x.crx"}},
            *calls(("add_extension", {"file": True})),
            {"inspect": "dialogs"},
        ])
        self.assertEqual(run.answer(1)["error"], "That file isn\u2019t a .crx extension")
        d = run.inspected("dialogs")[0][0]
        self.assertEqual((d["kind"], d["title"], d["filters"]),
                         ("open", "Choose the extension\u2019s .crx file", [{"name": "Extension", "extensions": ["crx"]}]))
        self.assertEqual(folders(run), [])

    def test_the_twenty_first_is_refused_and_leaves_no_folder(self):
        installed = [record(i) for i in range(20)]
        files = {f"data/extensions/{r['folder']}/manifest.json": manifest(r["name"]) for r in installed}
        files["cache/src/new/manifest.json"] = manifest("Newcomer")
        files["cache/src/upd/manifest.json"] = manifest("Ext 3", "2.0")
        run = Run(state={"settings": {"extensions": installed}}, files=files, lines=[
            {"event": {"dialog_answer": "@cache@/src/new"}},
            *calls(("add_extension", {"file": False})),
            {"event": {"dialog_answer": "@cache@/src/upd"}},
            *calls(("add_extension", {"file": False}), first=2),
        ])
        self.assertEqual(run.answer(1)["error"], "Ombrix holds at most 20 extensions: remove one first")
        updated = run.answer(2)["ok"]["extensions"]
        self.assertEqual(len(updated), 20)
        self.assertEqual((updated[3]["id"], updated[3]["version"]), (IDS[3], "2.0"))
        self.assertEqual(folders(run), sorted(r["folder"] for r in updated))

    def test_a_reinstall_keeps_the_id_clears_the_browser_id_and_marks_the_services(self):
        old = record(0, name="Tab Tidy", wvId="browser-given", custom={"kept": True})
        state = {"services": [service("a", extensions=[IDS[0]]), service("b"), service("c", extensions=[IDS[0]])],
                 "settings": {"extensions": [old]}}
        run = Run(state=state, files={f"data/extensions/{old['folder']}/manifest.json": manifest(),
                                      "cache/src/v2/manifest.json": manifest(version="2.0")}, lines=[
            {"event": {"dialog_answer": "@cache@/src/v2"}},
            *calls(("add_extension", {"file": False})),
        ])
        e = run.answer(1)["ok"]["extensions"][0]
        self.assertEqual((e["id"], e["version"], e["wvId"], e["reinstall"], e["custom"]),
                         (IDS[0], "2.0", None, ["a", "c"], {"kept": True}))
        self.assertNotEqual(e["folder"], old["folder"])
        self.assertEqual(folders(run), [e["folder"]])
        self.assertIn("extensions: Tab Tidy updated", run.logs())
        saved = json.loads(run.read("config/state.json"))["settings"]["extensions"]
        self.assertEqual(saved[0]["folder"], e["folder"])


class Removing(unittest.TestCase):
    def test_removing_takes_it_out_everywhere_and_twice_says_it_is_gone(self):
        kept, gone = record(0), record(1, name="Going")
        state = {"services": [service("a", extensions=[IDS[1], IDS[0], IDS[1]])],
                 "settings": {"extensions": [kept, gone]}}
        files = {f"data/extensions/{r['folder']}/manifest.json": manifest(r["name"]) for r in (kept, gone)}
        run = Run(state=state, files=files, lines=calls(
            ("remove_extension", {"id": IDS[1]}), ("remove_extension", {"id": IDS[1]}), ("get_state", {})))
        self.assertEqual([e["id"] for e in run.answer(1)["ok"]["extensions"]], [IDS[0]])
        self.assertEqual(run.answer(2)["error"], "That extension is already gone")
        self.assertEqual(run.answer(3)["ok"]["services"][0]["extensions"], [IDS[0]])
        self.assertEqual(folders(run), [kept["folder"]])
        self.assertIn("extensions: Going removed", run.logs())


class Status(unittest.TestCase):
    def test_nothing_installed(self):
        run = Run(lines=calls(("extensions_status", {})))
        self.assertEqual(run.answer_text(1), '{"supported":true,"runtimeOk":null,"perService":{},"reach":{}}')

    def test_each_installed_extension_has_its_reach_and_services_name_what_they_run(self):
        hosts = [f"https://h{i}.example/*" for i in range(7)]
        a = record(0, name="Reader")
        b = record(1, name="Helper")
        broken = record(2, name="Broken", folder="bad.folder")
        state = {"services": [service("s1", extensions=[IDS[1], IDS[9], IDS[0]]),
                              service("s2", extensions=[IDS[9]]),
                              service("p", extensions=[IDS[0]], private=True)],
                 "settings": {"extensions": [a, b, broken]}}
        files = {f"data/extensions/{a['folder']}/manifest.json":
                 manifest("Reader", host_permissions=hosts, permissions=["tabs", "storage", "u1"]),
                 f"data/extensions/{b['folder']}/manifest.json": "not json"}
        run = Run(state=state, files=files, lines=calls(("extensions_status", {})))
        status = run.answer(1)["ok"]
        self.assertEqual(status["perService"], {"s1": ["Helper", "Reader"]})
        self.assertEqual(list(status["reach"]), [IDS[0], IDS[1], IDS[2]])
        r = status["reach"][IDS[0]]
        self.assertEqual((r["sites"], r["moreSites"], r["tabs"], r["other"]),
                         ([f"h{i}.example" for i in range(5)], 2, True, ["u1"]))
        empty = {"allSites": False, "sites": [], "moreSites": 0, "nativeApps": False, "clipboard": False,
                 "cookies": False, "network": False, "tabs": False, "history": False, "downloads": False,
                 "optional": False, "other": []}
        self.assertEqual(status["reach"][IDS[1]], empty)
        self.assertEqual(status["reach"][IDS[2]], empty)

    def test_an_engine_without_extensions_says_so(self):
        run = Run(lines=[{"event": {"feature": "browser_extensions", "on": False}}, *calls(("extensions_status", {}))])
        self.assertFalse(run.answer(1)["ok"]["supported"])


if __name__ == "__main__":
    sim.main()
