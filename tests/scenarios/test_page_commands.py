"""The chrome's commands on one service's page: zoom, print, developer tools, picking the unread marker,
reload, opening in the browser, and clearing the service's data or cache."""

import hashlib
import json
import os
import unittest

import sim
from sim import Run, service

STAGE = {"left": 240, "top": 8, "right": 8, "bottom": 8, "radius": 8}
STEPS = [{"advance_ms": 100}] * 12
LOCKED = {"lock": "verifier-text"}


def pages(ids):
    return [{"event": {"page": {"url": f"https://{id}.example.com/", "load_ms": 300}}} for id in ids]


def on_screen(id="a", others=""):
    """`id` active on the stage, each of `others` built and loaded beside it, off screen."""
    built = [{"build_view": o} for o in others]
    return [*pages(id + others), {"id": 900, "invoke": "set_layout", "args": {"rect": STAGE}},
            {"id": 901, "invoke": "activate_service", "args": {"id": id, "focus": True}}, *built, *STEPS]


def call(i, name, **args):
    return {"id": i, "invoke": name, "args": args}


def page_calls(run, name, label="svc-a", n=-1):
    views = run.inspected("page_calls")[n]
    return [c for v in views if v["label"] == label for c in v["calls"] if c["ombrix"] == name]


def view(run, label="svc-a", n=-1):
    return next((v for v in run.inspected("views")[n] if v["label"] == label), None)


def builds(run, label="svc-a"):
    """How many views of `label` were set up so far."""
    return run.traces().count(f"view job: handlers {label}")


def profile(id):
    digest = hashlib.sha256(b"ombrix store " + id.encode()).hexdigest()[:32]
    return f"data/EBWebView/WV2Profile_{digest}"


def send(i, msg, id):
    return {"id": i, "invoke": "service_bridge", "args": {"msg": msg}, "from": f"svc-{id}",
            "origin": f"https://{id}.example.com"}


class Zoom(unittest.TestCase):
    CASES = [  # stored factor, dir, new factor
        (1.0, 1, 1.1), (1.0, -1, 0.9), (3.0, 1, 3.0), (0.5, -1, 0.5), (1.7, 0, 1.0), (0.5, 0, 1.0),
        (1.0004, 1, 1.1), (1.2, 1, 1.25), (1.2, -1, 1.1), (0.9996, -1, 0.9), (1.1, 1, 1.25),
    ]

    def test_steps_of_asleep_services_are_stored_without_touching_a_view(self):
        state = {"services": [service(f"s{i}", zoom=z) for i, (z, _, _) in enumerate(self.CASES)]}
        lines = [call(i, "zoom_service", id=f"s{i}", dir=d) for i, (_, d, _) in enumerate(self.CASES)]
        run = Run(state=state, lines=[*lines, call(99, "zoom_service", id="nobody", dir=1), {"inspect": "views"}])
        saved = {s["id"]: s.get("zoom", 1.0) for s in json.loads(run.read("config/state.json"))["services"]}
        for i, (zoom, dir, want) in enumerate(self.CASES):
            with self.subTest(zoom=zoom, dir=dir):
                self.assertEqual(run.answer(i)["ok"], want)
                self.assertEqual(saved[f"s{i}"], want)
        self.assertEqual(run.answer(99)["error"], "unknown service")
        self.assertEqual([v["label"] for v in run.inspected("views")[0]], ["chrome"])

    def test_a_loaded_view_takes_the_factor_and_its_toolbar_is_refreshed(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *on_screen(), {"inspect": "page_calls"}, call(1, "zoom_service", id="a", dir=1),
            {"inspect": "views"}, {"inspect": "page_calls"}])
        self.assertEqual(run.answer(1)["ok"], 1.1)
        self.assertEqual(view(run)["zoom"], 1.1)
        self.assertGreater(len(page_calls(run, "__ombrixPill")), len(page_calls(run, "__ombrixPill", n=0)))

    def test_a_refused_zoom_answers_the_engines_text_and_keeps_the_stored_factor(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *on_screen(), {"event": {"feature": "zoom", "on": False}}, call(1, "zoom_service", id="a", dir=-1),
            call(2, "get_state")])
        self.assertEqual(run.answer(1)["error"], "not available")
        self.assertEqual(run.answer(2)["ok"]["services"][0]["zoom"], 0.9)


class Print(unittest.TestCase):
    def test_only_a_ready_page_on_screen_is_asked_to_print(self):
        state = {"services": [service("a"), service("b"), service("c")]}
        run = Run(state=state, lines=[
            *on_screen("a", "b"), *STEPS,
            call(1, "print_service", id="a"), call(2, "print_service", id="b"), call(3, "print_service", id="c"),
            call(4, "print_service", id="nobody"), {"inspect": "page_calls"}])
        self.assertEqual([run.answer(i)["ok"] for i in (1, 2, 3, 4)], [True, False, False, False])
        self.assertEqual(page_calls(run, "__ombrixPrint"), [{"ombrix": "__ombrixPrint", "args": []}])
        self.assertEqual(page_calls(run, "__ombrixPrint", "svc-b"), [])

    def test_a_locked_app_prints_nothing(self):
        run = Run(state={"services": [service("a")], "settings": LOCKED}, lines=[
            *on_screen(), call(1, "print_service", id="a"), {"inspect": "page_calls"}])
        self.assertIs(run.answer(1)["ok"], False)
        self.assertEqual(page_calls(run, "__ombrixPrint"), [])


class Inspect(unittest.TestCase):
    def test_services_without_developer_tools_are_refused(self):
        state = {"services": [service("a", devtools=True), service("p", private=True, devtools=True),
                              service("n")]}
        run = Run(state=state, lines=[
            *pages("p"), {"build_view": "p"}, *STEPS,
            call(1, "inspect_service", id="a"), call(2, "inspect_service", id="p"), call(3, "inspect_service", id="n"),
            call(4, "inspect_service", id="nobody"), {"inspect": "views"}])
        off = "developer tools are off for this service"
        self.assertEqual([run.answer(i).get("error") for i in (1, 2, 3, 4)], [off] * 4)
        self.assertIs(view(run, "svc-p")["devtools"], False)

    def test_a_view_built_without_them_is_rebuilt_and_then_opened(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *on_screen(), call(1, "update_service", service=service("a", devtools=True)), *STEPS,
            call(2, "inspect_service", id="a"), *STEPS, {"inspect": "views"},
            call(3, "inspect_service", id="a"), {"inspect": "views"}])
        self.assertEqual(run.answer(2), {"id": 2, "ok": None})
        self.assertIs(view(run, n=0)["devtools"], True)
        self.assertEqual(run.answer(3), {"id": 3, "ok": None})
        self.assertEqual(builds(run), 2, "one rebuild for the developer tools, none for the second call")

    def test_a_locked_app_opens_none(self):
        run = Run(state={"services": [service("a", devtools=True)], "settings": LOCKED}, lines=[
            *on_screen(), call(1, "inspect_service", id="a"), {"inspect": "views"}])
        self.assertEqual(run.answer(1)["error"], "developer tools are off for this service")
        self.assertIs(view(run)["devtools"], False)


class Pick(unittest.TestCase):
    NOT_LOADED = "This service isn’t loaded."

    def test_a_page_not_ready_is_refused(self):
        state = {"services": [service("a"), service("slow")]}
        run = Run(state=state, lines=[
            {"event": {"page": {"url": "https://slow.example.com/", "load_ms": 60000}}}, {"build_view": "slow"},
            call(1, "pick_unread", id="a"), call(2, "pick_unread", id="slow"), call(3, "pick_unread", id="nobody"),
            {"inspect": "page_calls"}])
        self.assertEqual([run.answer(i).get("error") for i in (1, 2, 3)], [self.NOT_LOADED] * 3)
        self.assertEqual(page_calls(run, "__ombrixPick", "svc-slow"), [])

    def test_a_locked_app_is_refused(self):
        run = Run(state={"services": [service("a")], "settings": LOCKED}, lines=[
            *on_screen(), call(1, "pick_unread", id="a")])
        self.assertEqual(run.answer(1)["error"], self.NOT_LOADED)

    def test_a_later_pick_for_another_service_is_the_only_one_answered(self):
        run = Run(state={"services": [service("a"), service("b")]}, lines=[
            *on_screen("b", "a"), *STEPS,
            call(1, "pick_unread", id="a"), call(2, "pick_unread", id="b"), {"inspect": "page_calls"},
            send(3, {"kind": "picked", "selector": ".a-badge"}, "a"),
            send(4, {"kind": "picked", "selector": ".b-badge"}, "b"),
            send(5, {"kind": "picked", "selector": ".b-again"}, "b")])
        self.assertEqual((run.answer(1)["ok"], run.answer(2)["ok"]), (None, None))
        self.assertEqual(page_calls(run, "__ombrixPick", "svc-b"),
                         [{"ombrix": "__ombrixPick", "args": ["Click the unread count or badge · Esc cancels"]}])
        self.assertEqual(run.events("unread-picked"), [{"id": "b", "selector": ".b-badge"}])

    def test_an_answer_after_65_seconds_is_dropped(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *on_screen(), call(1, "pick_unread", id="a"), {"advance_ms": 65000},
            send(2, {"kind": "picked", "selector": ".late"}, "a")])
        self.assertEqual(run.events("unread-picked"), [])


class Reload(unittest.TestCase):
    def test_a_hung_page_is_rebuilt_and_a_live_one_reloaded_in_place(self):
        run = Run(state={"services": [service("a"), service("b")]}, lines=[
            *on_screen("a", "b"), *STEPS, call(1, "reload_service", id="b"),
            {"event": {"responsive": False, "view": "svc-a"}}, {"advance_ms": 100},
            call(2, "reload_service", id="a"), *STEPS])
        self.assertEqual((run.answer(1)["ok"], run.answer(2)["ok"]), (None, None))
        self.assertEqual(builds(run, "svc-b"), 1)
        self.assertEqual(builds(run, "svc-a"), 2)


class OpenInBrowser(unittest.TestCase):
    def test_the_page_address_or_else_the_configured_one(self):
        run = Run(state={"services": [service("a"), service("b"), service("c")]}, lines=[
            *on_screen("a", "b"), *STEPS,
            {"event": {"history": {"url": "https://a.example.com/inbox/7"}, "view": "svc-a"}},
            {"event": {"history": {"url": "about:blank"}, "view": "svc-b"}}, {"advance_ms": 500},
            call(1, "open_in_browser", id="a"), call(2, "open_in_browser", id="b"),
            call(3, "open_in_browser", id="c"), call(4, "open_in_browser", id="nobody"), {"inspect": "opened"}])
        self.assertEqual([run.answer(i).get("ok", "x") for i in (1, 2, 3)], [None] * 3)
        self.assertEqual(run.answer(4)["error"], "unknown service")
        self.assertEqual(run.inspected("opened")[0], [{"address": "https://a.example.com/inbox/7"},
                                                      {"address": "https://b.example.com/"},
                                                      {"address": "https://c.example.com/"}])


class ClearData(unittest.TestCase):
    def loaded(self, *more):
        return [*on_screen(), {"event": {"cookie": {"name": "sid", "value": "1"}, "view": "svc-a"}},
                {"event": {"history": {"url": "https://a.example.com/inbox/7"}, "view": "svc-a"}},
                {"advance_ms": 500}, *more]

    def test_a_loaded_page_answers_after_the_clear_and_loads_the_configured_address(self):
        state = {"services": [service("a"), service("b")], "downloads": [saved("a"), saved("b")]}
        run = Run(state=state, lines=self.loaded(
            {"event": {"hold": "data_clear"}}, call(1, "clear_service_data", id="a"), {"advance_ms": 100},
            {"inspect": "views"}, {"event": {"release": "data_clear"}}, *STEPS, {"inspect": "views"},
            call(2, "get_state")))
        first = run.index(lambda l: "views" in l)
        self.assertGreater(run.index(lambda l: l.get("id") == 1), first, "no answer while the engine clears")
        self.assertEqual(view(run, n=0)["cookies"], {"sid": "1"})
        self.assertEqual(run.answer(1), {"id": 1, "ok": None})
        after = view(run, n=1)
        self.assertEqual((after["cookies"], after["url"]), ({}, "https://a.example.com/"))
        self.assertEqual([d["service"] for d in run.answer(2)["ok"]["downloads"]], ["b"])

    def test_a_failing_clear_is_reported_and_the_page_stays(self):
        run = Run(state={"services": [service("a")]}, lines=self.loaded(
            {"event": {"fail_data_clears": "disk on fire"}}, call(1, "clear_service_data", id="a"),
            {"inspect": "views"}))
        self.assertEqual(run.answer(1)["error"], "clearing the data failed")
        self.assertIn("clearing data failed: disk on fire", run.logs())
        self.assertEqual(view(run)["url"], "https://a.example.com/inbox/7")

    def test_a_clear_that_never_ends_times_out_after_30_seconds(self):
        run = Run(state={"services": [service("a")]}, lines=self.loaded(
            {"event": {"hold": "data_clear"}}, call(1, "clear_service_data", id="a"), {"advance_ms": 29000},
            {"inspect": "views"}, {"advance_ms": 1500}))
        before = run.index(lambda l: "views" in l)
        self.assertGreater(run.index(lambda l: l.get("id") == 1), before)
        self.assertEqual(run.answer(1)["error"], "clearing the data timed out")

    def test_a_view_being_built_is_refused_and_keeps_its_downloads(self):
        run = Run(state={"services": [service("a")], "downloads": [saved("a")]}, lines=[
            {"event": {"hold": "build"}}, call(9, "activate_service", id="a"), call(1, "clear_service_data", id="a"),
            call(2, "get_state"), {"event": {"release": "build"}}])
        self.assertEqual(run.answer(1)["error"], "still loading, try again in a moment")
        self.assertEqual([d["service"] for d in run.answer(2)["ok"]["downloads"]], ["a"])

    def test_an_asleep_service_is_deleted_on_disk_and_a_view_asked_meanwhile_waits(self):
        files = {"data/sessions/a/EBWebView/Default/Cookies": "a", "data/sessions/b/canary": "b"}
        run = Run(state={"services": [service("a"), service("b")], "downloads": [saved("a")]}, files=files, lines=[
            *pages("a"), {"id": 900, "invoke": "set_layout", "args": {"rect": STAGE}},
            {"event": {"hold": "store_removal"}}, call(1, "clear_service_data", id="a"),
            call(2, "activate_service", id="a"), {"advance_ms": 2000}, {"inspect": "views"},
            {"event": {"release": "store_removal"}}, *STEPS, {"inspect": "views"},
            call(3, "clear_service_data", id="nobody"), call(4, "get_state")])
        self.assertEqual([v["label"] for v in run.inspected("views")[0]], ["chrome"], "no view during the work")
        self.assertEqual(run.answer(1), {"id": 1, "ok": None})
        self.assertEqual(run.answer(2), {"id": 2, "ok": None})
        self.assertIsNotNone(view(run))
        self.assertLess(run.index(lambda l: l.get("id") == 1), run.index(lambda l: l.get("id") == 2))
        self.assertFalse(os.path.exists(run.path("data/sessions/a")))
        self.assertEqual(run.answer(3)["error"], "unknown service")
        self.assertTrue(os.path.exists(run.path("data/sessions/b/canary")))
        self.assertEqual(run.answer(4)["ok"]["downloads"], [])

    def test_an_asleep_service_whose_profile_is_still_open_says_so(self):
        run = Run(state={"services": [service("a")]}, files={f"{profile('a')}/Cookies": "x"},
                  lines=[call(1, "clear_service_data", id="a"), call(2, "activate_service", id="a"), *STEPS])
        self.assertEqual(run.answer(1)["error"], "its profile is still open; try again in a moment")
        self.assertEqual(run.answer(2), {"id": 2, "ok": None}, "the hold is gone after the failure")


class ClearCache(unittest.TestCase):
    CACHE = "data/sessions/a/EBWebView/Default/Cache/data_1"

    def test_a_private_service_keeps_none_loaded_or_not(self):
        state = {"services": [service("p", private=True), service("q", private=True)]}
        run = Run(state=state, lines=[*on_screen("p"), call(1, "clear_service_cache", id="p"),
                                      call(2, "clear_service_cache", id="q"),
                                      call(3, "clear_service_cache", id="nobody")])
        self.assertEqual(run.answer(1)["error"], "This service keeps no cache on disk")
        self.assertEqual(run.answer(2)["error"], "This service keeps no cache on disk")
        self.assertEqual(run.answer(3)["error"], "unknown service")

    def test_an_asleep_service_frees_its_cache_folders_on_disk(self):
        files = {self.CACHE: "x" * 1000, "data/sessions/a/EBWebView/Default/Code Cache/js/1": "y" * 24,
                 "data/sessions/a/EBWebView/Default/Cookies": "z" * 10}
        run = Run(state={"services": [service("a"), service("b")]}, files=files,
                  lines=[call(1, "clear_service_cache", id="a"), call(2, "clear_service_cache", id="b"),
                         call(3, "activate_service", id="a"), *STEPS])
        self.assertEqual(run.answer(1)["ok"], 1024)
        self.assertEqual(run.answer(2)["ok"], 0, "no cache folders: nothing freed")
        self.assertTrue(os.path.exists(run.path("data/sessions/a/EBWebView/Default/Cookies")))
        self.assertFalse(os.path.exists(run.path("data/sessions/a/EBWebView/Default/Cache")))
        self.assertEqual(run.answer(3), {"id": 3, "ok": None}, "the hold is gone after the work")

    def test_a_loaded_view_clears_through_its_engine_and_growth_counts_as_nothing_freed(self):
        files = {self.CACHE: "x" * 1000}
        run = Run(state={"services": [service("a")]}, files=files, lines=[
            *on_screen(), {"event": {"hold": "cache_clear"}}, call(1, "clear_service_cache", id="a"),
            {"write_file": {"path": "@data@/sessions/a/EBWebView/Default/more", "text": "m" * 50}},
            {"event": {"release": "cache_clear"}}, {"advance_ms": 100}])
        self.assertEqual(run.answer(1)["ok"], 0)

    def test_a_view_being_built_is_refused(self):
        run = Run(state={"services": [service("a")]}, lines=[
            {"event": {"hold": "build"}}, call(9, "activate_service", id="a"), call(1, "clear_service_cache", id="a"),
            {"event": {"release": "build"}}])
        self.assertEqual(run.answer(1)["error"], "still loading, try again in a moment")


def saved(service_id):
    return {"name": f"{service_id}.pdf", "path": f"@cache@/dl/{service_id}.pdf", "size": 3, "finished": 5,
            "service": service_id}


if __name__ == "__main__":
    sim.main()
