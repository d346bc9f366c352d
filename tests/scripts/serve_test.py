#!/usr/bin/env python3
"""scripts/serve.sh: what a browser needs of it to run the page, and how it fails.

  answers   the page, its .js and .wasm: status 200, the wasm as application/wasm, and on every answer
            (a missing file's too) the two headers that let the page run threads
  local     it listens on 127.0.0.1 only: another address of this machine gets no answer (skipped where the
            machine has no other address)
  failures  a missing folder, a port that is no number or out of range, a port in use: a non-zero exit and
            one line on stderr that names the cause, and nothing left listening

Usage: serve_test.py PATH_TO_SERVE_SH
"""

import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

SKIP = 77
ISOLATION = {"Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp"}


def fail(text):
    print(f"FAIL: {text}", flush=True)
    sys.exit(1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start(serve, folder, port):
    return subprocess.Popen(["bash", serve, folder, str(port)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)


def wait_listening(process, port):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if process.poll() is not None:
            fail(f"the server ended at once: {process.stderr.read().decode()!r}")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.1)
    fail(f"nothing listens on 127.0.0.1:{port} after 20 s")


def stop(process):
    try:
        os.killpg(process.pid, 15)
    except ProcessLookupError:
        pass
    process.wait(timeout=10)


def get(url):
    try:
        with urllib.request.urlopen(url, timeout=5) as r:
            return r.status, r.headers, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.headers, b""


def other_address():
    """An address of this machine other than the loopback ones, or None."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        try:
            s.connect(("192.0.2.1", 9))  # nothing is sent: this only picks the outgoing interface
            address = s.getsockname()[0]
        except OSError:
            return None
    return None if address.startswith("127.") else address


def answers_and_local(serve, folder):
    port = free_port()
    server = start(serve, folder, port)
    try:
        wait_listening(server, port)
        base = f"http://127.0.0.1:{port}"
        for name, body, kind in (("tablets.html", b"<!doctype html>", "text/html"),
                                 ("tablets.js", b"var Module;", "text/javascript"),
                                 ("tablets.wasm", b"\0asm\1\0\0\0", "application/wasm")):
            status, headers, data = get(f"{base}/{name}")
            if status != 200 or data != body:
                fail(f"{name}: status {status}, {len(data)} bytes")
            if not headers.get("Content-Type", "").startswith(kind):
                fail(f"{name} is served as {headers.get('Content-Type')!r}, not {kind}")
            for header, value in ISOLATION.items():
                if headers.get(header) != value:
                    fail(f"{name}: {header} is {headers.get(header)!r}, not {value!r}")
        status, headers, _ = get(f"{base}/missing.js")
        if status != 404 or any(headers.get(h) != v for h, v in ISOLATION.items()):
            fail(f"a missing file: status {status}, headers {dict(headers)}")
        print("   the page's files, with the isolation headers and the wasm's type")

        address = other_address()
        if address is None:
            print("   (no address besides the loopback one: whether it listens only there is not checked)")
            return False
        try:
            socket.create_connection((address, port), timeout=2).close()
            fail(f"it answers on {address}:{port}, not only on 127.0.0.1")
        except OSError:
            pass
        print(f"   nothing on {address}:{port}")
        return True
    finally:
        stop(server)


def failures(serve, folder):
    busy = socket.socket()
    busy.bind(("127.0.0.1", 0))
    busy.listen(1)
    in_use = busy.getsockname()[1]
    cases = [
        ("a missing folder", [os.path.join(folder, "no-such-folder"), str(free_port())], "no folder"),
        ("a port that is no number", [folder, "eighty"], "port"),
        ("a port out of range", [folder, "70000"], "port"),
        ("a port in use", [folder, str(in_use)], "in use"),
    ]
    try:
        for what, args, says in cases:
            try:
                result = subprocess.run(["bash", serve, *args], capture_output=True, text=True, timeout=20)
            except subprocess.TimeoutExpired:
                fail(f"{what}: it kept running")
            lines = result.stderr.strip().splitlines()
            if result.returncode == 0 or len(lines) != 1 or says not in lines[0]:
                fail(f"{what}: exit {result.returncode}, stderr {result.stderr!r}")
            print(f"   {what}: {lines[0]}")
    finally:
        busy.close()


def main():
    serve = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="tablets-serve-") as folder:
        for name, body in (("tablets.html", b"<!doctype html>"), ("tablets.js", b"var Module;"),
                           ("tablets.wasm", b"\0asm\1\0\0\0")):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(body)
        local_checked = answers_and_local(serve, folder)
        failures(serve, folder)
    if not local_checked:
        # The rest passed; what could not be checked here makes the test a skip, not a pass.
        sys.exit(SKIP)


if __name__ == "__main__":
    main()
