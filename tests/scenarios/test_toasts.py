"""Toasts of service pages with their copy-code button, the live one-time code behind the palette's commands,
the private clipboard, and the services' notification icons."""

import unittest

import sim
from sim import Run, service

STATE = {"services": [service("mail", "Mail"), service("chat", "Chat")]}
PNG = [0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13]
MARKS = ["CF_UNICODETEXT", "ExcludeClipboardContentFromMonitorProcessing", "CanIncludeInClipboardHistory",
         "CanUploadToCloudClipboard"]


def code_toast(service_id="mail", body="Your verification code is 123456", **more):
    return {"page_toast": {"service": service_id, "title": "Sign-in", "body": body, **more}}


def page_toasts(run):
    return [t for t in run.inspected("toasts")[-1] if t["group"] != "-1"]


class CopyButton(unittest.TestCase):
    def test_the_button_puts_the_code_on_the_clipboard_with_its_marks(self):
        run = Run(state=STATE, lines=[code_toast(), {"inspect": "toasts"}, {"event": {"toast_click": {
            "tag": "1", "argument": "copy-code"}}}, {"inspect": "clipboard"}])
        [toast] = page_toasts(run)
        self.assertEqual(toast["actions"], [{"argument": "copy-code", "content": "Copy code"}])
        self.assertEqual(toast["header"], {"id": "mail", "name": "Mail"})
        self.assertIn('<action content="Copy code" arguments="copy-code" activationType="foreground"/>',
                      toast["document"])
        [clipboard] = run.inspected("clipboard")
        self.assertEqual(clipboard["text"], "123456")
        self.assertEqual([f["name"] for f in clipboard["formats"]], MARKS)
        self.assertEqual(clipboard["owner"], "main")

    def test_a_button_of_an_older_code_says_it_expired(self):
        cases = [
            ("replaced by a newer code", [code_toast(body="code 222333")]),
            ("past two minutes", [{"advance_ms": 120_000}]),
        ]
        for what, between in cases:
            with self.subTest(what):
                run = Run(state=STATE, lines=[code_toast(), *between, {"event": {"toast_click": {
                    "tag": "1", "argument": "copy-code"}}}, {"inspect": "clipboard"},
                    {"id": 1, "invoke": "get_state", "args": {}}])
                self.assertIsNone(run.inspected("clipboard")[0]["text"])
                self.assertIn("That code has expired", " ".join(run.events("notice")))

    def test_a_busy_clipboard_is_logged_and_told(self):
        run = Run(state=STATE, lines=[code_toast(), {"event": {"clipboard": {"busy_opens": 5}}},
                                      {"event": {"toast_click": {"tag": "1", "argument": "copy-code"}}},
                                      {"inspect": "clipboard"}, {"id": 1, "invoke": "get_state", "args": {}}])
        self.assertIn("toast button: clipboard not written", run.logs())
        self.assertEqual(run.inspected("clipboard")[0]["opens"], 5)
        self.assertIn("Couldn’t copy the code", " ".join(run.events("notice")))

    def test_without_buttons_on_the_desktop_the_toast_still_shows(self):
        run = Run(state=STATE, lines=[{"event": {"toast_actions": False}}, code_toast(), {"inspect": "toasts"},
                                      {"event": {"toast_click": {"tag": "1", "argument": "copy-code"}}}])
        [toast] = page_toasts(run)
        self.assertEqual(toast["actions"], [])
        self.assertIn({"error": "no such toast or button"}, run.lines)

    def test_a_reused_tag_keeps_its_number_and_a_failed_toast_is_logged(self):
        run = Run(state=STATE, lines=[code_toast(tag="t", body="hello"), code_toast(tag="t", body="again"),
                                      {"event": {"fail_toasts": "no notification centre"}},
                                      code_toast(body="third"), {"inspect": "toasts"}])
        toasts = page_toasts(run)
        self.assertEqual([(t["tag"], t["body"], t["on_show"]) for t in toasts],
                         [("1", "hello", False), ("1", "again", True)])
        self.assertIn("toast failed: no notification centre", run.logs())


class Palette(unittest.TestCase):
    def test_current_code_and_copy_code(self):
        run = Run(state=STATE, lines=[
            {"id": 1, "invoke": "current_code", "args": {"take": False}},
            {"id": 2, "invoke": "copy_code", "args": {}},
            code_toast(service_id="chat", body="G-482913 is your Google verification code"),
            {"id": 3, "invoke": "current_code", "args": {"take": False}},
            {"id": 4, "invoke": "copy_code", "args": {}},
            {"event": {"clipboard": {"failed_empties": 2}}},
            {"id": 5, "invoke": "copy_code", "args": {}},
            {"id": 6, "invoke": "current_code", "args": {"take": True}},
            {"id": 7, "invoke": "current_code", "args": {"take": False}},
            {"id": 8, "invoke": "current_code", "args": {}},
            {"inspect": "clipboard"},
        ])
        self.assertEqual(run.answer(1)["ok"], None)
        self.assertEqual(run.answer(2)["ok"], False)
        self.assertEqual(run.answer_text(3), '{"serviceId":"chat","serviceName":"Chat","code":"G-482913"}')
        self.assertEqual(run.answer(4)["ok"], True)
        self.assertEqual(run.answer(5), {"id": 5, "error": "clipboard"})
        self.assertEqual(run.answer(6)["ok"]["code"], "G-482913")
        self.assertEqual(run.answer(7)["ok"], None)
        self.assertIn("invalid args `take`", run.answer(8)["error"])
        self.assertEqual(run.inspected("clipboard")[0]["text"], "G-482913")

    def test_no_code_is_kept_for_a_private_service(self):
        state = {"services": [service("mail", "Mail", private=True)]}
        run = Run(state=state, lines=[code_toast(), {"id": 1, "invoke": "current_code", "args": {"take": False}},
                                      {"inspect": "toasts"}])
        self.assertEqual(run.answer(1)["ok"], None)
        self.assertEqual(page_toasts(run)[0]["actions"], [])


class Icons(unittest.TestCase):
    def test_the_icon_file_follows_the_chrome_and_the_toast_shows_it(self):
        run = Run(state=STATE, lines=[
            {"id": 1, "invoke": "set_notify_icon", "args": {"id": "mail", "png": PNG}},
            {"id": 2, "invoke": "set_notify_icon", "args": {"id": "nobody", "png": PNG}},
            {"id": 3, "invoke": "set_notify_icon", "args": {"id": "chat", "png": [71, 73, 70, 56, 57, 97, 0, 0]}},
            code_toast(), {"inspect": "toasts"},
        ])
        self.assertEqual(run.answer(1)["ok"], None)
        self.assertEqual(run.answer(2)["error"], "no such service")
        self.assertEqual(run.answer(3)["error"], "not a small PNG")
        self.assertEqual(list(run.read("cache/notify-icons/mail.png")), PNG)
        [toast] = page_toasts(run)
        self.assertEqual(toast["image"], run.path("cache/notify-icons/mail.png"))
        self.assertIn('src="file://' + run.path("cache/notify-icons/mail.png") + '"', toast["document"])


if __name__ == "__main__":
    sim.main()
