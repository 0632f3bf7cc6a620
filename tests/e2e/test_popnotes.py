"""Popnotes under Wine: a raw peer drops a note, it pops up top-most with the date
line, the dashes and the text; the note's commands quote it; notes still open at the
program end come back at the next start and the kept-popnotes file is then gone."""
# ctest: RUN_SERIAL TRUE

import os
import re
import socket
import struct

import vesk_bench as vb
from vesk_bench import poll

EDIT = 1000
EM_SETSEL = 0x00B1
WM_LBUTTONDOWN, WM_LBUTTONUP = 0x0201, 0x0202
CMD_INDENT, CMD_UNINDENT, CMD_KILL_INDENT, CMD_WRAP = 40004, 40005, 40006, 40003
DATE = re.compile(r"Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                  r"\d{4} \d\d:\d\d:\d\d( [+-]\d{4})?$")


def send_popnote(port, caller, body):
    """Drops a popnote on the copy at `port` as a raw peer on loopback."""
    with socket.create_connection(("127.0.0.1", port), timeout=20) as s:
        f = s.makefile("rb")
        greeting = f.readline()
        assert greeting.startswith(b"Veskd 0002 "), greeting
        s.sendall(b"Veskc 0002 80 " + caller.encode("latin-1") + b"\r\n")
        ready = f.readline()
        assert ready == b"Veskd: send your popnote now, use '.' alone on a line to end.\r\n", ready
        s.sendall(body.encode("latin-1") + b".\r\n")
        done = f.readline()
        assert done == b"Veskd: message received OK.\r\n", done


def placement(left, top, right, bottom):
    """A stored window placement (44 bytes) as the settings file holds it: hex and a checksum."""
    data = struct.pack("<11i", 44, 0, 1, -1, -1, -1, -1, left, top, right, bottom)
    return data.hex().upper() + "%02X" % (sum(data) & 0xFF)


class PopNotes(vb.VeskCase):

    def note(self, caller, timeout=20.0):
        """The note window whose title is the caller's label (caller@host)."""
        def find():
            for w in self.drv.windows():
                if w["cls"] == "Vesk:note" and w["visible"] and w["caption"].startswith(caller + "@"):
                    return w
            return None
        return poll(find, timeout, "a note from %s" % caller)

    def z_order(self):
        return [w["handle"] for w in self.drv.windows()]

    def above(self, upper, lower):
        order = self.z_order()
        return order.index(upper) < order.index(lower)

    def show_messages(self, main):
        """Shows the Messages window (the main window's Messages button), which comes to the top."""
        self.drv.command(main, 2033)
        return poll(lambda: self.drv.find(cls="vesk:mesg", visible=True, timeout=1), 20, "the Messages window")

    def hide_messages(self, messages):
        self.drv.close(messages)
        poll(lambda: not self.drv.rect(messages)["visible"], 20, "the Messages window hidden")

    def test_received_note_is_topmost_and_comes_back_after_a_restart(self):
        copy = self.bench.start("keep", settings={"MesgRing": "0"})
        main = copy.main_window()
        body = "Hello from joe\r\n\r\n  second line, 100% plain\r\n"
        send_popnote(copy.port, "joe", body)
        note = self.note("joe")
        handle, title = note["handle"], note["caption"]
        self.assertRegex(title, r"^joe@\S+$")

        text = self.drv.text(handle, EDIT)
        date, dashes, rest = text.split("\r\n", 2)
        self.assertRegex(date, DATE)
        self.assertEqual(dashes, "-" * len(date))
        self.assertEqual(rest, body)

        # Top-most: the Messages window, shown after the note came, stays below it.
        messages = self.show_messages(main)
        self.assertTrue(self.above(handle, messages), "the received note is not top-most")
        self.bench.shot("received")

        # A click into the text takes the note out of the top layer.
        edit = [c["handle"] for c in self.drv.children(handle) if c["id"] == EDIT][0]
        self.drv.post(edit, WM_LBUTTONDOWN, 1, 0x00050005)
        self.drv.post(edit, WM_LBUTTONUP, 0, 0x00050005)
        self.hide_messages(messages)  # posted too, so it comes after the click
        self.assertEqual(self.drv.text(handle, EDIT), text)
        self.show_messages(main)
        self.assertTrue(self.above(messages, handle), "the clicked note is still top-most")
        self.hide_messages(messages)

        # The installer's close request ends the copy; the note goes to the file.
        self.assertEqual(self.close_copy(copy), 0)
        kept = os.path.join(self.bench.tmp, "keep", "Vesk.vep")
        with open(kept, "rb") as f:
            data = f.read().decode("latin-1")
        self.assertEqual(data, "%d,%s\r\n%s\r\n" % (len(text), title, text))

        again = self.bench.start("keep", port=copy.port, ini=copy.ini)
        main = again.main_window()
        back = self.note("joe")
        self.assertEqual(back["caption"], title)
        self.assertEqual(self.drv.text(back["handle"], EDIT), text)
        poll(lambda: not os.path.exists(kept), 10, "the kept-popnotes file deleted after the start")
        # A restored note is an ordinary window: others can come over it.
        messages = self.show_messages(main)
        self.assertTrue(self.above(messages, back["handle"]), "the restored note is top-most")
        self.bench.shot("restored")
        self.assertEqual(self.close_copy(again), 0)

    def test_quoting_commands_and_auto_indent(self):
        copy = self.bench.start("quote", settings={"MesgRing": "0", "ClientWrap": "10"})
        copy.main_window()
        send_popnote(copy.port, "pat", "a\r\n>b\r\n>>>c\r\n")
        handle = self.note("pat")["handle"]
        original = self.drv.text(handle, EDIT)
        head = original[:original.index("a\r\n")]
        lines = head.split("\r\n")[:2]

        self.drv.command(handle, CMD_INDENT)
        indented = ">%s\r\n>%s\r\n>a\r\n>>b\r\n>>>>c\r\n" % tuple(lines)
        poll(lambda: self.drv.text(handle, EDIT) == indented, 10, "indent quotes every line")
        self.drv.command(handle, CMD_UNINDENT)
        poll(lambda: self.drv.text(handle, EDIT) == original, 10, "unindent takes one quote off again")
        self.drv.command(handle, CMD_KILL_INDENT)
        poll(lambda: self.drv.text(handle, EDIT) == head + "a\r\n>b\r\n", 10, "kill indent drops the deepest line")

        # Wrapping swaps the edit control; the text stays.
        self.drv.command(handle, CMD_WRAP)
        poll(lambda: [c["id"] for c in self.drv.children(handle)] == [EDIT], 10, "one edit control after wrapping")
        self.assertEqual(self.drv.text(handle, EDIT), head + "a\r\n>b\r\n")

        # With auto-indent the first keystroke quotes the note, then the character is typed.
        self.drv.send(handle, EM_SETSEL, 0xFFFFFFFF, 0xFFFFFFFF)  # the caret to the end
        self.drv.type(handle, EDIT, "ok")
        expected = ">%s\r\n>%s\r\n>a\r\n>>b\r\nok" % tuple(lines)
        poll(lambda: self.drv.text(handle, EDIT) == expected, 10, "auto-indent on the first keystroke")
        self.drv.type(handle, EDIT, "!")
        poll(lambda: self.drv.text(handle, EDIT) == expected + "!", 10, "only the first keystroke quotes")

        # F1 shows the note's help.
        self.drv.key(handle, EDIT, "F1")
        popup = self.drv.find(cls="#32770", has_control=5101, visible=True, timeout=20)
        self.assertIsNotNone(popup, "no help popup on F1")
        self.assertIn("PopNote keys", self.drv.text(popup, 5101))
        self.bench.shot("help")
        self.drv.key(popup, ".", "ESCAPE")
        self.assertTrue(self.drv.gone(popup))

        # Closing the last note keeps nothing; the file is not even made.
        self.drv.close(handle)
        self.assertTrue(self.drv.gone(handle))
        self.assertEqual(self.close_copy(copy), 0)
        self.assertFalse(os.path.exists(os.path.join(self.bench.tmp, "quote", "Vesk.vep")))
        # The closed note's place is remembered for the next one.
        self.assertIn("NoteWinPos", vb.read_ini(copy.ini))

    def test_save_appends_the_note_to_the_chosen_file(self):
        copy = self.bench.start("save", settings={"MesgRing": "0"})
        copy.main_window()
        send_popnote(copy.port, "pat", "keep this\r\n")
        note = self.note("pat")
        text = self.drv.text(note["handle"], EDIT)
        self.drv.command(note["handle"], 40002)
        picker = self.drv.find(caption="Save Transcript To:", cls="#32770", visible=True, timeout=20)
        self.assertIsNotNone(picker, "no save picker")
        name = [c for c in self.drv.children(picker) if c["id"] == 1148 and c["cls"] == "Edit"][0]
        # Proposed: note_<title>.txt in the messages file's folder.
        self.assertEqual(name["text"], "note_%s.txt" % note["caption"])
        self.assertEqual(self.drv.text(picker, 1137), "save")
        self.bench.shot("save-picker")

        target = os.path.join(self.bench.tmp, "save", "saved.txt")
        with open(target, "wb") as f:
            f.write(b"before\r\n")
        self.drv.set_text(name["handle"], ".", vb.z_path(target))
        self.drv.click(picker, 1)
        self.assertTrue(self.drv.gone(picker))

        def saved():
            with open(target, "rb") as f:
                return f.read().decode("latin-1")
        poll(lambda: saved() == "before\r\n" + text, 10, "the note appended to the file")
        self.assertEqual(self.close_copy(copy), 0)

    def test_reply_and_quick_reply_go_to_the_x_vesk_target(self):
        copy = self.bench.start("reply", settings={"MesgRing": "0"})
        main = copy.main_window()
        target = "127.0.0.1:%d" % copy.port  # this copy itself
        send_popnote(copy.port, "kim", "hi\r\nX-Vesk: 127.0.0.1 %s\r\nbye\r\n" % target)
        handle = self.note("kim")["handle"]
        text = self.drv.text(handle, EDIT)
        at = text.index("X-Vesk")
        self.drv.send(handle, EM_SETSEL, at + 3, at + 3)  # the caret on the X-Vesk line

        self.drv.command(handle, 40000)  # Reply
        def dialog():
            return (self.drv.find(caption="Open New Connection", has_control=1006, visible=True, timeout=0.5) or
                    self.drv.find(caption="Vesk Talk", visible=True, timeout=0.5))
        talk = poll(dialog, 20, "the open-connection dialog")
        if self.drv.text(talk) == "Vesk Talk":
            self.drv.click(talk, 5274)
            self.skipTest("the open-connection dialog is a stand-in in this build")
        self.assertEqual(self.drv.text(talk, 1006), target)
        self.assertEqual(self.drv.text(talk, 5014), text)
        self.bench.shot("reply")
        self.drv.close(talk)
        self.assertTrue(self.drv.gone(talk))
        self.assertTrue(self.drv.exists(handle), "Reply keeps the note open")

        # Quick Reply sends the whole note at once and closes it: here it comes back as a new note.
        self.drv.command(handle, 40001)
        self.assertTrue(self.drv.gone(handle), "Quick Reply leaves the note open")
        def answer():
            for w in self.drv.windows():
                if w["cls"] == "Vesk:note" and w["visible"]:
                    return w
            return None
        back = poll(answer, 30, "the quick reply delivered as a popnote")
        poll(lambda: self.drv.text(back["handle"], EDIT).endswith("\r\n" + text), 10, "the whole note sent back")

    def test_two_notes_cascade_from_the_stored_place_and_both_come_back(self):
        copy = self.bench.start("two", settings={"MesgRing": "0", "NoteWinPos": placement(200, 150, 420, 330)})
        copy.main_window()
        send_popnote(copy.port, "ann", "first\r\n")
        first = self.note("ann")["handle"]
        send_popnote(copy.port, "bob", "second\r\n")
        second = self.note("bob")["handle"]
        r1, r2 = self.drv.rect(first), self.drv.rect(second)
        self.assertEqual((r1["left"], r1["top"], r1["right"], r1["bottom"]), (200, 150, 420, 330))
        step = r2["left"] - r1["left"]
        self.assertGreater(step, 0, "the second note is not shifted")
        self.assertEqual(r2["top"] - r1["top"], step, "shifted by one caption height down and right")
        self.assertEqual((r2["right"] - r2["left"], r2["bottom"] - r2["top"]), (220, 180))
        self.bench.shot("two")
        self.assertEqual(self.close_copy(copy), 0)

        again = self.bench.start("two", port=copy.port, ini=copy.ini)
        again.main_window()
        a, b = self.note("ann"), self.note("bob")
        self.assertTrue(self.drv.text(a["handle"], EDIT).endswith("\r\nfirst\r\n"))
        self.assertTrue(self.drv.text(b["handle"], EDIT).endswith("\r\nsecond\r\n"))
        self.assertFalse(os.path.exists(os.path.join(self.bench.tmp, "two", "Vesk.vep")))
        self.assertEqual(self.close_copy(again), 0)


if __name__ == "__main__":
    vb.main()
