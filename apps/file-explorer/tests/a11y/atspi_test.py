#!/usr/bin/env python3
"""Files as a screen reader sees it: its accessibility tree read over AT-SPI with pyatspi.

Usage: atspi_test.py PATH_TO_FILE_EXPLORER
The test class starts a display (Xvfb), a private session bus (dbus-daemon) and the accessibility
bus (at-spi-bus-launcher, which brings the registry); each test starts a real file-explorer on
them with its own home folder, drives it with xdotool and reads it as a reader would. Everything
is stopped and removed afterwards.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = None
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# Bounded waits: how long to poll for something the program does, so that a broken program
# fails the test instead of hanging it. They never decide a test's outcome on their own.
WAIT = 60

# English texts of the catalogue the tree is read by.
ACTIVITY = "Folder status"
LIST = "Files"
TRY_AGAIN = "Try Again"
DELETE_PERMANENTLY = "Delete Permanently"
LOAD_ERROR = "Couldn’t open this folder: "
ONLINE_ONLY = "Online only"
SEARCH = "Search"
SEARCH_RESULTS = "Search results"

pyatspi = None  # imported once the test's buses are in the environment
GLib = None


def free_display():
    for number in range(90, 200):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists("/tmp/.X%d-lock" % number):
            return number
    raise unittest.SkipTest("no free X display number")


def poll(condition, timeout=WAIT, pump=True):
    """Polls `condition` (running the GLib main loop between tries, so that AT-SPI events
    arrive) until it returns something true or `timeout` passes; returns its last answer."""
    deadline = time.monotonic() + timeout
    while True:
        if pump:
            while GLib.MainContext.default().iteration(False):
                pass
        try:
            answer = condition()
        except GLib.GError:
            answer = None  # the object went away while it was read; read again
        if answer or time.monotonic() > deadline:
            return answer
        time.sleep(0.1)


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def find(accessible, role, name=None, depth=6):
    """The first node below `accessible` (breadth first, eager parts only) with `role` and, if
    given, `name`. Lists are not walked into: their rows are many."""
    level = [accessible]
    for _ in range(depth):
        below = []
        for node in level:
            for child in children(node):
                if child.getRole() == role and (name is None or child.name == name):
                    return child
                if child.getRole() != pyatspi.ROLE_LIST:
                    below.append(child)
        level = below
    return None


def text_of(accessible):
    return accessible.queryText().getText(0, -1)


def tree_lines(accessible, depth=0, max_depth=4, max_children=6):
    lines = ["%s%s %r" % ("  " * depth, accessible.getRoleName(), accessible.name)]
    if depth == max_depth:
        return lines
    count = accessible.childCount
    for i in range(min(count, max_children)):
        lines += tree_lines(accessible.getChildAtIndex(i), depth + 1, max_depth, max_children)
    if count > max_children:
        lines.append("%s… %d more" % ("  " * (depth + 1), count - max_children))
    return lines


class AtspiTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.class_root = tempfile.mkdtemp(prefix="files-atspi-")
        cls.addClassCleanup(shutil.rmtree, cls.class_root, True)
        cls.start_display()
        cls.start_session_bus()
        cls.start_accessibility_bus()
        global pyatspi, GLib
        import pyatspi as imported
        from gi.repository import Atspi
        from gi.repository import GLib as glib
        pyatspi, GLib = imported, glib
        # A sanitised build answers slowly; libatspi's default of under a second would fail calls.
        Atspi.set_timeout(20000, 30000)

    @classmethod
    def stop(cls, process):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    @classmethod
    def start_display(cls):
        if not shutil.which("Xvfb"):
            raise unittest.SkipTest("Xvfb is not installed")
        number = free_display()
        cls.display = ":%d" % number
        log = open(os.path.join(cls.class_root, "xvfb.log"), "w")
        cls.addClassCleanup(log.close)
        xvfb = subprocess.Popen(["Xvfb", cls.display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                stdout=log, stderr=subprocess.STDOUT)
        cls.addClassCleanup(cls.stop, xvfb)
        deadline = time.monotonic() + 20
        while not os.path.exists("/tmp/.X11-unix/X%d" % number):
            if xvfb.poll() is not None or time.monotonic() > deadline:
                raise unittest.SkipTest("Xvfb could not start on %s" % cls.display)
            time.sleep(0.1)

    @classmethod
    def start_session_bus(cls):
        cls.runtime = os.path.join(cls.class_root, "runtime")
        os.makedirs(cls.runtime, mode=0o700)
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             capture_output=True, text=True, check=True, timeout=20).stdout.split()
        address, pid = out[0], int(out[1])
        cls.addClassCleanup(os.kill, pid, signal.SIGTERM)
        # Both this process (libatspi) and the program read these.
        os.environ.update(DBUS_SESSION_BUS_ADDRESS=address, DISPLAY=cls.display, XDG_RUNTIME_DIR=cls.runtime)
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)

    @classmethod
    def gdbus(cls, *arguments):
        return subprocess.run(["gdbus", "call", "--session", *arguments], capture_output=True, text=True, timeout=30)

    @classmethod
    def start_accessibility_bus(cls):
        if not os.access(BUS_LAUNCHER, os.X_OK):
            raise unittest.SkipTest("at-spi2-core's bus launcher is not installed")
        log = open(os.path.join(cls.class_root, "a11y-bus.log"), "w")
        cls.addClassCleanup(log.close)
        # Its own process group: the launcher starts the accessibility bus, which starts the
        # registry; stopping the group stops them all.
        launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately", "--a11y=1"], stdout=log,
                                    stderr=subprocess.STDOUT, start_new_session=True)
        cls.addClassCleanup(cls.stop_group, launcher)
        bus = ("--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus")
        deadline = time.monotonic() + 30
        while cls.gdbus(*bus, "--method", "org.a11y.Bus.GetAddress").returncode != 0:
            if launcher.poll() is not None or time.monotonic() > deadline:
                raise unittest.SkipTest("the accessibility bus could not start")
            time.sleep(0.2)
        # What a desktop sets when a screen reader runs; Qt turns its bridge on for it.
        cls.gdbus(*bus, "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", "<true>")

    @classmethod
    def stop_group(cls, process):
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="files-atspi-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                        XDG_DATA_HOME=os.path.join(self.root, "data"), XDG_STATE_HOME=os.path.join(self.root, "state"),
                        QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.env.pop("VASK_WORKSPACE_ROOTS", None)

    def make_folder(self, *names):
        folder = os.path.join(self.home, "Work")
        os.makedirs(folder)
        for name in names:
            with open(os.path.join(folder, name), "w") as f:
                f.write(name)
        return folder

    def launch(self, folder):
        """Starts Files on `folder`; returns its window's accessible once it lists the folder."""
        log = open(os.path.join(self.root, "files.log"), "w")
        self.addCleanup(log.close)
        self.process = subprocess.Popen([PROGRAM, folder], env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                        cwd=self.home)
        self.addCleanup(self.stop, self.process)
        window = poll(self.find_window)
        self.assertIsNotNone(window, "Files never showed its window over AT-SPI")
        return window

    def find_window(self):
        self.assertIsNone(self.process.poll(), "file-explorer exited")
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            if app is not None and app.get_process_id() == self.process.pid:
                for window in children(app):
                    if window.getRole() == pyatspi.ROLE_FRAME and window.childCount > 0:
                        return window
        return None

    def key(self, *keys):
        """Types `keys` into the program's window, as a user would."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                               capture_output=True, text=True, timeout=30, env=self.env)
        windows = found.stdout.split()
        self.assertTrue(windows, "xdotool found no window of file-explorer")
        subprocess.run(["xdotool", "windowfocus", "--sync", windows[0]], check=True, timeout=30, env=self.env)
        subprocess.run(["xdotool", "key", "--delay", "50", *keys], check=True, timeout=30, env=self.env)

    def activity(self, window):
        node = find(window, pyatspi.ROLE_STATUS_BAR, ACTIVITY)
        self.assertIsNotNone(node, "no activity status bar")
        return node

    def file_list(self, window):
        node = poll(lambda: find(window, pyatspi.ROLE_LIST, LIST))
        self.assertIsNotNone(node, "no file list")
        return node

    def listen(self, event_type):
        """Collects the AT-SPI events of `event_type` from now on."""
        received = []
        listener = received.append
        pyatspi.Registry.registerEventListener(listener, event_type)
        self.addCleanup(pyatspi.Registry.deregisterEventListener, listener, event_type)
        return received

    def test_the_window_lists_the_folder_with_descriptions_and_its_activity(self):
        folder = self.make_folder("alpha.txt", "beta.txt", "gamma.txt")
        # In a workspace a file's synchronisation state is part of its description.
        os.setxattr(os.path.join(folder, "beta.txt"), "user.vask.sync", b"projected")
        self.env["VASK_WORKSPACE_ROOTS"] = folder
        window = self.launch(folder)
        files = self.file_list(window)
        self.assertTrue(poll(lambda: files.childCount == 3), files.childCount)
        print("\nAT-SPI tree of the window:\n" + "\n".join(tree_lines(window)), file=sys.stderr)

        self.assertEqual(window.name, "Files")
        self.assertEqual(text_of(self.activity(window)), "3 items")
        rows = {row.name: row for row in children(files)}
        self.assertEqual(sorted(rows), ["alpha.txt", "beta.txt", "gamma.txt"])
        beta = rows["beta.txt"]
        self.assertEqual(beta.getRole(), pyatspi.ROLE_LIST_ITEM)
        self.assertTrue(beta.description.startswith("File, "), beta.description)
        self.assertIn(ONLINE_ONLY, beta.description.split(". "))
        self.assertNotIn(ONLINE_ONLY, rows["alpha.txt"].description)
        self.assertEqual(beta.getIndexInParent(), 1)
        self.assertTrue(beta.getState().contains(pyatspi.STATE_SELECTABLE))
        # The same row is the same object when read again.
        self.assertEqual(files.getChildAtIndex(1), beta)

    def test_moving_the_selection_by_keyboard_moves_the_focus(self):
        folder = self.make_folder("alpha.txt", "beta.txt", "gamma.txt")
        focus_events = self.listen("object:state-changed:focused")
        window = self.launch(folder)
        files = self.file_list(window)
        self.assertTrue(poll(lambda: files.childCount == 3))

        def focused_rows():
            return [e.source.name for e in focus_events
                    if e.detail1 == 1 and e.source is not None and e.source.getRole() == pyatspi.ROLE_LIST_ITEM]

        self.key("Down", "Down")
        # Each key moves the focus one row on (two quick keys may be shown in one frame).
        self.assertTrue(poll(lambda: "beta.txt" in focused_rows()), focused_rows())
        self.assertEqual(focused_rows()[-1], "beta.txt")
        self.assertTrue(set(focused_rows()) <= {"alpha.txt", "beta.txt"}, focused_rows())
        beta = files.getChildAtIndex(1)
        self.assertTrue(beta.getState().contains(pyatspi.STATE_FOCUSED))
        self.assertTrue(beta.getState().contains(pyatspi.STATE_SELECTED))
        self.assertFalse(files.getChildAtIndex(0).getState().contains(pyatspi.STATE_SELECTED))
        status = text_of(self.activity(window))
        self.assertTrue(status.startswith("3 items") and status.endswith("1 selected"), status)

    def test_a_sheet_is_a_modal_dialog_with_its_button(self):
        trash = os.path.join(self.root, "data", "Trash")
        os.makedirs(os.path.join(trash, "files"))
        os.makedirs(os.path.join(trash, "info"))
        with open(os.path.join(trash, "files", "old.txt"), "w") as f:
            f.write("old")
        with open(os.path.join(trash, "info", "old.txt.trashinfo"), "w") as f:
            f.write("[Trash Info]\nPath=%s\nDeletionDate=2024-01-02T03:04:05\n" % os.path.join(self.home, "old.txt"))
        window = self.launch(os.path.join(trash, "files"))
        files = self.file_list(window)
        self.assertTrue(poll(lambda: files.childCount == 1))
        # In the Trash, Delete asks before deleting for good.
        self.key("Down", "Delete")
        dialog = poll(lambda: find(window, pyatspi.ROLE_DIALOG))
        self.assertIsNotNone(dialog, "no dialog after Delete in the Trash")
        self.assertTrue(dialog.getState().contains(pyatspi.STATE_MODAL))
        self.assertTrue(dialog.name)
        self.assertIsNotNone(find(dialog, pyatspi.ROLE_PUSH_BUTTON, DELETE_PERMANENTLY))
        # While the sheet is open it is all the window shows.
        self.assertEqual([child.getRole() for child in children(window)], [pyatspi.ROLE_DIALOG])
        self.assertTrue(os.path.exists(os.path.join(trash, "files", "old.txt")))

    def test_try_again_is_pressed_through_its_action(self):
        folder = self.make_folder("alpha.txt")
        text_events = self.listen("object:text-changed")
        window = self.launch(folder)
        activity = self.activity(window)
        self.assertTrue(poll(lambda: text_of(activity) == "1 item"), text_of(activity))

        # The folder goes away: the reload shows why, with a button to try again.
        shutil.rmtree(folder)
        self.key("F5")
        retry = poll(lambda: find(window, pyatspi.ROLE_PUSH_BUTTON, TRY_AGAIN))
        self.assertIsNotNone(retry, "no Try Again button after the folder went away")
        self.assertTrue(text_of(activity).startswith(LOAD_ERROR), text_of(activity))
        self.assertTrue(poll(lambda: any(e.source == activity for e in text_events)),
                        "the activity's change was not announced")

        self.make_folder("alpha.txt", "beta.txt")
        action = retry.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        self.assertIn("Press", names)
        self.assertTrue(action.doAction(names.index("Press")))
        self.assertEqual(poll(lambda: text_of(activity) == "2 items" and text_of(activity)), "2 items")
        self.assertTrue(poll(lambda: find(window, pyatspi.ROLE_PUSH_BUTTON, TRY_AGAIN) is None))
        self.assertEqual(self.file_list(window).childCount, 2)

    def test_the_search_field_lists_results_with_their_count_and_the_arrows_move_the_focus(self):
        folder = self.make_folder("alpha.txt")
        for name in ("Documents", "Downloads"):
            os.makedirs(os.path.join(self.home, name))
        focus_events = self.listen("object:state-changed:focused")
        text_events = self.listen("object:text-changed")
        window = self.launch(folder)
        self.file_list(window)

        def field():
            return find(window, pyatspi.ROLE_TEXT, SEARCH) or find(window, pyatspi.ROLE_ENTRY, SEARCH)

        self.key("ctrl+f")
        entry = poll(field)
        self.assertIsNotNone(entry, "no search field after Primary+F")
        count = poll(lambda: find(window, pyatspi.ROLE_STATUS_BAR, SEARCH_RESULTS))
        self.assertIsNotNone(count, "no result count")
        self.key("d", "o")
        self.assertTrue(poll(lambda: text_of(entry) == "do"), text_of(entry))
        self.assertEqual(poll(lambda: text_of(count) == "2 results" and text_of(count)), "2 results")
        self.assertTrue(poll(lambda: any(e.source == count for e in text_events)), "the count was not announced")
        results = find(window, pyatspi.ROLE_LIST, SEARCH_RESULTS)
        self.assertIsNotNone(results, "no results list")
        items = [item for group in children(results) for item in children(group)]
        self.assertEqual(sorted(item.name for item in items), ["Documents", "Downloads"])
        second = items[1].name
        self.assertEqual(items[1].getRole(), pyatspi.ROLE_LIST_ITEM)
        self.assertEqual(items[1].description, os.path.join(self.home, second))
        self.assertTrue(items[0].getState().contains(pyatspi.STATE_SELECTED))
        self.assertFalse(items[1].getState().contains(pyatspi.STATE_SELECTED))

        # The arrows move the reader's focus through the results; Enter opens the one reached.
        self.key("Down")
        self.assertTrue(poll(lambda: any(e.detail1 == 1 and e.source is not None and e.source.name == second
                                         for e in focus_events)), "the focus never reached " + second)
        self.key("Return")
        self.assertTrue(poll(lambda: field() is None), "the search field stayed open")
        self.assertTrue(poll(lambda: self.activity(window).description.endswith(second)),
                        self.activity(window).description)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
