"""Draws case 1 of a QVR file as xarray plots it: the domain along the
horizontal axis, one labelled line per channel. Writes a PNG for the README.

    /usr/bin/python3 tools/plot_sample.py SAMPLE.qvr docs/sample.png
"""

from __future__ import annotations

import sys

import matplotlib

matplotlib.use("Agg")  # no display: a file is all that is wanted

import matplotlib.pyplot as plt  # noqa: E402
import xarray  # noqa: E402


def main(source: str, target: str) -> None:
    with xarray.open_dataset(source, engine="quivload", case=1) as ds:
        fig, ax = plt.subplots(figsize=(6, 3), dpi=100)
        ds.samples.plot.line(ax=ax, x=ds.samples.dims[0], hue="channel")
        ax.set_title(f"{ds.attrs['comment']} (case {ds.attrs['case']})")
        fig.tight_layout()
        # No timestamp or software tag: the same sample gives the same bytes.
        fig.savefig(target, metadata={"Software": None})
        plt.close(fig)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
