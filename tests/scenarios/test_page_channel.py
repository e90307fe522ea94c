"""Service pages and the core: what the page sends reaches the dispatcher (which frame may send what), and the
core's calls into a page are posted to the page in order."""

import unittest

import sim
from sim import Run, service

OWN = "https://a.example.com"
ADS = "https://ads.other.net"
AWAKE = [{"build_view": "a"}, {"advance_ms": 50}]


def unhandled(kind):
    return f"bridge: {kind} from svc-a is not acted on in this build"


def send(i, msg, origin=OWN, frame=None):
    line = {"id": i, "invoke": "service_bridge", "args": {"msg": msg}, "from": "svc-a"}
    if origin is not None:
        line["origin"] = origin
    if frame is not None:
        line["frame"] = frame
    return line


class Dispatch(unittest.TestCase):
    def test_foreign_frames_reach_only_the_kinds_they_may_send(self):
        inner = {"id": 7, "main": False}
        close = {"kind": "closeNotify", "tag": "t", "id": 1}
        cases = [
            ("own frame's close", send(1, close), "closeNotify", True),
            ("own site's frame", send(1, close, "https://b.example.com", inner), "closeNotify", True),
            ("foreign frame's close", send(1, close, ADS, inner), "closeNotify", False),
            ("foreign frame's notification", send(1, {"kind": "notify", "title": "t"}, ADS, inner), "notify", True),
        ]
        for what, line, kind, reached in cases:
            with self.subTest(what):
                run = Run(state={"services": [service("a")]}, lines=[*AWAKE, line])
                self.assertEqual(run.answer(1), {"id": 1, "ok": None})
                self.assertEqual(run.logs().count(unhandled(kind)), 1 if reached else 0)

    def test_a_kind_without_its_handler_is_logged_once_a_minute_a_view(self):
        close = {"kind": "closeNotify", "id": 1}
        run = Run(state={"services": [service("a")]},
                  lines=[*AWAKE, send(1, close), send(2, close), {"advance_ms": 60_000}, send(3, close)])
        self.assertEqual(run.logs().count(unhandled("closeNotify")), 2)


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
