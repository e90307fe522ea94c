"""The update check, its timer and the install through ombrix-sim, against a feed on 127.0.0.1 over HTTPS."""

import json
import os
import subprocess
import tempfile
import unittest

import sim
from sim import Run

HERE = os.path.dirname(os.path.abspath(__file__))
FEED_SERVER = os.path.join(HERE, "..", "..", "src", "updater", "testdata", "feed_server.py")
PACKAGE = b"MZ the installer of 0.2.0"


class Feed:
    """A feed server of this test, a key made for it, and a manifest offering 0.2.0 for Windows."""

    def __init__(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.folder = self._tmp.name
        self.root = os.path.join(self.folder, "root")
        os.makedirs(self.root)
        self.server = subprocess.Popen(
            ["python3", FEED_SERVER, self.root, os.path.join(self.folder, "certs")],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        first = json.loads(self.server.stdout.readline())
        self.port, self.ca = first["port"], first["ca"]
        self.signer = os.path.join(os.path.dirname(sim.EXE), "ombrix-test-sign")
        self.secret = os.path.join(self.folder, "key.secret")
        self.pubkey = subprocess.run([self.signer, "key", self.secret], capture_output=True, text=True,
                                     check=True).stdout.strip()
        self.offer("0.2.0", PACKAGE)

    def close(self):
        self.server.stdin.close()
        self.server.wait()
        self.server.stdout.close()
        self._tmp.cleanup()

    def url(self, path):
        return f"https://127.0.0.1:{self.port}/{path}"

    def manifest(self, version, package, target="windows-x86_64"):
        path = os.path.join(self.root, "pkg.bin")
        with open(path, "wb") as f:
            f.write(package)
        signature = subprocess.run([self.signer, "sign", self.secret, path, f"ombrix {version}"],
                                   capture_output=True, text=True, check=True).stdout.strip()
        return json.dumps({"version": version,
                           "platforms": {target: {"url": self.url("pkg.bin"), "signature": signature}}})

    def offer(self, version, package, target="windows-x86_64"):
        with open(os.path.join(self.root, "manifest.json"), "w") as f:
            f.write(self.manifest(version, package, target))

    def options(self, ca=True, bundle="nsis"):
        config = {"endpoints": [self.url("manifest.json")], "pubkey": self.pubkey}
        opts = [f"--updater={json.dumps(config)}", f"--bundle={bundle}"]
        if ca:
            opts.append(f"--ca-file={self.ca}")
        return opts


PROGRAM_IN_DATA = {"event": {"program_file": "@data@/Ombrix.exe"}}


class UpdaterScenario(unittest.TestCase):
    def setUp(self):
        self.feed = Feed()

    def tearDown(self):
        self.feed.close()

    def test_the_command_stages_the_package_and_tells_the_chrome(self):
        run = Run(options=self.feed.options(), lines=[
            {"id": 1, "invoke": "check_for_updates"},
            {"id": 2, "invoke": "update_status"},
            {"id": 3, "invoke": "update_ready"},
        ])
        self.assertEqual(run.answer(1)["ok"], "ready")
        self.assertEqual(run.events("update-ready"), [{"version": "0.2.0", "onQuit": False}])
        status = run.answer(2)["ok"]
        self.assertIsNone(status["failed"])
        self.assertIsInstance(status["ok"], int)
        self.assertEqual(run.answer(3)["ok"], {"version": "0.2.0", "onQuit": False})
        self.assertIn("update 0.2.0 downloaded (0 MB)", run.logs())

    def test_only_the_given_authority_is_trusted(self):
        run = Run(options=self.feed.options(ca=False), lines=[{"id": 1, "invoke": "check_for_updates"},
                                                             {"id": 2, "invoke": "update_status"}])
        self.assertEqual(run.answer(1)["error"], "Couldn’t reach the update server")
        self.assertEqual(run.answer(2)["ok"]["reason"], "couldn’t reach the update server")

    def test_a_download_address_over_http_is_refused_and_the_reason_logged(self):
        manifest = json.loads(self.feed.manifest("0.2.0", PACKAGE))
        manifest["platforms"]["windows-x86_64"]["url"] = f"http://127.0.0.1:{self.feed.port}/pkg.bin"
        with open(os.path.join(self.feed.root, "manifest.json"), "w") as f:
            f.write(json.dumps(manifest))
        run = Run(options=self.feed.options(), lines=[{"id": 1, "invoke": "check_for_updates"}])
        self.assertEqual(run.answer(1)["error"], "The check didn’t finish")
        self.assertIn("update check failed: the update’s download URL is not https", run.logs())
        self.assertFalse(os.path.exists(run.path("data/update.bin")))

    def test_a_debian_package_leaves_the_update_to_its_package_manager(self):
        run = Run(options=self.feed.options(bundle="deb"), lines=[
            {"id": 1, "invoke": "check_for_updates"},
            {"id": 2, "invoke": "update_status"},
        ])
        self.assertEqual(run.answer(1)["ok"], "available")
        self.assertEqual(run.answer(2)["ok"]["held"], "0.2.0")
        self.assertEqual(run.events("update-held"), ["0.2.0"])
        self.assertFalse(os.path.exists(run.path("data/update.bin")))

    def test_the_timer_checks_a_minute_after_start_and_again_a_wall_day_later(self):
        gone = self.feed.manifest("0.2.0", PACKAGE, target="linux-x86_64")
        run = Run(options=self.feed.options(), lines=[
            {"advance_ms": 59_000},
            {"inspect": "session"},  # a marker: nothing checked before it
            {"advance_ms": 1_000},
            {"write_file": {"path": os.path.join(self.feed.root, "manifest.json"), "text": gone}},
            {"wall_jump_ms": 86_400_000},
            {"advance_ms": 60_000},
        ])
        marker = run.index(lambda l: "session_watch" in l)
        ready = run.index(lambda l: l.get("event") == "update-ready")
        gone_at = run.index(lambda l: l.get("event") == "update-gone")
        self.assertLess(marker, ready)
        self.assertLess(ready, gone_at)
        self.assertIn("update 0.2.0 is no longer offered; discarded", run.logs())

    def test_no_timer_check_while_auto_update_is_off(self):
        run = Run(options=self.feed.options(), state={"settings": {"autoUpdate": False}},
                  lines=[{"advance_ms": 60_000}, {"advance_ms": 86_400_000}])
        self.assertEqual(run.events("update-ready"), [])
        self.assertFalse(any("update" in l for l in run.logs()))

    def test_a_staged_update_installs_once_on_quit_but_not_on_restart(self):
        run = Run(options=self.feed.options(), lines=[
            PROGRAM_IN_DATA,
            {"id": 1, "invoke": "check_for_updates"},
            {"quit": True},
        ])
        self.assertEqual(run.events("update-ready"), [{"version": "0.2.0", "onQuit": True}])
        self.assertEqual(run.exit()["exit"], 0)
        programs = run.exit()["programs"]
        self.assertEqual(len(programs), 1)
        self.assertEqual(programs[0][1:], ["/S", "/UPDATE"])
        self.assertIn("update 0.2.0 installed on quit", run.logs())

        restarted = Run(options=self.feed.options(), lines=[
            PROGRAM_IN_DATA,
            {"id": 1, "invoke": "check_for_updates"},
            {"event": {"fail_program_starts": "held"}},
            {"id": 2, "invoke": "restart_app", "args": {}},
            {"advance_ms": 500},
        ])
        self.assertNotIn("update 0.2.0 installed on quit", restarted.logs())

    def test_install_on_demand_starts_the_installer_and_ends(self):
        run = Run(options=self.feed.options(), lines=[
            {"id": 1, "invoke": "check_for_updates"},
            {"id": 2, "invoke": "install_update"},
            {"advance_ms": 500},
        ])
        self.assertEqual(run.exit()["exit"], 0)
        self.assertEqual([p[1:] for p in run.exit()["programs"]], [["/S", "/UPDATE"]])


if __name__ == "__main__":
    sim.main()
