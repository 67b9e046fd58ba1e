"""quivload: QUIVAR (QVR) data files as numpy arrays, read by the same core
as the quivload module, with exactly its values.

    import quivload
    with quivload.open("run.qvr") as f:
        for case in f:
            x = case.read(start=1000, stop=2000, channels=["left"])

See :func:`open`, :class:`File`, :class:`Case` and :func:`load`.
"""

from . import _core
from ._errors import (QvrCaseTooLargeError, QvrDataError, QvrError, QvrFileChangedError, QvrHeaderError,
                      QvrIOError, QvrUnsupportedError, QvrWarning)
from ._file import Case, File, load, open
from .archive import catalog
from ._writer import CaseWriter, Writer, create, to_qvr, write

__all__ = [
    "open", "load", "File", "Case", "catalog", "write", "create", "to_qvr", "Writer", "CaseWriter",
    "QvrError", "QvrIOError", "QvrHeaderError", "QvrDataError", "QvrUnsupportedError",
    "QvrCaseTooLargeError", "QvrFileChangedError", "QvrWarning",
]
__version__: str = _core.__version__
