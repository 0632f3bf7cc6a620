"""Help and tips under Wine: the introduction popup, hover tips in a status line,
F1 help on a control, and the question dialog sized to its text."""
# F1 goes to the control that has the keyboard focus, so it runs alone:
# ctest: RUN_SERIAL TRUE

import os

import vesk_bench as vb
from vesk_bench import poll

WM_SETCURSOR = 0x0020
WM_MOUSEMOVE = 0x0200
HT_CLIENT = 1
HT_CAPTION = 2
STATUS_LINE = vb.IDS["IDC_STATUS_LINE"]
MESSAGES_BUTTON = vb.IDS["IDC_MAIN_MESSAGES"]


def shipped(name):
    with open(os.path.join(vb.stage_dir(), name), "rb") as f:
        return f.read().decode("latin-1")


def help_entry(entry_id):
    """The text of a help entry as the program should show it, and whether it is centred."""
    lines = shipped("veskhelp.eng").split("\r\n")
    for i, line in enumerate(lines):
        if line in ("@%d" % entry_id, "@%d-" % entry_id):
            j = i + 1
            while j < len(lines) and lines[j].startswith("@"):
                j += 1
            k = j
            while k < len(lines) and not lines[k].startswith("@"):
                k += 1
            text = "\r\n".join(lines[j:k])
            if k < len(lines):
                text += "\r\n"
            return text, not line.endswith("-")
    raise AssertionError("no help entry %d in veskhelp.eng" % entry_id)


def tips_of(entry_id):
    """The tip of an id in every shipped language (Wine's locale picks one)."""
    found = set()
    for ext in (".eng", ".deu", ".esp", ".fra"):
        for line in shipped("vesktips" + ext).split("\r\n"):
            key = "@%d " % entry_id
            if line.startswith(key):
                tip = line[len(key):].lstrip(" \t").replace("\\n", "\n").replace("\\t", "\t")
                found.add(tip[:255])
                break
    return found


class Help(vb.VeskCase):

    def popup(self, control, timeout=20.0):
        return self.drv.find(cls="#32770", has_control=control, visible=True, timeout=timeout)

    def test_introduction_at_the_centre_closes_on_a_key(self):
        copy = self.bench.start("intro", intro=True)
        text, centred = help_entry(12345)
        control = 5100 if centred else 5101
        pop = self.popup(control, timeout=30)
        self.assertIsNotNone(pop, "no introduction at the first start")
        self.assertEqual(self.drv.text(pop, control), text)
        self.bench.shot("introduction")

        # Centred on the work area and on the screen, with the text inside the frame.
        r = self.drv.rect(pop)
        t = self.drv.rect(pop, control)
        self.assertGreaterEqual(r["left"], 0)
        self.assertGreaterEqual(r["top"], 0)
        self.assertLessEqual(r["right"], 1280)
        self.assertLessEqual(r["bottom"], 1024)
        self.assertLess(abs((r["left"] + r["right"]) - 1280), 8)
        self.assertEqual((t["left"] - r["left"], t["top"] - r["top"]), (6, 6))
        self.assertEqual(r["right"] - t["right"], 8)

        self.drv.key(pop, ".", "A")
        self.assertTrue(self.drv.gone(pop), "a key press leaves the introduction open")
        copy.main_window()

    def test_hover_tip_shows_after_the_mouse_rests_and_clears_outside(self):
        copy = self.bench.start("hover")
        main = copy.main_window()
        button = next(c["handle"] for c in self.drv.children(main) if c["id"] == MESSAGES_BUTTON)
        before = self.drv.text(main, STATUS_LINE)
        expected = tips_of(MESSAGES_BUTTON)
        self.assertTrue(expected, "no tip for the Messages button in the shipped files")

        def rest(hit=HT_CLIENT):
            self.drv.send(main, WM_SETCURSOR, button, (WM_MOUSEMOVE << 16) | hit)

        for _ in range(3):
            rest()
            self.assertEqual(self.drv.text(main, STATUS_LINE), before, "the tip came before the mouse rested")
        rest()
        self.assertIn(self.drv.text(main, STATUS_LINE), expected)
        self.bench.shot("hover-tip")

        rest(HT_CAPTION)
        self.assertEqual(self.drv.text(main, STATUS_LINE), "")
        # Back on the same button: shown again once the mouse rests.
        for _ in range(4):
            rest()
        self.assertIn(self.drv.text(main, STATUS_LINE), expected)

    def test_f1_on_a_control_shows_its_help(self):
        copy = self.bench.start("f1")
        main = copy.main_window()
        text, centred = help_entry(MESSAGES_BUTTON)
        control = 5100 if centred else 5101
        self.drv.ok("focus", main, MESSAGES_BUTTON)
        poll(lambda: (self.drv.focused() or (0, 0, ""))[1] == MESSAGES_BUTTON, 20, "Messages button focused")
        self.drv.key(main, MESSAGES_BUTTON, "F1", real_input=True)
        pop = self.popup(control)
        self.assertIsNotNone(pop, "F1 showed no help")
        self.assertEqual(self.drv.text(pop, control), text)
        r = self.drv.rect(pop)
        self.assertGreaterEqual(r["left"], 0)
        self.assertGreaterEqual(r["top"], 0)
        self.assertLessEqual(r["right"], 1280)
        self.assertLessEqual(r["bottom"], 1024)
        self.bench.shot("f1-help")
        self.drv.command(pop, 1)
        self.assertTrue(self.drv.gone(pop), "a command leaves the help open")
        self.assertTrue(copy.running())

    def test_question_is_sized_to_its_three_lines(self):
        copy = self.bench.start("question")
        main = copy.main_window()
        peer = vb.hold_call(copy.port)
        try:
            poll(lambda: self.drv.text(main) == copy.caption(1, "0"), 20, "one call in the caption")
            self.drv.close(main)
            ask = self.drv.find(prefix="This will shutdown Vesk", cls="#32770", visible=True)
            self.assertIsNotNone(ask, "closing during a call asks nothing")
            self.assertEqual(self.drv.text(ask, 5022).count("\n"), 2)
            self.bench.shot("question")
            d = self.drv.rect(ask)
            t = self.drv.rect(ask, 5022)
            yes = self.drv.rect(ask, 6)
            no = self.drv.rect(ask, 7)
            icon = self.drv.rect(ask, 5277)
            # Three line heights plus 6; the buttons below it, side by side, inside.
            height = t["bottom"] - t["top"]
            self.assertEqual((height - 6) % 3, 0, height)
            self.assertGreaterEqual(height, 3 * 10 + 6)
            self.assertEqual(t["left"] - d["left"] >= 10, True)
            self.assertEqual(yes["top"] - t["bottom"], 10)
            self.assertEqual(no["top"], yes["top"])
            self.assertLess(yes["right"], no["left"])
            self.assertGreaterEqual(yes["left"], icon["right"])
            self.assertLessEqual(no["right"], d["right"])
            self.assertLessEqual(max(no["bottom"], icon["bottom"]), d["bottom"])
            self.drv.click(ask, 7)
            self.assertTrue(self.drv.gone(ask))
            self.assertTrue(copy.running())
        finally:
            peer.close()


if __name__ == "__main__":
    vb.main()
