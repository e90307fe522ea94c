"""Pages opening windows and links: the fresh-input rule, the popup gate, where each address goes."""

import unittest

import sim
from sim import Run, service

STAGE = {"left": 240, "top": 8, "right": 8, "bottom": 8, "radius": 8}
PAGES = [{"event": {"page": {"url": f"https://{id}.example.com/", "load_ms": 300}}} for id in "abc"]
STEPS = [{"advance_ms": 100}] * 12
ON_SCREEN = [*PAGES, {"id": 1, "invoke": "set_layout", "args": {"rect": STAGE}},
             {"id": 2, "invoke": "activate_service", "args": {"id": "a", "focus": True}}, *STEPS,
             {"event": {"window": "focus_gained"}}, *STEPS]
INPUT = {"event": {"user_input": {"view": "svc-a"}}}


def ask(url, view="svc-a", user=True):
    return {"event": {"new_window": {"view": view, "url": url, "user": user}}}


def decisions(run):
    return [l["new_window"] for l in run.lines if "new_window" in l]


def refusals(run):
    return [l for l in run.logs() if "a popup was refused" in l]


def opened(run):
    return [o["address"] for o in run.inspected("opened")[-1] if "address" in o]


def state(*services, **settings):
    return {"services": list(services), "settings": settings}


class Gate(unittest.TestCase):
    def test_without_fresh_input_nothing_opens_and_nothing_is_logged(self):
        run = Run(state=state(service("a")), lines=[*ON_SCREEN, ask("about:blank"), ask("about:blank", user=False)])
        self.assertEqual(decisions(run), [None, None])
        self.assertEqual(refusals(run), [])

    def test_a_trusted_blank_window_opens_and_a_second_within_a_second_is_refused(self):
        run = Run(state=state(service("a")),
                  lines=[*ON_SCREEN, INPUT, ask("about:blank"), INPUT, ask("about:blank"), {"inspect": "views"}])
        self.assertEqual(decisions(run), ["popup-a-0", None])
        self.assertEqual(refusals(run), ["a: a popup was refused (under a second since the last)"])
        self.assertIn("popup-a-0", [v["label"] for v in run.inspected("views")[-1]])

    def test_input_too_old_or_from_before_the_request_does_not_count(self):
        run = Run(state=state(service("a")), lines=[*ON_SCREEN, INPUT, {"advance_ms": 5500}, ask("about:blank")])
        self.assertEqual(decisions(run), [None])

    def test_the_fifth_popup_of_a_service_is_refused_and_a_closed_one_makes_room(self):
        lines = list(ON_SCREEN)
        for _ in range(5):
            lines += [INPUT, ask("about:blank"), {"advance_ms": 1000}]
        lines += [{"event": {"window": "close_requested", "label": "popup-a-1"}}, INPUT, ask("about:blank"),
                  {"inspect": "views"}]
        run = Run(state=state(service("a")), lines=lines)
        self.assertEqual(decisions(run), ["popup-a-0", "popup-a-1", "popup-a-2", "popup-a-3", None, "popup-a-4"])
        self.assertEqual(refusals(run), ["a: a popup was refused (it has 4 open)"])
        labels = [v["label"] for v in run.inspected("views")[-1] if v["label"].startswith("popup-")]
        self.assertEqual(labels, ["popup-a-0", "popup-a-2", "popup-a-3", "popup-a-4"])

    def test_a_service_off_screen_is_refused_by_its_reason(self):
        lines = [*ON_SCREEN, {"build_view": "b"}, *STEPS, {"event": {"user_input": {"view": "svc-b"}}},
                 ask("about:blank", view="svc-b"), {"advance_ms": 2000},
                 {"id": 3, "invoke": "set_overlay", "args": {"open": True}}, *STEPS,
                 {"event": {"user_input": {"view": "svc-b"}}}, ask("about:blank", view="svc-b")]
        run = Run(state=state(service("a"), service("b")), lines=lines)
        self.assertEqual(decisions(run), [None, None])
        self.assertEqual(refusals(run), ["b: a popup was refused (not the service on screen)",
                                         "b: a popup was refused (a panel covers the page)"])


class Routing(unittest.TestCase):
    def test_each_address_goes_where_its_rules_say(self):
        cases = [
            # (address, settings, popup opened, address handed to the system)
            ("https://a.example.com/compose", {}, True, None),
            ("https://github.com/login/oauth", {}, True, None),
            ("https://elsewhere.example.org/x", {}, False, "https://elsewhere.example.org/x"),
            ("mailto:me@x.example?subject=a b", {}, False, "mailto:me@x.example?subject=a%20b"),
            ("file:///etc/passwd", {}, False, None),
            ("data:text/html,hi", {}, False, None),
            ("https://b.example.org/x", {"openLinksInServices": False}, False, "https://b.example.org/x"),
        ]
        for url, settings, popup, handed in cases:
            with self.subTest(url=url, settings=settings):
                run = Run(state=state(service("a"), service("b", url="https://b.example.org/"), **settings),
                          lines=[*ON_SCREEN, INPUT, ask(url), {"inspect": "opened"}])
                self.assertEqual(decisions(run)[0] is not None, popup)
                self.assertEqual(opened(run), [handed] if handed else [])

    def test_a_link_one_other_service_owns_goes_there_and_two_owners_mean_the_browser(self):
        run = Run(state=state(service("a"), service("b")),
                  lines=[*ON_SCREEN, INPUT, ask("https://b.example.com/thread/1"), *STEPS, {"inspect": "opened"}])
        self.assertEqual(decisions(run), [None])
        self.assertEqual(opened(run), [])
        self.assertIn({"kind": "service", "id": "b"}, run.events("navigate"))

        # Owners on another site than the asking service's: with two of them the link goes to the browser.
        two = Run(state=state(service("a"), service("b", url="https://b.example.org/"),
                              service("c", url="https://b.example.org/")),
                  lines=[*ON_SCREEN, INPUT, ask("https://b.example.org/thread/1"), {"inspect": "opened"}])
        self.assertEqual(opened(two), ["https://b.example.org/thread/1"])

    def test_a_failing_opener_says_so_once_in_ten_seconds(self):
        run = Run(state=state(service("a")),
                  lines=[*ON_SCREEN, {"id": 9, "invoke": "get_state", "args": {}},
                         {"event": {"fail_opener": "no handler for mailto"}}, INPUT,
                         ask("mailto:a@x.example"), {"advance_ms": 1100}, INPUT, ask("mailto:b@x.example")])
        self.assertEqual([n for n in run.events("notice") if n == "no handler for mailto"],
                         ["no handler for mailto"])


def menu(items, view="svc-a", **target):
    return {"event": {"context_menu": {"view": view, "items": items, **target}}}


ENGINE_ITEMS = [{"name": "openLinkInNewWindow", "label": "Open Link in New Window"},
                {"name": "copyLink", "label": "Copy Link"}, "-", {"name": "copy", "label": "Copy"},
                {"name": "inspectElement", "label": "Inspect Element"}]


class PageMenus(unittest.TestCase):
    def shown(self, run):
        return [l["context_menu"] for l in run.lines if "context_menu" in l]

    def test_the_own_link_item_opens_the_browser_without_the_gate(self):
        run = Run(state=state(service("a", devtools=True)),
                  lines=[*ON_SCREEN, menu(ENGINE_ITEMS, link="https://elsewhere.example.org/p"),
                         {"event": {"context_menu_pick": {"view": "svc-a", "name": "ombrix-open-link"}}},
                         {"inspect": "opened"}])
        self.assertEqual(self.shown(run), [[{"name": "ombrix-open-link", "label": "Open link in browser"},
                                            {"name": "copyLink", "label": "Copy Link"}, "-",
                                            {"name": "copy", "label": "Copy"},
                                            {"name": "inspectElement", "label": "Inspect Element"}]])
        self.assertEqual(opened(run), ["https://elsewhere.example.org/p"])

    def test_without_devtools_no_inspect_and_the_chrome_shows_edit_items_in_fields_only(self):
        run = Run(state=state(service("a")),
                  lines=[*ON_SCREEN, menu(ENGINE_ITEMS), menu(ENGINE_ITEMS, view="chrome"),
                         menu([{"name": "cut", "label": "Cut"}, {"name": "reload", "label": "Reload"}],
                              view="chrome", editable=True)])
        self.assertEqual(self.shown(run), [[{"name": "copyLink", "label": "Copy Link"}, "-",
                                            {"name": "copy", "label": "Copy"}],
                                           None, [{"name": "cut", "label": "Cut"}]])

    def test_a_selection_is_searched_and_translated_into_the_chrome_language(self):
        run = Run(state=state(service("a")),
                  lines=[*ON_SCREEN, {"id": 5, "invoke": "set_ui_lang", "args": {"tag": "zh-Hant-TW"}},
                         menu([{"name": "copy", "label": "Copy"}], selection="  hello\n world "),
                         {"event": {"context_menu_pick": {"view": "svc-a", "name": "ombrix-translate"}}},
                         menu([{"name": "copy", "label": "Copy"}], selection="hello"),
                         {"event": {"context_menu_pick": {"view": "svc-a", "name": "ombrix-search"}}},
                         {"inspect": "opened"}])
        self.assertEqual(self.shown(run)[0][1], {"name": "ombrix-search", "label": "Search the web for “hello world”"})
        self.assertEqual(opened(run), ["https://translate.google.com/?sl=auto&tl=zh-TW&text=hello+world",
                                       "https://duckduckgo.com/?q=hello"])


class OutsideNavigations(unittest.TestCase):
    def test_only_the_users_fresh_input_hands_an_address_to_another_program(self):
        nav = lambda url, user=False: {"event": {"navigate": url, "view": "svc-a", "user": user}}
        cases = [
            ("the page by itself, at load", [nav("mailto:a@x.example")], []),
            ("the page by itself, a minute apart",
             [nav("tel:+100"), {"advance_ms": 60000}, nav("slack://open"), {"advance_ms": 60000}, nav("tg://x")], []),
            ("the page right after the user's input", [INPUT, nav("msteams:/l/chat")], []),
            ("the engine's gesture without input in the view", [nav("zoommtg://x.example/join", True)], []),
            ("the engine's gesture on fresh input", [INPUT, nav("mailto:c@x.example", True)], ["mailto:c@x.example"]),
            ("the engine's gesture on input gone stale",
             [INPUT, {"advance_ms": 5500}, nav("sms:+100", True)], []),
        ]
        for what, lines, expected in cases:
            with self.subTest(what):
                run = Run(state=state(service("a")), lines=[*ON_SCREEN, *lines, {"inspect": "opened"}])
                self.assertEqual(opened(run), expected)
                self.assertFalse(any(l.get("allowed") for l in run.lines if "navigation" in l))


class PopupKeys(unittest.TestCase):
    def test_the_applications_own_keys_work_in_a_popup_and_a_service_views_keys_stay_with_its_page(self):
        cases = [
            ("mute", {"code": "KeyM", "ctrl": True, "shift": True}, "handled", ["mod+shift+m", "mod+release"]),
            ("close tab", {"code": "KeyW", "ctrl": True}, "passed", []),
            ("full screen", {"code": "F11"}, "passed", []),
        ]
        for what, press, answer, shortcuts in cases:
            with self.subTest(what):
                run = Run(state=state(service("a")), lines=[
                    {"id": 800, "invoke": "get_state", "args": {}}, *ON_SCREEN, INPUT, ask("about:blank"),
                    {"event": {"key": {"view": "popup-a-0", **press}}}])
                self.assertEqual(decisions(run), ["popup-a-0"])
                self.assertEqual([l["answer"] for l in run.lines if "key" in l and "answer" in l], [answer])
                self.assertEqual(run.events("shortcut"), shortcuts)


if __name__ == "__main__":
    sim.main()
