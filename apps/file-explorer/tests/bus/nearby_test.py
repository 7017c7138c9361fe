#!/usr/bin/env python3
"""Nearby Send through a real file-explorer and the nearby-transfer stand-in on a private bus.

Usage: nearby_test.py PATH_TO_FILE_EXPLORER PATH_TO_VASK_NEARBY_SIM
Each test gets its own bus, home folder, explorer and service; all are stopped afterwards.
"""
import filecmp
import json
import os
import signal
import subprocess
import sys
import time
import unittest

import desktop_bus_test as bus

NEARBY_SIM = None
LAPTOP = "7d9c8a52-1f0e-4b6a-9c3d-2e4f5a6b7c8d"
NOT_RUNNING = "Nearby Send unavailable: the nearby service is not running"


def with_sim(*arguments):
    """Starts the test's nearby service with these further arguments."""
    def mark(test):
        test.sim_arguments = arguments
        return test
    return mark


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
        extra = getattr(getattr(self, self._testMethodName), "sim_arguments", ())
        self.sim = subprocess.Popen([NEARBY_SIM, "--device", LAPTOP + ":Ada's laptop", "--out", self.out,
                                     "--interval", "20", "--destination", "inbox:Inbox:" + self.saved, *extra],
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

    def resources(self, kind):
        listed = json.loads(self.gdbus(bus.EXPLORER, "so.vask.FileExplorer1.ListResources")[0])
        return [r for r in listed if r["kind"] == kind]

    def action(self, resource, action_id):
        return next((a for a in resource["actions"] if a["id"] == action_id), None)

    def run_action(self, action):
        return self.invoke(action["command"], action["operation_type"], *action["payload"])

    def finished(self, invocation):
        """The final (state, text) of a pending invocation; it can be asked for only once."""
        answer = []

        def check():
            answer[:] = self.gdbus(bus.EXPLORER, "so.vask.FileExplorer1.InvocationResult", invocation)
            return answer[0] != "pending"
        self.wait_until(check, "the invocation's answer")
        return tuple(answer)

    def the_transfer(self, ready=lambda transfer: True, what="the transfer"):
        """Waits until the explorer publishes one Nearby Send transfer for which `ready` holds."""
        found = []

        def check():
            found[:] = [t for t in self.resources("files.nearby-transfer") if ready(t)]
            return len(found) == 1
        self.wait_until(check, what)
        return found[0]

    def send_action(self, name):
        """The entry's published "Send to Ada's laptop" action, once the devices are listed."""
        def entry():
            return next((r for r in self.resources("files.entry") if r["label"] == name), None)
        self.wait_until(lambda: entry() is not None, "the entry to be listed")
        self.assertNotEqual(self.invoke("files.entry-command", 2, "send-nearby", entry()["id"])[0], "failed")
        self.wait_until(lambda: self.action(entry(), "send-nearby-" + LAPTOP), "the device listing")
        return self.action(entry(), "send-nearby-" + LAPTOP)

    def raise_offer(self, name, size):
        return subprocess.run([NEARBY_SIM, "--raise-offer", name, str(size), "--sender", "Ada's phone"],
                              env=self.env, capture_output=True, text=True, check=True, timeout=30).stdout.strip()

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

    def test_an_offer_saved_with_remember_leaves_later_offers_without_remember_entries(self):
        self.raise_offer("postcard.jpg", 4096)
        offer = self.the_transfer(lambda t: t["label"] == "postcard.jpg", "the offer to reach the explorer")
        self.assertEqual(self.action(offer, "accept")["contract"]["available"], True)
        self.assertEqual(self.run_action(self.action(offer, "save-and-remember-inbox"))[0], "handled")
        received = os.path.join(self.saved, "postcard.jpg")
        self.wait_until(lambda: os.path.exists(received) and os.path.getsize(received) == 4096, "the received file")

        self.raise_offer("second.jpg", 10)
        second = self.the_transfer(lambda t: t["label"] == "second.jpg", "the second offer")
        ids = [a["id"] for a in second["actions"]]
        self.assertIn("save-to-inbox", ids)
        self.assertFalse([i for i in ids if i.startswith("save-and-remember-")], ids)
        self.assertEqual(self.action(second, "accept")["payload"][1], "inbox")

    @with_sim("--fail-next", "retryable")
    def test_a_retryable_failure_then_retry_completes_the_copy(self):
        source = os.path.join(self.home, "photo.bin")
        with open(source, "wb") as f:
            f.write(os.urandom(300_000))
        outcome, _, invocation = self.run_action(self.send_action("photo.bin"))
        self.assertEqual(outcome, "pending")
        self.assertEqual(self.finished(invocation), ("succeeded", ""))

        failed = self.the_transfer(lambda t: self.action(t, "retry")["contract"]["available"], "the retryable failure")
        arrived = os.path.join(self.out, "Ada's laptop", "photo.bin")
        self.assertFalse(os.path.exists(arrived))
        self.assertEqual(self.run_action(self.action(failed, "retry"))[0], "handled")
        self.wait_until(lambda: os.path.exists(arrived) and filecmp.cmp(source, arrived, shallow=False), "the copy")
        self.wait_until(lambda: not self.resources("files.nearby-transfer"), "the transfer to end")

    @with_sim("--chunk", "4096", "--interval", "100")
    def test_the_service_leaving_mid_transfer_is_reported_and_nothing_waits_for_it(self):
        source = os.path.join(self.home, "photo.bin")
        with open(source, "wb") as f:
            f.write(os.urandom(300_000))  # 74 steps of 100 ms: still under way when the service goes
        send = self.send_action("photo.bin")
        outcome, _, invocation = self.run_action(send)
        self.assertEqual(outcome, "pending")
        self.assertEqual(self.finished(invocation), ("succeeded", ""))
        self.the_transfer(lambda t: self.action(t, "cancel")["contract"]["available"], "the transfer to start")
        self.sim.send_signal(signal.SIGKILL)
        self.sim.wait(timeout=20)

        def reported():
            cancel = self.action(self.the_transfer(), "cancel")["contract"]
            return cancel.get("reason_code") == "service_unavailable"
        self.wait_until(reported, "the service's absence to show")
        cancel = self.action(self.the_transfer(), "cancel")["contract"]
        self.assertEqual(cancel["message"], NOT_RUNNING)
        # A send now is answered, as failed, rather than left pending.
        outcome, _, invocation = self.run_action(send)
        self.assertEqual(outcome, "pending")
        self.assertEqual(self.finished(invocation), ("failed", NOT_RUNNING))
        self.assertIsNone(self.first.poll())


if __name__ == "__main__":
    bus.PROGRAM = os.path.abspath(sys.argv.pop(1))
    NEARBY_SIM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
