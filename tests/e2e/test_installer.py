# The first install takes the prefix's folders as they are; its own Wine prefix keeps it apart from other suites.
# ctest: TIMEOUT 400
"""vesk-install under Wine, in a prefix of its own: the folders it proposes, a first
install (every file byte-identical, both shortcuts read back field by field, the
program started shown normally with /v2, going to the tray when minimised), then a
second install over that running copy while it has an unread message: the copy asks
its user, its question brought to the front, who answers late, the
installer stays alive, reports the program file in use, and Retry copies it once the
copy has gone; with the boxes unticked the shortcuts are removed and the program
starts without arguments."""

import filecmp
import os
import shutil
import subprocess
import time

import installer_prefix as ip
import shell_link
import vesk_bench as vb
from vesk_bench import poll

FOLDER, START_MENU, START_MENU_PATH, AUTOSTART, AUTOSTART_PATH, TRAY = 1010, 1005, 1011, 1002, 1012, 1003
INSTALL, DONT_INSTALL, STATUS = 1009, 1008, 1013
WM_SYSCOMMAND, SC_MINIMIZE = 0x0112, 61472
IDOK, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO = 1, 3, 4, 5, 6, 7
BOX_TEXT = 65535
WM_NULL = 0
QUESTION_NO = 7
CAPTION = "INSTALL VESK VERSION 1.4"
FILES = ["Vesk.exe", "vesktips.deu", "veskhelp.eng", "vesktips.eng", "vesktips.esp", "vesktips.fra",
         "vesk.gif", "vesk.htm", "CREDITS.txt", "README.txt", "README.html", "WHATSNEW.txt",
         "filein.wav", "mesgin.wav", "ringin.wav", "ringout.wav"]


class Installer(vb.VeskCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A display of its own, so that the shared desktop does not cover the installer's.
        cls.xvfb_pid, cls.display = vb._start_xvfb()
        ip.prepare(cls.display)
        cls.idrv = ip.Driver(cls.display)
        cls.user = ip.user_folder()
        cls.appdata = os.path.join(cls.user, "AppData", "Roaming")
        cls.target = os.path.join(cls.appdata, "Vesk")
        programs = os.path.join(cls.appdata, "Microsoft", "Windows", "Start Menu", "Programs")
        cls.links = {"programs": os.path.join(programs, "Vesk.lnk"),
                     "startup": os.path.join(programs, "StartUp", "Vesk.lnk")}
        # Nothing of an earlier run: the install starts from a clean user.
        shutil.rmtree(cls.target, ignore_errors=True)
        for link in cls.links.values():
            with vb.contextlib.suppress(FileNotFoundError):
                os.remove(link)
        # The download, as the Windows build gathers it: exactly the programs and their files.
        cls.download = os.path.join(vb.win_dir(), "dist", "Vesk-1.42")
        if sorted(os.listdir(cls.download)) != sorted(FILES + ["vesk-install.exe"]):
            raise AssertionError("the download folder holds %r" % sorted(os.listdir(cls.download)))

    @classmethod
    def tearDownClass(cls):
        ip.end(cls.display)
        ip.stop_display(cls.xvfb_pid)
        super().tearDownClass()

    # ---- helpers

    def start_installer(self, folder=None):
        folder = folder or self.download
        log = open(os.path.join(self.bench.tmp, "installer.log"), "ab")
        proc = subprocess.Popen(["wine", os.path.join(folder, "vesk-install.exe")], env=self.idrv.env,
                                cwd=folder, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                start_new_session=True)
        log.close()
        self.addCleanup(self.end_process, proc)
        dialog = self.idrv.find(caption=CAPTION, visible=True, timeout=60)
        self.assertIsNotNone(dialog, "the installer's dialog did not appear")
        return proc, dialog

    def end_process(self, proc):
        if proc.poll() is None:
            proc.kill()
            proc.wait(10)

    def box(self, caption, part, timeout=30):
        box = self.idrv.find(caption=caption, cls="#32770", visible=True, timeout=timeout)
        self.assertIsNotNone(box, "no box %r" % caption)
        self.assertIn(part, self.idrv.text(box, BOX_TEXT))
        return box

    def answer(self, box, button):
        self.idrv.click(box, button)
        self.assertTrue(self.idrv.gone(box, 20))

    def alive(self, window):
        """The window answers a message within two seconds."""
        return self.idrv.run("send", window, WM_NULL, 0, 0, "--timeout", 2000)[0] == 0

    def running_program(self, part="\\vesk\\vesk.exe"):
        """(pid, command line) of a program in the prefix whose command line holds `part`
        (vesk.exe started from the install folder), or None."""
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open("/proc/%s/cmdline" % name, "rb") as f:
                    line = f.read().replace(b"\0", b" ").decode("latin-1").strip()
                with open("/proc/%s/environ" % name, "rb") as f:
                    env = f.read().split(b"\0")
            except OSError:
                continue
            if ("WINEPREFIX=" + ip.prefix_dir()).encode() in env and part in line.lower():
                return int(name), line
        return None

    def shot(self, name):
        self.idrv.run("settle")
        path = os.path.join(vb.shots_dir(), "installer-%s.png" % name)
        os.makedirs(vb.shots_dir(), exist_ok=True)
        xwd = subprocess.Popen(["xwd", "-display", self.display, "-root", "-silent"], stdout=subprocess.PIPE,
                               stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["convert", "xwd:-", path], stdin=xwd.stdout, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        xwd.stdout.close()
        xwd.wait(60)

    def installed_files_match(self):
        for name in FILES:
            path = os.path.join(self.target, name)
            self.assertTrue(os.path.isfile(path), name)
            self.assertTrue(filecmp.cmp(os.path.join(self.download, name), path, shallow=False), name)

    def check_link(self, path, arguments):
        link = shell_link.read(path)
        folder = ip.windows_path(self.target)
        self.assertEqual(link["target"].lower(), (folder + "\\vesk.exe").lower())
        self.assertEqual(link["arguments"], arguments)
        self.assertEqual(link["show"], 7)
        self.assertEqual(link["working_dir"], folder)
        self.assertEqual(link["description"], "Vesk Client Server")
        self.assertEqual(link["icon_location"].lower(), (folder + "\\vesk.exe").lower())
        self.assertEqual(link["icon_index"], 0)

    def write_settings(self):
        """The installed copy's settings: data kept in the test's folder, introduction seen."""
        os.makedirs(self.target, exist_ok=True)
        values = self.bench.data_settings(os.path.join(self.bench.tmp, "installed"))
        values.update({"ReadIntro": "3", "MesgPopup": "0", "MesgRing": "0", "MesgFlash": "0"})
        vb.write_ini(os.path.join(self.target, "Vesk.ini"), values)

    # ---- the test

    def test_install_then_install_again_over_the_running_copy(self):
        self.write_settings()
        proc, dialog = self.start_installer()
        self.assertEqual(self.idrv.text(dialog, FOLDER), ip.windows_path(self.target))
        programs = ip.windows_path(os.path.dirname(self.links["programs"]))
        startup = ip.windows_path(os.path.dirname(self.links["startup"]))
        self.assertEqual(self.idrv.text(dialog, START_MENU_PATH), programs + "\\Vesk")
        self.assertEqual(self.idrv.text(dialog, AUTOSTART_PATH), startup + "\\Vesk")
        for box in (START_MENU, AUTOSTART, TRAY):
            self.assertEqual(self.idrv.checked(dialog, box), 1)
        self.shot("dialog")

        # First install, everything ticked.
        self.idrv.click(dialog, INSTALL)
        self.answer(self.box("Please confirm", "Vesk will be installed in\n\n" + ip.windows_path(self.target)),
                    IDOK)
        self.answer(self.box("Installation is complete", "Would you like to start Vesk Now?"), IDYES)
        self.assertEqual(proc.wait(30), 0)
        self.installed_files_match()
        for link in self.links.values():
            self.check_link(link, " /v2")
        started = poll(self.running_program, 30, "the installed program to start")
        self.assertTrue(started[1].endswith(" /v2"), started[1])
        ipc = self.idrv.find(caption="Vesk:ipc:54637", cls="Vesk:ipc:54637", timeout=30)
        self.assertIsNotNone(ipc, "the installed copy's hidden window")
        # Shown normally; " /v2" sends it to the tray when the user minimises it.
        main = self.idrv.find(prefix="Vesk ", cls="#32770", visible=True, timeout=30)
        self.assertIsNotNone(main, "the started program shows no window")
        self.assertFalse(self.idrv.rect(main)["iconic"])
        self.idrv.post(main, WM_SYSCOMMAND, SC_MINIMIZE, 0)
        poll(lambda: not self.idrv.rect(main)["visible"], 20, "the copy to go to the tray")

        # A message arrives and stays unread.
        vb.peer_message(54637, "read me before you go")
        poll(lambda: self.idrv.text(main) == "Vesk 0/+1", 20, "one unread message")

        # Second install over the running copy, every box unticked.
        proc, dialog = self.start_installer()
        for box in (START_MENU, AUTOSTART, TRAY):
            self.idrv.check(dialog, box, 0)
        self.idrv.click(dialog, INSTALL)
        self.answer(self.box("Please confirm", "Vesk will be installed in"), IDOK)
        # The copy asks its user; the installer waits with its window alive.
        question = self.idrv.find(cls="#32770", has_control=QUESTION_NO, visible=True, timeout=30)
        self.assertIsNotNone(question, "the running copy did not ask whether to quit")
        asked = time.monotonic()
        # Its question comes to the front, and the installer says what it waits for.
        poll(lambda: self.idrv.foreground() == question, 20, "the copy's question in front")
        poll(lambda: "Vesk is waiting for an answer" in self.idrv.text(dialog, STATUS), 20, "the status line")
        self.shot("question-in-front")
        in_use = None
        while in_use is None:
            self.assertTrue(self.alive(dialog), "the installer stopped answering while it waited")
            in_use = self.idrv.find(caption="Error", cls="#32770", visible=True, timeout=1)
            self.assertLess(time.monotonic() - asked, 60, "the installer never went on copying")
        waited = time.monotonic() - asked
        self.assertGreater(waited, 9, "the installer did not wait for the copy")
        self.assertIn("FAILED while copying to\n" + ip.windows_path(self.target) + "\\Vesk.exe",
                      self.idrv.text(in_use, BOX_TEXT))
        self.shot("in-use")
        # The user finally answers the copy, which ends; Retry then copies the program.
        self.idrv.click(question, IDYES)
        poll(lambda: self.running_program() is None, 30, "the running copy to end")
        self.answer(in_use, IDRETRY)
        self.answer(self.box("Installation is complete", "Would you like to start Vesk Now?"), IDYES)
        self.assertEqual(proc.wait(30), 0)
        self.installed_files_match()
        for link in self.links.values():
            self.assertFalse(os.path.exists(link), "unticking removes %s" % link)
        started = poll(self.running_program, 30, "the program to start again")
        self.assertFalse(started[1].endswith("/v2"), started[1])
        main = self.idrv.find(prefix="Vesk ", cls="#32770", visible=True, timeout=30)
        self.assertIsNotNone(main, "the program started again shows no window")
        self.assertFalse(self.idrv.rect(main)["iconic"], "the program is shown normally")
        self.idrv.post(self.idrv.find(caption="Vesk:ipc:54637", cls="Vesk:ipc:54637", timeout=10), 0x8006)
        poll(lambda: self.running_program() is None, 30, "the copy to close")

    def test_the_installer_is_a_32_bit_program_that_asks_for_no_administrator(self):
        exe = os.path.join(self.download, "vesk-install.exe")
        kind = subprocess.run(["file", "-b", exe], capture_output=True, text=True, timeout=30).stdout
        self.assertTrue(kind.startswith("PE32 executable (GUI) Intel 80386"), kind)
        with open(exe, "rb") as f:
            self.assertIn(b'<requestedExecutionLevel level="asInvoker"', f.read())

    def test_missing_file_ignored_or_aborted(self):
        partial = os.path.join(self.bench.tmp, "partial")
        shutil.copytree(self.download, partial)
        os.remove(os.path.join(partial, "vesk.gif"))
        self.write_settings()
        with vb.contextlib.suppress(FileNotFoundError):
            os.remove(os.path.join(self.target, "vesk.gif"))

        # Ignore leaves the file out and goes on to the shortcuts.
        proc, dialog = self.start_installer(partial)
        self.idrv.click(dialog, INSTALL)
        self.answer(self.box("Please confirm", "Vesk will be installed in"), IDOK)
        missing = self.box("Error", "FAILED while copying to\n" + ip.windows_path(self.target) + "\\vesk.gif")
        self.answer(missing, IDIGNORE)
        self.answer(self.box("Installation is complete", "Would you like to start Vesk Now?"), IDNO)
        self.assertEqual(proc.wait(30), 0)
        self.assertFalse(os.path.exists(os.path.join(self.target, "vesk.gif")))
        self.assertTrue(os.path.exists(os.path.join(self.target, "WHATSNEW.txt")))
        for link in self.links.values():
            self.check_link(link, " /v2")
            os.remove(link)

        # Abort ends the installation there: no shortcuts, no start, the dialog stays.
        proc, dialog = self.start_installer(partial)
        self.idrv.click(dialog, INSTALL)
        self.answer(self.box("Please confirm", "Vesk will be installed in"), IDOK)
        self.answer(self.box("Error", "vesk.gif"), IDABORT)
        poll(lambda: self.idrv.ok("enabled", dialog, INSTALL).strip() == "1", 20, "the dialog to take input again")
        for link in self.links.values():
            self.assertFalse(os.path.exists(link))
        self.assertIsNone(self.idrv.find(caption="Installation is complete", timeout=1))
        self.assertIsNone(self.running_program())
        self.idrv.click(dialog, DONT_INSTALL)
        self.answer(self.box("Vesk", "Vesk was NOT installed"), IDOK)
        self.assertEqual(proc.wait(30), 0)

    def test_do_not_install_copies_nothing(self):
        target = os.path.join(self.appdata, "Vesk")
        before = sorted(os.listdir(target)) if os.path.isdir(target) else None
        proc, dialog = self.start_installer()
        # The read-me opens in the user's text viewer.
        self.idrv.click(dialog, 1004)
        poll(lambda: self.running_program("readme.txt"), 30, "README.txt to open")
        viewer = self.idrv.find(caption="README.txt - Notepad", visible=True, timeout=30)
        self.assertIsNotNone(viewer, "no window shows README.txt")
        self.idrv.close(viewer)
        poll(lambda: self.running_program("readme.txt") is None, 20, "the viewer to close")
        self.idrv.click(dialog, DONT_INSTALL)
        self.answer(self.box("Vesk", "Vesk was NOT installed"), IDOK)
        self.assertEqual(proc.wait(30), 0)
        after = sorted(os.listdir(target)) if os.path.isdir(target) else None
        self.assertEqual(before, after)


if __name__ == "__main__":
    vb.main()
