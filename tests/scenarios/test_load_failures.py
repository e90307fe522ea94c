"""A service page that cannot load: the error page, the tries again on their schedule, refused certificates,
and the timing line of a load that succeeds."""

import re
import unittest

import sim
from sim import Run, service

OWN = "https://a.example.com/"
STAGE = {"left": 240, "top": 8, "right": 8, "bottom": 8, "radius": 8}
ON_SCREEN = [{"id": 900, "invoke": "set_layout", "args": {"rect": STAGE}},
             {"id": 901, "invoke": "activate_service", "args": {"id": "a", "focus": True}},
             {"advance_ms": 100}]
IN_BACKGROUND = [{"build_view": "a"}, {"advance_ms": 50}]
DELAYS = [5, 10, 20, 40, 80, 160, 300, 300]
TRY_LINE = re.compile(r"^a couldn't load \(([^)]*)\); (.*)$")


def fail(status=13, http=0):
    return {"event": {"load_failed": {"view": "svc-a", "status": status, "http": http}}}


def cert_error(url=OWN, status=2, issuer="Sim Test CA"):
    return {"event": {"certificate_error": {"view": "svc-a", "url": url, "status": status, "issuer": issuer}}}


def starts(url):
    return {"event": {"page_load": "started", "view": "svc-a", "url": url}}


def runtime(i):
    return {"id": i, "invoke": "get_runtime", "args": {}}


PAGE = {"inspect": "error_page"}
VIEWS = {"inspect": "views"}


def status_of(run, i, id="a"):
    return next(r for r in run.answer(i)["ok"] if r["id"] == id)


def page_of(run, n, label="svc-a"):
    return next(v for v in run.inspected("error_page")[n] if v["label"] == label)


def url_of(run, n, label="svc-a"):
    return next(v for v in run.inspected("views")[n] if v["label"] == label)["url"]


def tries(run):
    """(problem, what comes next) of every "couldn't load" line of service a."""
    return [m.groups() for m in map(TRY_LINE.match, run.logs()) if m]


def wait_s(seconds):
    """The clock moved on in steps the housekeeping does not take for a suspend and resume."""
    whole, rest = divmod(seconds * 1000, 5000)
    return [{"advance_ms": 5000}] * whole + ([{"advance_ms": rest}] if rest else [])


def failing(delays, status=13):
    """A failure, then the time until its scheduled try, for each delay."""
    lines = []
    for d in delays:
        lines += [fail(status), *wait_s(d)]
    return lines


class WhatAFailureDoes(unittest.TestCase):
    def test_each_kind_of_failure(self):
        cases = [
            # (name, lines after the view is on screen, a page shown, failed, log lines expected)
            ("cancelled", [fail(14)], False, False, []),
            ("no such host", [fail(13)], True, True, [("status 13", "trying again in 5 s")]),
            ("unknown status without an answer", [fail(0)], True, True, [("status 0", "trying again in 5 s")]),
            ("bad answer with an HTTP status", [fail(8, 404)], False, False, []),
            ("bad answer without one", [fail(8, 0)], False, False, []),
        ]
        for name, lines, shown, failed, lines_expected in cases:
            with self.subTest(name):
                run = Run(state={"services": [service("a")]}, lines=[*ON_SCREEN, *lines, PAGE, runtime(1)])
                self.assertEqual(page_of(run, 0)["html"] is not None, shown)
                self.assertEqual(status_of(run, 1)["failed"], failed)
                self.assertEqual(tries(run), lines_expected)

    def test_a_load_ended_without_success_is_logged_and_an_http_answer_counts_as_loaded(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *ON_SCREEN, fail(13), runtime(1), {"advance_ms": 5000}, fail(8, 404), runtime(2), PAGE])
        self.assertTrue(status_of(run, 1)["failed"])
        self.assertFalse(status_of(run, 2)["failed"], "the count is back at 0")
        self.assertIn("a: a load ended without success (status 8, HTTP 404)", run.logs())
        self.assertIsNone(page_of(run, 0)["html"])

    def test_a_second_failure_within_two_seconds_keeps_the_first_page_and_schedules_nothing(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *ON_SCREEN, fail(13), PAGE, {"advance_ms": 1000}, fail(7), PAGE, runtime(1),
            {"advance_ms": 4000}, VIEWS])
        self.assertEqual(page_of(run, 1), page_of(run, 0))
        self.assertEqual(page_of(run, 1)["loads"], 1)
        self.assertIn("Ombrix couldn\u2019t find that address.", page_of(run, 1)["html"])
        self.assertEqual(tries(run), [("status 13", "trying again in 5 s")])
        self.assertTrue(status_of(run, 1)["failed"])
        self.assertEqual(url_of(run, 0), OWN, "the first failure's try still came, its count unchanged")

    def test_a_page_of_another_scheme_is_counted_but_gets_no_page(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *ON_SCREEN, starts("ftp://files.example.com/"), fail(13), PAGE, runtime(1)])
        self.assertIsNone(page_of(run, 0)["html"])
        self.assertTrue(status_of(run, 1)["failed"])
        self.assertEqual(tries(run), [("status 13", "trying again in 5 s")])


class Schedule(unittest.TestCase):
    def test_the_active_service_is_tried_again_after_doubling_delays(self):
        run = Run(state={"services": [service("a")]}, lines=[*ON_SCREEN, *failing(DELAYS), VIEWS, PAGE])
        self.assertEqual(tries(run), [("status 13", f"trying again in {d} s") for d in DELAYS])
        self.assertEqual(url_of(run, 0), OWN, "the last try loaded the failed address again")
        self.assertIsNone(page_of(run, 0)["html"])

    def test_the_page_says_when_the_next_try_comes(self):
        run = Run(state={"services": [service("a")]}, lines=[*ON_SCREEN, *failing(DELAYS[:3]), fail(13), PAGE])
        self.assertIn("<p>Ombrix tries again in 40 s.</p>", page_of(run, 0)["html"])

    def test_a_background_service_stops_after_eight_and_a_keeper_goes_on_every_five_minutes(self):
        for keep_awake, last in ((False, "next try when back online"), (True, "trying again in 300 s")):
            with self.subTest(keep_awake=keep_awake):
                # The keep-awake loader builds a keeper's view at start by itself.
                built = [{"advance_ms": 50}] if keep_awake else IN_BACKGROUND
                run = Run(state={"services": [service("a", keepAwake=keep_awake)]}, lines=[
                    *built, *failing(DELAYS), fail(13), PAGE, *wait_s(301), VIEWS])
                self.assertEqual(tries(run)[:8], [("status 13", f"trying again in {d} s") for d in DELAYS])
                self.assertEqual(tries(run)[8:], [("status 13", last)], run.logs()[-6:])
                if keep_awake:
                    self.assertEqual(url_of(run, 0), OWN)
                else:
                    self.assertIn("Ombrix tries again when you\u2019re back online.", page_of(run, 0)["html"])
                    self.assertEqual(url_of(run, 0), "about:blank", "no try was scheduled")

    def test_the_active_service_goes_on_past_eight(self):
        run = Run(state={"services": [service("a")]}, lines=[*ON_SCREEN, *failing(DELAYS + [300])])
        self.assertEqual(tries(run)[-1], ("status 13", "trying again in 300 s"))

    def test_a_failure_ten_minutes_after_the_last_starts_over_at_five_seconds(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *ON_SCREEN, fail(13), *wait_s(5), fail(13), *wait_s(10), *wait_s(601), fail(13)])
        self.assertEqual([t[1] for t in tries(run)],
                         ["trying again in 5 s", "trying again in 10 s", "trying again in 5 s"])

    def test_a_try_that_comes_after_the_page_loaded_does_nothing(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *ON_SCREEN, fail(13), starts(OWN + "inbox"),
            {"event": {"page_load": "finished", "view": "svc-a"}}, runtime(1), {"advance_ms": 6000}, VIEWS])
        self.assertFalse(status_of(run, 1)["failed"])
        self.assertEqual(url_of(run, 0), OWN + "inbox")

    def test_a_try_of_a_rebuilt_view_does_nothing(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *IN_BACKGROUND, starts(OWN + "inbox"), fail(13),
            {"id": 1, "invoke": "hibernate_service", "args": {"id": "a"}}, {"advance_ms": 100},
            *IN_BACKGROUND, starts(OWN + "other"), {"advance_ms": 6000}, VIEWS, runtime(2)])
        self.assertEqual(url_of(run, 0), OWN + "other")
        self.assertFalse(status_of(run, 2)["failed"])

    def test_a_try_on_another_page_is_not_made(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *ON_SCREEN, fail(13), {"event": {"history": {"url": "https://b.example.org/"}, "view": "svc-a"}},
            {"advance_ms": 5000}, VIEWS])
        self.assertIn("a: not retried (it is on another page)", run.logs())
        self.assertEqual(url_of(run, 0), "https://b.example.org/")


class Certificates(unittest.TestCase):
    def test_a_refused_certificate_of_another_address_is_a_subresource(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *ON_SCREEN, cert_error("https://cdn.other.net/i.png"), runtime(1), fail(2), PAGE])
        self.assertIn("a: a refused certificate for another address than the page's (a subresource)", run.logs())
        self.assertFalse(status_of(run, 1)["failed"])
        html = page_of(run, 0)["html"]
        self.assertIn("Its security certificate isn\u2019t valid", html)
        self.assertNotIn("<pre", html)
        self.assertEqual(tries(run), [("status 2", "trying again in 5 s")], "tried again like any failure")

    def test_a_refused_certificate_of_the_page_shows_its_details_and_is_not_tried_again(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *ON_SCREEN, starts(OWN), cert_error(OWN + "#top"), fail(2), PAGE, runtime(1), *wait_s(600), VIEWS])
        html = page_of(run, 0)["html"]
        self.assertIn("<pre id=\"d\">Address: a.example.com\nProblem: certificate expired\nIssuer: Sim Test CA</pre>",
                      html)
        self.assertIn("Windows certificate store", html)
        self.assertNotIn("tries again", html)
        self.assertTrue(status_of(run, 1)["failed"])
        self.assertTrue(status_of(run, 1)["failedCert"])
        self.assertEqual(tries(run), [("a bad certificate",
                                       "not tried again until the certificate is trusted or Try again now")])
        self.assertEqual(url_of(run, 0), "about:blank")

    def test_a_private_service_is_named_private_in_the_log(self):
        run = Run(state={"services": [service("a", private=True)]}, lines=[
            *ON_SCREEN, starts(OWN), cert_error(), fail(2)])
        self.assertEqual(tries(run)[0][0], "private")

    def test_try_again_now_loads_the_page_and_clears_the_marks(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *ON_SCREEN, starts(OWN), cert_error(), fail(2), {"event": {"navigate": OWN, "view": "svc-a"}},
            {"event": {"page_load": "finished", "view": "svc-a"}}, runtime(1), PAGE])
        self.assertFalse(status_of(run, 1)["failed"])
        self.assertNotIn("failedCert", status_of(run, 1))
        self.assertIsNone(page_of(run, 0)["html"])


class ErrorPageLinks(unittest.TestCase):
    def test_details_opens_the_service_details_while_a_load_failed(self):
        details = {"event": {"navigate": "https://ombrix.invalid/details", "view": "svc-a"}}
        run = Run(state={"services": [service("a")]}, lines=[*ON_SCREEN, details, fail(13), details])
        self.assertEqual(run.events("open-details"), ["a"])


class ReadyTiming(unittest.TestCase):
    def test_the_first_load_and_a_wake_in_the_background_are_timed(self):
        pages = [{"event": {"page": {"url": f"https://{id}.example.com/", "load_ms": 300}}} for id in "ab"]
        run = Run(state={"services": [service("a"), service("b")]}, lines=[
            *pages, *ON_SCREEN, {"advance_ms": 400},
            {"id": 2, "invoke": "activate_service", "args": {"id": "b", "focus": True}}, {"advance_ms": 400},
            {"id": 3, "invoke": "hibernate_service", "args": {"id": "a"}}, {"advance_ms": 100},
            *IN_BACKGROUND, {"advance_ms": 400}])
        timings = [l for l in run.logs() if re.match(r"^[ab]: ready in \d+ ms", l)]
        self.assertEqual([re.sub(r"\d+ ms", "N ms", l) for l in timings],
                         ["a: ready in N ms (first load)", "b: ready in N ms (first load)",
                          "a: ready in N ms (wake, in the background)"])
        self.assertTrue(all(int(re.search(r"(\d+) ms", l).group(1)) >= 300 for l in timings))

    def test_a_success_after_failures_logs_no_timing(self):
        run = Run(state={"services": [service("a")]}, lines=[
            *ON_SCREEN, fail(13), {"advance_ms": 5000}, {"event": {"page_load": "finished", "view": "svc-a"}}])
        self.assertFalse([l for l in run.logs() if l.startswith("a: ready in")])


if __name__ == "__main__":
    sim.main()
