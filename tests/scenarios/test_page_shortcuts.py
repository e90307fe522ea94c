"""The application's shortcuts while a service page has the keys: the native key path, the page's own reports
of the keys it forwards, and the find bar's steps in a service page."""

import unittest

import sim
from sim import Run, service

OWN = "https://a.example.com"
STAGE = {"left": 240, "top": 8, "right": 8, "bottom": 8, "radius": 8}
PAGES = [{"event": {"page": {"url": f"https://{id}.example.com/", "load_ms": 300}}} for id in "ab"]
STEPS = [{"advance_ms": 100}] * 12
# The chrome reads its state once it runs: notices reach it from then on.
ON_SCREEN = [{"id": 899, "invoke": "get_state", "args": {}}, *PAGES, {"id": 900, "invoke": "set_layout", "args": {"rect": STAGE}},
             {"id": 901, "invoke": "activate_service", "args": {"id": "a", "focus": True}}, *STEPS,
             {"build_view": "b"}, *STEPS, {"event": {"window": "focus_gained"}}, {"advance_ms": 100}]


def key(code, view="svc-a", **mods):
    return {"event": {"key": {"view": view, "code": code, **mods}}}


def send(i, msg, view="svc-a"):
    return {"id": i, "invoke": "service_bridge", "args": {"msg": msg}, "from": view, "origin": OWN}


def page_shortcut(i, combo, view="svc-a"):
    return send(i, {"kind": "shortcut", "combo": combo}, view)


def find(i, query, back=False, fresh=False, id="a"):
    return {"id": i, "invoke": "find_in_page", "args": {"id": id, "query": query, "back": back, "fresh": fresh}}


def run(lines, settings=None):
    state = {"services": [service("a", "Mail"), service("b", "Chat")]}
    if settings:
        state["settings"] = settings
    return Run(state=state, lines=[*ON_SCREEN, *lines])


def answers(run):
    return [l["answer"] for l in run.lines if "key" in l and "answer" in l]


class NativeKeys(unittest.TestCase):
    def test_put_away_is_taken_from_the_page_once_per_press(self):
        r = run([key("KeyW", ctrl=True), key("KeyW", ctrl=True, repeat=True), key("KeyW", ctrl=True, up=True)])
        self.assertEqual(answers(r), ["handled", "handled", "handled"])
        self.assertEqual(r.events("shortcut"), ["mod+w", "mod+release"])
        self.assertIn("key ctrl+w (put-away) taken from a page", r.logs())

    def test_full_screen_key_leaves_the_pages_full_screen_first(self):
        with_element = run([{"event": {"fullscreen_element": True, "view": "svc-a"}}, key("F11")])
        self.assertEqual(answers(with_element), ["handled"])
        self.assertEqual(with_element.events("shortcut"), [])
        without = run([key("F11")])
        self.assertEqual(answers(without), ["handled"])
        self.assertEqual(without.events("shortcut"), ["f11"])

    def test_find_keys_go_to_the_open_find_bar(self):
        r = run([find(1, "word"), {"event": {"evaluate_answer": "[true,1]", "view": "svc-a"}},
                 key("KeyF", ctrl=True), key("KeyF", ctrl=True, repeat=True), {"inspect": "views"},
                 key("KeyG", ctrl=True), key("KeyG", ctrl=True, repeat=True), key("F3", shift=True)])
        self.assertEqual(r.answer(1)["ok"], [True, 1])
        self.assertEqual(answers(r), ["handled"] * 5)
        self.assertEqual(r.events("shortcut"), ["mod+f", "mod+release", "mod+g", "mod+release", "mod+g",
                                                "mod+release", "mod+shift+g"])
        views = {v["label"]: v for v in r.inspected("views")[0]}
        self.assertTrue(views["chrome"]["focused"])

    def test_find_key_with_the_bar_closed_stays_with_the_page(self):
        r = run([key("KeyF", ctrl=True)])
        self.assertEqual(answers(r), ["kept"])
        self.assertEqual(r.events("shortcut"), [])

    def test_a_moved_mute_key_is_taken_as_mute(self):
        r = run([key("KeyU", ctrl=True, alt=True)], settings={"keyMap": {"mute": "mod+alt+u"}})
        self.assertEqual(answers(r), ["handled"])
        self.assertEqual(r.events("shortcut"), ["mod+shift+m", "mod+release"])
        self.assertIn("key ctrl+alt+u (mute) taken from a page", r.logs())

    def test_mute_key_goes_to_a_call_with_one_notice_per_call(self):
        call = send(1, {"kind": "capture", "on": True})
        r = run([call, {"advance_ms": 100}, key("KeyM", ctrl=True, shift=True), {"advance_ms": 100},
                 key("KeyM", ctrl=True, shift=True), {"advance_ms": 100}])
        self.assertEqual(answers(r), ["kept", "kept"])
        self.assertEqual(r.events("shortcut"), [])
        notices = [n for n in r.events("notice") if "call" in str(n)]
        self.assertEqual(len(notices), 1, notices)
        self.assertIn("Ctrl+Shift+M went to Mail’s call. Mute all sound is in the tray menu.", str(notices[0]))

    def test_altgr_is_no_shortcut(self):
        r = run([key("KeyW", altgr=True)])
        self.assertEqual(answers(r), ["passed"])
        self.assertEqual(r.events("shortcut"), [])


class PageReports(unittest.TestCase):
    def test_a_forwarded_key_needs_a_press_within_a_second(self):
        r = run([page_shortcut(1, "mod+shift+o"), key("KeyO", ctrl=True, shift=True), {"advance_ms": 900},
                 page_shortcut(2, "mod+shift+o"), page_shortcut(3, "mod+shift+o"),
                 key("KeyO", ctrl=True, shift=True), {"advance_ms": 1000}, page_shortcut(4, "mod+shift+o")])
        self.assertEqual(r.events("shortcut"), ["mod+shift+o"])
        for i in range(1, 5):
            self.assertIsNone(r.answer(i)["ok"])

    def test_page_level_actions_pass_without_a_press_but_not_twice_within_30_ms(self):
        r = run([page_shortcut(1, "mod+r"), page_shortcut(2, "mod+r"), {"advance_ms": 30},
                 page_shortcut(3, "mod+r")])
        self.assertEqual(r.events("shortcut"), ["mod+r", "mod+r"])

    def test_the_palette_key_takes_a_picture_of_the_page_before_the_chrome_asks(self):
        press = key("KeyP", ctrl=True, shift=True)
        cases = [
            ("pressed in the page", [press, page_shortcut(1, "mod+shift+p")], ["svc-a"], ["mod+shift+p"]),
            ("sent without a press", [page_shortcut(1, "mod+shift+p")], [], []),
            ("from a background service", [key("KeyP", view="svc-b", ctrl=True, shift=True),
                                           page_shortcut(1, "mod+shift+p", view="svc-b")], [], []),
        ]
        for what, lines, pictures, shortcuts in cases:
            with self.subTest(what):
                r = run([{"inspect": "snapshots"}, *lines, {"inspect": "snapshots"}])
                before, after = r.inspected("snapshots")[-2:]
                self.assertEqual(after[len(before):], pictures)
                self.assertEqual(r.events("shortcut"), shortcuts)

    def test_a_background_service_is_not_heard(self):
        r = run([key("Digit1", view="svc-b", ctrl=True), page_shortcut(1, "mod+1", view="svc-b")])
        self.assertEqual(r.events("shortcut"), [])


class FindInPage(unittest.TestCase):
    def test_page_script_steps_and_the_closed_bar(self):
        r = run([find(1, "word"), {"event": {"evaluate_answer": "[true,3]", "view": "svc-a"}},
                 find(2, "word"), {"event": {"evaluate_answer": "[true,3]", "view": "svc-a"}},
                 find(3, ""), {"event": {"evaluate_answer": "[false,0]", "view": "svc-a"}},
                 find(4, "word", id="zzz")])
        self.assertEqual(r.answer(1)["ok"], [True, 3])
        self.assertEqual(r.answer(2)["ok"], [True, 3])
        self.assertEqual(r.answer(3)["ok"], [False, 0])
        self.assertEqual(r.answer(4)["error"], "not loaded")
        self.assertEqual(r.logs().count("find: page script (WebView2 Runtime without ICoreWebView2_28)"), 1)

    def test_own_find_counts_that_settle_late_come_as_events(self):
        r = run([{"event": {"own_find": True, "view": "svc-a"}}, find(1, "word"), {"advance_ms": 600},
                 {"event": {"find_settles": {"count": 5, "active": 0}, "view": "svc-a"}}])
        self.assertEqual(r.answer(1)["ok"], [False, 0])
        self.assertEqual(r.events("find-pos"), [["a", 1]])
        self.assertEqual(r.events("find-count"), [["a", 5]])
        self.assertIn("find: WebView2's own find", r.logs())


if __name__ == "__main__":
    sim.main()
