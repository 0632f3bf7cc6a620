"""The main window under Wine: caption counters, the shutdown question, the
minimise modes and the tray, ServerPersist, and the Available menu entry."""


import vesk_bench as vb
from vesk_bench import poll

WM_COMMAND = 0x0111
WM_SYSCOMMAND = 0x0112
SC_MINIMIZE = 61472
SC_CLOSE = 61536
SC_RESTORE = 61728
ALT_F4_POSITION = 0xFFFFFFFF  # the keyboard's Close carries -1 as its position
QUESTION = "This will shutdown Vesk"


class MainWindow(vb.VeskCase):

    def question(self, timeout=20.0):
        return self.drv.find(caption=QUESTION, cls="#32770", visible=True, timeout=timeout)

    def taskbar_button(self, window):
        """Whether Wine's task bar shows a button for the window (its id is the window's
        handle), or None without a task bar or a button."""
        bars = [w["handle"] for w in self.drv.windows() if w["cls"] == "Shell_TrayWnd"]
        for bar in bars:
            for button in self.drv.children(bar):
                if button["id"] == window:
                    return button["visible"]
        return None

    def test_unread_messages_and_calls_make_shutdown_ask_first(self):
        copy = self.bench.start("unread", settings={"MesgPopup": "0", "MesgFlash": "0"})
        main = copy.main_window()
        vb.peer_message(copy.port, "first")
        vb.peer_message(copy.port, "second")
        poll(lambda: self.drv.text(main) == copy.caption(0, "+2"), 20, "two unread messages in the caption")

        # No leaves everything running as it was.
        self.drv.close(main)
        ask = self.question()
        self.assertIsNotNone(ask, "closing with unread messages asks nothing")
        self.assertEqual(self.drv.text(ask, 5022), "You have 2 unread Messsages.\n\nPlease Confirm, Shutdown now?")
        self.bench.shot("question-unread")
        self.drv.click(ask, 7)
        self.assertTrue(self.drv.gone(ask))
        self.assertTrue(copy.running())
        self.assertEqual(self.drv.text(main), copy.caption(0, "+2"))

        # Looking at the messages makes them seen: the caption shows the total.
        self.drv.command(main, 2033)
        poll(lambda: self.drv.text(main) == copy.caption(0, "2"), 20, "all messages seen")

        # A call in progress is counted, asked about, and Yes ends the program.
        peer = vb.hold_call(copy.port)
        try:
            poll(lambda: self.drv.text(main) == copy.caption(1, "2"), 20, "one call in the caption")
            self.drv.close(main)
            ask = self.question()
            self.assertIsNotNone(ask, "closing during a call asks nothing")
            self.assertEqual(self.drv.text(ask, 5022), "You have 1 active Call.\n\nPlease Confirm, Shutdown now?")
            self.drv.click(ask, 6)
            self.assertEqual(copy.wait_exit(), 0)
        finally:
            peer.close()

    def test_close_without_calls_or_unread_messages_asks_nothing(self):
        copy = self.bench.start("quiet")
        main = copy.main_window()
        # A question would keep it running past the wait.
        self.drv.post(main, WM_SYSCOMMAND, SC_CLOSE, 65536)
        self.assertEqual(copy.wait_exit(), 0)

    def test_server_persist_turns_close_into_minimise(self):
        copy = self.bench.start("persist", settings={"ServerPersist": "1"}, args=("/v1",))
        main = copy.main_window()
        self.drv.post(main, WM_SYSCOMMAND, SC_CLOSE, ALT_F4_POSITION)
        poll(lambda: not self.drv.rect(main)["visible"], 20, "Alt+F4 hides the window (minimise mode 1)")
        self.assertTrue(copy.running())
        self.assertIsNone(self.drv.find(caption=QUESTION, timeout=0.5))

        self.drv.command(main, SC_RESTORE)
        poll(lambda: self.drv.rect(main)["visible"] and not self.drv.rect(main)["iconic"], 20, "restored")
        # A Close that carries no position value shuts down as usual.
        self.drv.post(main, WM_SYSCOMMAND, SC_CLOSE, 0)
        self.assertEqual(copy.wait_exit(), 0)

    def test_server_persist_leaves_the_close_request_to_the_question(self):
        copy = self.bench.start("persist-ipc", settings={"ServerPersist": "1"})
        copy.main_window()
        # The installer's close request still ends it.
        self.assertEqual(self.close_copy(copy), 0)

    def test_tray_mode_minimise_restore_and_the_tray_option(self):
        copy = self.bench.start("tray", args=("/v2",))
        main = copy.main_window()
        self.drv.post(main, WM_SYSCOMMAND, SC_MINIMIZE, 0)
        poll(lambda: not self.drv.rect(main)["visible"], 20, "minimising goes to the tray")
        # The task bar's button goes too (the tray icon keeps the task bar on show).
        poll(lambda: self.taskbar_button(main) in (None, False), 20, "the task-bar button to go")
        self.bench.shot("in-tray")

        self.drv.command(main, SC_RESTORE)
        poll(lambda: self.drv.rect(main)["visible"] and not self.drv.rect(main)["iconic"], 20, "back from the tray")

        # The tray option off: minimising leaves a normal minimised window.
        self.drv.post(main, WM_SYSCOMMAND, 5012, 0)
        self.drv.post(main, WM_SYSCOMMAND, SC_MINIMIZE, 0)
        poll(lambda: self.drv.rect(main)["iconic"] and self.drv.rect(main)["visible"], 20, "minimised normally")
        self.drv.command(main, SC_RESTORE)
        poll(lambda: not self.drv.rect(main)["iconic"], 20, "restored")

        # The tray option on again goes to the tray at once.
        self.drv.command(main, 5012)
        poll(lambda: not self.drv.rect(main)["visible"], 20, "the tray option enters the tray")
        self.assertEqual(self.close_copy(copy), 0)

    def test_available_menu_entry_and_check_box_agree(self):
        copy = self.bench.start("available")
        main = copy.main_window()
        self.drv.post(main, WM_SYSCOMMAND, 2034, 0)
        poll(lambda: self.drv.checked(main, 2034) == 0, 10, "the menu entry clears the check box")
        self.assertEqual(self.drv.text(main, 2034), "Press to allow &incoming chat")
        self.drv.check(main, 2034, 1)
        poll(lambda: self.drv.text(main, 2034) == "&I am accepting chat requests", 10, "accepting again")
        self.drv.post(main, WM_SYSCOMMAND, 2034, 0)
        poll(lambda: self.drv.text(main, 2034) == "Press to allow &incoming chat", 10, "refusing again")
        self.assertEqual(self.drv.checked(main, 2034), 0)
        self.assertEqual(self.close_copy(copy), 0)


if __name__ == "__main__":
    vb.main()
