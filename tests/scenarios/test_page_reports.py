"""What service pages report through the bridge reaches the service's live status, the chrome and the page's
toolbar: unread counts, icons, script errors, picks, the toolbar's hello, capture and drafts, and the page's
address and history."""

import unittest

import sim
from sim import Run, service

OWN = "https://a.example.com"
ADS = "https://ads.other.net"
INNER = {"id": 7, "main": False}
AWAKE = [{"build_view": "a"}, {"advance_ms": 50}]
STAGE = {"left": 240, "top": 8, "right": 8, "bottom": 8, "radius": 8}
PAGES = [{"event": {"page": {"url": f"https://{id}.example.com/", "load_ms": 300}}} for id in "ab"]
STEPS = [{"advance_ms": 100}] * 12
ON_SCREEN = [*PAGES, {"id": 900, "invoke": "set_layout", "args": {"rect": STAGE}},
             {"id": 901, "invoke": "activate_service", "args": {"id": "a", "focus": True}}, *STEPS]
ICON_A = "data:image/png;base64,AAAA"
ICON_B = "data:image/png;base64,BBBB"


def send(i, msg, origin=OWN, frame=None, view="svc-a"):
    line = {"id": i, "invoke": "service_bridge", "args": {"msg": msg}, "from": view, "origin": origin}
    if frame is not None:
        line["frame"] = frame
    return line


def runtime(i):
    return {"id": i, "invoke": "get_runtime", "args": {}}


def status_of(run, i, id="a"):
    return next(r for r in run.answer(i)["ok"] if r["id"] == id)


def statuses(run, id="a"):
    return [p for p in run.events("runtime") if p["id"] == id]


def calls(run, n, name, label="svc-a"):
    """The calls of `name` in the page of `label` at the n-th page_calls inspection."""
    views = run.inspected("page_calls")[n]
    return [c for v in views if v["label"] == label for c in v["calls"] if c["ombrix"] == name]


class Unread(unittest.TestCase):
    def test_the_pages_count_is_cut_cleared_by_null_and_zero_lets_the_title_show(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *AWAKE, {"event": {"title": "Inbox (3)", "view": "svc-a"}}, {"advance_ms": 300},
            send(1, {"kind": "unread", "n": 123456}), {"advance_ms": 300}, runtime(2),
            send(3, {"kind": "unread", "n": None}), {"advance_ms": 300}, runtime(4),
            send(5, {"kind": "unread", "n": 7}), {"advance_ms": 300}, runtime(6),
            send(7, {"kind": "unread", "n": 0}), {"advance_ms": 300}, runtime(8),
        ])
        self.assertEqual([status_of(run, i)["unread"] for i in (2, 4, 6, 8)], [99999, 3, 7, 3])

    def test_a_foreign_frames_count_is_dropped(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *AWAKE, send(1, {"kind": "unread", "n": 5}, ADS, INNER), {"advance_ms": 300}, runtime(2),
            send(3, {"kind": "unread", "n": 5}, "https://mail.a.example.com", INNER), {"advance_ms": 300},
            runtime(4),
        ])
        self.assertEqual(status_of(run, 2)["unread"], 0)
        self.assertEqual(status_of(run, 4)["unread"], 5, "a frame of the service's own site counts")


class Icons(unittest.TestCase):
    def test_an_icon_half_a_second_after_the_last_is_dropped(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *AWAKE, send(1, {"kind": "favicon", "url": ICON_A}), {"advance_ms": 500},
            send(2, {"kind": "favicon", "url": ICON_B}), {"advance_ms": 300}, runtime(3),
            {"advance_ms": 200}, send(4, {"kind": "favicon", "url": ICON_B}), {"advance_ms": 300}, runtime(5),
            send(6, {"kind": "favicon", "url": "data:image/png;base64,"}), {"advance_ms": 1500}, runtime(7),
        ])
        self.assertEqual(status_of(run, 3)["favicon"], ICON_A)
        self.assertEqual(status_of(run, 5)["favicon"], ICON_B)
        self.assertEqual(status_of(run, 7)["favicon"], ICON_B, "the bare prefix is no icon")
        self.assertEqual([p["favicon"] for p in statuses(run) if p.get("favicon")], [ICON_A, ICON_B])


class ScriptErrors(unittest.TestCase):
    def test_one_line_a_minute_a_view_naming_letters_only(self):
        error = {"kind": "scriptError", "name": "TypeError"}
        run = Run(state={"services": [service("a")]}, lines=[
            *AWAKE, send(1, error), send(2, error), {"advance_ms": 60_000},
            send(3, {"kind": "scriptError", "name": "Type3Error"}),
        ])
        self.assertEqual([l for l in run.logs() if l.startswith("user script:")],
                         ["user script: TypeError in svc-a", "user script: Error in svc-a"])


class Picks(unittest.TestCase):
    def test_an_answer_without_a_pick_under_way_emits_nothing(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *ON_SCREEN, send(1, {"kind": "picked", "selector": ".badge"}), {"advance_ms": 1000}])
        self.assertEqual(run.answer(1), {"id": 1, "ok": None})
        self.assertEqual(run.events("unread-picked"), [])


class Toolbar(unittest.TestCase):
    def test_two_hellos_100_ms_apart_update_the_toolbar_and_push_the_keys_once(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *ON_SCREEN, {"inspect": "page_calls"},
            send(1, {"kind": "pill", "action": "hello"}), {"advance_ms": 100},
            send(2, {"kind": "pill", "action": "hello"}), {"inspect": "page_calls"},
            {"advance_ms": 300}, send(3, {"kind": "pill", "action": "hello"}), {"inspect": "page_calls"},
        ])
        pills = [calls(run, n, "__ombrixPill") for n in range(3)]
        keys = [calls(run, n, "__ombrixKeysOff") for n in range(3)]
        self.assertEqual(len(pills[1]) - len(pills[0]), 1)
        self.assertEqual(len(keys[1]) - len(keys[0]), 1)
        self.assertTrue(pills[1][-1]["args"][0]["intro"], "the first hello on screen")
        self.assertEqual(pills[1][-1]["args"][0]["zoomLabel"], "Zoom 100%, reset")
        self.assertEqual(len(pills[2]) - len(pills[1]), 1)
        self.assertFalse(pills[2][-1]["args"][0]["intro"], "the introduction is given once")

    def test_a_hello_off_screen_gives_no_introduction(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *AWAKE, send(1, {"kind": "pill", "action": "hello"}), {"inspect": "page_calls"}])
        pills = calls(run, 0, "__ombrixPill")
        self.assertTrue(pills)
        self.assertFalse(any(p["args"][0]["intro"] for p in pills))
        self.assertTrue(pills[-1]["args"][0]["on"])

    def test_downloads_on_screen_opens_the_panel_once_within_300_ms_of_home(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *ON_SCREEN, send(1, {"kind": "pill", "action": "home"}),
            send(2, {"kind": "pill", "action": "downloads"}), {"advance_ms": 300},
            send(3, {"kind": "pill", "action": "downloads"}),
        ])
        self.assertEqual(run.events("navigate"), [{"kind": "downloads"}])


class Capture(unittest.TestCase):
    def test_the_top_frames_on_and_off_send_one_status_each(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *AWAKE, {"advance_ms": 500}, send(1, {"kind": "capture", "on": True}), {"advance_ms": 300},
            send(2, {"kind": "capture", "on": True}), {"advance_ms": 300},
            send(3, {"kind": "capture", "on": False}), {"advance_ms": 300},
        ])
        flags = [p["capturing"] for p in statuses(run)]
        self.assertIn(True, flags)
        self.assertEqual(flags[flags.index(True):], [True, False])

    def test_a_foreign_frame_that_falls_silent_stops_capturing_180_s_after_its_last_report(self):
        report = lambda i: send(i, {"kind": "capture", "on": True}, ADS, INNER)
        run = Run(state={"services": [service("a")]}, lines=[
            *AWAKE, report(1), {"advance_ms": 5000}, report(2), {"advance_ms": 5000}, report(3),
            {"advance_ms": 170_000}, runtime(4), {"advance_ms": 20_000}, runtime(5),
        ])
        self.assertTrue(status_of(run, 4)["capturing"])
        self.assertFalse(status_of(run, 5)["capturing"])

    def test_a_seventeenth_frame_is_not_recorded(self):
        on = [send(i, {"kind": "capture", "on": True, "sub": i}) for i in range(1, 18)]
        off = [send(100 + i, {"kind": "capture", "on": False, "sub": i}) for i in range(1, 17)]
        run = Run(state={"services": [service("a")]}, lines=[
            *AWAKE, *on, runtime(50), *off, {"advance_ms": 300}, runtime(51)])
        self.assertTrue(status_of(run, 50)["capturing"])
        self.assertFalse(status_of(run, 51)["capturing"], "the seventeenth frame's report was never kept")


class Privacy(unittest.TestCase):
    def toast(self, title):
        return {"page_toast": {"service": "a", "title": title, "body": "b", "tag": title}}

    def test_a_screen_share_clears_the_toasts_once_within_30_s(self):
        share = lambda i, view, on=True: send(i, {"kind": "capture", "on": on, "screen": True}, view=view,
                                               origin=OWN if view == "svc-a" else "https://b.example.com")
        run = Run(state={"services": [service("a"), service("b")]}, lines=[
            *AWAKE, {"build_view": "b"}, {"advance_ms": 50},
            self.toast("one"), share(1, "svc-a"), {"inspect": "toasts"},
            self.toast("two"), {"advance_ms": 5000}, share(2, "svc-b"), {"inspect": "toasts"},
            share(3, "svc-a", False), share(4, "svc-b", False), {"advance_ms": 5000}, share(5, "svc-a"),
            {"inspect": "toasts"},
            share(6, "svc-a", False), {"advance_ms": 30_000}, share(7, "svc-a"), {"inspect": "toasts"},
        ])
        shown = [{t["title"] for t in toasts if t["on_show"]} for toasts in run.inspected("toasts")]
        self.assertEqual(shown[0], set(), "the first share clears the toasts")
        self.assertEqual(shown[1], {"two"}, "a second service sharing at the same time clears nothing")
        self.assertEqual(shown[2], {"two"}, "a share 10 s after the last clearing clears nothing")
        self.assertEqual(shown[3], set())


class Address(unittest.TestCase):
    def history(self, path, back=False, forward=False):
        return {"event": {"history": {"url": f"{OWN}/{path}", "canBack": back, "canForward": forward},
                          "view": "svc-a"}}

    def test_five_quick_address_changes_send_two_statuses_the_second_with_the_last(self):
        changes = []
        for i in range(5):
            changes += [self.history(f"p{i}"), {"advance_ms": 100}]
        run = Run(state={"services": [service("a")]}, lines=[
            *AWAKE, {"advance_ms": 2000}, *changes, {"advance_ms": 1500}])
        urls = [p["url"] for p in statuses(run) if p["url"].startswith(f"{OWN}/p")]
        self.assertEqual(urls, [f"{OWN}/p0", f"{OWN}/p4"])

    def test_a_history_that_can_go_forward_is_sent_and_pushed_at_once(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *ON_SCREEN, self.history("p1", back=True), {"advance_ms": 2000}, {"inspect": "page_calls"},
            self.history("p0", forward=True), {"inspect": "page_calls"},
        ])
        back = [p for p in statuses(run) if p["url"] == f"{OWN}/p0"]
        self.assertEqual([(p["canBack"], p["canForward"]) for p in back], [(False, True)])
        before, after = calls(run, 0, "__ombrixPill"), calls(run, 1, "__ombrixPill")
        self.assertEqual(len(after) - len(before), 1)
        self.assertEqual((after[-1]["args"][0]["back"], after[-1]["args"][0]["fwd"]), (False, True))

    def test_a_page_on_about_blank_keeps_its_address_and_says_so_once(self):
        blank = {"event": {"history": {"url": "about:blank"}, "view": "svc-a"}}
        run = Run(state={"services": [service("a")]}, lines=[
            *AWAKE, self.history("in"), {"advance_ms": 2000}, blank, {"advance_ms": 2000}, blank, runtime(1)])
        self.assertEqual(status_of(run, 1)["url"], f"{OWN}/in")
        self.assertEqual(run.logs().count("a: page reported no address; keeping the one it was on"), 1)

    def test_a_new_views_first_page_is_its_address(self):
        run = Run(state={"services": [service("a")]}, lines=[*AWAKE, runtime(1)])
        self.assertEqual(status_of(run, 1)["url"], f"{OWN}/")

    def test_audio_reaches_the_status(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *AWAKE, {"event": {"audio": True, "view": "svc-a"}}, runtime(1),
            {"event": {"audio": False, "view": "svc-a"}}, runtime(2)])
        self.assertEqual((status_of(run, 1)["audio"], status_of(run, 2)["audio"]), (True, False))


if __name__ == "__main__":
    sim.main()
