"""An import the user is told is done is on disk by then: the process killed right after the answer keeps it,
while an ordinary change may still wait for the saver's next turn."""

import json
import os
import signal
import subprocess
import tempfile
import time
import unittest

import sim
from sim import service

BACKUP = json.dumps({"services": [service(f"imp{i}") for i in range(40)],
                     "workspaces": [{"id": "w", "name": "Imported", "color": "#112233"}]})
FERDIUM = json.dumps({"services": [{"serviceId": f"f{i}", "name": f"Ferdium {i}", "recipeId": "franz-custom-website",
                                    "settings": {"customUrl": f"f{i}.example.com", "order": i}} for i in range(30)]})


class Live:
    """ombrix-sim fed one line at a time; its output read up to the answer looked for."""

    def __init__(self, state):
        self._tmp = tempfile.TemporaryDirectory()
        self.root = self._tmp.name
        self.state_path = os.path.join(self.root, "config", sim.APP, "state.json")
        os.makedirs(os.path.dirname(self.state_path))
        with open(self.state_path, "w") as f:
            json.dump(state, f)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        for kind in ("config", "data", "cache", "state"):
            env[f"XDG_{kind.upper()}_HOME"] = os.path.join(self.root, kind)
        self.proc = subprocess.Popen([sim.EXE, "--"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env)

    def send(self, line):
        self.proc.stdin.write((json.dumps(line) + "\n").encode())
        self.proc.stdin.flush()

    def answer(self, id):
        for raw in self.proc.stdout:
            if raw.startswith(b"{"):
                line = json.loads(raw)
                if line.get("id") == id and ("ok" in line or "error" in line):
                    return line
        raise AssertionError(f"no answer {id} before the output ended")

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait(timeout=60)
        self.proc.stdin.close()
        self.proc.stdout.close()

    def saved(self):
        with open(self.state_path) as f:
            return json.load(f)

    def saved_names(self):
        return [s["name"] for s in self.saved()["services"]]

    def wait_saved(self, name):
        """Waits in real time (only a hang ends it) until the saver has written a state naming `name`."""
        end = time.monotonic() + 60
        while name not in self.saved_names():
            if time.monotonic() > end:
                raise AssertionError(f"{name} never saved")
            time.sleep(0.01)

    def __del__(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._tmp.cleanup()


def rename(id, name):
    return {"id": id, "invoke": "update_service", "args": {"service": service("a", name=name)}}


class KilledRightAfterTheAnswer(unittest.TestCase):
    IMPORTS = [
        ("import_backup", {"json": BACKUP, "choice": "everything"}, "imp39"),
        ("import_ferdium_text", {"text": FERDIUM, "choice": "everything"}, "Ferdium 29"),
        ("import_backup", {"json": BACKUP}, "imp0"),
    ]

    def test_an_answered_import_survives_the_kill(self):
        for name, args, last in self.IMPORTS:
            with self.subTest(f"{name} {args.get('choice')}"):
                live = Live({"services": [service("a")]})
                # A save has just been made: the saver now pauses on the simulated clock, which only this
                # test moves, so whatever it is asked next waits for a turn that never comes.
                live.send(rename(1, "First"))
                self.assertIn("ok", live.answer(1))
                live.wait_saved("First")
                live.send({"id": 2, "invoke": name, "args": args})
                self.assertIn("ok", live.answer(2))
                live.kill()
                names = live.saved_names()
                self.assertIn(last, names)
                self.assertIn("First", names)

    def test_an_ordinary_change_keeps_the_savers_pace(self):
        live = Live({"services": [service("a")]})
        live.send(rename(1, "First"))
        self.assertIn("ok", live.answer(1))
        live.wait_saved("First")
        live.send(rename(2, "Second"))
        self.assertIn("ok", live.answer(2))
        live.kill()
        self.assertEqual(live.saved_names(), ["First"], "written at the saver's next turn, not before the answer")


if __name__ == "__main__":
    sim.main()
