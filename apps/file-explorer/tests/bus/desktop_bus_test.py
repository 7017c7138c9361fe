#!/usr/bin/env python3
"""Files on a private session bus, driven by gdbus as another program would drive it.

Usage: desktop_bus_test.py PATH_TO_FILE_EXPLORER
Each test gets its own bus (dbus-daemon), its own home folder and a real file-explorer process
on the offscreen platform; everything is stopped and removed afterwards.
"""
import ast
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

PROGRAM = None
RECEIVED_SIM = None  # the received-file service stand-in, when built
INTERFACES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "platform", "bus",
                          "interfaces")
APP = "so.vask.file-explorer"
EXPLORER = ("--dest", APP, "--object-path", "/so/vask/FileExplorer1")
FILE_MANAGER = ("--dest", "org.freedesktop.FileManager1", "--object-path", "/org/freedesktop/FileManager1")
SEARCH = ("--dest", APP, "--object-path", "/so/vask/file_explorer/SearchProvider")


class BusError(Exception):
    pass


class DesktopBusTest(unittest.TestCase):
    def setUp(self):
        # Cleanups run even when setUp fails half-way, so nothing is left running or on disk.
        self.root = tempfile.mkdtemp(prefix="files-bus-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.home = os.path.join(self.root, "home")
        os.makedirs(os.path.join(self.home, "Docs"))
        with open(os.path.join(self.home, "notes.txt"), "w") as f:
            f.write("notes\n")
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             capture_output=True, text=True, check=True, timeout=20).stdout.split()
        self.address, self.bus_pid = out[0], int(out[1])
        self.addCleanup(os.kill, self.bus_pid, signal.SIGTERM)
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address, HOME=self.home,
                        XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                        XDG_DATA_HOME=os.path.join(self.root, "data"),
                        XDG_STATE_HOME=os.path.join(self.root, "state"),
                        XDG_RUNTIME_DIR=self.root, QT_QPA_PLATFORM="offscreen")
        self.env.pop("VASK_WORKSPACE_ROOTS", None)
        self.processes = []
        self.logs = []
        self.addCleanup(self.stop_processes)
        self.first = self.launch(self.home)
        self.wait_for_name(APP)

    def stop_processes(self):
        for process in self.processes:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for log in self.logs:
            log.close()

    def launch(self, *arguments):
        log = open(os.path.join(self.root, "files-%d.log" % len(self.processes)), "w")
        process = subprocess.Popen([PROGRAM, *arguments], env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                   cwd=self.home)
        self.processes.append(process)
        self.logs.append(log)
        return process

    def gdbus(self, target, method, *arguments):
        result = subprocess.run(["gdbus", "call", "--session", *target, "--method", method, *arguments],
                                env=self.env, capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise BusError(result.stderr.strip())
        text = result.stdout.strip()
        if text in ("(true,)", "(false,)"):
            return (text == "(true,)",)
        # gdbus prints typed empty arrays as "@as []" and text variants as <'...'>; without those
        # marks the answer reads as a Python literal.
        text = re.sub(r"<('(?:[^'\\]|\\.)*')>", r"\1", text.replace("@as ", "").replace("@aa{sv} ", ""))
        return ast.literal_eval(text)

    def wait_for_name(self, name):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            owned = self.gdbus(("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus"),
                               "org.freedesktop.DBus.NameHasOwner", name)
            if owned[0]:
                return
            self.assertIsNone(self.first.poll(), "file-explorer exited before taking its bus name")
            time.sleep(0.2)
        self.fail("file-explorer never took the name " + name)

    def view_state(self):
        return json.loads(self.gdbus(EXPLORER, "so.vask.FileExplorer1.ViewState")[0])

    def invoke(self, command, operation, *arguments):
        return self.gdbus(EXPLORER, "so.vask.FileExplorer1.Invoke", command, str(operation), repr(list(arguments)))

    def uri(self, *parts):
        return "file://" + os.path.join(self.home, *parts)

    def test_show_items_opens_the_folder_with_the_item_selected(self):
        self.gdbus(FILE_MANAGER, "org.freedesktop.FileManager1.ShowFolders", repr([self.uri("Docs")]), "")
        self.assertEqual(self.view_state()["directory"], os.path.join(self.home, "Docs"))
        self.gdbus(FILE_MANAGER, "org.freedesktop.FileManager1.ShowItems", repr([self.uri("notes.txt")]), "")
        state = self.view_state()
        self.assertEqual(state["directory"], self.home)
        self.assertEqual(state["selected_names"], ["notes.txt"])
        self.assertEqual(state["app"], APP)
        self.assertEqual(len(state["order_hash"]), 64)

    def test_a_name_that_is_not_utf8_arrives_byte_for_byte(self):
        name = b"caf\xe9.txt"  # Latin-1, not UTF-8
        with open(os.path.join(os.fsencode(self.home), name), "w") as f:
            f.write("x")
        self.gdbus(FILE_MANAGER, "org.freedesktop.FileManager1.ShowItems", repr([self.uri("caf%E9.txt")]), "")
        self.assertEqual(self.view_state()["selected_names"], ["caf\ufffd.txt"])

    def test_published_commands_run_with_their_texts(self):
        self.assertEqual(self.invoke("files.new-folder", 1)[0], "handled")
        self.assertEqual(self.invoke("files.new-folder", 1)[0], "handled")
        self.assertTrue(os.path.isdir(os.path.join(self.home, "New Folder")))
        self.assertTrue(os.path.isdir(os.path.join(self.home, "New Folder 2")))
        outcome, text, invocation = self.invoke("files.nope", 1)
        self.assertEqual((outcome, invocation), ("failed", ""))
        self.assertIn("files.nope", text)
        # The same failure texts as inside the window.
        self.assertEqual(self.invoke("files.rename", 1, "files.entry:0000", "x"),
                         ("failed", "file entry is no longer visible", ""))
        self.assertEqual(self.invoke("files.entry-command", 1, "properties", "files.entry:0"),
                         ("failed", "file entry is no longer visible", ""))
        resources = json.loads(self.gdbus(EXPLORER, "so.vask.FileExplorer1.ListResources")[0])
        kinds = {r["kind"] for r in resources}
        self.assertTrue({"files.folder", "files.entry", "files.place"} <= kinds, kinds)
        entry = next(r for r in resources if r["kind"] == "files.entry" and r["label"] == "notes.txt")
        rename = next(a for a in entry["actions"] if a["id"] == "rename")
        self.assertEqual((rename["command"], rename["operation_type"]), ("files.rename", 1))
        self.assertEqual(self.invoke("files.rename", 1, entry["id"], "renamed.txt")[0], "handled")
        self.assertTrue(os.path.exists(os.path.join(self.home, "renamed.txt")))

    def test_a_second_launch_hands_its_folder_to_the_first(self):
        second = self.launch(os.path.join(self.home, "Docs"))
        self.assertEqual(second.wait(timeout=60), 0)
        self.assertIsNone(self.first.poll())
        self.assertEqual(self.view_state()["directory"], os.path.join(self.home, "Docs"))

    def test_the_search_provider_finds_places_and_opens_them(self):
        self.gdbus(FILE_MANAGER, "org.freedesktop.FileManager1.ShowFolders", repr([self.uri("Docs")]), "")
        ids = self.gdbus(SEARCH, "org.gnome.Shell.SearchProvider2.GetInitialResultSet", "['hom']")[0]
        self.assertTrue(ids)
        metas = self.gdbus(SEARCH, "org.gnome.Shell.SearchProvider2.GetResultMetas", repr(ids))[0]
        self.assertEqual(metas[0]["name"], "Home")
        self.assertEqual(self.gdbus(SEARCH, "org.gnome.Shell.SearchProvider2.GetInitialResultSet", "['zzzz']")[0], [])
        self.gdbus(SEARCH, "org.gnome.Shell.SearchProvider2.ActivateResult", ids[0], "['hom']", "0")
        self.assertEqual(self.view_state()["directory"], self.home)

    def test_the_search_provider_finds_collaborative_records_and_reveals_them(self):
        # ~/Shared is a workspace root; its cursor-paged record index names one file. Files reads
        # the index when it starts, so it is started again once the index is there.
        for process in self.processes:
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=20)
        shared = os.path.join(self.home, "Shared")
        os.makedirs(os.path.join(shared, "Reports"))
        report = os.path.join(shared, "Reports", "quarterly review.pdf")
        with open(report, "w") as f:
            f.write("%PDF-1.4\n")
        record = "0b8e2a9c-4f61-4f0e-9c1a-3d2b5e7f9a10"
        os.setxattr(report, "user.vask.record-id", bytes.fromhex(record.replace("-", "")), follow_symlinks=False)
        revision, cursor = "ab" * 32, "5b0c7d2e-1f3a-4b5c-8d9e-0a1b2c3d4e5f"
        index = {"schema_version": 3, "revision": revision, "initial_cursor": cursor, "page_entries": 32}
        page = {"schema_version": 3, "revision": revision,
                "records": [{"record_id": record, "path": "/Reports/quarterly review.pdf", "is_dir": False}]}
        os.setxattr(shared, "user.vask.record-index.v3", json.dumps(index).encode(), follow_symlinks=False)
        os.setxattr(shared, "user.vask.record-index.v3.%s.%s" % (revision, cursor), json.dumps(page).encode(),
                    follow_symlinks=False)
        self.first = self.launch(self.home)
        self.wait_for_name(APP)

        ids = self.gdbus(SEARCH, "org.gnome.Shell.SearchProvider2.GetInitialResultSet", "['quarterly']")[0]
        self.assertEqual(len(ids), 1)
        metas = self.gdbus(SEARCH, "org.gnome.Shell.SearchProvider2.GetResultMetas", repr(ids))[0]
        self.assertEqual(metas[0]["name"], "quarterly review.pdf")
        self.assertIn("record " + record, metas[0]["description"])
        resource = json.loads(self.gdbus(EXPLORER, "so.vask.FileExplorer1.GetResource", "files.record:" + record)[0])
        self.assertEqual([a["command"] for a in resource["actions"]], ["files.reveal-record"])
        self.gdbus(SEARCH, "org.gnome.Shell.SearchProvider2.ActivateResult", ids[0], "['quarterly']", "0")
        state = self.view_state()
        self.assertEqual(state["directory"], os.path.join(shared, "Reports"))
        self.assertEqual(state["selected_names"], ["quarterly review.pdf"])
        with self.assertRaises(BusError):
            self.gdbus(EXPLORER, "so.vask.FileExplorer1.GetResource", "files.record:" + cursor)

    def test_the_interfaces_are_served_as_their_contracts_say(self):
        def methods(xml, interface):
            node = ElementTree.fromstring(xml).find("interface[@name='%s']" % interface)
            self.assertIsNotNone(node, interface)
            return {m.get("name"): [(a.get("name"), a.get("type"), a.get("direction")) for a in m.findall("arg")]
                    for m in node.findall("method")}
        for name in sorted(os.listdir(INTERFACES)):
            with open(os.path.join(INTERFACES, name)) as f:
                contract = f.read()
            interface = name[:-len(".xml")]
            path = re.search(r"at (/[A-Za-z0-9_/]+)", contract).group(1)
            with self.subTest(interface=interface):
                served = self.gdbus(("--dest", APP, "--object-path", path), "org.freedesktop.DBus.Introspectable.Introspect")[0]
                self.assertEqual(methods(served, interface), methods(contract, interface))

    def test_malformed_calls_get_errors_and_the_process_stays(self):
        bad_calls = [
            (EXPLORER, "so.vask.FileExplorer1.Invoke", "files.new-folder"),  # wrong signature
            (EXPLORER, "so.vask.FileExplorer1.Invoke", "files.new-folder", "7", "[]"),
            (EXPLORER, "so.vask.FileExplorer1.Invoke", "files.folder-command", "2", "['{\"command\": ']"),
            (EXPLORER, "so.vask.FileExplorer1.Invoke", "files.folder-command", "2", repr(["[" * 100 + "]" * 100])),
            (EXPLORER, "so.vask.FileExplorer1.Invoke", "files.refresh", "1", repr(["x"] * 5000)),
            (EXPLORER, "so.vask.FileExplorer1.InvocationResult", "nothex"),
            (EXPLORER, "so.vask.FileExplorer1.InvocationResult", "00" * 16),
            (FILE_MANAGER, "org.freedesktop.FileManager1.ShowItems", "['http://example.com/x']", ""),
            (FILE_MANAGER, "org.freedesktop.FileManager1.ShowItems", "['file:///tmp/a%00b']", ""),
            (FILE_MANAGER, "org.freedesktop.FileManager1.ShowFolders", repr(["file:///"] * 5000), ""),
            (SEARCH, "org.gnome.Shell.SearchProvider2.ActivateResult", "9:nothing", "[]", "0"),
        ]
        for target, method, *arguments in bad_calls:
            with self.subTest(method=method, arguments=[a[:40] for a in arguments]):
                with self.assertRaises(BusError):
                    self.gdbus(target, method, *arguments)
        self.assertIsNone(self.first.poll(), "file-explorer died")
        self.assertEqual(self.view_state()["directory"], self.home)

    def launch_with_received_share(self, link, *sim_arguments):
        """Stops the first Files (this launch needs the bus name), then starts Files through the
        received-file service stand-in with `link` on its standard input; returns its log's path."""
        if not RECEIVED_SIM:
            self.skipTest("the received-file service stand-in was not built")
        self.first.send_signal(signal.SIGTERM)
        self.first.wait(timeout=20)
        log_path = os.path.join(self.root, "received.log")
        log = open(log_path, "w")
        self.logs.append(log)
        process = subprocess.Popen([RECEIVED_SIM, *sim_arguments, "--", PROGRAM, "--open-share-stdin"], env=self.env,
                                   stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT, cwd=self.home)
        self.processes.append(process)
        process.stdin.write(link)
        process.stdin.close()
        self.first = process
        self.wait_for_name(APP)
        return log_path

    def test_a_received_share_opens_at_the_admitted_file(self):
        shared = os.path.join(self.root, "Shared with me")
        os.makedirs(shared)
        for name in ("report.txt", "other.txt"):
            with open(os.path.join(shared, name), "w") as f:
                f.write(name)
        link_log = os.path.join(self.root, "links.log")
        log_path = self.launch_with_received_share(b"https://share.vask.test/l/0123\r\n", "--answer",
                                                   "admitted:%s:ready" % os.path.join(shared, "report.txt"),
                                                   "--log", link_log)
        state = self.view_state()
        self.assertEqual(state["directory"], shared)
        self.assertEqual(state["selected_names"], ["report.txt"])
        with open(link_log) as f:
            self.assertEqual(f.read().strip(), "https://share.vask.test/l/0123")
        with open(log_path) as f:
            self.assertIn("shared-file link: Received shared file", f.read())

    def test_a_refused_share_link_still_opens_files_with_the_reason(self):
        # Only the "fs" name is passed, so the request goes there.
        log_path = self.launch_with_received_share(b"https://share.vask.test/l/taken\n", "--name", "fs",
                                                   "--answer", "refuse:3")
        self.assertEqual(self.view_state()["directory"], self.home)
        with open(log_path) as f:
            self.assertIn("shared-file link: Received-file service refused the link (Collision)", f.read())

    def test_a_passed_descriptor_that_is_no_connected_socket_is_refused(self):
        # The starter says it passed the received-file service as descriptor 3, but what is there
        # is a pipe (or nothing at all): the link must go nowhere and the failure must be told.
        self.first.send_signal(signal.SIGTERM)
        self.first.wait(timeout=20)
        for passed in ("pipe", "nothing"):
            with self.subTest(passed=passed):
                read_end, write_end = os.pipe()
                os.set_blocking(read_end, False)
                log_path = os.path.join(self.root, "passed-%s.log" % passed)
                log = open(log_path, "w")
                self.logs.append(log)
                env = dict(self.env, LISTEN_FDS="1", LISTEN_FDNAMES="vask-fs")

                # The shell's own process becomes Files, so LISTEN_PID names it; descriptor 3 is the
                # pipe's writing end or nothing.
                redirect = ' 3>&%d %d>&-' % (write_end, write_end) if passed == "pipe" else ""
                script = 'export LISTEN_PID=$$; exec "$0" --open-share-stdin' + redirect
                process = subprocess.Popen(["/bin/sh", "-c", script, PROGRAM], env=env, stdin=subprocess.PIPE,
                                           stdout=log, stderr=subprocess.STDOUT, cwd=self.home,
                                           pass_fds=(write_end,) if passed == "pipe" else ())
                self.processes.append(process)
                process.stdin.write(b"https://share.vask.test/l/0123\n")
                process.stdin.close()
                self.first = process
                self.wait_for_name(APP)
                self.assertEqual(self.view_state()["directory"], self.home)
                os.close(write_end)
                try:
                    written = os.read(read_end, 4096)
                except BlockingIOError:
                    written = b""
                os.close(read_end)
                self.assertEqual(written, b"", "the link was written into a descriptor that is no socket")
                with open(log_path) as f:
                    self.assertIn("shared-file link: Received-file service connection is not usable", f.read())
                process.send_signal(signal.SIGTERM)
                process.wait(timeout=20)

    def test_sigterm_during_a_paste_stops_it_and_leaves_nothing_behind(self):
        # Large enough that the copy is still running when the signal comes.
        block = b"\x5a" * (1 << 20)
        with open(os.path.join(self.home, "big.bin"), "wb") as f:
            for _ in range(1536):
                f.write(block)
        self.gdbus(FILE_MANAGER, "org.freedesktop.FileManager1.ShowFolders", repr([self.uri("")]), "")
        resources = json.loads(self.gdbus(EXPLORER, "so.vask.FileExplorer1.ListResources")[0])
        entry = next(r for r in resources if r["kind"] == "files.entry" and r["label"] == "big.bin")
        self.assertEqual(self.invoke("files.entry-command", 1, "copy", entry["id"])[0], "handled")
        self.gdbus(FILE_MANAGER, "org.freedesktop.FileManager1.ShowFolders", repr([self.uri("Docs")]), "")
        self.assertEqual(self.view_state()["directory"], os.path.join(self.home, "Docs"))
        docs = os.path.join(self.home, "Docs")
        self.assertEqual(self.invoke("files.paste", 1)[0], "pending", "a long paste answers later")
        deadline = time.monotonic() + 30
        while not any(n.startswith(".vask-transfer-") for n in os.listdir(docs)) and time.monotonic() < deadline:
            time.sleep(0.01)
        self.first.send_signal(signal.SIGTERM)
        self.assertEqual(self.first.wait(timeout=60), 0, "the process ends normally")
        left = os.listdir(docs)
        if left == ["big.bin"]:
            self.skipTest("the copy finished before the signal came")
        self.assertEqual(left, [], "no staging and no partial item are left")
        self.assertEqual(os.path.getsize(os.path.join(self.home, "big.bin")), 1536 << 20)


class WithoutBusTest(unittest.TestCase):
    def test_files_runs_without_a_session_bus_and_says_so_once(self):
        with tempfile.TemporaryDirectory(prefix="files-nobus-") as root:
            env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(root, "no-bus"),
                       HOME=root, XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_RUNTIME_DIR=root,
                       QT_QPA_PLATFORM="offscreen")
            with open(os.path.join(root, "log"), "w+") as log:
                process = subprocess.Popen([PROGRAM, root], env=env, stdout=log, stderr=subprocess.STDOUT)
                try:
                    with self.assertRaises(subprocess.TimeoutExpired, msg="the window must stay open"):
                        process.wait(timeout=3)
                finally:
                    process.send_signal(signal.SIGTERM)
                    process.wait(timeout=20)
                log.seek(0)
                lines = [line for line in log if "session bus" in line]
            self.assertEqual(len(lines), 1, lines)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        RECEIVED_SIM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
