"""last_version in the local-data folder and the updated_to answer."""

import os
import unittest

import sim
from sim import Run

ASK_TWICE = [{"id": 1, "invoke": "updated_to"}, {"id": 2, "invoke": "updated_to"}]


class LastVersion(unittest.TestCase):
    def test_the_running_version_is_recorded_and_an_upgrade_answered_once(self):
        cases = [
            # file before → file after, updated_to
            (None, b"0.1.0", None),
            ("0.0.9", b"0.1.0", "0.1.0"),
            ("0.1.0-rc.1", b"0.1.0", "0.1.0"),
            ("0.1.0", b"0.1.0", None),
            ("0.1.0\n", b"0.1.0\n", None),  # trimmed it is the running version: left alone
            ("0.2.0", b"0.1.0", None),
            ("not a version", b"0.1.0", None),
            ("v0.0.9", b"0.1.0", None),
        ]
        for before, after, updated in cases:
            with self.subTest(before=before):
                files = {} if before is None else {"data/last_version": before}
                run = Run(files=files, lines=ASK_TWICE)
                self.assertEqual(run.read("data/last_version"), after)
                self.assertEqual(run.answer(1)["ok"], updated)
                self.assertIsNone(run.answer(2)["ok"])

    def test_only_a_file_that_differs_is_written_again(self):
        long_ago = 1_000_000_000
        for text, rewritten in (("0.1.0", False), (" 0.1.0\r\n", False), ("0.0.9", True)):
            with self.subTest(text=text):
                run = Run(files={"data/last_version": (text, long_ago)})
                self.assertEqual(os.path.getmtime(run.path("data/last_version")) != long_ago, rewritten)


if __name__ == "__main__":
    sim.main()
