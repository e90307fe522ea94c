"""Service pages and the core: what the page sends reaches the dispatcher (which frame may send what), and the
core's calls into a page are posted to the page in order."""

import unittest

import sim
from sim import Run, service

OWN = "https://a.example.com"
ADS = "https://ads.other.net"
AWAKE = [{"build_view": "a"}, {"advance_ms": 50}]


def send(i, msg, origin=OWN, frame=None):
    line = {"id": i, "invoke": "service_bridge", "args": {"msg": msg}, "from": "svc-a"}
    if origin is not None:
        line["origin"] = origin
    if frame is not None:
        line["frame"] = frame
    return line


def shown(run):
    return [(t["title"], t["on_show"]) for t in run.inspected("toasts")[-1] if t["group"] == "a"]


class Dispatch(unittest.TestCase):
    def test_foreign_frames_reach_only_the_kinds_they_may_send(self):
        inner = {"id": 7, "main": False}
        note = {"kind": "notify", "title": "t", "tag": "t", "id": 1}
        close = {"kind": "closeNotify", "tag": "t", "id": 1}
        cases = [
            ("own frame's close", [send(1, note), send(2, close)], [("t", False)]),
            ("own site's frame", [send(1, note), send(2, close, "https://b.example.com", inner)], [("t", False)]),
            ("foreign frame's close", [send(1, note), send(2, close, ADS, inner)], [("t", True)]),
            ("foreign frame's notification", [send(1, {"kind": "notify", "title": "t"}, ADS, inner)],
             [("a \u00b7 ads.other.net \u00b7 t", True)]),
        ]
        for what, lines, toasts in cases:
            with self.subTest(what):
                run = Run(state={"services": [service("a")]}, lines=[*AWAKE, *lines, {"inspect": "toasts"}])
                self.assertEqual(run.answer(1), {"id": 1, "ok": None})
                self.assertEqual(shown(run), toasts)


class PageCalls(unittest.TestCase):
    def test_a_new_service_key_is_pushed_to_the_pages_in_order(self):
        run = Run(state={"services": [service("a"), service("b")]}, lines=[
            *AWAKE,
            {"id": 1, "invoke": "update_service", "args": {"service": service("b", key="alt+shift+k")}},
            {"id": 2, "invoke": "update_service", "args": {"service": service("b", key="alt+shift+j")}},
            {"inspect": "page_calls"},
        ])
        self.assertIn("ok", run.answer(1))
        self.assertIn("ok", run.answer(2))
        [views] = run.inspected("page_calls")
        calls = {v["label"]: [c for c in v["calls"] if c["ombrix"] == "__ombrixKeysOff"] for v in views}
        self.assertEqual(calls["svc-a"], [
            {"ombrix": "__ombrixKeysOff", "args": [[], {"alt+shift+k": "service:b"}]},
            {"ombrix": "__ombrixKeysOff", "args": [[], {"alt+shift+j": "service:b"}]},
        ])
        self.assertEqual(calls["chrome"], [])


if __name__ == "__main__":
    sim.main()
