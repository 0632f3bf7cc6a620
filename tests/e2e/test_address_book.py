# Finds dialogs by caption on the shared desktop, where other suites open the same dialogs: run alone.
# ctest: RUN_SERIAL TRUE
"""The address-book editor under Wine, opened from the open-connection dialog's "..."
button and from a chat window's Client menu: creating the book, adding, splitting,
updating and deleting entries, case duplicates, saving and reading back a
hand-written book, the same book listed alike by the open-connection dialog
and the editor, two copies at once and a lock left behind by a copy that was
killed."""

import os
import socket
import stat

import vesk_bench as vb
from vesk_bench import poll

MAIN_TALK = 2031
TALK_TO = 1006
TALK_TEXT = 5014
TALK_BOOK_BUTTON = 5244
TALK_BOOK_RADIO = 5258
ENTRIES, NUMBER = 5235, 5245
LOGIN, HOST, NAME, MAIL, PORT = 5236, 5237, 5238, 5239, 5243
UPDATE, ADD, CLEAR, DELETE, OK, CANCEL = 5241, 5242, 5248, 5240, 1, 2
REPORT_TEXT, ID_YES, ID_NO, REPORT_OH = 5022, 6, 7, 5274
INCOMING_CALLER, ANSWER_CHAT, CHAT_LOCAL, CHAT_REMOTE = 2002, 2000, 1000, 1002
CMD_ADDRESS_BOOK = 40080
CB_SETCURSEL = 0x014E
WM_KEYDOWN, WM_KEYUP, VK_F12 = 0x0100, 0x0101, 0x7B
CBN_SELCHANGE = 1
EDITING = "Edit Vesk Address Book"
READ_ONLY = "Vesk Address Book (read only)"
NO_FILE = "Vesk Address Book (no file)"
QUIET = {"ServerRing": "0", "ServerFlash": "0", "ClientRing": "0", "ClientFlash": "0"}


def writable(path):
    return bool(os.stat(path).st_mode & 0o222)


class AddressBook(vb.VeskCase):

    # ---- windows

    def visible(self, caption):
        return [w["handle"] for w in self.drv.windows() if w["caption"] == caption and w["visible"]]

    def open_talk(self, copy):
        before = set(self.visible("Open New Connection"))
        self.drv.click(copy.main_window(), MAIN_TALK)
        return poll(lambda: next(iter(set(self.visible("Open New Connection")) - before), None), 30,
                    "an open-connection dialog")

    def question(self, part):
        box = self.drv.find(cls="#32770", has_control=ID_NO, visible=True, timeout=20)
        self.assertIsNotNone(box, "no question %r" % part)
        self.assertIn(part, self.drv.text(box, REPORT_TEXT))
        return box

    def answer(self, part, button):
        box = self.question(part)
        self.drv.click(box, button)
        self.assertTrue(self.drv.gone(box, 10))

    def editor(self, others=()):
        def found():
            for w in self.drv.windows():
                if w["visible"] and w["handle"] not in others and "Address Book" in w["caption"]:
                    return w["handle"]
            return None
        return poll(found, 30, "the address-book editor")

    def open_editor(self, talk, to=None, create=None, take_back=None, others=()):
        if to is not None:
            self.drv.set_text(talk, TALK_TO, to)
        self.drv.click(talk, TALK_BOOK_BUTTON)
        if create is not None:
            self.answer("Ok to create New Address Book?", create)
        if take_back is not None:
            self.answer("may have been left locked by a program that ended", take_back)
        return self.editor(others)

    def entries(self, editor):
        return self.drv.items(editor, ENTRIES)

    def fields(self, editor):
        return tuple(self.drv.text(editor, c) for c in (LOGIN, HOST, PORT, NAME, MAIL))

    def fill(self, editor, login="", host="", port="", name="", mail=""):
        for control, value in ((LOGIN, login), (HOST, host), (PORT, port), (NAME, name), (MAIL, mail)):
            self.drv.set_text(editor, control, value)

    def press(self, editor, button, changed):
        """Clicks a button and waits for the entries box to show the change."""
        before = self.entries(editor)
        self.drv.click(editor, button)
        return poll(lambda: (lambda now: now if changed(before, now) else None)(self.entries(editor)), 15,
                    "button %d to act" % button)

    def select(self, editor, index):
        combo = next(c["handle"] for c in self.drv.children(editor) if c["id"] == ENTRIES)
        self.drv.send(combo, CB_SETCURSEL, index)
        self.drv.command(editor, ENTRIES, CBN_SELCHANGE)
        poll(lambda: self.drv.text(editor, NUMBER) == "(entry number %d)" % index, 10, "entry %d chosen" % index)

    def press_f12(self, window, control):
        handle = next(c["handle"] for c in self.drv.children(window) if c["id"] == control)
        self.drv.post(handle, WM_KEYDOWN, VK_F12, 1)
        self.drv.post(handle, WM_KEYUP, VK_F12, 0xC0000001)

    def report(self, caption):
        box = self.drv.find(caption=caption, cls="#32770", has_control=REPORT_TEXT, visible=True, timeout=20)
        self.assertIsNotNone(box, "no report %r" % caption)
        return box

    def close_editor(self, editor, button):
        self.drv.click(editor, button)
        self.assertTrue(self.drv.gone(editor, 15), "the editor did not close")

    # ---- tests

    def test_creating_and_editing_a_book_from_the_open_connection_dialog(self):
        copy = self.bench.start("edit", settings=QUIET)
        book = os.path.join(self.bench.tmp, "edit", "Vesk.vea")
        talk = self.open_talk(copy)
        editor = self.open_editor(talk, to="bob@pc7", create=ID_YES)
        self.assertEqual(self.drv.text(editor), EDITING)
        self.assertTrue(os.path.exists(book))
        self.assertFalse(writable(book), "an editor holding the book keeps it read-only")
        self.assertEqual(self.fields(editor), ("bob", "pc7", "", "", ""))
        self.assertEqual(self.drv.text(editor, NUMBER), "(this is a new entry)")
        self.assertEqual(self.drv.ok("enabled", editor, UPDATE).strip(), "0")

        full = "b" * 64  # the 64th character of a full field is kept
        self.fill(editor, "bob", "pc7", "2000", "Bob Roe", full)
        sel, items = self.press(editor, ADD, lambda b, n: len(n[1]) == 1)
        bob = 'bob@pc7:2000+"Bob Roe"<%s>' % full
        self.assertEqual((sel, items), (0, [bob]))
        self.assertEqual(self.drv.text(editor, NUMBER), "(entry number 0)")
        self.assertEqual(self.fields(editor), ("bob", "pc7", "2000", "Bob Roe", full))

        # A case duplicate adds nothing and selects the entry there is.
        self.drv.click(editor, CLEAR)
        poll(lambda: self.drv.text(editor, NUMBER) == "(this is a new entry)", 10, "Clear")
        self.assertEqual(self.fields(editor), ("",) * 5)
        self.fill(editor, "BOB", "PC7", "2000", "bob roe", full.upper())
        self.drv.click(editor, ADD)
        poll(lambda: self.drv.text(editor, NUMBER) == "(entry number 0)", 10, "the duplicate to select bob")
        self.assertEqual(self.entries(editor), (0, [bob]))

        self.drv.click(editor, CLEAR)
        self.fill(editor, host="alice")
        self.press(editor, ADD, lambda b, n: len(n[1]) == 2)
        self.drv.click(editor, CLEAR)
        self.fill(editor, login="carl", port="99")  # a login alone stands for the host
        sel, items = self.press(editor, ADD, lambda b, n: len(n[1]) == 3)
        self.assertEqual(items, ["alice", bob, "carl:99"])
        self.assertEqual(self.fields(editor), ("", "carl", "99", "", ""))

        # Update replaces the chosen entry; Delete removes one.
        self.select(editor, 1)
        self.assertEqual(self.fields(editor), ("bob", "pc7", "2000", "Bob Roe", full))
        self.drv.set_text(editor, PORT, "3000")
        self.drv.set_text(editor, MAIL, "bob@mailhost")
        bob = 'bob@pc7:3000+"Bob Roe"<bob@mailhost>'
        sel, items = self.press(editor, UPDATE, lambda b, n: bob in n[1])
        self.assertEqual((sel, items), (1, ["alice", bob, "carl:99"]))
        self.select(editor, 0)
        self.press(editor, DELETE, lambda b, n: len(n[1]) == 2)
        self.assertEqual(self.drv.text(editor, NUMBER), "(this is a new entry)")
        self.select(editor, 0)
        self.bench.shot("editor")

        # Enter in the entries box splits what was typed there and moves on to Remote PC;
        # elsewhere it does nothing (the editor stays open).
        self.drv.click(editor, CLEAR)
        self.drv.ok("focus", editor, ENTRIES)
        self.drv.type(editor, ENTRIES, "amy@pc9:7")
        self.drv.key(editor, ENTRIES, "RETURN", real_input=True)
        poll(lambda: (self.drv.focused() or (0, 0, ""))[1] == HOST, 10, "the focus on Remote PC")
        self.assertEqual(self.fields(editor), ("amy", "pc9", "7", "", ""))
        self.drv.key(editor, HOST, "RETURN", real_input=True)
        self.assertTrue(self.drv.exists(editor))
        self.assertEqual(self.entries(editor)[1], [bob, "carl:99"])
        self.select(editor, 0)

        self.close_editor(editor, OK)
        with open(book, "rb") as f:
            self.assertEqual(f.read(), (bob + "\r\ncarl:99\r\n").encode())
        self.assertTrue(writable(book), "closing gives the book back")
        # The To field takes the chosen entry; the Address Book list reads the file.
        poll(lambda: self.drv.text(talk, TALK_TO) == bob, 10, "the To text")
        self.drv.click(talk, TALK_BOOK_RADIO)
        poll(lambda: self.drv.items(talk, TALK_TO)[1] == [bob, "carl:99"], 10, "the Address Book list")

        # F12 in the subject field shows the dialog's record.
        self.press_f12(talk, TALK_TEXT)
        dump = self.report("Debug Info")
        self.assertIn("\ncall: %s\n" % bob, self.drv.text(dump, REPORT_TEXT))
        self.drv.click(dump, REPORT_OH)

    def test_both_windows_list_a_hand_written_book_alike(self):
        copy = self.bench.start("alike", settings=QUIET)
        book = os.path.join(self.bench.tmp, "alike", "Vesk.vea")
        talk = self.open_talk(copy)
        # Books in the editor's own order, so that its sorting leaves them as they are.
        cases = [
            ("CR LF and an empty line", b"amy@pc1\r\n\r\nbob@pc2:54700\r\n", ["amy@pc1", "bob@pc2:54700"]),
            ("LF, CR and a long line", b"carl\n" + b"d" * 1100 + b"\rzoe+z@mail.example",
             ["carl", "d" * 557, "zoe+z@mail.example"]),
            ("only empty lines", b"\r\n\n\r", []),
        ]
        for name, data, listed in cases:
            with self.subTest(name):
                with open(book, "wb") as f:
                    f.write(data)
                self.drv.click(talk, TALK_BOOK_RADIO)
                poll(lambda: self.drv.items(talk, TALK_TO)[1] == listed, 10, "the Address Book list")
                editor = self.open_editor(talk)
                self.assertEqual(self.entries(editor)[1], listed)
                self.close_editor(editor, CANCEL)
                with open(book, "rb") as f:
                    self.assertEqual(f.read(), data, "Cancel leaves the book as it was")

    def test_a_hand_written_book_and_the_chat_windows_client_menu(self):
        copy = self.bench.start("chat", settings=QUIET)
        book = os.path.join(self.bench.tmp, "chat", "Vesk.vea")
        copy.main_window()
        sock = socket.create_connection(("127.0.0.1", copy.port), timeout=30)
        self.addCleanup(sock.close)
        sock.makefile("rb").readline()
        sock.sendall(b"Veskc 0002 8001 joe\r\n")
        ringing = self.drv.find(cls="#32770", has_control=INCOMING_CALLER, visible=True, timeout=30)
        self.assertIsNotNone(ringing, "the copy did not ring")
        self.drv.click(ringing, ANSWER_CHAT)
        chat = self.drv.find(prefix="<<< ", cls="#32770", has_control=CHAT_REMOTE, visible=True, timeout=30)
        self.assertIsNotNone(chat, "no chat window")
        call = self.drv.text(chat)[len("<<< "):].rsplit(" (", 1)[0]
        self.assertTrue(call.startswith("joe@"), call)

        # F12 in a pane shows the call's record.
        self.press_f12(chat, CHAT_LOCAL)
        dump = self.report("Debug Info")
        text = self.drv.text(dump, REPORT_TEXT)
        self.assertIn("\nsign: 0x2bd00f42\n", text)
        self.assertIn("\naddr: 127.0.0.1\n", text)
        self.assertIn("\ncall: %s\n" % call, text)
        self.drv.click(dump, REPORT_OH)
        self.assertTrue(self.drv.gone(dump, 10))

        # Mixed line ends, an empty line, a case duplicate and the caller in other letters.
        other_case = call.swapcase().encode()
        with open(book, "wb") as f:
            f.write(b"zed\n" + other_case + b"\r\n\r\nalice:2000\nZED\r\n\nmac\rlast")
        self.drv.command(chat, CMD_ADDRESS_BOOK)
        editor = self.editor()
        self.assertEqual(self.drv.text(editor), EDITING)
        sel, items = self.entries(editor)
        self.assertEqual(items, ["alice:2000", other_case.decode(), "last", "mac", "zed"])
        self.assertEqual(sel, 1, "the caller's entry, found ignoring case")
        self.assertEqual(self.drv.text(editor, ENTRIES), call)
        self.assertEqual(self.fields(editor)[:2], ("joe", call.split("@", 1)[1]))
        self.bench.shot("from-chat")
        self.close_editor(editor, OK)
        with open(book, "rb") as f:
            self.assertEqual(f.read(), b"alice:2000\r\n" + other_case + b"\r\nlast\r\nmac\r\nzed\r\n")
        self.assertTrue(self.drv.exists(chat), "the chat window stays")

    def test_two_copies_and_a_lock_left_by_a_killed_copy(self):
        first = self.bench.start("first", settings=QUIET)
        book = os.path.join(self.bench.tmp, "first", "Vesk.vea")
        with open(book, "wb") as f:
            f.write(b"pc1\r\npc2\r\n")
        second = self.bench.start("second", settings=dict(QUIET, AddrFil=vb.z_path(book)))
        first_talk = self.open_talk(first)
        first_editor = self.open_editor(first_talk)
        self.assertEqual(self.drv.text(first_editor), EDITING)

        # The second copy reads, but writes nothing.
        second_talk = self.open_talk(second)
        second_editor = self.open_editor(second_talk, others=(first_editor,))
        self.assertEqual(self.drv.text(second_editor), READ_ONLY)
        self.fill(second_editor, host="pc3")
        self.press(second_editor, ADD, lambda b, n: len(n[1]) == 3)
        self.bench.shot("read-only")
        self.close_editor(second_editor, OK)
        with open(book, "rb") as f:
            self.assertEqual(f.read(), b"pc1\r\npc2\r\n")
        self.assertFalse(writable(book), "the first editor still holds the book")

        # The holder is killed: its lock dies with it, the attribute stays.
        first.kill()
        self.assertFalse(writable(book))
        editor = self.open_editor(second_talk, take_back=ID_YES)
        self.assertEqual(self.drv.text(editor), EDITING)
        self.fill(editor, host="pc3")
        self.press(editor, ADD, lambda b, n: len(n[1]) == 3)
        self.close_editor(editor, OK)
        with open(book, "rb") as f:
            self.assertEqual(f.read(), b"pc1\r\npc2\r\npc3\r\n")
        self.assertTrue(writable(book))

        # A book the user made read-only stays so when they say No.
        os.chmod(book, 0o444)
        editor = self.open_editor(second_talk, take_back=ID_NO)
        self.assertEqual(self.drv.text(editor), READ_ONLY)
        self.close_editor(editor, OK)
        self.assertEqual(stat.S_IMODE(os.stat(book).st_mode), 0o444)

    def test_a_missing_book_declined_gives_no_file(self):
        copy = self.bench.start("nofile", settings=QUIET)
        book = os.path.join(self.bench.tmp, "nofile", "Vesk.vea")
        talk = self.open_talk(copy)
        editor = self.open_editor(talk, to="pc9", create=ID_NO)
        self.assertEqual(self.drv.text(editor), NO_FILE)
        self.fill(editor, host="pc9")
        self.press(editor, ADD, lambda b, n: len(n[1]) == 1)
        # Ok asks again; the file is made, but this editor did not open it for writing.
        self.drv.click(editor, OK)
        self.answer("Ok to create New Address Book?", ID_YES)
        self.assertTrue(self.drv.gone(editor, 15))
        self.assertEqual(os.path.getsize(book), 0)

    def test_long_lines_are_saved_cut_and_no_to_recreating_the_book_saves_nothing(self):
        copy = self.bench.start("long", settings=QUIET)
        book = os.path.join(self.bench.tmp, "long", "Vesk.vea")
        # Lines past 512 characters once overran the system's conversion buffer at Ok.
        long_lines = ["m" * 600, "n" * 2000]
        with open(book, "wb") as f:
            f.write(("pc1\r\n" + "\r\n".join(long_lines) + "\r\n").encode())
        talk = self.open_talk(copy)
        editor = self.open_editor(talk, to="pc1")
        self.assertEqual(self.drv.text(editor), EDITING)
        # Reading keeps 557 characters of a line; writing keeps 279.
        self.assertEqual(self.entries(editor), (2, ["m" * 557, "n" * 557, "pc1"]))
        self.select(editor, 0)
        self.close_editor(editor, OK)
        self.assertTrue(copy.running())
        with open(book, "rb") as f:
            self.assertEqual(f.read(), ("m" * 279 + "\r\n" + "n" * 279 + "\r\npc1\r\n").encode())

        # The book goes away while an editor holds it; No at Ok must write nothing.
        editor = self.open_editor(talk, to="pc1")
        self.assertEqual(self.drv.text(editor), EDITING)
        os.remove(book)
        self.drv.click(editor, OK)
        self.answer("Ok to create New Address Book?", ID_NO)
        report = self.drv.find(cls="#32770", has_control=REPORT_OH, visible=True, timeout=20)
        self.assertIsNotNone(report, "nothing said that the book was not saved")
        self.assertIn("The address book was not saved.", self.drv.text(report, REPORT_TEXT))
        self.bench.shot("not-saved")
        self.drv.click(report, REPORT_OH)
        self.assertTrue(self.drv.gone(report, 10))
        self.assertFalse(os.path.exists(book))
        self.assertTrue(self.drv.exists(editor), "the edited list stays open")
        self.assertEqual(len(self.entries(editor)[1]), 3)
        self.close_editor(editor, CANCEL)
        self.assertFalse(os.path.exists(book))


if __name__ == "__main__":
    vb.main()
