#!/usr/bin/env python3
"""Decides a device approval the way a person does: headless Chromium opens
the approval page, the user name and password are typed into the form and the
Approve or Deny button is clicked with the mouse. Chromium is driven over its
DevTools protocol (a WebSocket on 127.0.0.1), with the standard library only.

Usage: browser_decide.py <chromium> <url> <user> <password> <approve|deny>
Prints the machine the page describes (the "hostname" and "machine-key"
fields), then the title and result text of the page the form led to."""
import base64
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

TIMEOUT = 30


class DevTools:
    """One WebSocket connection to a page target: commands and their answers
    (no domain is enabled, so no events come in between)."""

    def __init__(self, ws_url):
        assert ws_url.startswith("ws://127.0.0.1:"), ws_url
        host_port, path = ws_url[len("ws://"):].split("/", 1)
        host, port = host_port.split(":")
        self.sock = socket.create_connection((host, int(port)), timeout=TIMEOUT)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(
            (f"GET /{path} HTTP/1.1\r\nHost: {host_port}\r\nUpgrade: websocket\r\n"
             f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
             "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise RuntimeError("DevTools closed the connection during the handshake")
            head += chunk
        if not head.startswith(b"HTTP/1.1 101"):
            raise RuntimeError(f"DevTools refused the WebSocket: {head!r}")
        self.next_id = 0

    def _recv_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("DevTools closed the connection")
            data += chunk
        return data

    def _send(self, message):
        payload = json.dumps(message).encode()
        header = bytes([0x81])  # one text frame
        n = len(payload)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 1 << 16:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def _receive(self):
        message = b""
        while True:
            first, second = self._recv_exact(2)
            n = second & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._recv_exact(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._recv_exact(8))[0]
            payload = self._recv_exact(n)
            opcode = first & 0x0F
            if opcode == 0x8:
                raise RuntimeError("DevTools closed the WebSocket")
            if opcode in (0x0, 0x1, 0x2):
                message += payload
                if first & 0x80:
                    return json.loads(message)

    def call(self, method, **params):
        self.next_id += 1
        self._send({"id": self.next_id, "method": method, "params": params})
        while True:
            message = self._receive()
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression):
        """Polls until the expression is true in a fully loaded page."""
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            try:
                if self.evaluate(f"document.readyState === 'complete' && !!({expression})"):
                    return
            except RuntimeError:
                pass  # the page is being replaced
            time.sleep(0.1)
        raise RuntimeError(f"the page never showed {expression} within {TIMEOUT}s")


def start_chromium(chromium, profile):
    process = subprocess.Popen(
        [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-extensions", "--disable-background-networking", "--disable-sync",
         "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
         f"--user-data-dir={profile}", "about:blank"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # With port 0 Chromium picks a free port and writes it into the profile.
    active = os.path.join(profile, "DevToolsActivePort")
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"chromium exited with status {process.returncode}")
        try:
            with open(active) as f:
                port = f.readline().strip()
            if port:
                return process, int(port)
        except FileNotFoundError:
            pass
        time.sleep(0.1)
    process.kill()
    raise RuntimeError("chromium did not open its DevTools port")


def page_target(port):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=TIMEOUT) as r:
            for target in json.load(r):
                if target.get("type") == "page":
                    return target["webSocketDebuggerUrl"]
        time.sleep(0.1)
    raise RuntimeError("chromium shows no page")


def click(devtools, element_id):
    box = devtools.evaluate(
        f"(() => {{ const r = document.getElementById({json.dumps(element_id)})"
        ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
    for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
        devtools.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left",
                      clickCount=1)


def type_into(devtools, element_id, text):
    devtools.evaluate(f"document.getElementById({json.dumps(element_id)}).focus()")
    devtools.call("Input.insertText", text=text)


def decide(devtools, url, user, password, decision):
    devtools.call("Page.navigate", url=url)
    devtools.wait_for("document.getElementById('username')")
    text = "(id => (document.getElementById(id) || {}).textContent || '')"
    print("hostname:", devtools.evaluate(f"{text}('hostname')"))
    print("machine key:", devtools.evaluate(f"{text}('machine-key')"))
    type_into(devtools, "username", user)
    type_into(devtools, "password", password)
    click(devtools, decision)
    devtools.wait_for("document.getElementById('result') || document.getElementById('notice')")
    print("title:", devtools.evaluate("document.title"))
    print("result:", devtools.evaluate(f"{text}('result') || {text}('notice')"))


def main():
    chromium, url, user, password, decision = sys.argv[1:]
    if decision not in ("approve", "deny"):
        sys.exit("the decision is approve or deny")
    profile = tempfile.mkdtemp(prefix="quelmo-chromium-")
    process = None
    try:
        process, port = start_chromium(chromium, profile)
        decide(DevTools(page_target(port)), url, user, password, decision)
    finally:
        if process is not None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
