"""Building a service's view: retries, giving up, the set-up jobs that follow, its place and its page events."""

import unittest

import sim
from sim import Run, service

RETRY = "a not ready yet (engine busy), retrying"
# The first view of a fresh profile folder pauses 50 ms on the simulated clock while the service warms.
BUILD = [{"build_view": "a"}, {"advance_ms": 50}]


def build_with_failures(count, advances):
    # A few more steps of the clock than the retries need: those after the last attempt find nobody asleep.
    lines = [{"event": {"fail_webview_creations": {"label": "svc-a", "count": count, "reason": "engine busy"}}},
             *BUILD]
    lines += [{"advance_ms": 250}] * (advances + 5)
    lines.append({"inspect": "views"})
    return Run(state={"services": [service("a")]}, lines=lines)


def built(run):
    return [l for l in run.lines if "built" in l]


def statuses(run):
    return [p for p in run.events("runtime") if p["id"] == "a"]


class Retries(unittest.TestCase):
    def test_twenty_failures_are_retried_and_one_view_is_built(self):
        run = build_with_failures(20, 20)
        self.assertEqual(run.logs().count(RETRY), 20)
        self.assertEqual(built(run), [{"built": "a", "generation": 1}])
        labels = [v["label"] for v in run.inspected("views")[0]]
        self.assertEqual(labels, ["chrome", "svc-a"])

    def test_a_twenty_first_failure_answers_the_reason_and_the_service_sleeps(self):
        run = build_with_failures(21, 21)
        self.assertEqual(run.logs().count(RETRY), 20)
        self.assertEqual(built(run), [{"built": "a", "error": "engine busy"}])
        self.assertEqual(statuses(run)[-1]["status"], "hibernated")
        self.assertEqual([v["label"] for v in run.inspected("views")[0]], ["chrome"])

    def test_a_disabled_service_is_refused(self):
        run = Run(state={"services": [service("a", enabled=False)]}, lines=[{"build_view": "a"}])
        self.assertEqual(built(run), [{"built": "a", "error": "service removed or disabled"}])


class SetUp(unittest.TestCase):
    def test_the_jobs_after_a_build_run_in_their_order(self):
        state = {"services": [service("a", zoom=1.25, muted=True)]}
        run = Run(state=state, lines=[*BUILD, {"inspect": "views"}])
        jobs = [t[len("view job: "):] for t in run.traces() if t.startswith("view job: ")]
        self.assertEqual(jobs, ["hide svc-a", "navigation start svc-a", "zoom svc-a", "mute svc-a",
                                "colour scheme svc-a", "password autosave svc-a", "handlers svc-a",
                                "context menu svc-a"])
        view = run.inspected("views")[0][1]
        self.assertEqual((view["zoom"], view["muted"], view["visible"]), (1.25, True, False))

    def test_a_window_of_0_by_0_builds_the_view_at_1024_by_768(self):
        run = Run(state={"services": [service("a")]},
                  lines=[{"event": {"window": "set_size", "width": 0, "height": 0}}, *BUILD,
                         {"inspect": "views"}])
        view = run.inspected("views")[0][1]
        self.assertEqual(view["bounds"], [-20000, -20000, 1024, 768])
        self.assertIsNotNone(view["store_id"])
        self.assertEqual(view["url"], "https://a.example.com/")


class PageEvents(unittest.TestCase):
    def test_the_page_goes_loading_ready_and_away_and_its_title_counts(self):
        lines = [
            *BUILD,
            {"event": {"page_load": "started", "view": "svc-a", "url": "https://a.example.com/"}},
            {"event": {"page_load": "finished", "view": "svc-a"}},
            {"event": {"title": "(3) Inbox", "view": "svc-a"}},
            {"advance_ms": 300},
            {"event": {"page_load": "started", "view": "svc-a", "url": "https://elsewhere.org/"}},
        ]
        run = Run(state={"services": [service("a")]}, lines=lines)
        seen = statuses(run)
        changes = [s["status"] for i, s in enumerate(seen) if i == 0 or seen[i - 1]["status"] != s["status"]]
        # The first finished load settled the view: a settled view stays ready while its pages load.
        self.assertEqual(changes, ["loading", "ready"])
        self.assertEqual([s["warming"] for s in seen[:3]], [False, True, False])
        self.assertIn(3, [s["unread"] for s in seen])
        self.assertEqual(seen[-1]["away"], {"host": "elsewhere.org", "full": "elsewhere.org", "http": False})


if __name__ == "__main__":
    sim.main()
