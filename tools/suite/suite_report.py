"""The suite's report: one self-contained HTML file (its styles and charts
inline, nothing fetched), the verdict first, then the failures and warnings
with their offending values, the matrix as a table of verdicts linking to
each configuration, each slot's worst timings across the matrix, and per
configuration its failures, its vsync period,
pose and frame-interval plots and a timing histogram of every slot it
called, drawn from the inspector's own histogram of the calls."""

import csv
import html
import math
import os

FRAMES_FILE = "frames.csv"
# The 99th percentile's bounds of the per-frame slots: a warning above the
# first, a failure above the second.
WARN_NS = 250_000
FAIL_NS = 1_000_000
MAX_POINTS = 600

STYLE = """
body{font:14px/1.4 sans-serif;margin:24px;color:#222;max-width:1200px}
h1{font-size:26px;margin:0 0 4px} h2{margin-top:28px;border-bottom:1px solid #ccc}
.verdict{font-size:30px;font-weight:bold;padding:10px 16px;border-radius:6px;display:inline-block}
.passed{background:#d8f0d8;color:#145214} .failed{background:#f8d4d4;color:#7a1010}
.waived{background:#fbedc8;color:#6b4b00} .warned{background:#fbedc8;color:#6b4b00}
table{border-collapse:collapse;margin:8px 0} td,th{border:1px solid #ccc;padding:3px 7px;
text-align:left;vertical-align:top} th{background:#f2f2f2}
td.num{text-align:right;font-variant-numeric:tabular-nums}
pre{white-space:pre-wrap;margin:0;font-size:12px}
details{margin:10px 0;border:1px solid #ddd;border-radius:4px;padding:6px 10px}
summary{cursor:pointer;font-weight:bold} .charts svg{margin:4px 12px 4px 0}
.muted{color:#666}
"""

COLOURS = ("#1f77b4", "#d62728", "#2ca02c", "#9467bd")


def e(text):
    return html.escape(str(text), quote=True)


def anchor(name):
    return "cfg-" + "".join(ch if ch.isalnum() or ch in "-_" else "_" for ch in name)


def read_frames(folder):
    try:
        with open(os.path.join(folder, FRAMES_FILE), newline="", encoding="utf-8") as f:
            return list(csv.DictReader(f))
    except OSError:
        return []


def column(rows, name):
    values = []
    for row in rows:
        try:
            v = float(row.get(name, ""))
        except (TypeError, ValueError):
            continue
        if math.isfinite(v):
            values.append(v)
    return values


def _ticks(low, high):
    return [low, (low + high) / 2, high]


def line_chart(title, series, y_unit, width=360, height=170):
    """series: [(label, ys)] over the frame index."""
    series = [(label, ys) for label, ys in series if ys]
    if not series:
        return ('<svg width="%d" height="40" role="img"><text x="4" y="24" font-size="12">'
                '%s: no samples</text></svg>' % (width, e(title)))
    left, right, top, bottom = 52, 8, 22, 22
    every = [v for _, ys in series for v in ys]
    low, high = min(every), max(every)
    if high - low < 1e-12:
        low, high = low - 1, high + 1
    n = max(len(ys) for _, ys in series)
    px = lambda i: left + (width - left - right) * (i / max(1, n - 1))  # noqa: E731
    py = lambda v: top + (height - top - bottom) * (1 - (v - low) / (high - low))  # noqa: E731
    parts = ['<svg width="%d" height="%d" role="img" aria-label="%s">' % (width, height, e(title)),
             '<text x="%d" y="14" font-size="12" font-weight="bold">%s</text>' % (left, e(title)),
             '<rect x="%d" y="%d" width="%d" height="%d" fill="none" stroke="#999"/>'
             % (left, top, width - left - right, height - top - bottom)]
    for t in _ticks(low, high):
        parts.append('<text x="%d" y="%.1f" font-size="10" text-anchor="end">%.4g</text>'
                     % (left - 3, py(t) + 3, t))
    parts.append('<text x="%d" y="%d" font-size="10">frame 0 to %d (%s)</text>'
                 % (left, height - 6, n - 1, e(y_unit)))
    for k, (label, ys) in enumerate(series):
        step = max(1, len(ys) // MAX_POINTS)
        points = " ".join("%.1f,%.1f" % (px(i), py(v)) for i, v in enumerate(ys) if i % step == 0)
        colour = COLOURS[k % len(COLOURS)]
        parts.append('<polyline fill="none" stroke="%s" stroke-width="1.2" points="%s"/>'
                     % (colour, points))
        parts.append('<text x="%d" y="14" font-size="11" fill="%s">%s</text>'
                     % (width - right - 60 * (len(series) - k), colour, e(label)))
    parts.append("</svg>")
    return "".join(parts)


def value_histogram(title, values, unit, bins=24, width=360, height=170):
    if not values:
        return line_chart(title, [], unit, width, height)
    low, high = min(values), max(values)
    if high - low < 1e-9:
        low, high = low - 0.5, high + 0.5
    counts = [0] * bins
    for v in values:
        counts[min(bins - 1, int((v - low) / (high - low) * bins))] += 1
    left, right, top, bottom = 40, 8, 22, 22
    w = (width - left - right) / bins
    most = max(counts)
    parts = ['<svg width="%d" height="%d" role="img" aria-label="%s">' % (width, height, e(title)),
             '<text x="%d" y="14" font-size="12" font-weight="bold">%s</text>' % (left, e(title))]
    for i, count in enumerate(counts):
        h = (height - top - bottom) * count / most
        parts.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#1f77b4">'
                     '<title>%.4g to %.4g %s: %d</title></rect>'
                     % (left + i * w, height - bottom - h, max(1, w - 1), h,
                        low + i * (high - low) / bins, low + (i + 1) * (high - low) / bins,
                        e(unit), count))
    parts.append('<text x="%d" y="%d" font-size="10">%.4g</text>' % (left, height - 6, low))
    parts.append('<text x="%d" y="%d" font-size="10" text-anchor="end">%.4g %s</text>'
                 % (width - right, height - 6, high, e(unit)))
    parts.append('<text x="%d" y="%d" font-size="10" text-anchor="end">%d</text>'
                 % (left - 3, top + 8, most))
    parts.append("</svg>")
    return "".join(parts)


def format_ns(ns):
    if ns >= 1_000_000:
        return "%.2f ms" % (ns / 1e6)
    if ns >= 10_000:
        return "%.1f us" % (ns / 1e3)
    return "%d ns" % ns


# The timing histograms' axis: durations on a log scale from 10 ns to 10 s.
AXIS_LOW_NS, AXIS_HIGH_NS = 10, 10_000_000_000
AXIS_TEXT = "10 ns to 10 s, log axis"


def merge_histograms(histograms):
    """The sum of histograms ([[low, high, count]]) bucket by bucket, in
    increasing order: the inspector's buckets are fixed, so equal bounds are
    one bucket."""
    counts = {}
    for histogram in histograms:
        for low, high, count in histogram:
            counts[(low, high)] = counts.get((low, high), 0) + count
    return [[low, high, count] for (low, high), count in sorted(counts.items())]


def histogram_bars(histogram):
    """The buckets gathered two bars an octave, from 2^n to 1.5 * 2^n and on
    to 2^(n+1), as [(low, high, count)]: far fewer shapes than the
    inspector's eight buckets an octave, each still an exact count, since
    those buckets do not straddle the bars' bounds (from 8 ns on)."""
    bars = {}
    for low, high, count in histogram:
        octave = int(math.floor(math.log2(max(low, 1))))
        half = 1 if low >= 1.5 * 2 ** octave else 0
        start = 2 ** octave * (1.5 if half else 1)
        bar = bars.setdefault((octave, half), [start, start * (4 / 3 if half else 1.5), 0])
        bar[0], bar[1], bar[2] = min(bar[0], low), max(bar[1], high), bar[2] + count
    return [(int(low), int(high), count) for low, high, count in
            (bars[key] for key in sorted(bars))]


def slot_histogram(timing, frame_ns, width=360, height=56, label=None):
    """The calls' durations as the inspector counted them, on a log axis of
    10 ns to 10 s, two bars an octave, each bar's height the log of its
    count (so that the last 1% shows beside the bulk); with the warning and
    failure bounds of the 99th percentile and the frame period marked."""
    histogram = timing.get("histogram")
    name = label or timing["name"]
    if not histogram:
        return ('<svg width="%d" height="20" role="img" aria-label="%s timing"><text x="2" '
                'y="14" font-size="11" fill="#666">no histogram in summary.txt</text></svg>'
                % (width, e(name)))
    span = math.log10(AXIS_HIGH_NS) - math.log10(AXIS_LOW_NS)

    def x(ns):
        ns = min(max(ns, AXIS_LOW_NS), AXIS_HIGH_NS)
        return width * (math.log10(ns) - math.log10(AXIS_LOW_NS)) / span

    bars = histogram_bars(histogram)
    top, axis = 2, height - 11
    most = max(count for _, _, count in bars)
    parts = ['<svg width="%d" height="%d" role="img" aria-label="%s timing">'
             % (width, height, e(name)),
             '<rect x="0" y="0" width="%d" height="%d" fill="#fafafa" stroke="#ddd"/>'
             % (width, axis)]
    for ns, text in ((100, "100 ns"), (10_000, "10 us"), (1_000_000, "1 ms"),
                     (100_000_000, "100 ms")):
        parts.append('<line x1="%.1f" x2="%.1f" y1="0" y2="%d" stroke="#e4e4e4"/>'
                     '<text x="%.1f" y="%d" font-size="8" fill="#777" text-anchor="middle">%s'
                     '</text>' % (x(ns), x(ns), axis, x(ns), height - 2, text))
    for low, high, count in bars:
        h = (axis - top) * math.log1p(count) / math.log1p(most)
        x0, x1 = x(low), x(high)
        parts.append('<rect class="bar" x="%.1f" y="%.1f" width="%.1f" height="%.1f" '
                     'fill="%s"><title>%s to %s: %d call%s</title></rect>'
                     % (x0, axis - h, max(1.0, x1 - x0 - 0.5), h,
                        "#d62728" if low >= FAIL_NS else "#f0a030" if high > WARN_NS
                        else "#4c8fd0", format_ns(low), format_ns(high), count,
                        "" if count == 1 else "s"))
    for ns, colour, text in ((WARN_NS, "#b8860b", "250 us"), (FAIL_NS, "#b00", "1 ms"),
                             (frame_ns, "#555", "frame")):
        if ns:
            parts.append('<line x1="%.1f" x2="%.1f" y1="0" y2="%d" stroke="%s" '
                         'stroke-dasharray="3,2"><title>%s</title></line>'
                         % (x(ns), x(ns), axis, colour, text))
    parts.append("</svg>")
    return "".join(parts)


def slots_across(configurations):
    """Each slot and handler over the whole matrix: its calls, the
    configurations where its 99th percentile and its maximum were worst, and
    the histogram of its calls in every configuration merged (the frame
    period marked is the shortest of those configurations)."""
    worst = {}
    for c in configurations:
        try:
            frame_ns = float(c.get("vsync_period_ns") or 0)
        except ValueError:
            frame_ns = 0
        for t in c.get("timings", []):
            key = (t["kind"], t["name"])
            w = worst.setdefault(key, {"calls": 0, "p99": None, "max": None, "histograms": [],
                                       "frame_ns": 0})
            w["calls"] += t["calls"]
            if t.get("histogram"):
                w["histograms"].append(t["histogram"])
            if frame_ns and (not w["frame_ns"] or frame_ns < w["frame_ns"]):
                w["frame_ns"] = frame_ns
            if w["p99"] is None or t["p99_ns"] > w["p99"][0]["p99_ns"]:
                w["p99"] = (t, c["name"])
            if w["max"] is None or t["max_ns"] > w["max"][0]["max_ns"]:
                w["max"] = (t, c["name"])
    if not worst:
        return ""
    rows = []
    for (kind, name), w in sorted(worst.items(), key=lambda item: -item[1]["p99"][0]["p99_ns"]):
        t, where = w["p99"]
        merged = {"name": name, "histogram": merge_histograms(w["histograms"])}
        rows.append('<tr><td>%s%s</td><td class="num">%d</td><td class="num">%s</td>'
                    '<td><a href="#%s">%s</a></td><td class="num">%s</td><td><a href="#%s">%s</a>'
                    '</td><td>%s</td></tr>'
                    % ("handler " if kind == "handler" else "", e(name), w["calls"],
                       format_ns(t["p99_ns"]), anchor(where), e(where),
                       format_ns(w["max"][0]["max_ns"]), anchor(w["max"][1]), e(w["max"][1]),
                       slot_histogram(merged, w["frame_ns"], label=name + " matrix")))
    return ('<h2>Slot timings across the matrix</h2><table id="slots"><tr><th>slot or handler'
            '</th><th>calls</th><th>worst 99th percentile</th><th>in</th><th>worst maximum</th>'
            '<th>in</th><th>histogram of every configuration\'s calls (%s; marks: 250 us, 1 ms, '
            'shortest frame)</th></tr>%s</table>' % (AXIS_TEXT, "".join(rows)))


def verdict_cell(verdict):
    return '<td class="%s">%s</td>' % (e(verdict), e(verdict))


def failure_rows(configurations, waived):
    rows = []
    for c in configurations:
        for f in c["failures"]:
            if ("waiver" in f) != waived:
                continue
            extra = "<td>%s</td>" % e(f["waiver"]) if waived else ""
            rows.append('<tr><td><a href="#%s">%s</a></td><td>%s</td>%s<td><pre>%s</pre></td>'
                        '</tr>' % (anchor(c["name"]), e(c["name"]), e(f["check"]), extra,
                                   e(f["text"])))
    return rows


def configuration_section(c, out):
    folder = os.path.join(out, "configurations", c["name"])
    rel = "configurations/%s/" % c["name"]
    o = c.get("outcome", {})
    how = ("stopped at its time bound" if o.get("timed_out")
           else "ended by signal %s" % o["signal"] if o.get("signal") is not None
           else "exit %s" % o.get("exit_code"))
    parts = ['<details id="%s"%s><summary>%s <span class="%s">%s</span></summary>'
             % (anchor(c["name"]), " open" if c["verdict"] != "passed" else "", e(c["name"]),
                e(c["verdict"]), e(c["verdict"]))]
    parts.append("<p>%s, %.1f s%s. Arguments: <code>%s</code>. Files: "
                 % (e(how), o.get("seconds", 0),
                    " (taken over from the earlier suite)" if c.get("carried") else "",
                    e(" ".join(c["args"]))))
    parts.append(", ".join('<a href="%s%s">%s</a>' % (e(rel), n, n)
                           for n in ("summary.txt", "conformance.xml", "terminal.txt",
                                     "frames.csv", "log.txt")) + "</p>")
    if c["failures"] or c["warnings"]:
        parts.append("<table><tr><th>check</th><th>status</th><th>offending values</th></tr>")
        for f in c["failures"]:
            status = "waived: " + f["waiver"] if "waiver" in f else "failed"
            parts.append('<tr><td>%s</td><td class="%s">%s</td><td><pre>%s</pre></td></tr>'
                         % (e(f["check"]), "waived" if "waiver" in f else "failed", e(status),
                            e(f["text"])))
        for w in c["warnings"]:
            parts.append('<tr><td>%s</td><td class="warned">warned</td><td><pre>%s</pre></td>'
                         '</tr>' % (e(w["check"]), e(w["text"])))
        parts.append("</table>")
    rows = read_frames(folder)
    parts.append('<div class="charts">')
    periods = [v / 1e6 for v in column(rows, "vsync_period_ns")]
    parts.append(line_chart("vsync period estimate", [("period", periods)], "ms"))
    parts.append(line_chart("head pose", [("yaw", column(rows, "yaw_deg")),
                                          ("pitch", column(rows, "pitch_deg")),
                                          ("roll", column(rows, "roll_deg"))], "degrees"))
    intervals = column(rows, "frame_interval_ms")[1:]
    parts.append(line_chart("frame interval", [("interval", intervals)], "ms"))
    parts.append(value_histogram("frame intervals", intervals, "ms"))
    parts.append("</div>")
    timings = c.get("timings", [])
    if timings:
        try:
            frame_ns = float(c.get("vsync_period_ns") or 0)
        except ValueError:
            frame_ns = 0
        parts.append("<table><tr><th>slot or handler</th><th>calls</th><th>median</th>"
                     "<th>99th percentile</th><th>maximum</th><th>histogram: %s "
                     "(marks: 250 us, 1 ms, frame)</th></tr>" % AXIS_TEXT)
        for t in timings:
            parts.append('<tr><td>%s%s</td><td class="num">%d</td><td class="num">%s</td>'
                         '<td class="num">%s</td><td class="num">%s</td><td>%s</td></tr>'
                         % ("handler " if t["kind"] == "handler" else "", e(t["name"]),
                            t["calls"], format_ns(t["median_ns"]), format_ns(t["p99_ns"]),
                            format_ns(t["max_ns"]), slot_histogram(t, frame_ns)))
        parts.append("</table>")
    else:
        parts.append('<p class="muted">No slot timings (the session wrote none).</p>')
    parts.append("</details>")
    return "".join(parts)


def write(suite, out, path):
    configurations = suite["configurations"]
    counts = {v: sum(1 for c in configurations if c["verdict"] == v)
              for v in ("passed", "waived", "failed")}
    verdict = suite["verdict"]
    waived = sum(1 for c in configurations for f in c["failures"] if "waiver" in f)
    warnings = sum(len(c["warnings"]) for c in configurations)
    title = "Certification suite: %s" % verdict.upper()
    p = ["<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
         # Nothing is fetched: no script, no style, no picture from outside.
         '<meta http-equiv="Content-Security-Policy" content="default-src \'none\'; '
         'style-src \'unsafe-inline\'; img-src data:">',
         "<title>%s</title><style>%s</style></head><body>" % (e(title), STYLE)]
    p.append('<h1>Certification suite</h1><div id="verdict" class="verdict %s">%s</div>'
             % (e(verdict), e(verdict.upper())))
    p.append('<p id="counts">%d configurations: %d passed, %d waived, %d failed; %d failures '
             'waived, %d warnings%s.</p>'
             % (len(configurations), counts["passed"], counts["waived"], counts["failed"],
                waived, warnings, "; warnings fail (strict)" if suite.get("strict") else ""))
    inputs = "".join("<tr><td>%s</td><td>%s</td><td><code>%s</code></td></tr>"
                     % (e(f["role"]), e(f["path"]), e(f["sha256"]))
                     for f in suite["inputs"] + suite.get("preloaded", []))
    sim = suite["simulator"]
    p.append("<table><tr><th>input</th><th>file</th><th>SHA-256</th></tr>%s</table>" % inputs)
    p.append("<p>Simulator %s (commit %s). Command: <code>%s</code></p>"
             % (e(sim["version"]), e(sim["commit"]),
                e(" ; ".join(r["command"] for r in suite["runs"]))))
    rows = failure_rows(configurations, waived=False)
    p.append("<h2>Failures</h2>")
    p.append("<table><tr><th>configuration</th><th>check</th><th>offending values</th></tr>%s"
             "</table>" % "".join(rows) if rows else "<p>None.</p>")
    warn_rows = ['<tr><td><a href="#%s">%s</a></td><td>%s</td><td><pre>%s</pre></td></tr>'
                 % (anchor(c["name"]), e(c["name"]), e(w["check"]), e(w["text"]))
                 for c in configurations for w in c["warnings"]]
    p.append("<h2>Warnings</h2>")
    p.append("<table><tr><th>configuration</th><th>check</th><th>values</th></tr>%s</table>"
             % "".join(warn_rows) if warn_rows else "<p>None.</p>")
    rows = failure_rows(configurations, waived=True)
    if rows or suite["waivers_unused"]:
        p.append("<h2>Waived failures</h2>")
        if rows:
            p.append("<table><tr><th>configuration</th><th>check</th><th>reason</th>"
                     "<th>offending values</th></tr>%s</table>" % "".join(rows))
        for w in suite["waivers_unused"]:
            p.append("<p>The waiver of line %d (%s in %s: %s) named no failure.</p>"
                     % (w["line"], e(w["check"]), e(w["configuration"]), e(w["reason"])))
    axes = []
    for c in configurations:
        for axis, _ in c["axes"]:
            if axis not in axes:
                axes.append(axis)
    # The rate and the frame size the runtime gave, as measured: a maker's
    # runtime sets its own.
    p.append('<h2>Matrix</h2><table id="matrix"><tr><th>configuration</th>%s<th>verdict</th>'
             '<th>failures</th><th>measured rate</th><th>frames received</th><th>seconds</th>'
             '</tr>' % "".join("<th>%s</th>" % e(a) for a in axes))
    for c in configurations:
        values = dict(c["axes"])
        failed = [f["check"] for f in c["failures"]]
        try:
            rate = "%.2f Hz" % float(c.get("vsync_measured_hz") or "")
        except ValueError:
            rate = ""
        p.append('<tr><td><a href="#%s">%s</a></td>%s%s<td>%s</td><td class="num">%s</td>'
                 '<td>%s</td><td class="num">%.1f</td></tr>'
                 % (anchor(c["name"]), e(c["name"]),
                    "".join("<td>%s</td>" % e(values.get(a, "")) for a in axes),
                    verdict_cell(c["verdict"]), e(", ".join(failed)), e(rate),
                    e(", ".join(c.get("frame_sizes", []))),
                    c.get("outcome", {}).get("seconds", 0)))
    p.append("</table>")
    p.append(slots_across(configurations))
    p.append("<h2>Configurations</h2>")
    for c in configurations:
        p.append(configuration_section(c, out))
    p.append("</body></html>\n")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(p))
