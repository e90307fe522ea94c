"""The app lock in the running program: locked at start, the session lock, idle locking, the password throttle
and Windows Hello through the simulated verifier."""

import hashlib
import json
import unittest

import sim
from sim import Run

PASSWORD = "correct horse"
SALT = "1b4e28ba-2fa1-4d2c-883f-0016d3cca427"


def verifier(salt, password):
    """The stored form, made here independently of the program: salt, "$", 100,001 chained SHA-256."""
    d = hashlib.sha256(salt.encode() + b"\0" + password.encode()).digest()
    for _ in range(100_000):
        d = hashlib.sha256(d).digest()
    return salt + "$" + d.hex()


VERIFIER = verifier(SALT, PASSWORD)


def locked_state(**settings):
    return {"settings": {"lock": VERIFIER, **settings}}


UNLOCK = {"id": 1, "invoke": "unlock", "args": {"password": PASSWORD}}


class AtStart(unittest.TestCase):
    def test_a_stored_password_starts_locked_without_an_event_and_the_chrome_never_sees_the_verifier(self):
        run = Run(state=locked_state(), lines=[{"id": 1, "invoke": "is_locked"}, {"id": 2, "invoke": "get_state"}])
        self.assertEqual(run.answer(1)["ok"], True)
        self.assertEqual(run.answer(2)["ok"]["settings"]["lock"], "set")
        self.assertNotIn(VERIFIER[37:], "\n".join(run.texts))
        self.assertEqual(run.events("lock"), [])


class Locking(unittest.TestCase):
    def test_the_session_lock_locks_only_with_its_switch(self):
        for switch, locks in [(True, True), (False, False)]:
            with self.subTest(switch=switch):
                run = Run(state=locked_state(lockOnSessionLock=switch),
                          lines=[UNLOCK, {"event": {"session_lock": True}}, {"id": 2, "invoke": "is_locked"}])
                self.assertEqual(run.answer(1)["ok"], True)
                self.assertEqual(run.answer(2)["ok"], locks)
                expected = [{"on": False, "byHand": False}] + ([{"on": True, "byHand": False}] if locks else [])
                self.assertEqual(run.events("lock"), expected)

    def test_idle_past_the_chosen_minutes_locks_at_the_next_tick(self):
        for idle_ms, locks in [(61_000, True), (30_000, False)]:
            with self.subTest(idle_ms=idle_ms):
                run = Run(state=locked_state(lockAfterMinutes=1),
                          lines=[UNLOCK, {"event": {"input_idle_ms": idle_ms}}, {"advance_ms": 10_000},
                                 {"id": 2, "invoke": "is_locked"}])
                self.assertEqual(run.answer(2)["ok"], locks)
                self.assertEqual("locked" in run.logs(), locks)

    def test_lock_app_by_hand_and_a_wrong_password(self):
        run = Run(state=locked_state(), lines=[
            UNLOCK, {"id": 2, "invoke": "lock_app"}, {"id": 3, "invoke": "unlock", "args": {"password": "nope"}},
            {"id": 4, "invoke": "is_locked"}])
        self.assertEqual(run.answer(2)["ok"], None)
        self.assertEqual(run.answer(3)["ok"], False)
        self.assertEqual(run.answer(4)["ok"], True)
        self.assertEqual(run.events("lock")[-1], {"on": True, "byHand": True})

    def test_the_tray_item_locks_by_hand(self):
        run = Run(state=locked_state(), lines=[UNLOCK, {"event": {"tray": "pick", "item": "lock"}},
                                               {"id": 2, "invoke": "is_locked"}])
        self.assertEqual(run.answer(2)["ok"], True)
        self.assertEqual(run.events("lock"), [{"on": False, "byHand": False}, {"on": True, "byHand": True}])

    def test_a_wait_survives_in_the_state_file(self):
        lines = [{"id": i, "invoke": "unlock", "args": {"password": "nope"}} for i in range(1, 6)]
        lines.append({"id": 6, "invoke": "unlock", "args": {"password": PASSWORD}})
        run = Run(state=locked_state(), lines=lines)
        self.assertEqual([run.answer(i)["ok"] for i in range(1, 6)], [False] * 5)
        self.assertEqual(run.answer(6)["error"], "Too many tries. Try again in 30 s")
        saved = json.loads(run.read("config/state.json"))
        self.assertEqual(saved["unlockFails"], 5)
        self.assertIsInstance(saved["unlockAfter"], int)


class Hello(unittest.TestCase):
    def test_without_hello_it_is_asked_once_and_never_prompts(self):
        run = Run(state=locked_state(lockHello=True), lines=[
            {"id": 1, "invoke": "hello_available"}, {"id": 2, "invoke": "hello_available"},
            {"id": 3, "invoke": "hello_unlock"}])
        self.assertEqual([run.answer(i)["ok"] for i in (1, 2, 3)], [False, False, False])
        self.assertEqual(run.logs().count("hello: not available"), 1)

    def test_a_cancelled_prompt_stays_locked_and_a_verified_one_unlocks(self):
        run = Run(options=["--hello=available"], state=locked_state(lockHello=True), lines=[
            {"event": {"hello_result": "Canceled"}}, {"id": 1, "invoke": "hello_unlock"},
            {"event": {"hello_result": "error 0x80070005"}}, {"id": 2, "invoke": "hello_unlock"},
            {"event": {"hello_result": "Verified"}}, {"id": 3, "invoke": "hello_unlock"},
            {"id": 4, "invoke": "is_locked"}])
        self.assertEqual([run.answer(i)["ok"] for i in (1, 2, 3, 4)], [False, False, True, False])
        hello = [l for l in run.logs() if l.startswith("hello: ")]
        self.assertEqual(hello, ["hello: available", "hello: Canceled", "hello: error 0x80070005", "hello: Verified"])
        self.assertEqual(run.events("lock"), [{"on": False, "byHand": False}])

    def test_an_unknown_result_name_is_refused(self):
        run = Run(options=["--hello=available"], lines=[{"event": {"hello_result": "Maybe"}}])
        self.assertIn({"error": "unknown event"}, run.lines)


if __name__ == "__main__":
    sim.main()
