#!/usr/bin/env python3
"""Opens a page in headless Chromium and prints the number of its requests that failed, then the
URL of each, one a line. The browser is driven over its DevTools pipe (no port is opened).

usage: failed_requests.py CHROMIUM PROFILE_DIR URL
"""
import json
import os
import subprocess
import sys
import time


def main():
    chromium, profile, url = sys.argv[1:4]
    to_browser_r, to_browser_w = os.pipe()
    from_browser_r, from_browser_w = os.pipe()

    def child_fds():
        # The DevTools pipe is fd 3 (commands in) and fd 4 (replies out).
        os.dup2(to_browser_r, 3)
        os.dup2(from_browser_w, 4)

    proc = subprocess.Popen(
        [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-extensions", "--user-data-dir=" + profile, "--remote-debugging-pipe",
         "about:blank"],
        pass_fds=(3, 4), preexec_fn=child_fds,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(to_browser_r)
    os.close(from_browser_w)
    out = os.fdopen(to_browser_w, "wb", buffering=0)
    inp = os.fdopen(from_browser_r, "rb", buffering=0)
    pending = b""
    next_id = [0]

    def send(method, params=None, session=None):
        next_id[0] += 1
        msg = {"id": next_id[0], "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        out.write(json.dumps(msg).encode() + b"\0")
        return next_id[0]

    def read():
        nonlocal pending
        while b"\0" not in pending:
            chunk = inp.read(65536)
            if not chunk:
                raise EOFError("browser closed its pipe")
            pending += chunk
        msg, pending = pending.split(b"\0", 1)
        return json.loads(msg)

    failed = []
    try:
        want = send("Target.createTarget", {"url": "about:blank"})
        target = None
        while target is None:
            m = read()
            if m.get("id") == want:
                target = m["result"]["targetId"]
        want = send("Target.attachToTarget", {"targetId": target, "flatten": True})
        session = None
        while session is None:
            m = read()
            if m.get("id") == want:
                session = m["result"]["sessionId"]
        send("Network.enable", {}, session)
        send("Page.enable", {}, session)
        send("Page.navigate", {"url": url}, session)
        urls = {}
        deadline = time.time() + 60
        loaded_at = None
        while time.time() < deadline:
            m = read()
            method = m.get("method")
            p = m.get("params", {})
            if method == "Network.requestWillBeSent":
                urls[p["requestId"]] = p["request"]["url"]
            elif method == "Network.loadingFailed":
                failed.append(urls.get(p["requestId"], "?") + " " + p.get("errorText", ""))
            elif method == "Network.responseReceived" and p["response"].get("status", 200) >= 400:
                failed.append(p["response"]["url"] + " " + str(p["response"]["status"]))
            elif method == "Page.loadEventFired":
                loaded_at = time.time()
                send("Runtime.evaluate", {"expression": "1"}, session)
            elif loaded_at is not None and m.get("id") == next_id[0]:
                break
    finally:
        try:
            send("Browser.close")
        except OSError:
            pass
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
    print(len(failed))
    for f in failed:
        print(f)


if __name__ == "__main__":
    main()
