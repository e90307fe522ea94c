"""A service's settings saved from the chrome: an added service takes its options, the chrome's next state
shows them, and the saved file holds them after the program quits."""

import json
import unittest

import sim
from sim import Run


def calls(*pairs):
    return [{"id": i, "invoke": name, "args": args} for i, (name, args) in enumerate(pairs, 1)]


class ServiceUpdate(unittest.TestCase):
    def test_options_of_an_added_service_are_stored_shown_and_saved(self):
        added_run = Run(lines=calls(("add_service", {"service": {"recipeId": "custom", "name": "Chat",
                                                                 "url": "https://chat.example.com"}})))
        added = added_run.answer(1)["ok"]
        saved_text = added_run.read("config/state.json").decode()

        changed = dict(added, keepAwake=True, notifications=False, name=" Team chat ", zoom=3.0,
                       extensions=["from-the-chrome"], sentByChrome=1)
        run = Run(files={"config/state.json": saved_text}, lines=calls(
            ("update_service", {"service": changed}),
            ("get_state", {}),
        ))
        stored = run.answer(1)["ok"]
        self.assertEqual((stored["name"], stored["keepAwake"], stored["notifications"]), ("Team chat", True, False))
        # The zoom, the extensions and unknown keys are not the chrome's to change through this command.
        self.assertEqual((stored["zoom"], stored["extensions"]), (1.0, []))
        self.assertNotIn("sentByChrome", stored)

        self.assertEqual(run.answer(2)["ok"]["services"], [stored])
        on_disk = json.loads(run.read("config/state.json"))["services"]
        self.assertEqual(on_disk, [stored])

    def test_a_refused_change_leaves_the_saved_service_as_it_was(self):
        state = {"services": [sim.service("a", name="Mail")]}
        run = Run(state=state, lines=calls(
            ("update_service", {"service": sim.service("a", name="Mail", url="ftp://a.example.com/")}),
            ("update_service", {"service": sim.service("nobody")}),
            ("get_state", {}),
        ))
        self.assertEqual(run.answer(1)["error"], "Only http(s) URLs are supported")
        self.assertEqual(run.answer(2)["error"], "unknown service")
        self.assertEqual([s["url"] for s in run.answer(3)["ok"]["services"]], ["https://a.example.com/"])


if __name__ == "__main__":
    sim.main()
