"""A service's web data on disk: removing a service takes it out of the state and deletes its folders, and
each start deletes what earlier runs could not, leaving what is still open or not ours."""

import hashlib
import json
import os
import unittest

import sim
from sim import Run, service


def calls(*pairs):
    return [{"id": i, "invoke": name, "args": args} for i, (name, args) in enumerate(pairs, 1)]


def profile(id):
    """Where the shared browser keeps a service's store, as the core names it."""
    digest = hashlib.sha256(b"ombrix store " + id.encode()).hexdigest()[:32]
    return f"data/EBWebView/WV2Profile_{digest}"


class Removal(unittest.TestCase):
    def test_removing_the_active_service_deletes_its_data_and_keeps_the_others(self):
        state = {"services": [service("a", key="1", workspaceIds=["w"]), service("b", workspaceIds=["w"])],
                 "workspaces": [{"id": "w", "name": "Work", "color": "#336699", "order": ["a", "b"]}]}
        run = Run(state=state, files={
            "data/sessions/a/EBWebView/Default/Cookies": "a",
            "data/sessions/b/EBWebView/Default/Cookies": "b",
            "data/private-sessions/a/Cookies": "a",
        }, lines=calls(
            ("activate_service", {"id": "a", "focus": True}),
            ("remove_service", {"id": "a"}),
            ("get_state", {}),
            ("remove_service", {"id": "a"}),
        ))
        self.assertEqual(run.answer(1), {"id": 1, "ok": None})
        self.assertEqual(run.answer(2), {"id": 2, "ok": None})
        self.assertEqual(run.answer(4), {"id": 4, "ok": None}, "a second removal finds nothing and is no error")
        got = run.answer(3)["ok"]
        self.assertEqual([s["id"] for s in got["services"]], ["b"])
        self.assertIsNone(got["activeService"])
        self.assertEqual(got["workspaces"][0]["order"], ["b"])

        saved = json.loads(run.read("config/state.json"))
        self.assertEqual(saved["pendingDeletes"], ["a"])
        self.assertFalse(os.path.exists(run.path("data/sessions/a")))
        self.assertFalse(os.path.exists(run.path("data/private-sessions/a")))
        self.assertTrue(os.path.exists(run.path("data/sessions/b/EBWebView/Default/Cookies")))


class PrivateSwitch(unittest.TestCase):
    def test_turning_private_drops_the_developer_tools_and_deletes_the_old_data_behind(self):
        state = {"services": [service("a", devtools=True)]}
        run = Run(state=state, files={"data/sessions/a/EBWebView/Default/Cookies": "old life"}, lines=calls(
            ("update_service", {"service": service("a", private=True, devtools=True)}),
            ("get_state", {}),
        ))
        self.assertTrue(run.answer(1)["ok"]["private"])
        self.assertNotIn("devtools", run.answer(1)["ok"])
        self.assertEqual([s.get("private") for s in run.answer(2)["ok"]["services"]], [True])
        self.assertFalse(os.path.exists(run.path("data/sessions/a")), "the old session went in the background")


class StartUp(unittest.TestCase):
    def state(self, **more):
        s = {"services": [service("p", private=True), service("b")], "pendingDeletes": ["gone", "held", "b"]}
        s.update(more)
        return s

    def files(self):
        return {
            "data/sessions/gone/EBWebView/Default/Cookies": "x",
            f"{profile('held')}/Cookies": "x",
            "data/sessions/p/EBWebView/Default/Cookies": "old life",
            "data/sessions/q.old/Cookies": "x",
            "data/sessions/b/EBWebView/Default/Cookies": "b",
            "data/sessions/keep.txt": "x",
        }

    def test_a_start_deletes_what_is_gone_and_lists_what_is_still_open(self):
        run = Run(state=self.state(), files=self.files())
        saved = json.loads(run.read("config/state.json"))
        # "b" exists again: dropped without deleting; "gone" deleted; "held" left for the next start.
        self.assertEqual(saved["pendingDeletes"], ["held"])
        self.assertFalse(os.path.exists(run.path("data/sessions/gone")))
        self.assertTrue(os.path.exists(run.path("data/sessions/b/EBWebView/Default/Cookies")))
        self.assertFalse(os.path.exists(run.path("data/sessions/p")), "a private service's old data goes")
        self.assertFalse(os.path.exists(run.path("data/sessions/q.old")))
        self.assertTrue(os.path.exists(run.path("data/sessions/keep.txt")))
        self.assertIn("session of held not deleted yet (its profile is still open); retrying next launch",
                      run.logs())

    def test_a_restored_state_leaves_the_private_services_old_data_alone(self):
        run = Run(state=self.state(restoredFrom="backup-2026-12-01.json"), files=self.files())
        self.assertTrue(os.path.exists(run.path("data/sessions/p/EBWebView/Default/Cookies")))
        self.assertIn("restored from a backup: private services' old sessions are left alone until the note is "
                      "dismissed", run.logs())


if __name__ == "__main__":
    sim.main()
