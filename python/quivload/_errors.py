"""The exceptions and the warning of quivload, in Python's manner: each
message names the file and, where there is one, the case, then gives the
module's own text."""


class QvrError(Exception):
    """A QVR file could not be read as asked."""


class QvrIOError(QvrError, OSError):
    """The file could not be opened or read (errno, strerror and filename
    as for any OSError)."""


class QvrHeaderError(QvrError):
    """The file's first header was rejected, or the file holds no case: it
    is no QVR file."""


class QvrDataError(QvrError):
    """The case has no element the file holds (the module's "Reading
    data.")."""


class QvrUnsupportedError(QvrError):
    """A VMS case of a sample format VMS files do not carry."""


class QvrCaseTooLargeError(QvrError, MemoryError):
    """The case's array cannot be addressed on this host."""


class QvrFileChangedError(QvrError):
    """The file a pickled File or Case names is no longer the one that was
    opened (device, inode, size or modification time differ)."""


class QvrWarning(UserWarning):
    """Reading went on, as the module goes on: a header rejected after the
    first ends the cases there; a case of more than 64 channels is read as
    an ensemble (said once per File, when the case is first listed or
    taken); a short block reads as zeros after its last good byte (said on
    a whole-case read, and on a window that holds some of the zeros)."""
