#!/usr/bin/env python3
"""Nearby Send through a real file-explorer and the nearby-transfer stand-in on a private bus.

Usage: nearby_test.py PATH_TO_FILE_EXPLORER PATH_TO_VASK_NEARBY_SIM
Each test gets its own bus, home folder, explorer and service; all are stopped afterwards.
"""
import filecmp
import json
import os
import subprocess
import sys
import time
import unittest

import desktop_bus_test as bus

NEARBY_SIM = None
LAPTOP = "7d9c8a52-1f0e-4b6a-9c3d-2e4f5a6b7c8d"


class NearbyTest(unittest.TestCase):
    # The bus, home folder and explorer of the desktop-bus tests, and their helpers.
    setUp_explorer = bus.DesktopBusTest.setUp
    stop_processes = bus.DesktopBusTest.stop_processes
    launch = bus.DesktopBusTest.launch
    gdbus = bus.DesktopBusTest.gdbus
    wait_for_name = bus.DesktopBusTest.wait_for_name
    invoke = bus.DesktopBusTest.invoke

    def setUp(self):
        self.setUp_explorer()
        self.out = os.path.join(self.root, "devices")
        self.saved = os.path.join(self.root, "saved")
        os.makedirs(self.saved)
        log = open(os.path.join(self.root, "nearby-sim.log"), "w")
        self.logs.append(log)
        self.sim = subprocess.Popen([NEARBY_SIM, "--device", LAPTOP + ":Ada's laptop", "--out", self.out,
                                     "--interval", "20", "--destination", "inbox:Inbox:" + self.saved],
                                    env=self.env, stdout=log, stderr=subprocess.STDOUT)
        self.processes.append(self.sim)
        self.wait_for_name("so.vask.Nearby1")

    def wait_until(self, check, what, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if check():
                return
            time.sleep(0.1)
        self.fail("timed out waiting for " + what)

    def test_a_file_sent_to_a_device_arrives_with_the_same_bytes(self):
        source = os.path.join(self.home, "photo.bin")
        with open(source, "wb") as f:
            f.write(os.urandom(300_000))
        # The device is known only once the explorer has listed the service's devices.
        self.assertEqual(self.invoke("files.nearby-send", 1, source, LAPTOP)[1], "nearby device is no longer available")
        resources = json.loads(self.gdbus(bus.EXPLORER, "so.vask.FileExplorer1.ListResources")[0])
        notes = next(r for r in resources if r["kind"] == "files.entry" and r["label"] == "notes.txt")
        self.assertNotEqual(self.invoke("files.entry-command", 2, "send-nearby", notes["id"])[0], "failed")

        def send():
            return self.invoke("files.nearby-send", 1, source, LAPTOP)[0] != "failed"
        self.wait_until(send, "the device listing")
        arrived = os.path.join(self.out, "Ada's laptop", "photo.bin")
        self.wait_until(lambda: os.path.exists(arrived) and filecmp.cmp(source, arrived, shallow=False), "the copy")

    def test_an_accepted_offer_is_saved_in_the_chosen_destination(self):
        transfer = subprocess.run([NEARBY_SIM, "--raise-offer", "postcard.jpg", "4096", "--sender", "Ada's phone"],
                                  env=self.env, capture_output=True, text=True, check=True, timeout=30).stdout.strip()

        def accept():
            return self.invoke("files.nearby-decide", 1, transfer, "inbox", "false")[0] != "failed"
        self.wait_until(accept, "the offer to reach the explorer")
        received = os.path.join(self.saved, "postcard.jpg")
        self.wait_until(lambda: os.path.exists(received) and os.path.getsize(received) == 4096, "the received file")


if __name__ == "__main__":
    bus.PROGRAM = os.path.abspath(sys.argv.pop(1))
    NEARBY_SIM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
