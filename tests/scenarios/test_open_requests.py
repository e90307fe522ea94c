"""Second launches and the open requests of "--service" and "--open"."""

import unittest

import sim
from sim import Run, service

REFUSED = "--open: ignored, not an http(s) address"


def address_of_length(n):
    base = "https://mail.example.com/"
    return base + "a" * (n - len(base))


def navigations(run):
    return run.events("navigate")


class OpenAddresses(unittest.TestCase):
    def test_open_takes_only_plain_web_addresses_shorter_than_2048_bytes(self):
        cases = [
            (address_of_length(2047), True),
            (address_of_length(2048), False),
            ("https://user@mail.example.com/", False),
            ("https://:secret@mail.example.com/", False),
            ("ftp://mail.example.com/", False),
            ("mailto:someone@example.com", False),
            ("https://", False),
            ("  https://mail.example.com/x  ", True),
        ]
        for address, taken in cases:
            with self.subTest(address=address[:40], length=len(address)):
                run = Run(lines=[{"second_launch": ["--open", address]}])
                opened = [n for n in navigations(run) if n["kind"] == "open"]
                self.assertEqual(len(opened), 1 if taken else 0)
                self.assertEqual(REFUSED in run.logs(), not taken)
                if taken:
                    self.assertEqual(opened[0]["url"], address.strip())

    def test_open_flag_forms(self):
        cases = [
            (["--open=https://a.example.com/"], "https://a.example.com/", False),
            (["--open"], None, False),  # no value: nothing, silently
            (["--opener=https://a.example.com/"], None, False),
            (["--open", "x", "--open", "https://a.example.com/"], None, True),  # the first one decides
            (["--open="], None, True),
        ]
        for args, url, refused in cases:
            with self.subTest(args=args):
                run = Run(lines=[{"second_launch": args}])
                opened = [n["url"] for n in navigations(run) if n["kind"] == "open"]
                self.assertEqual(opened, [url] if url else [])
                self.assertEqual(REFUSED in run.logs(), refused)


SERVICES = {
    "services": [
        service("work", name="mail", url="https://work.example.com/"),
        service("mail", name="Other", url="https://mail.example.com/"),
        service("off", name="Off", url="https://mail.example.com/", enabled=False),
        service("chat", name="Chat", url="https://mail.example.com/inbox"),
    ],
    "activeService": "work",
}


class ServiceRequests(unittest.TestCase):
    def chosen(self, args, state=SERVICES):
        run = Run(state=state, lines=[{"second_launch": args}])
        return [(n["kind"], n.get("id")) for n in navigations(run)]

    def test_an_id_beats_a_name_and_names_match_without_case(self):
        cases = [
            (["--service", "mail"], [("service", "mail")]),
            (["--service=MAIL"], [("service", "work")]),
            (["--service", "Off"], []),
            (["--service", "nobody"], []),
            (["--service"], []),
        ]
        for args, want in cases:
            with self.subTest(args=args):
                self.assertEqual(self.chosen(args), want)

    def test_service_then_open_in_this_order(self):
        got = self.chosen(["--service", "chat", "--open", "https://mail.example.com/x"])
        self.assertEqual(got, [("service", "chat"), ("open", "mail")])

    def test_same_origin_services_are_the_candidates_and_the_active_one_wins(self):
        state = dict(SERVICES, activeService="chat")
        self.assertEqual(self.chosen(["--open", "https://mail.example.com/y"], state), [("open", "chat")])
        # An origin no service has: no link hosts in the catalogue for custom services, so no service.
        self.assertEqual(self.chosen(["--open", "https://else.example.net/"]), [("open", None)])

    def test_add_and_settings_and_quit(self):
        self.assertEqual(self.chosen(["--add", "--service", "mail"]), [("add", None)])
        self.assertEqual(self.chosen(["--settings", "--add"]), [("settings", None)])
        run = Run(lines=[{"second_launch": ["--quit", "--add"]}])
        self.assertIn("quit: from a second launch (--quit)", run.logs())
        self.assertEqual(navigations(run), [])
        self.assertEqual(run.exit()["exit"], 0)


class WhileLocked(unittest.TestCase):
    LOCKED = dict(SERVICES, settings={"lock": "verifier"})

    def test_a_locked_app_keeps_the_open_request_and_shows_no_service(self):
        run = Run(state=self.LOCKED, lines=[
            {"second_launch": ["--service", "mail", "--open", "https://mail.example.com/1"]},
            {"second_launch": ["--open", "https://mail.example.com/2"]},
            {"id": 1, "invoke": "take_open_request"},
            {"id": 2, "invoke": "take_open_request"},
        ])
        self.assertEqual(navigations(run), [])
        self.assertEqual(run.answer(1)["ok"], ["mail", "https://mail.example.com/2"])
        self.assertIsNone(run.answer(2)["ok"])


class FirstInstance(unittest.TestCase):
    def test_its_own_service_and_open_become_the_active_service_and_a_waiting_request(self):
        state = dict(SERVICES, workspaces=[{"id": "w1", "name": "One", "color": "#112233", "order": ["mail"]},
                                           {"id": "w2", "name": "Two", "color": "#112233", "order": ["chat"]}],
                     activeWorkspace="w1")
        state["services"] = [dict(s, workspaceIds=["w1"] if s["id"] == "mail" else ["w2"]) for s in SERVICES["services"]]
        run = Run(state=state, flags=["--open", "https://mail.example.com/x", "--service", "chat"],
                  lines=[{"id": 1, "invoke": "get_state"}, {"id": 2, "invoke": "take_open_request"}])
        got = run.answer(1)["ok"]
        # "--service chat" comes first and makes chat active (its workspace w2 with it); of the services on
        # the address's origin the active one then shows it.
        self.assertEqual(run.answer(2)["ok"], ["chat", "https://mail.example.com/x"])
        self.assertEqual((got["activeService"], got["activeWorkspace"]), ("chat", "w2"))


if __name__ == "__main__":
    sim.main()
