"""The chrome's own title bar: its header moves the window and double-clicking it maximises, through the window
framework's two commands, which only the chrome may call."""

import unittest

import sim
from sim import Run


def call(i, name, **extra):
    return {"id": i, "invoke": name, "args": {}, **extra}


class WindowMoves(unittest.TestCase):
    def test_drag_and_maximize_reach_the_main_window(self):
        run = Run(lines=[
            call(1, "window|start_dragging"),
            call(2, "window|toggle_maximize"),
            {"inspect": "window"},
            call(3, "window|toggle_maximize"),
            call(4, "window|start_dragging"),
            {"inspect": "window"},
        ])
        answers = {l["id"]: l for l in run.lines if "id" in l}
        for i in (1, 2, 3, 4):
            self.assertEqual(answers[i], {"id": i, "ok": None})
        windows = [l["window"] for l in run.lines if "window" in l]
        self.assertEqual([(w["maximized"], w["drags"]) for w in windows], [(True, 1), (False, 2)])

    def test_other_views_may_not_move_the_window(self):
        run = Run(lines=[
            call(1, "window|start_dragging", **{"from": "svc-x", "origin": "https://x.example.com"}),
            call(2, "window|toggle_maximize", **{"from": "popup-x-1", "origin": "https://x.example.com"}),
            {"inspect": "window"},
        ])
        answers = {l["id"]: l for l in run.lines if "id" in l}
        self.assertIn("not allowed", answers[1]["error"])
        self.assertIn("not allowed", answers[2]["error"])
        window = next(l["window"] for l in run.lines if "window" in l)
        self.assertEqual((window["maximized"], window["drags"]), (False, 0))


if __name__ == "__main__":
    sim.main()
