"""Draws case 1 of a QVR file as the README's plotting example does (xarray's
own plot: the domain along the horizontal axis, one labelled line per
channel, the comment as the title). Writes the README's picture.

    PYTHON tools/plot_sample.py SAMPLE.qvr docs/sample.png

(PYTHON: one that has the quivload package installed; scripts/sample-figure.sh
makes one.)
"""

from __future__ import annotations

import sys

import matplotlib

matplotlib.use("Agg")  # no display: a file is all that is wanted

import matplotlib.pyplot as plt  # noqa: E402
import xarray  # noqa: E402


def main(source: str, target: str) -> None:
    # The README's example, line for line but for the names.
    with xarray.open_dataset(source, engine="quivload", case=1) as ds:
        fig, ax = plt.subplots(figsize=(6, 3))
        ds.samples.plot.line(ax=ax, x=ds.samples.dims[0], hue="channel")
        ax.set_title(f"{ds.attrs['comment']} (case {ds.attrs['case']})")
        fig.tight_layout()  # room for the axes' labels
        # No timestamp or software tag: the same sample gives the same bytes.
        fig.savefig(target, dpi=100, metadata={"Software": None})
        plt.close(fig)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
