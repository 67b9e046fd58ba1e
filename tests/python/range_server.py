"""A small web server of the tests' own that serves files with Range
requests, on 127.0.0.1 on a free port, counting what it is asked for.

It runs in a process of its own, so that its work does not share the
tests' interpreter (and its lock) with the client it measures. Started by
a test and stopped by it (RangeServer is a context manager); it also stops
by itself when its parent goes (its standard input ends) or after its
lifetime.
"""

from __future__ import annotations

import http.server
import json
import os
import re
import subprocess
import sys
import threading
import time
import urllib.request
from pathlib import Path
from typing import Any, Dict, Optional

_RANGE = re.compile(r"bytes=(\d+)-(\d*)$")
_COUNTS, _RESET = "/__counts__", "/__reset__"


class RangeServer:
    """Serves `files` (URL path -> file) from 127.0.0.1. Each request waits
    `delay` seconds first, as a distant server would; `etags` False leaves
    the ETag header out. Counts requests, body bytes sent, the ranges sent
    and the most requests in progress at once."""

    def __init__(self, files: Dict[str, Path], *, delay: float = 0.0, etags: bool = True,
                 lifetime: float = 600.0) -> None:
        self._config = {"files": {name: str(path) for name, path in files.items()}, "delay": delay,
                        "etags": etags, "lifetime": lifetime}
        self._process: Optional[subprocess.Popen[str]] = None
        self.port = 0

    def url(self, name: str) -> str:
        return f"http://127.0.0.1:{self.port}/{name}"

    def _ask(self, path: str) -> Dict[str, Any]:
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}{path}", timeout=30) as answer:
            return dict(json.loads(answer.read()))

    def counts(self) -> Dict[str, Any]:
        return self._ask(_COUNTS)

    @property
    def requests(self) -> int:
        return int(self.counts()["requests"])

    @property
    def bytes_sent(self) -> int:
        return int(self.counts()["bytes_sent"])

    @property
    def most_in_flight(self) -> int:
        return int(self.counts()["most_in_flight"])

    def reset_counts(self) -> None:
        self._ask(_RESET)

    def __enter__(self) -> "RangeServer":
        self._process = subprocess.Popen([sys.executable, __file__], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         text=True)
        assert self._process.stdin is not None and self._process.stdout is not None
        self._process.stdin.write(json.dumps(self._config) + "\n")
        self._process.stdin.flush()
        line = self._process.stdout.readline()
        if not line:
            self._process.wait(timeout=30)
            raise RuntimeError("the range server did not start")
        self.port = int(line)
        return self

    def __exit__(self, *exc: object) -> None:
        assert self._process is not None and self._process.stdin is not None
        self._process.stdin.close()  # it stops at the end of its input
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait(timeout=10)
        if self._process.stdout is not None:
            self._process.stdout.close()


def _serve(config: Dict[str, Any]) -> None:
    files = {name: Path(path) for name, path in config["files"].items()}
    delay, etags = float(config["delay"]), bool(config["etags"])
    lock = threading.Lock()
    counts: Dict[str, Any] = {"requests": 0, "bytes_sent": 0, "most_in_flight": 0, "ranges": []}
    in_flight = [0]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        disable_nagle_algorithm = True  # a header and a body in two writes would wait on delayed ACKs

        def log_message(self, *args: object) -> None:
            pass

        def do_HEAD(self) -> None:
            self._answer(body=False)

        def do_GET(self) -> None:
            if self.path in (_COUNTS, _RESET):
                with lock:
                    if self.path == _RESET:
                        counts.update(requests=0, bytes_sent=0, most_in_flight=0, ranges=[])
                    data = json.dumps(counts).encode()
                self._reply(200, {"Content-Type": "application/json"}, data)
                return
            self._answer(body=True)

        def _reply(self, status: int, headers: Dict[str, str], data: bytes = b"", length: Optional[int] = None) -> None:
            self.send_response(status)
            for name, value in headers.items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(data) if length is None else length))
            self.end_headers()
            if data:
                self.wfile.write(data)

        def _answer(self, body: bool) -> None:
            with lock:
                counts["requests"] += 1
                in_flight[0] += 1
                counts["most_in_flight"] = max(counts["most_in_flight"], in_flight[0])
            try:
                if delay:
                    time.sleep(delay)
                self._send(body)
            finally:
                with lock:
                    in_flight[0] -= 1

        def _send(self, body: bool) -> None:
            path = files.get(self.path.lstrip("/"))
            if path is None or not path.is_file():
                self._reply(404, {})
                return
            st = os.stat(path)
            size = st.st_size
            start, end = 0, size
            headers = {"Accept-Ranges": "bytes"}
            if etags:
                headers["ETag"] = f'"{st.st_ino:x}-{size:x}-{st.st_mtime_ns:x}"'
            wanted = _RANGE.match(self.headers.get("Range", ""))
            status = 200
            if wanted:
                start = int(wanted.group(1))
                end = min(size, int(wanted.group(2)) + 1) if wanted.group(2) else size
                if start >= size:
                    self._reply(416, {"Content-Range": f"bytes */{size}"})
                    return
                status = 206
                headers["Content-Range"] = f"bytes {start}-{end - 1}/{size}"
            data = b""
            if body:
                with open(path, "rb") as f:
                    f.seek(start)
                    data = f.read(end - start)
                with lock:
                    counts["bytes_sent"] += len(data)
                    counts["ranges"].append((start, end))
            self._reply(status, headers, data, length=end - start)

    class Server(http.server.ThreadingHTTPServer):
        request_queue_size = 256  # many clients connecting at once: a short backlog makes them wait a second
        daemon_threads = True

    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
    print(server.server_address[1], flush=True)
    # Until the parent closes its end, or the lifetime is up.
    ended = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), ended.set()), daemon=True).start()
    ended.wait(float(config["lifetime"]))
    server.shutdown()
    server.server_close()


if __name__ == "__main__":
    _serve(json.loads(sys.stdin.readline()))
