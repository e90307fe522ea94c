"""Pages asking for the camera, microphone, screen, location and the rest: the settings, the one media ask
the chrome answers, what a view remembers, and the notes in the page's toolbar."""

import unittest

import sim
from sim import Run, service

STAGE = {"left": 240, "top": 8, "right": 8, "bottom": 8, "radius": 8}
PAGES = [{"event": {"page": {"url": f"https://{id}.example.com/", "load_ms": 300}}} for id in "ab"]
STEPS = [{"advance_ms": 100}] * 12
ON_SCREEN = [*PAGES, {"id": 1, "invoke": "set_layout", "args": {"rect": STAGE}},
             {"id": 2, "invoke": "activate_service", "args": {"id": "a", "focus": True}}, *STEPS,
             {"event": {"window": "focus_gained"}}, *STEPS]
OWN = "https://a.example.com/inbox"
OFF = "https://elsewhere.example.org/call"


def ask(kind, url=OWN, view="svc-a", frame=None):
    p = {"view": view, "kind": kind, "url": url}
    if frame is not None:
        p["frame"] = frame
    return {"event": {"permission": p}}


def answer(id, no, ver, choice):
    return {"id": id, "invoke": "answer_media", "args": {"no": no, "ver": ver, "choice": choice}}


def answers(run):
    return [l["answer"] for l in run.lines if "permission" in l and "answer" in l]


def done(run):
    return [(l["permission_done"], l["allowed"]) for l in run.lines if "permission_done" in l]


def asks(run):
    return [(m["no"], m["ver"], m["camera"], m["mic"], m["screen"], m["location"], m["once"]) for m in run.events("media")]


def notes(run, label="svc-a"):
    for view in (run.inspected("page_calls") or [[]])[-1]:
        if view["label"] == label:
            return [c["args"][0]["note"] for c in view["calls"] if c.get("ombrix") == "__ombrixPill" and "note" in c["args"][0]]
    return []


def saved_media(run, id):
    return [s for s in run.answer(id)["ok"]["services"] if s["id"] == "a"][0]["media"]


def state(*services):
    return {"services": list(services)}


class MediaSettings(unittest.TestCase):
    def test_the_setting_and_where_the_page_is_decide_between_allow_deny_and_an_ask(self):
        cases = [
            # (setting, address, frame, answer at once, ask sent as (camera, once))
            ("allow", OWN, None, "allow", None),
            ("deny", OWN, None, "deny", None),
            ("ask", OWN, None, "wait", False),
            ("allow", OWN, 3, "wait", True),
            ("allow", OFF, None, "wait", True),
            ("deny", OFF, None, "deny", None),
            ("allow", "file:///etc/passwd", None, "deny", None),
        ]
        for setting, url, frame, at_once, once in cases:
            with self.subTest(setting=setting, url=url, frame=frame):
                run = Run(state=state(service("a", media=setting)), lines=[*ON_SCREEN, ask("camera", url, frame=frame)])
                self.assertEqual(answers(run), [at_once])
                self.assertEqual([a[6] for a in asks(run)], [] if once is None else [once])

    def test_a_private_service_asks_even_on_its_own_site(self):
        run = Run(state=state(service("a", media="allow", private=True)), lines=[*ON_SCREEN, ask("camera")])
        self.assertEqual(answers(run), ["wait"])
        self.assertEqual([a[6] for a in asks(run)], [True])


class OnceAnswers(unittest.TestCase):
    def test_allow_on_a_once_ask_covers_that_view_until_a_new_page_and_saves_nothing(self):
        run = Run(state=state(service("a", media="allow")),
                  lines=[*ON_SCREEN, ask("camera", OFF), answer(10, 1, 0, "allow"), ask("camera", OFF),
                         ask("microphone", OFF), {"id": 11, "invoke": "get_state", "args": {}},
                         {"event": {"page_load": "started", "view": "svc-a", "url": OWN}}, ask("camera", OFF)])
        self.assertTrue(run.answer(10)["ok"])
        self.assertEqual(answers(run), ["wait", "allow", "allow", "wait"])
        self.assertEqual(done(run), [("camera", True)])
        self.assertEqual(len(asks(run)), 2)
        self.assertEqual(run.events("media-end"), [1])
        self.assertEqual(saved_media(run, 11), "allow")

    def test_a_frame_answer_does_not_cover_another_frame(self):
        run = Run(state=state(service("a", media="allow")),
                  lines=[*ON_SCREEN, ask("camera", frame=3), answer(10, 1, 0, "once"), ask("camera", frame=3),
                         ask("camera", frame=4)])
        self.assertEqual(answers(run), ["wait", "allow", "wait"])


class OneAsk(unittest.TestCase):
    def test_camera_then_microphone_before_the_answer_widen_one_ask_and_one_answer_completes_both(self):
        run = Run(state=state(service("a")),
                  lines=[*ON_SCREEN, ask("camera"), ask("microphone"), ask("camera"), answer(10, 1, 0, "once"),
                         {"id": 11, "invoke": "get_media", "args": {}}, answer(12, 1, 1, "once")])
        self.assertEqual(answers(run), ["wait", "wait", "wait"])
        self.assertEqual(asks(run), [(1, 0, True, False, False, False, False), (1, 1, True, True, False, False, False)])
        # The old version changes nothing; the ask still waits and the chrome reads the new one.
        self.assertFalse(run.answer(10)["ok"])
        self.assertEqual(run.answer(11)["ok"]["ver"], 1)
        self.assertTrue(run.answer(12)["ok"])
        self.assertEqual(done(run), [("camera", True), ("microphone", True), ("camera", True)])

    def test_the_chromes_prompt_over_the_page_keeps_the_asking_view_on_screen(self):
        cover = {"id": 9, "invoke": "set_overlay", "args": {"open": True}}
        cases = [
            # (lines, answers)
            ([ask("camera"), cover, *STEPS, ask("microphone")], ["wait", "wait"]),
            ([cover, *STEPS, ask("camera")], ["deny"]),
        ]
        for lines, expected in cases:
            with self.subTest(lines=lines):
                run = Run(state=state(service("a")), lines=[*ON_SCREEN, *lines])
                self.assertEqual(answers(run), expected)

    def test_the_ask_is_sent_with_its_keys_in_order(self):
        run = Run(state=state(service("a", name="Mail")),
                  lines=[*ON_SCREEN, ask("microphone", OFF), {"id": 10, "invoke": "get_media", "args": {}}])
        self.assertEqual(run.answer_text(10), '{"no":1,"ver":0,"id":"a","name":"Mail","camera":false,"mic":true,'
                         '"screen":false,"location":false,"host":"elsewhere.example.org","once":true}')

    def test_a_dismissal_refuses_that_group_in_that_view_until_a_new_page(self):
        run = Run(state=state(service("a")),
                  lines=[*ON_SCREEN, ask("camera"), answer(10, 1, 0, "dismiss"), ask("microphone"), ask("location"),
                         {"event": {"page_load": "started", "view": "svc-a", "url": OWN}}, ask("camera")])
        self.assertTrue(run.answer(10)["ok"])
        self.assertEqual(answers(run), ["wait", "deny", "wait", "wait"])
        self.assertEqual(done(run)[0], ("camera", False))
        self.assertEqual([a[5] for a in asks(run)], [False, True, False])

    def test_allow_or_deny_without_once_become_the_setting(self):
        for choice, allowed in (("allow", True), ("deny", False)):
            with self.subTest(choice=choice):
                run = Run(state=state(service("a")),
                          lines=[*ON_SCREEN, ask("camera"), answer(10, 1, 0, choice),
                                 {"id": 11, "invoke": "get_state", "args": {}}, ask("microphone")])
                self.assertTrue(run.answer(10)["ok"])
                self.assertEqual(done(run), [("camera", allowed)])
                self.assertEqual(saved_media(run, 11), choice)
                self.assertEqual(answers(run), ["wait", "allow" if allowed else "deny"])

    def test_the_screen_follows_its_own_setting_and_group(self):
        run = Run(state=state(service("a", media="allow", screen="ask")),
                  lines=[*ON_SCREEN, ask("screen"), ask("camera"), answer(10, 1, 0, "allow"),
                         {"id": 11, "invoke": "get_state", "args": {}}])
        # The camera is allowed by its own setting, yet refused while another group's ask waits.
        self.assertEqual(answers(run), ["wait", "deny"])
        self.assertEqual([a[4] for a in asks(run)], [True])
        services = run.answer(11)["ok"]["services"]
        self.assertEqual(services[0]["screen"], "allow")


class WhoMayAsk(unittest.TestCase):
    def test_a_service_in_the_background_is_refused_without_an_ask(self):
        run = Run(state=state(service("a"), service("b", media="allow")),
                  lines=[*ON_SCREEN, {"build_view": "b"}, *STEPS, ask("microphone", "https://b.example.com/", "svc-b")])
        self.assertEqual(answers(run), ["deny"])
        self.assertEqual(asks(run), [])

    def test_while_one_service_waits_for_its_answer_another_is_refused(self):
        run = Run(state=state(service("a"), service("b")),
                  lines=[*ON_SCREEN, {"build_view": "b"}, *STEPS, ask("camera"),
                         ask("camera", "https://b.example.com/", "svc-b"), ask("camera", OFF)])
        self.assertEqual(answers(run), ["wait", "deny", "deny"])
        self.assertEqual(len(asks(run)), 1)

    def test_a_ninth_waiting_request_is_refused_at_once(self):
        run = Run(state=state(service("a")), lines=[*ON_SCREEN, *[ask("camera")] * 9, answer(10, 1, 0, "once")])
        self.assertEqual(answers(run), ["wait"] * 8 + ["deny"])
        self.assertEqual(done(run), [("camera", True)] * 8)

    def test_an_ask_goes_stale_when_its_service_sleeps(self):
        run = Run(state=state(service("a")),
                  lines=[*ON_SCREEN, ask("camera"), {"id": 10, "invoke": "get_media", "args": {}},
                         {"id": 11, "invoke": "hibernate_service", "args": {"id": "a"}}, *STEPS,
                         {"id": 12, "invoke": "get_media", "args": {}}])
        self.assertEqual(run.answer(10)["ok"]["no"], 1)
        self.assertIsNone(run.answer(12)["ok"])
        self.assertEqual(run.events("media-end"), [1])
        self.assertEqual(done(run), [("camera", False)])


class FromPopups(unittest.TestCase):
    OPEN = [{"event": {"user_input": {"view": "svc-a"}}},
            {"event": {"new_window": {"view": "svc-a", "url": "https://a.example.com/call", "user": True}}}]

    def test_a_popups_ask_is_its_own_and_its_answer_stays_with_it(self):
        run = Run(state=state(service("a")),
                  lines=[*ON_SCREEN, *self.OPEN, ask("camera", view="popup-a-0"), ask("camera"),
                         answer(10, 1, 0, "once"), ask("camera", view="popup-a-0"), ask("camera"),
                         {"event": {"window": "close_requested", "label": "popup-a-0"}}, *STEPS, ask("camera")])
        # The own view's request does not join the popup's ask; the once answer covers the popup only.
        self.assertEqual(answers(run), ["wait", "deny", "allow", "wait", "wait"])
        self.assertEqual(done(run), [("camera", True)])

    def test_a_popup_in_the_background_is_refused(self):
        run = Run(state=state(service("a")),
                  lines=[*ON_SCREEN, *self.OPEN, {"event": {"window": "minimize", "label": "popup-a-0"}},
                         ask("camera", view="popup-a-0")])
        self.assertEqual(answers(run), ["deny"])


class OtherKinds(unittest.TestCase):
    def test_location_from_a_frame_or_another_site_is_refused_with_one_note(self):
        cases = [
            # (address, frame, answer, notes)
            ("https://maps.example.net/", 5, "deny", ["Blocked: location"]),
            (OFF, None, "deny", ["Blocked: location"]),
            (OWN, None, "wait", []),
        ]
        for url, frame, at_once, shown in cases:
            with self.subTest(url=url, frame=frame):
                run = Run(state=state(service("a")),
                          lines=[*ON_SCREEN, ask("location", url, frame=frame), ask("location", url, frame=frame),
                                 {"inspect": "page_calls"}])
                self.assertEqual(answers(run)[0], at_once)
                self.assertEqual(notes(run), shown)

    def test_a_location_refused_by_the_setting_on_the_own_site_shows_no_note(self):
        run = Run(state=state(service("a", location="deny")), lines=[*ON_SCREEN, ask("location"), {"inspect": "page_calls"}])
        self.assertEqual(answers(run), ["deny"])
        self.assertEqual(notes(run), [])

    def test_clipboard_reading_needs_the_persons_input_just_before(self):
        key = {"event": {"user_input": {"view": "svc-a"}}}
        cases = [
            # (lines before the request, answer, notes)
            ([key, {"advance_ms": 1000}], "allow", []),
            ([key, {"advance_ms": 6000}], "deny", ["Blocked: clipboard"]),
            ([key, {"advance_ms": 6000}, ask("clipboard_read")], "deny", ["Blocked: clipboard"]),
        ]
        for before, at_once, shown in cases:
            with self.subTest(before=before):
                run = Run(state=state(service("a")),
                          lines=[*ON_SCREEN, *before, ask("clipboard_read"), {"inspect": "page_calls"}])
                self.assertEqual(answers(run)[-1], at_once)
                self.assertEqual(notes(run), shown)

    def test_clipboard_from_a_frame_or_another_site_and_the_rest_are_refused(self):
        cases = [
            # (kind, address, frame, notes)
            ("clipboard_read", OWN, 2, ["Blocked: clipboard"]),
            ("clipboard_read", OFF, None, ["Blocked: clipboard"]),
            ("midi", OWN, None, ["Blocked: MIDI"]),
            ("notifications", OWN, None, []),
            ("sensors", OWN, None, []),
            ("file_access", OWN, None, []),
            ("window_management", OWN, None, []),
            ("unknown", OWN, None, []),
        ]
        for kind, url, frame, shown in cases:
            with self.subTest(kind=kind, url=url, frame=frame):
                run = Run(state=state(service("a")),
                          lines=[*ON_SCREEN, {"event": {"user_input": {"view": "svc-a"}}},
                                 ask(kind, url, frame=frame), {"inspect": "page_calls"}])
                self.assertEqual(answers(run), ["deny"])
                self.assertEqual(notes(run), shown)

    def test_many_downloads_at_once_are_for_the_service_on_screen_on_its_own_site(self):
        cases = [("svc-a", OWN, None, "allow"), ("svc-a", OFF, None, "deny"), ("svc-a", OWN, 1, "deny"),
                 ("svc-b", "https://b.example.com/", None, "deny")]
        for view, url, frame, at_once in cases:
            with self.subTest(view=view, url=url, frame=frame):
                run = Run(state=state(service("a"), service("b")),
                          lines=[*ON_SCREEN, {"build_view": "b"}, *STEPS, ask("downloads", url, view, frame)])
                self.assertEqual(answers(run), [at_once])


if __name__ == "__main__":
    sim.main()
