"""A file that the system counts as 0 bytes and that holds some, as /proc's
files are: a process's environment whose strings are the given bytes."""

import contextlib
import os
import signal
import time


@contextlib.contextmanager
def environ_holding(data: bytes):
    """The path of /proc/PID/environ of a sleeping process whose environment
    is `data` (its strings split at the null bytes), once it reads so; the
    process is killed on leaving."""
    pid = os.fork()
    if pid == 0:
        try:
            import ctypes
            libc = ctypes.CDLL(None)
            pieces = data.split(b"\0")
            envp = (ctypes.c_char_p * (len(pieces) + 1))(*pieces, None)
            argv = (ctypes.c_char_p * 3)(b"sleep", b"30", None)
            libc.execve(b"/bin/sleep", argv, envp)
        finally:
            os._exit(127)
    try:
        environ = f"/proc/{pid}/environ"
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                with open(environ, "rb") as f:
                    if f.read() == data + b"\0":
                        break
            except OSError:
                pass
            time.sleep(0.01)
        yield environ
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
