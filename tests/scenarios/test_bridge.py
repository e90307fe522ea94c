"""The intake of service pages' messages: the size limit, the refusal lines and the flood rule's limits."""

import json
import unittest

import sim
from sim import Run, service

REFUSED = "bridge: refused a message over 64 KiB or unreadable from svc-a"
FLOOD = "bridge: svc-a sent 3 messages over 64 KiB within 60 s; put to sleep"
OWN = "https://a.example.com"
# The first view of a fresh profile folder pauses 50 ms on the simulated clock while the service warms.
AWAKE = [{"build_view": "a"}, {"advance_ms": 50}]


def nav_of_size(size):
    """Arguments whose text, as the driver writes it, is exactly `size` bytes."""
    head = {"msg": {"kind": "nav", "pad": ""}}
    pad = size - len(json.dumps(head, separators=(",", ":")))
    args = {"msg": {"kind": "nav", "pad": "x" * pad}}
    assert len(json.dumps(args, separators=(",", ":"))) == size
    return args


def send(i, args, origin=OWN):
    line = {"id": i, "invoke": "service_bridge", "args": args, "from": "svc-a"}
    if origin is not None:
        line["origin"] = origin
    return line


def run_lines(lines, awake=True):
    return Run(state={"services": [service("a")]}, lines=[*(AWAKE if awake else []), *lines])


class Size(unittest.TestCase):
    def test_the_limit_is_on_the_bytes_of_the_text(self):
        cases = [(65536, 0), (65537, 1)]
        for size, refusals in cases:
            with self.subTest(size=size):
                run = run_lines([send(1, nav_of_size(size))])
                self.assertEqual(run.answer(1), {"id": 1, "ok": None})
                self.assertEqual(run.logs().count(REFUSED), refusals)


class RefusalLines(unittest.TestCase):
    def test_one_line_a_minute_a_view(self):
        bad = {"msg": {"kind": "unread", "n": -1}}
        lines = [send(1, bad), send(2, nav_of_size(65537)), {"advance_ms": 59_000}, send(3, bad),
                 {"advance_ms": 1_000}, send(4, bad)]
        run = run_lines(lines)
        for i in range(1, 5):
            self.assertEqual(run.answer(i), {"id": i, "ok": None})
        self.assertEqual(run.logs().count(REFUSED), 2)
        # The second line is written after the minute, not before.
        answers = [run.index(lambda l, i=i: l.get("id") == i and "ok" in l) for i in (3, 4)]
        second = [i for i, l in enumerate(run.lines) if l.get("log") == REFUSED][1]
        self.assertGreater(second, answers[0])

    def test_each_view_has_its_own_minute(self):
        bad = {"msg": {"kind": "bogus"}}
        lines = [send(1, bad), {"id": 2, "invoke": "service_bridge", "args": bad, "from": "svc-b", "origin": OWN}]
        run = run_lines(lines)
        self.assertEqual(run.logs().count(REFUSED), 1)
        self.assertEqual(run.logs().count(REFUSED.replace("svc-a", "svc-b")), 1)


class Flood(unittest.TestCase):
    def test_three_oversized_messages_within_a_minute_put_the_service_to_sleep(self):
        big = nav_of_size(65537)
        run = run_lines([send(1, big), {"advance_ms": 30_000}, send(2, big), {"advance_ms": 29_000}, send(3, big),
                         {"id": 4, "invoke": "get_runtime", "args": {}}])
        self.assertIn(FLOOD, run.logs())
        self.assertEqual(run.events("notice-key"), [{"key": "flood", "vars": {"name": "a"}}])
        self.assertEqual([r["status"] for r in run.answer(4)["ok"] if r["id"] == "a"], ["hibernated"])

    def flood(self, lines, awake=True):
        run = run_lines(lines, awake)
        self.assertNotIn(FLOOD, run.logs())
        self.assertEqual(run.events("notice-key"), [])
        return run

    def test_oversized_messages_a_minute_apart_never_flood(self):
        big = nav_of_size(65537)
        self.flood([send(1, big), {"advance_ms": 61_000}, send(2, big), {"advance_ms": 61_000}, send(3, big)])

    def test_oversized_messages_of_a_foreign_frame_never_flood(self):
        big = nav_of_size(65537)
        self.flood([send(i, big, "https://ads.other.net") for i in range(1, 4)])

    def test_oversized_messages_of_a_sleeping_service_never_flood(self):
        big = nav_of_size(65537)
        self.flood([send(i, big) for i in range(1, 4)], awake=False)


if __name__ == "__main__":
    sim.main()
