"""Downloads that service pages start, through ombrix-sim: the activity gate, the limits, progress and the
end with the history and the internet mark, the save-as choice and the move, and the poll that finds ends
the engine did not report."""

import json
import os
import unittest

import sim
from sim import Run, service

STAGE = {"left": 240, "top": 8, "right": 8, "bottom": 8, "radius": 8}
PAGES = [{"event": {"page": {"url": f"https://{id}.example.com/", "load_ms": 300}}} for id in "ab"]
STEPS = [{"advance_ms": 100}] * 12
ENV = {"XDG_DOWNLOAD_DIR": "@root@/Downloads"}


def show(id, first):
    return [{"id": first, "invoke": "activate_service", "args": {"id": id, "focus": True}}, *STEPS]


ON_SCREEN = [*PAGES, {"id": 899, "invoke": "get_state", "args": {}}, {"id": 900, "invoke": "set_layout", "args": {"rect": STAGE}}, *show("a", 901),
             {"event": {"window": "focus_gained"}}, *STEPS]


def download(name="report.pdf", view="svc-a", url=None, total=1000):
    host = view.split("-")[1]
    return {"event": {"download": {"view": view, "url": url or f"https://{host}.example.com/f/{name}",
                                   "path": "@root@/engine/" + name, "total": total}}}


def progress(op, received, total=None):
    p = {"op": op, "received": received}
    if total is not None:
        p["total"] = total
    return {"event": {"download_progress": p}}


def end(op, state="completed", reason=None, silent=False):
    e = {"op": op, "state": state, "silent": silent}
    if reason is not None:
        e["reason"] = reason
    return {"event": {"download_end": e}}


def ops(run):
    return [l["download_op"] for l in run.lines if "download_op" in l]


def rows(run):
    return run.events("downloads")[-1]


def notice_keys(run):
    return [(p["key"], p["vars"]["n"]) for p in run.events("notice-key")]


def state(*services, **settings):
    return {"services": list(services) or [service("a"), service("b")], "settings": settings}


def history(run):
    return json.loads(run.read("config/state.json"))["downloads"]


class Gate(unittest.TestCase):
    def test_a_service_off_the_stage_may_download_for_ten_seconds(self):
        for waited, allowed in [(8000, True), (12000, False)]:
            with self.subTest(waited=waited):
                run = Run(state=state(), env=ENV, lines=[
                    *ON_SCREEN, *show("b", 1), *show("a", 2), {"advance_ms": waited - 1200}, download(view="svc-b")])
                self.assertEqual([o["allowed"] for o in ops(run)], [allowed])
                if allowed:
                    self.assertEqual(ops(run)[0]["path"], run.root + "/Downloads/report.pdf")

    def test_a_retry_within_ten_seconds_passes_the_gate_and_replaces_its_record(self):
        lines = [*ON_SCREEN, download(), progress(0, 100), end(0, "interrupted", 12), *show("b", 1),
                 {"advance_ms": 15000},
                 {"id": 2, "invoke": "retry_download", "args": {"id": 1}}, {"advance_ms": 4000}, download(),
                 {"advance_ms": 11000}, download("late.pdf")]
        run = Run(state=state(), env=ENV, lines=lines)
        self.assertEqual(run.answer(2)["ok"], None)
        self.assertEqual([o["allowed"] for o in ops(run)], [True, True, False])
        self.assertEqual([(r["id"], r["state"]) for r in rows(run)], [(2, "active")])


class Limits(unittest.TestCase):
    def test_twenty_running_downloads_and_the_running_notice(self):
        lines = [*ON_SCREEN]
        for i in range(10):
            lines.append(download(f"f{i}.bin"))
        lines.append({"advance_ms": 31000})
        for i in range(10, 20):
            lines.append(download(f"f{i}.bin"))
        lines += [{"advance_ms": 31000}, download("x1.bin"), {"advance_ms": 5000}, download("x2.bin"),
                  {"advance_ms": 31000}, download("x3.bin")]
        run = Run(state=state(service("a", name="Mail\u202e"), service("b")), env=ENV, lines=lines)
        self.assertEqual([o["allowed"] for o in ops(run)], [True] * 20 + [False] * 3)
        self.assertEqual(notice_keys(run), [("downloadsRunning", 20), ("downloadsRunning", 20)])
        self.assertEqual(run.events("notice-key")[0]["vars"]["name"], "Mail")

    def test_a_burst_of_eleven_and_the_block_that_refusals_extend(self):
        lines = [*ON_SCREEN] + [download(f"f{i}.bin") for i in range(11)]
        lines += [{"advance_ms": 20000}, download("y1.bin"), {"advance_ms": 20000}, download("y2.bin"),
                  {"advance_ms": 29000}, download("y3.bin"), {"advance_ms": 30000}, download("y4.bin")]
        run = Run(state=state(), env=ENV, lines=lines)
        self.assertEqual([o["allowed"] for o in ops(run)], [True] * 10 + [False] * 4 + [True])
        self.assertEqual(notice_keys(run), [("downloadsBurst", 10)])


class Progress(unittest.TestCase):
    def test_progress_is_sent_at_most_every_250_ms_and_grows_the_partial_file(self):
        run = Run(state=state(), env=ENV, lines=[
            *ON_SCREEN, download(), {"id": 1, "invoke": "get_state", "args": {}},
            progress(0, 100), {"advance_ms": 100}, progress(0, 200), {"advance_ms": 200}, progress(0, 300),
            {"inspect": "file", "path": "@root@/Downloads/report.pdf.crdownload"}])
        after = run.index(lambda l: l.get("id") == 1)
        sent = [l["payload"][0]["received"] for l in run.lines[after:] if l.get("event") == "downloads"]
        self.assertEqual(sent, [100, 300])
        self.assertEqual(run.inspected("file")[0]["size"], 300)

    def test_quitting_with_downloads_running_leaves_none_of_their_partial_files(self):
        run = Run(state=state(), env=ENV, lines=[
            *ON_SCREEN, download("half.pdf"), progress(0, 500), download("none.pdf"), download("known.pdf", total=-1),
            progress(2, 40), {"inspect": "file", "path": "@root@/Downloads/half.pdf.crdownload"}, {"quit": True}])
        self.assertEqual(run.inspected("file")[0]["size"], 500, "the partial was there while it ran")
        self.assertEqual([o["allowed"] for o in ops(run)], [True, True, True])
        self.assertEqual(sorted(os.listdir(run.root + "/Downloads")), [])
        unfinished = json.loads(run.read("config/state.json")).get("unfinished", [])
        self.assertEqual([u["name"] for u in unfinished], ["half.pdf", "none.pdf", "known.pdf"],
                         "the next start tells them failed")

    def test_an_interrupted_download_says_why_when_the_reason_has_words(self):
        for reason, text in [(3, "Not enough space"), (12, "Network problem"), (11, None), (26, None)]:
            with self.subTest(reason=reason):
                run = Run(state=state(), env=ENV, lines=[
                    *ON_SCREEN, download(), progress(0, 10), end(0, "interrupted", reason)])
                row = rows(run)[0]
                self.assertEqual((row["state"], row["reason"], row["retry"]), ("failed", text, "now"))
                self.assertFalse(os.path.exists(run.root + "/Downloads/report.pdf"))
                self.assertEqual(history(run), [])

    def test_a_completed_download_enters_the_history_of_fifty_and_is_told_in_a_toast(self):
        old = [{"name": f"o{i}.pdf", "path": f"/nowhere/o{i}.pdf", "size": 1, "finished": i, "service": "a"}
               for i in range(50)]
        st = state()
        st["downloads"] = old
        run = Run(state=st, env=ENV, lines=[
            *ON_SCREEN, download(), progress(0, 1000), end(0), {"inspect": "toasts"}])
        kept = history(run)
        self.assertEqual(len(kept), 50)
        self.assertEqual(kept[0]["name"], "o1.pdf")
        self.assertEqual({k: kept[-1][k] for k in ("name", "path", "size", "service")},
                         {"name": "report.pdf", "path": run.root + "/Downloads/report.pdf", "size": 1000,
                          "service": "a"})
        self.assertEqual(os.path.getsize(run.root + "/Downloads/report.pdf"), 1000)
        toasts = run.inspected("toasts")[-1]
        self.assertEqual([(t["title"], t["body"]) for t in toasts], [("Download complete", "report.pdf")])

    def test_no_history_for_a_private_service_a_removed_one_or_a_pending_choice(self):
        # The toast follows the service's notification rules: a private service's shows no file name.
        cases = {
            "private": (state(service("a", private=True), service("b")), [], ["New notification"]),
            "removed": (state(), [{"id": 5, "invoke": "remove_service", "args": {"id": "a"}}, {"advance_ms": 500}],
                        []),
            "pending": (state(askWhereToSave=True), [], []),
        }
        for what, (st, before_end, toasts) in cases.items():
            with self.subTest(what):
                run = Run(state=st, env=ENV, lines=[*ON_SCREEN, download(), progress(0, 1000), *before_end, end(0),
                                                    {"inspect": "toasts"}])
                self.assertEqual([o["allowed"] for o in ops(run)], [True])
                self.assertEqual(history(run), [])
                self.assertEqual([t["body"] for t in run.inspected("toasts")[-1]], toasts)

    def test_the_internet_mark_names_the_address_only_when_there_is_a_web_one(self):
        home = "[ZoneTransfer]\r\nZoneId=3\r\n"
        cases = [
            ("https", state(), "HTTPS://A.example.com/f/a b.pdf", home + "HostUrl=https://a.example.com/f/a%20b.pdf\r\n"),
            ("private", state(service("a", private=True), service("b")), None, home),
            ("blob", state(), "blob:https://a.example.com/1f2e", home),
        ]
        for what, st, url, text in cases:
            with self.subTest(what):
                run = Run(state=st, env=ENV, lines=[*ON_SCREEN, download(url=url), end(0), {"inspect": "marks"}])
                self.assertEqual(run.inspected("marks")[-1], {run.root + "/Downloads/report.pdf": text})

    def test_an_existing_mark_is_kept(self):
        run = Run(state=state(), env=ENV, lines=[
            *ON_SCREEN, download(),
            {"event": {"mark": {"path": "@root@/Downloads/report.pdf", "text": "[ZoneTransfer]\r\nZoneId=2\r\n"}}},
            end(0), {"inspect": "marks"}])
        self.assertEqual(run.inspected("marks")[-1], {run.root + "/Downloads/report.pdf": "[ZoneTransfer]\r\nZoneId=2\r\n"})


class SaveAs(unittest.TestCase):
    def test_one_dialog_at_a_time_and_cancel_deletes_the_staged_file(self):
        run = Run(state=state(askWhereToSave=True), env=ENV, lines=[
            *ON_SCREEN, download("a.pdf"), download("b.pdf"), progress(0, 5), end(0), {"inspect": "dialogs"},
            {"event": {"dialog_answer": None}}, {"inspect": "dialogs"}])
        staged = run.path("cache/downloads")
        self.assertEqual([o["path"] for o in ops(run)], [staged + "/a.pdf", staged + "/b.pdf"])
        first, second = run.inspected("dialogs")
        self.assertEqual(first, [{"kind": "save", "title": "Save as", "folder": run.root + "/Downloads",
                                  "name": "a.pdf", "filters": [], "owner": "main"}])
        self.assertEqual([d["name"] for d in second], ["a.pdf", "b.pdf"])
        self.assertFalse(os.path.exists(staged + "/a.pdf"))
        self.assertEqual([(r["id"], r["pending"]) for r in rows(run)], [(2, "ask")])
        self.assertEqual(oct(os.stat(staged).st_mode & 0o777), "0o700")

    def test_quitting_settles_the_open_dialog_and_the_waiting_ones(self):
        run = Run(state=state(askWhereToSave=True), env=ENV, lines=[
            *ON_SCREEN, download("open.pdf"), progress(0, 5), download("waiting.pdf"), progress(1, 5), end(1),
            {"inspect": "dialogs"}, {"quit": True}])
        self.assertEqual([d["name"] for d in run.inspected("dialogs")[-1]], ["open.pdf"])
        self.assertEqual(os.listdir(run.path("cache/downloads")), [])
        self.assertEqual(json.loads(run.read("config/state.json")).get("unfinished", []), [])

    def test_the_path_of_a_running_download_gives_a_numbered_name(self):
        run = Run(state=state(askWhereToSave=True), env=ENV, lines=[
            *ON_SCREEN, download("a.pdf"), {"event": {"dialog_answer": "@cache@/downloads/A.PDF"}},
            {"id": 1, "invoke": "get_downloads", "args": {}}])
        row = run.answer(1)["ok"][0]
        self.assertEqual((row["name"], row["pending"]), ("A (2).PDF", "move"))

    def test_a_place_on_another_file_system_gets_the_file_and_the_history_the_new_path(self):
        if not os.access("/dev/shm", os.W_OK):
            self.skipTest("no /dev/shm")
        import tempfile
        with tempfile.TemporaryDirectory(dir="/dev/shm") as other:
            run = Run(state=state(askWhereToSave=True), env=ENV, lines=[
                *ON_SCREEN, download("a.pdf"), {"event": {"dialog_answer": other + "/kept.pdf"}},
                progress(0, 7), end(0)])
            self.assertEqual(os.path.getsize(other + "/kept.pdf"), 7)
            self.assertEqual(os.listdir(run.path("cache/downloads")), [])
            self.assertEqual([(h["name"], h["path"]) for h in history(run)], [("kept.pdf", other + "/kept.pdf")])
            self.assertEqual((rows(run)[0]["path"], rows(run)[0]["pending"]), (other + "/kept.pdf", None))

    def test_a_place_under_a_plain_file_sends_it_to_downloads_with_a_notice(self):
        run = Run(state=state(askWhereToSave=True), env=ENV, files={"cache/plain": "a file"}, lines=[
            *ON_SCREEN, download("a.pdf"), progress(0, 3), end(0),
            {"event": {"dialog_answer": "@cache@/plain/a.pdf"}}, {"advance_ms": 100}])
        self.assertEqual(os.path.getsize(run.root + "/Downloads/a.pdf"), 3)
        self.assertIn("Couldn\u2019t save the file where you chose, so it\u2019s in your Downloads folder.",
                      run.events("notice"))
        self.assertEqual([h["path"] for h in history(run)], [run.root + "/Downloads/a.pdf"])
        self.assertIn("download: couldn't move it where the save dialog chose", run.logs())


class Poll(unittest.TestCase):
    TICK = {"advance_ms": 10000}

    def states_after_ticks(self, received, total, on_disk, ticks):
        lines = [*ON_SCREEN, download(total=total), progress(0, received),
                 {"write_file": {"path": "@root@/Downloads/report.pdf", "text": "x" * on_disk}}]
        for i in range(ticks):
            lines += [self.TICK, {"id": 100 + i, "invoke": "get_downloads", "args": {}}]
        run = Run(state=state(), env=ENV, lines=lines)
        return [run.answer(100 + i)["ok"][0]["state"] for i in range(ticks)]

    def test_stalled_downloads_whose_file_is_whole_are_completed(self):
        cases = [
            ("below its total, at the third poll", 500, 1000, 1000, 4, 2),
            ("at its total, at the twelfth unchanged poll", 1000, 1000, 1000, 14, 12),
            ("a file of another size never", 500, 1000, 999, 5, 5),
            ("an unknown total never", 500, -1, 500, 5, 5),
        ]
        for what, received, total, on_disk, ticks, active in cases:
            with self.subTest(what):
                states = self.states_after_ticks(received, total, on_disk, ticks)
                self.assertEqual(states, ["active"] * active + ["done"] * (ticks - active))

    def test_an_end_the_engine_did_not_report_is_found_at_the_next_poll(self):
        run = Run(state=state(), env=ENV, lines=[
            *ON_SCREEN, download(), progress(0, 1000), end(0, silent=True),
            {"id": 1, "invoke": "get_downloads", "args": {}}, self.TICK, {"id": 2, "invoke": "get_downloads", "args": {}}])
        self.assertEqual(run.answer(1)["ok"][0]["state"], "active")
        self.assertEqual(run.answer(2)["ok"][0]["state"], "done")


class OtherSchemes(unittest.TestCase):
    def test_the_engine_never_hands_an_address_to_an_outside_program(self):
        run = Run(state=state(), env=ENV, lines=[
            *ON_SCREEN, {"event": {"external_scheme": {"view": "svc-a", "url": "zoommtg://join?x=1"}}}])
        self.assertIn({"external_scheme": "zoommtg://join?x=1", "cancelled": True}, run.lines)


if __name__ == "__main__":
    sim.main()
