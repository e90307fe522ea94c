"""The download list through ombrix-sim: the list seeded from the history, opening and showing files, the
downloads folder, the folder dialog, and what the last run left unfinished."""

import json
import os
import unittest

import sim
from sim import Run, service

# The simulated clock's wall time at the start of every run: 2026-01-01 00:00 UTC.
START = 1767225600


def calls(*pairs, first=1):
    return [{"id": i, "invoke": name, "args": args} for i, (name, args) in enumerate(pairs, first)]


def saved(name, size=3, finished=5):
    return {"name": name, "path": "@cache@/dl/" + name, "size": size, "finished": finished, "service": "a"}


class TheList(unittest.TestCase):
    def test_finished_files_open_or_show_and_a_deleted_one_leaves_the_list(self):
        state = {"services": [service("a")],
                 "downloads": [saved("a.pdf"), saved("setup.exe"), saved("gone.pdf"), saved("x/lost.pdf")]}
        run = Run(state=state, files={"cache/dl/a.pdf": "abc", "cache/dl/setup.exe": "MZ!"}, lines=[
            *calls(("open_download", {"id": 3, "reveal": False}),
                   ("open_download", {"id": 1, "reveal": False}),
                   ("open_download", {"id": 2, "reveal": False}),
                   ("open_download", {"id": 1, "reveal": True}),
                   ("get_downloads", {})),
            {"inspect": "opened"},
            *calls(("open_download", {"id": 3, "reveal": False}), first=6),
        ])
        folder = run.path("cache/dl")
        self.assertEqual(run.answer(1)["error"], "The file was moved or deleted")
        self.assertEqual(run.inspected("opened"), [[{"open": folder + "/a.pdf"}, {"reveal": folder + "/setup.exe"},
                                                    {"reveal": folder + "/a.pdf"}]])
        # The answer may still show the deleted file: the re-check it starts runs beside it.
        rows = [r for r in run.answer(5)["ok"] if r["id"] != 3]
        self.assertEqual([r["id"] for r in rows], [1, 2, 4])
        self.assertEqual([r["opens"] for r in rows], [True, False, True])
        self.assertEqual(rows[0], {"id": 1, "service": "a", "name": "a.pdf", "path": folder + "/a.pdf",
                                   "state": "done", "received": 3, "total": 3, "finished": 5, "reason": None,
                                   "retry": None, "opens": True, "unheard": False, "pending": None})
        # The re-check drops the deleted file, but not the one whose whole folder is missing.
        lists = run.events("downloads")
        self.assertEqual([r["id"] for r in lists[-1]], [1, 2, 4])
        self.assertEqual(run.answer(6)["error"], "not downloaded")
        kept = json.loads(run.read("config/state.json"))["downloads"]
        self.assertEqual([d["name"] for d in kept], ["a.pdf", "setup.exe", "x/lost.pdf"])

    def test_an_opener_failure_is_answered_as_it_reads_and_changes_nothing(self):
        state = {"services": [service("a")], "downloads": [saved("a.pdf")]}
        run = Run(state=state, files={"cache/dl/a.pdf": "abc"}, lines=[
            {"event": {"fail_opener": "no program opens it"}},
            *calls(("open_download", {"id": 1, "reveal": False}), ("remove_download", {"id": -1}),
                   ("cancel_download", {"id": "1"}), ("get_downloads", {})),
        ])
        self.assertEqual(run.answer(1)["error"], "no program opens it")
        self.assertEqual(run.answer(2)["error"],
                         "invalid args `id` for command `remove_download`: " + run.answer(2)["error"].split(": ", 1)[1])
        self.assertTrue(run.answer(3)["error"].startswith("invalid args `id` for command `cancel_download`"))
        self.assertEqual([r["id"] for r in run.answer(4)["ok"]], [1])


class TheFolder(unittest.TestCase):
    def test_the_system_folder_is_made_and_opened_when_the_setting_names_no_folder(self):
        state = {"services": [service("a")], "settings": {"downloadDir": "@cache@/missing"}}
        run = Run(state=state, env={"XDG_DOWNLOAD_DIR": "@root@/home/Downloads"},
                  lines=[*calls(("open_downloads_folder", {})), {"inspect": "opened"}])
        self.assertEqual(run.answer(1)["ok"], None)
        self.assertEqual(run.inspected("opened"), [[{"open": run.root + "/home/Downloads"}]])
        self.assertTrue(os.path.isdir(run.root + "/home/Downloads"))
        self.assertFalse(os.path.exists(run.path("cache/missing")))

    def test_without_any_folder_the_answer_says_so(self):
        run = Run(state={"services": [service("a")]}, env={"XDG_DOWNLOAD_DIR": None, "HOME": ""},
                  lines=calls(("open_downloads_folder", {})))
        self.assertEqual(run.answer(1)["error"], "No downloads folder")

    def test_the_dialog_chooses_the_folder_and_a_place_under_a_file_is_refused(self):
        run = Run(state={"services": [service("a")]}, files={"cache/plain": "not a folder"},
                  env={"XDG_DOWNLOAD_DIR": "@root@/home/Downloads"}, lines=[
            *calls(("set_download_dir", {"choose": True})),
            {"inspect": "dialogs"},
            {"event": {"dialog_answer": "@cache@/chosen/deep"}},
            *calls(("set_download_dir", {"choose": True}), first=2),
            {"event": {"dialog_answer": "@cache@/plain/sub"}},
            *calls(("set_download_dir", {"choose": True}), first=3),
            {"event": {"dialog_answer": None}},
        ])
        self.assertEqual(run.inspected("dialogs")[0], [{"kind": "folder", "title": "Save downloads to",
                                                        "folder": run.root + "/home/Downloads", "name": "",
                                                        "filters": [], "owner": "main"}])
        chosen = run.path("cache/chosen/deep")
        self.assertEqual(run.answer(1)["ok"]["downloadDir"], chosen)
        self.assertTrue(os.path.isdir(chosen))
        self.assertEqual(run.answer(2)["error"], "Ombrix can\u2019t save files in " + run.path("cache/plain/sub"))
        # Cancelled: the settings as they are.
        self.assertEqual(run.answer(3)["ok"]["downloadDir"], chosen)
        self.assertEqual(json.loads(run.read("config/state.json"))["settings"]["downloadDir"], chosen)


class Unfinished(unittest.TestCase):
    def test_what_the_last_run_left_is_cleaned_up_and_shown_as_failed(self):
        yesterday = START - 86400
        later = START + 3600
        state = {"services": [service("a")], "downloads": [saved("old.pdf")], "unfinished": [
            saved("complete.zip", size=3, finished=7),
            saved("partial.zip", size=10, finished=8),
            saved("fresh.zip", size=10, finished=9),
            saved("mine.txt", size=100, finished=10),
            saved("empty.bin", size=10, finished=11),
        ]}
        files = {
            "cache/dl/old.pdf": "abc",
            "cache/dl/complete.zip": ("abc", yesterday),
            "cache/dl/partial.zip.crdownload": ("ab", yesterday),
            "cache/dl/fresh.zip.crdownload": ("ab", later),
            "cache/dl/mine.txt": ("my own notes", yesterday),
            "cache/dl/empty.bin": ("", yesterday),
        }
        run = Run(state=state, files=files, lines=calls(("get_downloads", {})))
        rows = run.answer(1)["ok"]
        self.assertEqual([(r["id"], r["name"], r["state"]) for r in rows],
                         [(1, "old.pdf", "done"), (2, "partial.zip", "failed"), (3, "fresh.zip", "failed"),
                          (4, "mine.txt", "failed"), (5, "empty.bin", "failed")])
        self.assertEqual({r["reason"] for r in rows[1:]}, {"Ombrix closed before it finished"})
        self.assertEqual([r["finished"] for r in rows[1:]],
                         [yesterday * 1000, later * 1000, yesterday * 1000, yesterday * 1000])
        self.assertEqual([r["retry"] for r in rows], [None] * 5)
        left = sorted(os.listdir(run.path("cache/dl")))
        # The old partial and the old empty file go; this run's partial and a file with content stay.
        self.assertEqual(left, ["complete.zip", "fresh.zip.crdownload", "mine.txt", "old.pdf"])
        self.assertEqual(json.loads(run.read("config/state.json")).get("unfinished", []), [])


if __name__ == "__main__":
    sim.main()
