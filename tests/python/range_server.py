"""A small web server of the tests' own that serves files with Range
requests, on 127.0.0.1 on a free port, counting what it is asked for.

Started by a test and stopped by it (a context manager), and in any case
after `lifetime` seconds: it never outlives its test run.
"""

from __future__ import annotations

import http.server
import os
import re
import threading
import time
from pathlib import Path
from typing import Dict, Optional

_RANGE = re.compile(r"bytes=(\d+)-(\d*)$")


class RangeServer:
    """Serves `files` (URL path -> file) from 127.0.0.1. Each request waits
    `delay` seconds first, as a distant server would. Counts requests,
    body bytes sent and the most requests in progress at once; `etags`
    False leaves the ETag header out."""

    def __init__(self, files: Optional[Dict[str, Path]] = None, *, delay: float = 0.0, etags: bool = True,
                 lifetime: float = 600.0) -> None:
        self.files: Dict[str, Path] = dict(files or {})
        self.delay = delay
        self.etags = etags
        self.lifetime = lifetime
        self._lock = threading.Lock()
        self.requests = 0
        self.bytes_sent = 0
        self.in_flight = 0
        self.most_in_flight = 0
        self.ranges: list[tuple[int, int]] = []
        self._server: Optional[http.server.ThreadingHTTPServer] = None
        self._thread: Optional[threading.Thread] = None
        self._timer: Optional[threading.Timer] = None

    @property
    def port(self) -> int:
        assert self._server is not None
        return int(self._server.server_address[1])

    def url(self, name: str) -> str:
        return f"http://127.0.0.1:{self.port}/{name}"

    def reset_counts(self) -> None:
        with self._lock:
            self.requests = self.bytes_sent = self.most_in_flight = 0
            self.ranges = []

    def __enter__(self) -> "RangeServer":
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args: object) -> None:
                pass

            def do_HEAD(self) -> None:
                self._answer(body=False)

            def do_GET(self) -> None:
                self._answer(body=True)

            def _answer(self, body: bool) -> None:
                with server._lock:
                    server.requests += 1
                    server.in_flight += 1
                    server.most_in_flight = max(server.most_in_flight, server.in_flight)
                try:
                    if server.delay:
                        time.sleep(server.delay)
                    self._send(body)
                finally:
                    with server._lock:
                        server.in_flight -= 1

            def _send(self, body: bool) -> None:
                path = server.files.get(self.path.lstrip("/"))
                if path is None or not path.is_file():
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                st = os.stat(path)
                size = st.st_size
                start, end = 0, size
                wanted = _RANGE.match(self.headers.get("Range", ""))
                if wanted:
                    start = int(wanted.group(1))
                    end = min(size, int(wanted.group(2)) + 1) if wanted.group(2) else size
                    if start >= size:
                        self.send_response(416)
                        self.send_header("Content-Range", f"bytes */{size}")
                        self.send_header("Content-Length", "0")
                        self.end_headers()
                        return
                    self.send_response(206)
                    self.send_header("Content-Range", f"bytes {start}-{end - 1}/{size}")
                else:
                    self.send_response(200)
                self.send_header("Content-Length", str(end - start))
                self.send_header("Accept-Ranges", "bytes")
                if server.etags:
                    self.send_header("ETag", f'"{st.st_ino:x}-{size:x}-{st.st_mtime_ns:x}"')
                self.end_headers()
                if not body:
                    return
                with open(path, "rb") as f:
                    f.seek(start)
                    data = f.read(end - start)
                self.wfile.write(data)
                with server._lock:
                    server.bytes_sent += len(data)
                    server.ranges.append((start, end))

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        self._thread = threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.05},
                                        name="range server", daemon=True)
        self._thread.start()
        self._timer = threading.Timer(self.lifetime, self._server.shutdown)
        self._timer.daemon = True
        self._timer.start()
        return self

    def __exit__(self, *exc: object) -> None:
        assert self._server is not None and self._thread is not None and self._timer is not None
        self._timer.cancel()
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(timeout=10)
