"""ombrix-sim --serve-chrome: the chrome's assets and its command channel over HTTP for browser tests."""

import http.client
import json
import os
import subprocess
import tempfile
import threading
import unittest
import urllib.parse

import sim


class Served:
    """One driver serving the chrome; its printed lines are collected as they come."""

    def __init__(self):
        self._tmp = tempfile.TemporaryDirectory()
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        for kind in ("CONFIG", "DATA", "CACHE", "STATE"):
            env[f"XDG_{kind}_HOME"] = os.path.join(self._tmp.name, kind.lower())
        self.proc = subprocess.Popen([sim.EXE, "--serve-chrome"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env)
        self.lines = []
        self._changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        serving = self.wait_for(lambda l: "serving" in l)
        self.url = serving["serving"]
        parts = urllib.parse.urlsplit(self.url)
        self.host, self.port = parts.hostname, parts.port

    def _read(self):
        for raw in self.proc.stdout:
            if raw.startswith(b"{"):
                with self._changed:
                    self.lines.append(json.loads(raw))
                    self._changed.notify_all()

    def wait_for(self, match):
        with self._changed:
            assert self._changed.wait_for(lambda: any(match(l) for l in self.lines), timeout=30), self.lines
            return next(l for l in self.lines if match(l))

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection(self.host, self.port, timeout=30)
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        data = response.read()
        connection.close()
        return response, data

    def invoke(self, name, args, origin=None):
        origin = origin or f"http://127.0.0.1:{self.port}"
        response, data = self.request("POST", "/__ombrix/invoke", json.dumps({"name": name, "args": args}),
                                      {"Origin": origin, "Content-Type": "application/json"})
        return response.status, (json.loads(data) if response.status == 200 else data)

    def send(self, line):
        self.proc.stdin.write((json.dumps(line) + "\n").encode())
        self.proc.stdin.flush()

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)
        self._tmp.cleanup()


class ServeChrome(unittest.TestCase):
    def setUp(self):
        self.served = Served()

    def tearDown(self):
        self.served.close()

    def test_entry_page_carries_the_policy_and_the_host_script_before_its_module(self):
        response, body = self.served.request("GET", "/")
        page = body.decode()
        self.assertEqual(response.status, 200)
        self.assertEqual(response.getheader("Content-Type"), "text/html; charset=utf-8")
        policy = response.getheader("Content-Security-Policy")
        self.assertIn("default-src 'self'", policy)
        self.assertIn("script-src 'self'", policy)
        self.assertLess(page.index('<script src="/__ombrix/host.js">'), page.index('type="module"'))
        script, code = self.served.request("GET", "/__ombrix/host.js")
        self.assertEqual(script.getheader("Content-Type"), "text/javascript; charset=utf-8")
        self.assertIn(b"__OMBRIX_HOST__", code)

    def test_assets_by_path_with_their_types(self):
        cases = [("/icon.svg", "image/svg+xml"), ("/brands/s.json", "application/json"),
                 ("/logos/slack.png", "image/png")]
        for path, mime in cases:
            with self.subTest(path=path):
                response, body = self.served.request("GET", path)
                self.assertEqual((response.status, response.getheader("Content-Type")), (200, mime))
                self.assertIsNone(response.getheader("Content-Security-Policy"))
                self.assertGreater(len(body), 0)
        brands = json.loads(self.served.request("GET", "/brands/s.json")[1])
        self.assertIn("signal", [entry[0] for entry in brands])
        self.assertTrue(all(entry[0].startswith("s") and len(entry) == 4 for entry in brands))
        self.assertEqual(self.served.request("GET", "/no/such/file.js")[0].status, 404)

    def test_a_call_runs_as_the_chrome_and_is_printed(self):
        status, answer = self.served.invoke("add_service", {"service": {"recipeId": "custom", "name": "Wiki",
                                                                          "url": "https://wiki.example.com"}})
        self.assertEqual(status, 200)
        self.assertEqual(answer["ok"]["name"], "Wiki")
        line = self.served.wait_for(lambda l: l.get("http_invoke") == "add_service")
        self.assertEqual(line["args"]["service"]["name"], "Wiki")
        status, state = self.served.invoke("get_state", {})
        self.assertEqual([s["name"] for s in state["ok"]["services"]], ["Wiki"])
        # A refusal of the core comes back as its error text.
        status, answer = self.served.invoke("service_bridge", {})
        self.assertEqual(status, 200)
        self.assertIn("not allowed", answer["error"])

    def test_foreign_host_or_origin_is_refused(self):
        cases = [
            ("GET", "/", {"Host": "evil.example:80"}),
            ("GET", "/", {"Host": f"localhost:{self.served.port}"}),
            ("GET", "/", {"Origin": "http://evil.example"}),
            ("POST", "/__ombrix/invoke", {"Origin": "http://evil.example"}),
            ("POST", "/__ombrix/invoke", {}),
        ]
        for method, path, headers in cases:
            with self.subTest(method=method, headers=headers):
                body = json.dumps({"name": "get_state", "args": {}}) if method == "POST" else None
                response, _ = self.served.request(method, path, body, headers)
                self.assertEqual(response.status, 403)
        self.assertFalse(any("http_invoke" in l for l in self.served.lines))

    def test_events_to_the_chrome_reach_the_event_stream(self):
        connection = http.client.HTTPConnection(self.served.host, self.served.port, timeout=30)
        connection.request("GET", "/__ombrix/events")
        stream = connection.getresponse()
        self.assertEqual(stream.getheader("Content-Type"), "text/event-stream")
        self.assertEqual(stream.fp.readline(), b": open\n")
        stream.fp.readline()
        # Lines of standard input still drive the program: the tray's Settings item sends the chrome an event.
        self.served.send({"event": {"tray": "pick", "item": "settings"}})
        event = self.served.wait_for(lambda l: l.get("view") == "chrome" and "event" in l)
        line = stream.fp.readline().decode()
        self.assertTrue(line.startswith("data: "), line)
        self.assertEqual(json.loads(line[6:])["event"], event["event"])
        connection.close()


if __name__ == "__main__":
    sim.main()
