"""The live status of services as the chrome reads it, and the web views the simulated platform holds."""

import unittest

import sim
from sim import Run, service


class RuntimeStatus(unittest.TestCase):
    def test_a_service_never_opened_reads_as_asleep_with_empty_values(self):
        run = Run(state={"services": [service("a1")]}, lines=[{"id": 1, "invoke": "get_runtime", "args": {}}])
        self.assertEqual(run.answer(1)["ok"], [{
            "id": "a1", "status": "hibernated", "unread": 0, "attention": False, "title": "", "favicon": None,
            "audio": False, "capturing": False, "sharing": False, "url": "", "canBack": False,
            "canForward": False, "away": None, "crashed": False, "unresponsive": False, "warming": False,
            "failed": False,
        }])


class Views(unittest.TestCase):
    def test_inspect_lists_the_chrome_view_with_its_settings(self):
        run = Run(lines=[{"inspect": "views"}])
        views = run.inspected("views")[0]
        self.assertEqual([v["label"] for v in views], ["chrome"])
        chrome = views[0]
        self.assertTrue(chrome["url"].endswith("/index.html"))
        self.assertIsNone(chrome["user_agent"])
        self.assertIsNone(chrome["store_id"])
        self.assertEqual(chrome["zoom"], 1.0)
        self.assertEqual(len(chrome["bounds"]), 4)

    def test_view_event_lines_are_understood_and_bad_names_are_refused(self):
        lines = [
            {"event": {"page": {"url": "https://a.example/", "load_ms": 300, "title": "A"}}},
            {"event": {"hold": "build"}},
            {"event": {"release": "build"}},
            {"event": {"feature": "mute", "on": False}},
            {"event": {"title": "Chrome", "view": "chrome"}},
            {"event": {"history": {"url": "ombrix://localhost/index.html", "canBack": False}, "view": "chrome"}},
            {"event": {"audio": True, "view": "chrome"}},
            {"event": {"responsive": True, "view": "chrome"}},
            {"event": {"hold": "lunch"}},
            {"event": {"feature": "teleport"}},
        ]
        run = Run(lines=lines)
        errors = [l["error"] for l in run.lines if "error" in l and "id" not in l]
        self.assertEqual(errors, ["unknown answer to hold", "unknown feature"])


if __name__ == "__main__":
    sim.main()
