# SPDX-License-Identifier: MIT
"""Bar chart of the peer benchmark: one panel per format, one bar per writer and facet count
(log seconds), the I/O limit of each measurement as a black tick and its ratio above the bar."""

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def draw(rows, facet_counts, path, missing=()):
    ok = [r for r in rows if r["status"] == "ok" and r["median_s"]]
    writers = []
    for r in ok:
        if r["label"] not in writers:
            writers.append(r["label"])
    fig, axes = plt.subplots(1, 2, figsize=(15, 6.5), sharey=False)
    width = 0.8 / max(1, len(facet_counts))
    colours = ["#4c72b0", "#dd8452", "#55a868", "#c44e52"]
    for ax, fmt in zip(axes, ("binary", "ascii")):
        for i, n in enumerate(facet_counts):
            cells = {r["label"]: r for r in ok if r["format"] == fmt and r["facets"] == n}
            xs = [x + (i - (len(facet_counts) - 1) / 2) * width for x in range(len(writers))]
            legend = f"{n:,} facets"
            for x, label in zip(xs, writers):
                r = cells.get(label)
                if r is None:
                    continue
                t = float(r["median_s"])
                ax.bar(x, t, width * 0.95, color=colours[i % len(colours)], label=legend)
                legend = None  # one legend entry per facet count
                if r["limit_s"]:
                    lim = float(r["limit_s"])
                    ax.hlines(lim, x - width * 0.45, x + width * 0.45, colors="black",
                              linewidth=2)
                    ax.annotate(f"{t / lim:.0f}x" if t / lim >= 10 else f"{t / lim:.1f}x",
                                (x, t), xytext=(0, 2), textcoords="offset points",
                                ha="center", va="bottom", fontsize=7)
        ax.set_yscale("log")
        name = "binary" if fmt == "binary" else "ASCII"
        ax.set_title(f"{name} STL write (median seconds, log scale)")
        ax.set_xticks(range(len(writers)))
        ax.set_xticklabels(writers, rotation=30, ha="right", fontsize=8)
        ax.grid(axis="y", which="both", alpha=0.3)
        ax.set_ylabel("seconds")
        ax.legend(fontsize=8, loc="upper left")
    note = ("black tick: I/O limit (fastest single fwrite of the same number of bytes + fclose,"
            " page cache); label: median write time over it")
    if missing:
        note += "\nnot measured: " + ", ".join(missing)
    fig.text(0.5, 0.01, note, ha="center", fontsize=8)
    fig.tight_layout(rect=(0, 0.05, 1, 1))
    path.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(path, dpi=110)
    plt.close(fig)
