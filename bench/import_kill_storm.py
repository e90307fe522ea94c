#!/usr/bin/env python3
"""Kill storm: ombrix-sim is killed (SIGKILL) the moment it answers an import, and the state file it leaves is
read back. Prints, for each kind of import, how many of the answered imports the file kept; an ordinary change
killed the same way is counted beside them: it keeps the saver's pace, and as the simulated clock moves only
when a line says so, the saver's pause after its start-up save never ends here, so it is always lost.

    python3 bench/import_kill_storm.py build/tests/ombrix-sim [runs per kind, default 100]
"""

import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

APP = "app.ombrix.desktop"


def service(id, **more):
    s = {"id": id, "recipeId": "custom", "name": id, "url": f"https://{id}.example.com/"}
    s.update(more)
    return s


BIG_BACKUP = json.dumps({"services": [service(f"imp{i}", workspaceIds=[f"w{i % 300}"]) for i in range(1500)],
                         "workspaces": [{"id": f"w{i}", "name": f"W{i}", "color": "#112233"} for i in range(300)]})
FERDIUM = json.dumps({"services": [{"serviceId": f"f{i}", "name": f"Ferdium {i}", "recipeId": "franz-custom-website",
                                    "settings": {"customUrl": f"f{i}.example.com", "order": i}} for i in range(200)]})


def run_once(exe, lines, answer_id, root):
    """Starts the program, sends `lines`, kills it as soon as answer `answer_id` is read; the saved state."""
    config = os.path.join(root, "config", APP)
    os.makedirs(config)
    with open(os.path.join(config, "state.json"), "w") as f:
        json.dump({"services": [service("a")]}, f)
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    for kind in ("config", "data", "cache", "state"):
        env[f"XDG_{kind.upper()}_HOME"] = os.path.join(root, kind)
    proc = subprocess.Popen([exe, "--"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            env=env)
    text = "".join(json.dumps(line) + "\n" for line in lines).encode()

    # From a thread of its own: the program's output fills its pipe while a long line is still going in.
    def feed():
        try:
            proc.stdin.write(text)
            proc.stdin.flush()
        except BrokenPipeError:
            pass

    feeder = threading.Thread(target=feed)
    feeder.start()
    answered = False
    for raw in proc.stdout:
        if raw.startswith(b"{"):
            got = json.loads(raw)
            if got.get("id") == answer_id and "ok" in got:
                proc.send_signal(signal.SIGKILL)
                answered = True
                break
    proc.kill()
    proc.wait()
    feeder.join()
    try:
        proc.stdin.close()
    except BrokenPipeError:
        pass
    proc.stdout.close()
    if not answered:
        raise SystemExit(f"no answer {answer_id}: the storm cannot count this run")
    with open(os.path.join(config, "state.json")) as f:
        return json.load(f)


def names(state):
    return {s["name"] for s in state["services"]}


KINDS = [
    ("import_backup, 1,500 services",
     lambda root: [{"id": 1, "invoke": "import_backup", "args": {"json": BIG_BACKUP, "choice": "everything"}}], 1,
     lambda state: "imp1499" in names(state)),
    ("import_ferdium_text, 200 services",
     lambda root: [{"id": 1, "invoke": "import_ferdium_text", "args": {"text": FERDIUM, "choice": "everything"}}], 1,
     lambda state: "Ferdium 199" in names(state)),
    ("restore_backup, then import_backup",
     lambda root: [{"event": {"dialog_answer": os.path.join(root, "picked.json")}},
                   {"id": 1, "invoke": "restore_backup", "args": {}},
                   {"id": 2, "invoke": "import_backup", "args": {"json": BIG_BACKUP}}], 2,
     lambda state: "imp1499" in names(state)),
    ("ordinary change (update_service), for comparison",
     lambda root: [{"id": 1, "invoke": "update_service", "args": {"service": service("a", name="Renamed")}}], 1,
     lambda state: "Renamed" in names(state)),
]


def main():
    exe = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    total_kills = 0
    lost_imports = 0
    started = time.monotonic()
    print(f"| kind | killed right after the answer | kept |")
    print(f"|---|---|---|")
    for what, lines, answer_id, kept in KINDS:
        held = 0
        for _ in range(runs):
            with tempfile.TemporaryDirectory() as root:
                with open(os.path.join(root, "picked.json"), "w") as f:
                    f.write(BIG_BACKUP)
                held += kept(run_once(exe, lines(root), answer_id, root))
        total_kills += runs
        if not what.startswith("ordinary"):
            lost_imports += runs - held
        print(f"| {what} | {runs} | {held} |", flush=True)
    print(f"\n{total_kills} kills in {time.monotonic() - started:.0f} s; answered imports lost: {lost_imports}")
    return 1 if lost_imports else 0


if __name__ == "__main__":
    sys.exit(main())
