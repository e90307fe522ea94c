"""Browser extensions inside service profiles through ombrix-sim: the sync that runs before a view's first
page, the switches that decide where extensions run, and extension popups with what they may open."""

import json
import unittest

import sim
from sim import Run, service

E1 = "00000000-0000-4000-8000-000000000001"
E2 = "00000000-0000-4000-8000-000000000002"
F1 = "00000000-0000-4000-8000-0000000000f1"
F2 = "00000000-0000-4000-8000-0000000000f2"


def calls(*pairs, first=1):
    return [{"id": i, "invoke": name, "args": args} for i, (name, args) in enumerate(pairs, first)]


def record(id, folder, name="Tab Tidy", **more):
    r = {"id": id, "name": name, "version": "1", "folder": folder, "wvId": None, "added": 1}
    r.update(more)
    return r


def files(popup=True):
    m = {"manifest_version": 3, "name": "Tab Tidy", "version": "1"}
    if popup:
        m["action"] = {"default_popup": "popup.html"}
    return {f"data/extensions/{F1}/manifest.json": json.dumps(m),
            f"data/extensions/{F1}/popup.html": "<p>tidy</p>",
            f"data/extensions/{F2}/manifest.json": json.dumps({"manifest_version": 3, "name": "Other", "version": "1"})}


def state(extensions_on=True, **more):
    s = {"services": [service("a", extensions=[E1]), service("b"), service("p", private=True, extensions=[E1])],
         "settings": {"extensions": [record(E1, F1), record(E2, F2, name="Other")], "extensionsOn": extensions_on}}
    s.update(more)
    return s


def settled():
    return [{"advance_ms": 50}] * 2


def views(run, n=-1):
    return {v["label"]: v for v in run.inspected("views")[n]}


class Sync(unittest.TestCase):
    def test_a_built_view_gets_its_extension_before_its_first_page(self):
        run = Run(state=state(), files=files(), lines=[
            {"build_view": "a"}, *settled(), {"inspect": "profiles"}, {"inspect": "views"},
            *calls(("get_state", {}), ("extensions_status", {}))])
        profiles = run.inspected("profiles")[0]
        self.assertEqual(list(profiles), ["a"])
        [added] = profiles["a"]
        self.assertEqual((added["enabled"], added["folder"]), (True, F1))
        self.assertRegex(added["id"], r"^[a-p]{32}$")
        settings = run.answer(1)["ok"]["settings"]
        self.assertEqual(settings["extensions"][0]["wvId"], added["id"])
        self.assertEqual(settings["extensionInstalls"], [added["id"]])
        self.assertEqual(views(run)["svc-a"]["url"], "https://a.example.com/")
        self.assertIn("extensions: Tab Tidy added to a service", run.logs())
        self.assertIs(run.answer(2)["ok"]["runtimeOk"], True)
        # The add was recorded before the page was asked for.
        added_at = run.index(lambda l: l.get("log") == "extensions: Tab Tidy added to a service")
        built_at = run.index(lambda l: l.get("built") == "a")
        self.assertLess(built_at, added_at)

    def test_off_or_private_views_load_at_once_and_no_profile_is_touched(self):
        for name, st, sid in (("off", state(extensions_on=False), "a"), ("private", state(), "p")):
            with self.subTest(name):
                run = Run(state=st, files=files(), lines=[{"build_view": sid}, *settled(), {"inspect": "profiles"},
                                                           {"inspect": "views"}])
                self.assertEqual(run.inspected("profiles")[0], {})
                self.assertTrue(views(run)[f"svc-{sid}"]["url"].startswith(f"https://{sid}.example.com/"))

    def test_too_old_is_logged_once_views_still_load_and_the_status_says_so(self):
        run = Run(state=state(services=[service("a", extensions=[E1]), service("c", extensions=[E1])]),
                  files=files(), lines=[
            {"event": {"profile_extensions": {"fail": "too_old"}}},
            {"build_view": "a"}, *settled(), {"build_view": "c"}, *settled(), {"inspect": "views"},
            *calls(("extensions_status", {}))])
        lines = [l for l in run.logs() if "too old" in l]
        self.assertEqual(lines, ["extensions: this WebView2 Runtime is too old (needs ICoreWebView2Profile7)"])
        self.assertEqual(views(run)["svc-c"]["url"], "https://c.example.com/")
        status = run.answer(1)["ok"]
        self.assertEqual((status["supported"], status["runtimeOk"]), (True, False))

    def test_a_failed_add_keeps_the_browser_id_and_the_mark(self):
        st = state()
        st["settings"]["extensions"][0].update(wvId="oldcopyoldcopyoldcopyoldcopyoldc", reinstall=["a"])
        run = Run(state=st, files=files(), lines=[
            {"event": {"profile_extensions": {"fail": "add"}}}, {"build_view": "a"}, *settled(),
            {"event": {"profile_extensions": {"fail": None}}}, *calls(("get_state", {})), {"inspect": "views"}])
        e = run.answer(1)["ok"]["settings"]["extensions"][0]
        self.assertEqual((e["wvId"], e["reinstall"]), ("oldcopyoldcopyoldcopyoldcopyoldc", ["a"]))
        self.assertTrue(any(l.startswith("extensions: couldn't add Tab Tidy: ") for l in run.logs()))
        self.assertEqual(views(run)["svc-a"]["url"], "https://a.example.com/")

    def test_an_unknown_failure_name_is_refused(self):
        run = Run(lines=[{"event": {"profile_extensions": {"fail": "everything"}}}])
        self.assertIn({"error": "unknown extension failure"}, run.lines)


class Switches(unittest.TestCase):
    def test_turning_extensions_on_rebuilds_loaded_non_private_views_and_wakes_none(self):
        st = state(extensions_on=False)
        run = Run(state=st, files=files(), lines=[
            {"build_view": "a"}, *settled(), {"build_view": "p"}, *settled(), {"inspect": "views"},
            *calls(("set_extensions_on", {"on": True})), *[{"advance_ms": 250}] * 8,
            {"inspect": "views"}, {"inspect": "profiles"}, *calls(("get_state", {}), first=2)])
        self.assertTrue(run.answer(1)["ok"]["extensionsOn"])
        # The rebuild runs beside the command's answer, so its events may come before that answer: they are
        # counted from the look at the views just before the call.
        at = run.index(lambda l: "views" in l and len(l) == 1)
        later = [l["payload"] for l in run.lines[at:] if l.get("event") == "runtime"]
        self.assertEqual(sorted({p["id"] for p in later if p["status"] == "hibernated"}), ["a"])
        self.assertNotIn("svc-b", views(run))
        self.assertEqual([e["folder"] for e in run.inspected("profiles")[0]["a"]], [F1])
        self.assertTrue(run.answer(2)["ok"]["settings"]["extensionsOn"])

    def test_the_same_value_still_answers_the_record_and_rebuilds_nothing(self):
        run = Run(state=state(), files=files(), lines=[
            {"build_view": "a"}, *settled(), *calls(("set_extensions_on", {"on": True})), *[{"advance_ms": 250}] * 4])
        self.assertTrue(run.answer(1)["ok"]["extensionsOn"])
        at = run.index(lambda l: l.get("id") == 1)
        self.assertFalse([l for l in run.lines[at:] if l.get("event") == "runtime"
                          and l["payload"]["status"] == "hibernated"])

    def test_a_service_list_reaches_the_loaded_view_at_once(self):
        run = Run(state=state(), files=files(), lines=[
            {"build_view": "a"}, *settled(),
            *calls(("set_service_extensions", {"id": "a", "ids": [E2, "not-installed", E2, E1]})), *settled(),
            {"inspect": "profiles"},
            *calls(("set_service_extensions", {"id": "a", "ids": []}), first=2), *settled(), {"inspect": "profiles"}])
        self.assertEqual(run.answer(1)["ok"]["extensions"], [E2, E1])
        self.assertEqual(sorted(e["folder"] for e in run.inspected("profiles")[0]["a"]), sorted([F1, F2]))
        self.assertEqual(run.inspected("profiles")[1]["a"], [])


class Popups(unittest.TestCase):
    def open_popup(self, more_lines, extra=()):
        lines = [{"build_view": "a"}, *settled(),
                 *calls(("extension_popups", {"serviceId": "a"}), ("open_extension_popup", {"serviceId": "a", "extId": E1})),
                 *more_lines]
        return Run(state=state(), files=files(), lines=lines, options=extra)

    def test_a_link_out_goes_to_the_default_browser_at_most_once_a_second(self):
        label = f"extpop-a-{E1}"
        nav = lambda url: {"event": {"navigate": url, "view": label}}
        run = self.open_popup([nav("https://one.example/"), nav("https://two.example/"), {"advance_ms": 1000},
                               nav("http://three.example/"), {"advance_ms": 1000}, nav("mailto:me@example.com"),
                               nav("chrome-extension://otherotherotherotherotherother/x.html"),
                               {"event": {"new_window": {"view": label, "url": "https://four.example/", "user": True}}},
                               {"inspect": "opened"}, {"inspect": "views"}])
        self.assertEqual(run.answer(1)["ok"], [E1])
        self.assertIsNone(run.answer(2)["ok"])
        self.assertIn("extensions: Tab Tidy's popup opened", run.logs())
        opened = [o["address"] for o in run.inspected("opened")[0]]
        self.assertEqual(opened, ["https://one.example/", "http://three.example/", "https://four.example/"])
        allowed = [l["allowed"] for l in run.lines if "navigation" in l]
        self.assertEqual(allowed, [False] * 5)
        self.assertIn({"new_window": None}, run.lines)
        popup = views(run)[label]
        self.assertTrue(popup["url"].startswith("chrome-extension://"))
        self.assertEqual((popup["data_folder"], popup["store_id"]),
                         (views(run)["svc-a"]["data_folder"], views(run)["svc-a"]["store_id"]))

    def test_sleep_closes_the_popup_and_then_it_asks_for_the_service_first(self):
        run = self.open_popup([*calls(("hibernate_service", {"id": "a"}), first=3), *settled(),
                               *calls(("open_extension_popup", {"serviceId": "a", "extId": E1}), first=4),
                               {"inspect": "views"}])
        self.assertEqual(run.answer(4)["error"], "Open this service first, then try again")
        self.assertNotIn(f"extpop-a-{E1}", views(run))


if __name__ == "__main__":
    sim.main()
