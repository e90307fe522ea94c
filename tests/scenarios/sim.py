"""Runs ombrix-sim once with fresh per-user folders and reads what it printed."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

APP = "app.ombrix.desktop"
EXE = None


def main():
    """unittest.main for a scenario file called as: python3 test_x.py <path of ombrix-sim>."""
    global EXE
    EXE = sys.argv.pop(1)
    unittest.main()


class Run:
    """One run. `files` maps "config/state.json", "data/last_version" ... to their text before the start (or
    to a pair of the text and its modification time);
    `lines` are the JSON lines sent on standard input (dicts or ready texts), in which "@config@", "@data@",
    "@cache@" and "@log@" stand for the run's folders."""

    def __init__(self, flags=(), lines=(), files=None, options=(), state=None, env=None):
        env_extra = env
        self._tmp = tempfile.TemporaryDirectory()
        self.root = self._tmp.name
        self.folders = {
            "config": os.path.join(self.root, "config", APP),
            "data": os.path.join(self.root, "data", APP),
            "cache": os.path.join(self.root, "cache", APP),
            "log": os.path.join(self.root, "state", APP, "logs"),
        }
        files = dict(files or {})
        if state is not None:
            files["config/state.json"] = json.dumps(state)
        for name, text in files.items():
            kind, rest = name.split("/", 1)
            path = os.path.join(self.folders[kind], rest)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            mtime = None
            if isinstance(text, tuple):
                text, mtime = text
            if isinstance(text, str):
                # As in the lines: "@cache@" and the others stand for the run's folders.
                for k, folder in self.folders.items():
                    text = text.replace(f"@{k}@", folder)
            mode = "wb" if isinstance(text, bytes) else "w"
            with open(path, mode) as f:
                f.write(text)
            if mtime is not None:
                os.utime(path, (mtime, mtime))
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env["XDG_CONFIG_HOME"] = os.path.join(self.root, "config")
        env["XDG_DATA_HOME"] = os.path.join(self.root, "data")
        env["XDG_CACHE_HOME"] = os.path.join(self.root, "cache")
        env["XDG_STATE_HOME"] = os.path.join(self.root, "state")
        # Extra variables; a value of None removes one. "@root@" stands for the run's own folder.
        for key, value in (env_extra or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value.replace("@root@", self.root)
        stdin = "".join((l if isinstance(l, str) else json.dumps(l)) + "\n" for l in lines)
        # "@config@" and the other folder names in a line stand for the folders of this run.
        for kind, folder in self.folders.items():
            stdin = stdin.replace(f"@{kind}@", folder)
        stdin = stdin.replace("@root@", self.root)
        done = subprocess.run([EXE, *options, "--", *flags], input=stdin.encode(), capture_output=True,
                              env=env, timeout=90)
        self.rc = done.returncode
        self.stdout = done.stdout
        self.stderr = done.stderr.decode(errors="replace")
        self.texts = [l for l in done.stdout.decode().splitlines() if l.startswith("{")]
        self.lines = [json.loads(l, object_pairs_hook=no_repeated_keys) for l in self.texts]

    def __del__(self):
        self._tmp.cleanup()

    def path(self, name):
        kind, rest = name.split("/", 1)
        return os.path.join(self.folders[kind], rest)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def created_files(self):
        found = []
        for base, dirs, files in os.walk(self.root):
            found += [os.path.relpath(os.path.join(base, n), self.root) for n in dirs + files]
        return sorted(found)

    def traces(self):
        return [l["trace"] for l in self.lines if "trace" in l]

    def logs(self):
        return [l["log"] for l in self.lines if "log" in l]

    def events(self, name):
        return [l["payload"] for l in self.lines if l.get("event") == name]

    def answer(self, id):
        for l in self.lines:
            if l.get("id") == id and ("ok" in l or "error" in l or "bad_answer" in l):
                return l
        raise AssertionError(f"no answer {id} in {self.lines}")

    def answer_text(self, id):
        """The text of answer `id`'s "ok" value exactly as the core wrote it."""
        for l, text in zip(self.lines, self.texts):
            if l.get("id") == id and "ok" in l:
                start = len('{"id":')
                _, end = json.JSONDecoder().raw_decode(text, start)
                head = ',"ok":'
                assert text.startswith(head, end) and text.endswith("}"), text
                return text[end + len(head):-1]
        raise AssertionError(f"no answer {id} in {self.lines}")

    def inspected(self, kind):
        return [l[kind] for l in self.lines if kind in l and len(l) == 1]

    def exit(self):
        ends = [l for l in self.lines if "exit" in l]
        return ends[-1] if ends else None

    def index(self, predicate):
        for i, l in enumerate(self.lines):
            if predicate(l):
                return i
        raise AssertionError("line not found")


def no_repeated_keys(pairs):
    """Reads an object, refusing one that names a key twice: the driver prints the core's answers as they
    are, so a repeated key would otherwise be lost silently."""
    seen = {}
    for key, value in pairs:
        if key in seen:
            raise ValueError(f"key {key!r} twice in one object")
        seen[key] = value
    return seen


def service(id, name=None, url=None, **more):
    s = {"id": id, "recipeId": "custom", "name": name or id, "url": url or f"https://{id}.example.com/"}
    s.update(more)
    return s
