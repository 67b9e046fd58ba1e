"""The exceptions and the warning of quivload, in Python's manner: each
message names the file and, where there is one, the case; the module's own
text is kept as ``module_text``."""

from typing import Optional


class QvrError(Exception):
    """A QVR file could not be read as asked.

    ``module_text``: the module's own text for the failure where it has one
    (``"quivload ERROR: Reading data."``), None otherwise.
    """

    module_text: Optional[str] = None


class QvrIOError(QvrError, OSError):
    """The file could not be opened or read: errno, strerror (the system's
    reason) and filename as for any OSError. A missing file raises one that
    is also a FileNotFoundError, no permission a PermissionError, a folder
    an IsADirectoryError. Its text names the file and says what is wrong as
    every quivload front end says it ("run.qvr: cannot be opened: No such
    file or directory")."""

    def __str__(self) -> str:
        # OSError words itself from errno, strerror and filename; the
        # message made with those parts is the one to show.
        return str(self.args[0]) if len(self.args) == 1 else OSError.__str__(self)


class QvrFileNotFoundError(QvrIOError, FileNotFoundError):
    """No file of that name."""


class QvrPermissionError(QvrIOError, PermissionError):
    """The file may not be read."""


class QvrIsADirectoryError(QvrIOError, IsADirectoryError):
    """The name is a folder's."""


class QvrHeaderError(QvrError):
    """Not a QVR file: its first header was rejected, or it holds no case
    (``module_text`` says which, as the module says it)."""


class QvrDataError(QvrError):
    """The case has no element the file holds (the module's "Reading
    data."), or, with ``strict=True``, not every value asked for."""


class QvrUnsupportedError(QvrError):
    """A VMS case of a sample format VMS files do not carry."""


class QvrCaseTooLargeError(QvrError, MemoryError):
    """The case's array cannot be addressed on this host."""


class QvrFileChangedError(QvrError):
    """The file a pickled File or Case names is no longer the one that was
    opened (device, inode, size or modification time differ): raised where
    the unpickled object is first used."""


class QvrWarning(UserWarning):
    """Reading went on, as the module goes on: a header rejected after the
    first ends the cases there; a case of more than 64 channels is read as
    an ensemble (said once per File, when the case is first listed or
    taken); a read that holds values past the end of the file gives them as
    zeros (after the last good byte; the scaled format's channel minimum)
    and says how many. ``module_text``: the module's own text."""

    module_text: Optional[str] = None
