"""A page's alerts, confirms, prompts and leave-page questions: which reach the person as a message box,
and how the others are answered."""

import unittest

import sim
from sim import Run, service

STAGE = {"left": 240, "top": 8, "right": 8, "bottom": 8, "radius": 8}
PAGES = [{"event": {"page": {"url": f"https://{id}.example.com/", "load_ms": 300}}} for id in "ab"]
STEPS = [{"advance_ms": 100}] * 12
ON_SCREEN = [*PAGES, {"id": 1, "invoke": "set_layout", "args": {"rect": STAGE}},
             {"id": 2, "invoke": "activate_service", "args": {"id": "a", "focus": True}}, *STEPS,
             {"event": {"window": "focus_gained"}}, *STEPS]
BACKGROUND = [{"build_view": "b"}, *STEPS]
STATE = {"services": [service("a", url="https://mail.a.example.com/"), service("b")]}
LEAVE = "Leave this page? Changes you made may not be saved."


def dialog(kind, message="Saved.", view="svc-a", url=None):
    d = {"view": view, "kind": kind, "message": message}
    if url:
        d["url"] = url
    return {"event": {"dialog": d}}


OK = {"event": {"message_answer": True}}
CANCEL = {"event": {"message_answer": False}}
MESSAGES = {"inspect": "messages"}


def answers(run):
    return [l["answer"] for l in run.lines if "dialog" in l and "answer" in l]


def finished(run):
    return [(l["dialog_done"], l["accepted"]) for l in run.lines if "dialog_done" in l]


def boxes(run):
    return (run.inspected("messages") or [[]])[-1]


class WhatIsShown(unittest.TestCase):
    def test_each_kind_on_and_off_screen(self):
        cases = [
            # (kind, view, answer at once, box shown as (title, buttons))
            ("alert", "svc-b", "dismiss", None),
            ("confirm", "svc-b", "dismiss", None),
            ("beforeunload", "svc-b", "dismiss", None),
            ("alert", "svc-a", "wait", ("mail.a.example.com", ["OK"])),
            ("confirm", "svc-a", "wait", ("mail.a.example.com", ["OK", "Cancel"])),
            ("beforeunload", "svc-a", "wait", ("mail.a.example.com", ["OK", "Cancel"])),
            ("prompt", "svc-a", "dismiss", None),
            ("prompt", "svc-b", "dismiss", None),
        ]
        for kind, view, at_once, shown in cases:
            with self.subTest(kind=kind, view=view):
                run = Run(state=STATE, lines=[*ON_SCREEN, *BACKGROUND, dialog(kind, view=view), MESSAGES])
                self.assertEqual(answers(run), [at_once])
                self.assertEqual([(b["title"], b["buttons"]) for b in boxes(run)], [shown] if shown else [])

    def test_the_answer_in_the_box_is_the_pages_answer(self):
        for kind, line, accepted in (("alert", OK, True), ("confirm", OK, True), ("confirm", CANCEL, False),
                                     ("beforeunload", CANCEL, False)):
            with self.subTest(kind=kind, line=line):
                run = Run(state=STATE, lines=[*ON_SCREEN, dialog(kind), line, MESSAGES])
                self.assertEqual(finished(run), [(kind, accepted)])
                self.assertFalse(boxes(run)[0]["open"])
                self.assertEqual(boxes(run)[0]["owner"], "main")

    def test_a_long_message_is_cut_and_cleaned(self):
        text = "a\u0007b" + "x" * 5000
        run = Run(state=STATE, lines=[*ON_SCREEN, dialog("alert", text), MESSAGES])
        message = boxes(run)[0]["message"]
        self.assertEqual(len(message), 1000)
        self.assertTrue(message.startswith("a bxx"))
        self.assertTrue(message.endswith("x\u2026"))
        whole = Run(state=STATE, lines=[*ON_SCREEN, dialog("alert", "y" * 1000), MESSAGES])
        self.assertEqual(boxes(whole)[0]["message"], "y" * 1000)

    def test_a_leave_page_question_says_the_apps_own_words(self):
        run = Run(state=STATE, lines=[*ON_SCREEN, dialog("beforeunload", "page text"), MESSAGES])
        self.assertEqual(boxes(run)[0]["message"], LEAVE)

    def test_an_address_that_does_not_parse_gives_a_plain_title(self):
        run = Run(state=STATE, lines=[*ON_SCREEN, dialog("alert", url="not an address"), MESSAGES])
        self.assertEqual(boxes(run)[0]["title"], "A web page")


class OneAtATime(unittest.TestCase):
    def test_none_while_one_is_open_and_none_within_three_seconds_of_an_answer(self):
        run = Run(state=STATE, lines=[*ON_SCREEN, dialog("alert"), dialog("alert"), OK, {"advance_ms": 2000},
                                      dialog("alert"), {"advance_ms": 1000}, dialog("alert"), MESSAGES])
        self.assertEqual(answers(run), ["wait", "dismiss", "dismiss", "wait"])
        self.assertEqual([b["open"] for b in boxes(run)], [False, True])

    def test_a_leave_page_question_on_screen_is_let_go_while_another_box_is_open(self):
        run = Run(state=STATE, lines=[*ON_SCREEN, dialog("alert"), dialog("beforeunload")])
        self.assertEqual(answers(run), ["wait", "accept"])

    def test_a_box_whose_view_went_no_longer_holds_back_the_next(self):
        run = Run(state=STATE, lines=[*ON_SCREEN, *BACKGROUND, dialog("alert"),
                                      {"id": 5, "invoke": "hibernate_service", "args": {"id": "a"}}, *STEPS,
                                      {"id": 6, "invoke": "activate_service", "args": {"id": "b", "focus": True}},
                                      *STEPS, dialog("alert", view="svc-b")])
        self.assertEqual(answers(run), ["wait", "wait"])
        self.assertEqual(finished(run), [("alert", False)])


class Popups(unittest.TestCase):
    OPEN = [{"event": {"user_input": {"view": "svc-a"}}},
            {"event": {"new_window": {"view": "svc-a", "url": "https://mail.a.example.com/compose", "user": True}}}]

    def test_a_popups_dialog_is_judged_by_its_own_window(self):
        cases = [
            # (lines before the dialog, kind, answer, owner of the box)
            ([], "confirm", "wait", "popup-a-0"),
            ([{"event": {"window": "minimize", "label": "popup-a-0"}}], "confirm", "dismiss", None),
            ([{"event": {"window": "focus_lost", "label": "popup-a-0"}}], "confirm", "dismiss", None),
            ([], "prompt", "dismiss", None),
            ([{"event": {"window": "minimize", "label": "main"}}], "alert", "wait", "popup-a-0"),
        ]
        for before, kind, at_once, owner in cases:
            with self.subTest(before=before, kind=kind):
                run = Run(state=STATE, lines=[*ON_SCREEN, *self.OPEN, *before, dialog(kind, view="popup-a-0"), MESSAGES])
                self.assertEqual(answers(run), [at_once])
                self.assertEqual([b["owner"] for b in boxes(run)], [owner] if owner else [])


class AppNavigation(unittest.TestCase):
    def test_the_apps_own_move_lets_a_page_off_screen_go_and_asks_on_screen(self):
        run = Run(state=STATE, lines=[*ON_SCREEN, *BACKGROUND,
                                      {"id": 5, "invoke": "navigate_service", "args": {"id": "b", "action": "home"}},
                                      dialog("beforeunload", view="svc-b"), {"advance_ms": 3100},
                                      dialog("beforeunload", view="svc-b"),
                                      {"id": 6, "invoke": "navigate_service", "args": {"id": "a", "action": "home"}},
                                      dialog("beforeunload"), MESSAGES])
        self.assertEqual(answers(run), ["accept", "dismiss", "wait"])
        self.assertEqual([b["message"] for b in boxes(run)], [LEAVE])


if __name__ == "__main__":
    sim.main()
