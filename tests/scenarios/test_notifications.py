"""Page notifications on the desktop: the quiet rules, the pace of a burst, the recent list, pauses and what a
click on a notification leads to. The simulated clock starts on Thursday 2026-01-01 00:00; the runs read it in
UTC unless a case says otherwise."""

import unittest

import sim
from sim import Run, service

OWN = "https://a.example.com"
UTC = {"TZ": "UTC"}
NEW_YEAR_MS = 1_767_225_600_000
HOUR_MS = 3_600_000


def awake(*ids):
    return [line for i in ids for line in ({"build_view": i}, {"advance_ms": 50})]


def notify(i, title, body="", origin=OWN, view="svc-a", **more):
    msg = {"kind": "notify", "title": title, "body": body, **more}
    return {"id": i, "invoke": "service_bridge", "args": {"msg": msg}, "from": view, "origin": origin}


def call(i, name, **args):
    return {"id": i, "invoke": name, "args": args}


def toasts(run, group="a"):
    return [t for t in run.inspected("toasts")[-1] if t["group"] == group]


# Awake and on screen: started after the start-up's own wake, so that the two do not build the view at once.
ON_SCREEN = [{"build_view": "a"}, {"advance_ms": 50}, call(50, "activate_service", id="a"), {"advance_ms": 100}]


def page_calls(run, label="svc-a"):
    [views] = run.inspected("page_calls")[-1:]
    return [c for v in views if v["label"] == label for c in v["calls"]]


STATE = {"services": [service("a", "Mail"), service("b", "Chat")]}


class Pace(unittest.TestCase):
    def test_a_burst_shows_only_its_newest_a_second_after_the_first(self):
        run = Run(state=STATE, env=UTC, lines=[
            *awake("a"), notify(1, "first"),
            {"advance_ms": 300}, notify(2, "second"),
            {"advance_ms": 200}, notify(3, "third"),
            {"advance_ms": 200}, notify(4, "fourth"),
            {"advance_ms": 299}, {"inspect": "toasts"},
            {"advance_ms": 1}, {"inspect": "toasts"},
        ])
        before, after = run.inspected("toasts")[-2:]
        self.assertEqual([t["title"] for t in before if t["group"] == "a"], ["first"])
        self.assertEqual([t["title"] for t in after if t["group"] == "a"], ["first", "fourth"])

    def test_a_frame_of_another_site_notifies_three_times_a_minute(self):
        ads = "https://ads.example.net"
        lines = [*awake("a")]
        for i in range(1, 5):
            lines += [notify(i, f"ad {i}", origin=ads), {"advance_ms": 1000}]
        lines += [{"advance_ms": 57_000}, notify(5, "ad 5", origin=ads), {"advance_ms": 1000}, {"inspect": "toasts"}]
        run = Run(state=STATE, env=UTC, lines=lines)
        self.assertEqual([t["title"] for t in toasts(run)],
                         [f"Mail \u00b7 ads.example.net \u00b7 ad {i}" for i in (1, 2, 3, 5)])


class Quiet(unittest.TestCase):
    def settings(self, **more):
        return {**STATE, "settings": more}

    def test_the_quiet_rules_record_but_do_not_show(self):
        past_midnight = {"from": 1320, "to": 420}
        cases = [
            ("Wednesday's span reaches Thursday morning", {"quietHours": {**past_midnight, "days": 4}}, True),
            ("only Thursday", {"quietHours": {**past_midnight, "days": 8}}, False),
            ("do not disturb", {"dnd": True}, True),
            ("a pause that ended", {"dndUntil": NEW_YEAR_MS - 1}, False),
        ]
        for what, settings, quiet in cases:
            with self.subTest(what):
                run = Run(state=self.settings(**settings), env=UTC,
                          lines=[*awake("a"), notify(1, "Hi"), {"inspect": "toasts"}, call(2, "recent_notifications")])
                self.assertEqual(len(toasts(run)), 0 if quiet else 1)
                [entry] = run.answer(2)["ok"]
                self.assertEqual(entry["silenced"], quiet)

    def test_a_busy_desktop_is_asked_at_most_every_thirty_seconds(self):
        run = Run(state=STATE, env=UTC, lines=[
            *awake("a"), notify(1, "one"), {"event": {"desktop_busy": True}}, {"advance_ms": 2000},
            notify(2, "two"), {"advance_ms": 30_000}, notify(3, "three"), {"event": {"desktop_busy": False}},
            {"advance_ms": 30_000}, notify(4, "four"), {"inspect": "toasts"}, call(5, "recent_notifications"),
        ])
        self.assertEqual([t["title"] for t in toasts(run)], ["one", "two", "four"])
        self.assertEqual([(e["title"], e["silenced"]) for e in run.answer(5)["ok"]],
                         [("four", False), ("three", True), ("two", False), ("one", False)])


class Recent(unittest.TestCase):
    def test_the_list_masks_codes_and_is_empty_while_cleared(self):
        run = Run(state=STATE, env=UTC, lines=[
            *awake("a"), notify(1, "Sign in", "Your code is 123456"), {"inspect": "toasts"},
            call(2, "recent_notifications"), call(3, "clear_recent_notifications"), call(4, "recent_notifications"),
            call(5, "current_code", take=False),
        ])
        [toast] = toasts(run)
        self.assertIn("123456", toast["body"])
        [entry] = run.answer(2)["ok"]
        self.assertEqual(list(entry), ["seq", "serviceId", "silenced", "from", "title", "body", "at"])
        self.assertEqual(entry["body"], "Your code is \u2022\u2022\u2022\u2022\u2022\u2022")
        self.assertTrue(NEW_YEAR_MS <= entry["at"] < NEW_YEAR_MS + 1000, entry["at"])
        self.assertEqual(run.answer(4)["ok"], [])
        self.assertIsNone(run.answer(5)["ok"])  # clearing forgets the live code

    def test_removing_a_service_forgets_its_entries_and_toasts(self):
        run = Run(state=STATE, env=UTC, lines=[
            *awake("a", "b"), notify(1, "mail"), notify(2, "chat", view="svc-b", origin="https://b.example.com"),
            call(3, "remove_service", id="a"), {"advance_ms": 11_000}, call(4, "recent_notifications"),
            {"inspect": "toasts"},
        ])
        self.assertEqual([e["serviceId"] for e in run.answer(4)["ok"]], ["b"])
        self.assertEqual([t["on_show"] for t in toasts(run)], [False])


class Pauses(unittest.TestCase):
    def pause(self, kind, at_ms=0, tz="UTC"):
        lines = [{"advance_ms": at_ms}] if at_ms else []
        run = Run(state=STATE, env={"TZ": tz}, lines=[*lines, call(1, "pause_notifications", kind=kind)])
        return run.answer(1)

    def test_pauses_end_at_the_local_morning(self):
        cases = [
            ("morning at 07:59", "morning", 8 * HOUR_MS - 60_000, "UTC", NEW_YEAR_MS + 8 * HOUR_MS),
            ("morning at 08:00", "morning", 8 * HOUR_MS, "UTC", NEW_YEAR_MS + 32 * HOUR_MS),
            ("tomorrow at 23:30", "tomorrow", 23 * HOUR_MS + 1_800_000, "UTC", NEW_YEAR_MS + 32 * HOUR_MS),
            ("tomorrow at 00:10", "tomorrow", 24 * HOUR_MS + 600_000, "UTC", NEW_YEAR_MS + 56 * HOUR_MS),
            # Two hours east of UTC, and the clock jumps from 08:00 to 09:00 on New Year's Day.
            ("a skipped eight", "morning", 0, "XST-2XDT,J1/8,J365/23", NEW_YEAR_MS + 6 * HOUR_MS),
        ]
        for what, kind, at, tz, end in cases:
            with self.subTest(what):
                answer = self.pause(kind, at, tz)
                self.assertEqual(answer["ok"]["dndUntil"], end)

    def test_an_unknown_kind_is_refused_and_none_resumes(self):
        self.assertEqual(self.pause("hours"), {"id": 1, "error": "unknown pause"})
        run = Run(state=STATE, env=UTC, lines=[
            call(1, "pause_notifications", kind="hour"), *awake("a"), notify(2, "held back"),
            call(3, "pause_notifications"), notify(4, "shown"), {"inspect": "toasts"},
        ])
        self.assertEqual(run.answer(1)["ok"]["dndUntil"], NEW_YEAR_MS + HOUR_MS)
        self.assertIsNone(run.answer(3)["ok"]["dndUntil"])
        self.assertEqual([t["title"] for t in toasts(run)], ["shown"])


class Clicks(unittest.TestCase):
    def test_a_click_leads_to_the_service_and_the_page_once_it_is_on_screen(self):
        state = {**STATE, "activeService": "b"}
        click = {"event": {"toast_click": {"tag": "1"}}}
        cases = [
            ("asleep", [notify(1, "Hi", id=42), click, {"advance_ms": 2500}], False),
            ("another service on screen",
             [*awake("a"), notify(1, "Hi", id=42), click, {"advance_ms": 500}, call(9, "activate_service", id="a"),
              {"advance_ms": 50}, {"advance_ms": 50}], True),
            ("its header", [*awake("a"), notify(1, "Hi", id=42), {"event": {"toast_click": {
                "tag": "1", "argument": "svc=a"}}}, call(9, "activate_service", id="a"), {"advance_ms": 100}], False),
            ("never on screen", [*awake("a"), notify(1, "Hi", id=42), click, *[{"advance_ms": 50}] * 40,
                                 call(9, "activate_service", id="a"), {"advance_ms": 100}], False),
        ]
        for what, lines, delivered in cases:
            with self.subTest(what):
                run = Run(state=state, env=UTC, lines=[*lines, {"inspect": "page_calls"}])
                self.assertIn({"kind": "service", "id": "a"}, run.events("navigate"))
                self.assertNotIn({"error": "no such toast or button"}, run.lines)
                clicks = [c for c in (page_calls(run) if run.inspected("page_calls")[-1] else [])
                          if c.get("ombrix") == "__ombrixClick"]
                self.assertEqual(clicks, [{"ombrix": "__ombrixClick", "args": [42]}] if delivered else [])

    def test_a_window_the_page_opens_just_after_a_click_counts_as_the_persons_once(self):
        click = {"event": {"toast_click": {"tag": "1"}}}
        ask = {"event": {"new_window": {"view": "svc-a", "url": "about:blank", "user": False}}}
        cases = [
            ("no click", [ask], [None]),
            ("1.9 s after the click", [click, {"advance_ms": 1900}, ask], ["popup-a-0"]),
            ("2 s after the click", [click, {"advance_ms": 2000}, ask], [None]),
            ("a second window", [click, ask, ask], ["popup-a-0", None]),
        ]
        for what, lines, decisions in cases:
            with self.subTest(what):
                run = Run(state=STATE, env=UTC, lines=[*ON_SCREEN, notify(1, "Hi", id=42), *lines])
                self.assertEqual([l["new_window"] for l in run.lines if "new_window" in l], decisions)

    def test_the_plug_in_s_tap_counts_as_a_click(self):
        cases = [
            ("tap", {"id": "tap", "extra": {"service": "a", "click": 42}}, True),
            ("another action", {"id": "close", "extra": {"service": "a", "click": 42}}, False),
            ("a negative number", {"id": "tap", "extra": {"service": "a", "click": -1}}, False),
        ]
        for what, action, delivered in cases:
            with self.subTest(what):
                run = Run(state=STATE, env=UTC, lines=[
                    *ON_SCREEN, {"event": {"notification_action": action}}, {"advance_ms": 100},
                    {"inspect": "page_calls"}])
                clicks = [c for c in page_calls(run) if c.get("ombrix") == "__ombrixClick"]
                self.assertEqual(clicks, [{"ombrix": "__ombrixClick", "args": [42]}] if delivered else [])
                self.assertEqual({"kind": "service", "id": "a"} in run.events("navigate"), what != "another action")

    def test_a_service_worker_link_opens_only_on_the_services_site(self):
        cases = [
            ("another site", {"link": "https://evil.example.net/"}, None),
            ("own site's href", {"url": "inbox", "href": "https://a.example.com/inbox/7"},
             "https://a.example.com/inbox/7"),
        ]
        for what, data, loaded in cases:
            with self.subTest(what):
                run = Run(state=STATE, env=UTC, lines=[
                    *ON_SCREEN, notify(1, "Hi", data=sim.json.dumps(data)),
                    {"event": {"toast_click": {"tag": "1"}}}, {"advance_ms": 100}, {"inspect": "views"},
                ])
                [view] = [v for v in run.inspected("views")[-1] if v["label"] == "svc-a"]
                self.assertEqual(view["url"], loaded or "https://a.example.com/")

    def test_a_copy_click_after_a_newer_code_says_it_expired(self):
        run = Run(state=STATE, env=UTC, lines=[
            *awake("a"), notify(1, "Sign in", "code 123456"), {"advance_ms": 1000},
            notify(2, "Sign in", "code 654321"), {"advance_ms": 1000},
            {"event": {"toast_click": {"tag": "1", "argument": "copy-code"}}}, {"inspect": "clipboard"},
            call(3, "get_state"),
        ])
        self.assertIn("That code has expired", str(run.events("notice")))
        self.assertIsNone(run.inspected("clipboard")[-1]["text"])


if __name__ == "__main__":
    sim.main()
