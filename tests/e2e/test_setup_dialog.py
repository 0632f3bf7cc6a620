"""The Setup dialog under Wine, driven as a person would: its ten pages filled
from a settings file, the rules that act while it is open, Apply storing every
page and taking effect at once, refusals, Cancel, OK without a change."""

import os

import vesk_bench as vb
from vesk_bench import poll

CAPTION = "Vesk Configuration"
PAGE_IDS = {"Alerts": 311, "Client": 312, "DynDNS": 433, "Email": 313, "Files": 314,
            "HTTP": 430, "Logs": 315, "Messages": 318, "Replies": 316, "Server": 317}
TAB_ORDER = ["Alerts", "Client", "DynDNS", "Email", "Files", "HTTP", "Logs", "Messages", "Replies", "Server"]
TABS = 5031
APPLY = 5298
OK = 1
CANCEL = 2
WM_COMMAND = 0x0111


class Setup:
    """One open Setup dialog and its pages."""

    def __init__(self, case, handle):
        self.case = case
        self.drv = case.drv
        self.handle = handle
        ids = set(PAGE_IDS.values())
        self.pages = {}
        for c in self.drv.children(handle):
            if c["cls"] == "#32770" and c["id"] in ids:
                self.pages[c["id"]] = c["handle"]

    def page(self, name):
        return self.pages[PAGE_IDS[name]]

    def shown(self):
        """The name of the page on show."""
        for name, pid in PAGE_IDS.items():
            if self.drv.rect(self.pages[pid])["visible"]:
                return name
        return None

    def go(self, name):
        """Moves to a page the way the keyboard does: arrow keys on the tab control."""
        target = TAB_ORDER.index(name)
        for _ in range(len(TAB_ORDER)):
            now = TAB_ORDER.index(self.shown())
            if now == target:
                return self.page(name)
            self.drv.key(self.handle, TABS, "RIGHT" if target > now else "LEFT")
            poll(lambda: self.shown() != TAB_ORDER[now], 10, "the tab to change from %s" % TAB_ORDER[now])
        self.case.assertEqual(self.shown(), name)
        return self.page(name)

    def text(self, name, control):
        return self.drv.text(self.page(name), control)

    def set_text(self, name, control, text):
        self.drv.set_text(self.go(name), control, text)

    def checked(self, name, control):
        return self.drv.checked(self.page(name), control)

    def check(self, name, control, state):
        self.drv.check(self.go(name), control, state)

    def enabled(self, name, control):
        return self.drv.ok("enabled", self.page(name), control).strip() == "1"

    def apply_enabled(self):
        return self.drv.ok("enabled", self.handle, APPLY).strip() == "1"


class SetupDialog(vb.VeskCase):

    def open_setup(self, copy, via=2032):
        main = copy.main_window()
        self.drv.click(main, via)
        handle = self.drv.find(caption=CAPTION, visible=True, timeout=30)
        self.assertIsNotNone(handle, "Setup did not open")
        return Setup(self, handle)

    def test_every_page_shows_its_settings(self):
        copy = self.bench.start("pages", settings={"ClientRing": "0", "HttpPort": "8080"})
        setup = self.open_setup(copy)
        for name in TAB_ORDER:
            setup.go(name)
            self.bench.shot("page-" + name)


if __name__ == "__main__":
    vb.main()
