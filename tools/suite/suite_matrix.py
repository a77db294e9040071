"""The configurations a certification suite runs: one host session each.

For a maker's runtime the matrix is what the app side controls: each camera
delivery form, in the app's own library layout and in the Terrabox host
layout (the display rate and the camera's frame size are the runtime's,
reported, not swept). Against the simulated runtime (a plug-in under test,
or the clean build) it adds each display rate and two camera frame sizes,
which the simulated runtime takes from the host. Every session runs the
app's lifecycle after its initialisation several times in its process (the
host's --cycles), so that each configuration is also judged across cycles.
"""

import itertools

CAMERA_FORMS = ("argb", "nv21", "direct")
# The library's layouts: the app's own library folder, and the Terrabox
# host device's /system/lib64.
LAYOUTS = (("app", ()), ("terrabox", ("--terrabox",)))
DISPLAY_RATES = (60, 72, 90)
FRAME_SIZES = ("640x480", "1920x1080")
# A session renders this many seconds of frames in all, over its cycles (at
# least 100 calls of each per-frame slot, from which the inspector judges the
# 99th percentile).
SESSION_SECONDS = 2
# The lifecycles of each session (the host's --cycles): the first one and a
# second that must behave as it did. Not an axis of the names: every
# configuration runs them.
CYCLES = 2
MOST_CYCLES = 10


class Configuration:
    """One session of the matrix: its name (the axes' values joined by '-',
    also its folder's name), the axes and the host's arguments."""

    def __init__(self, axes, args):
        self.axes = axes  # list of (axis, value) in matrix order
        self.args = list(args)
        self.name = "-".join(value for _, value in axes)


def build(runtime, plugin, preload, frames, cycles=CYCLES):
    """The configurations for a runtime (None: the simulated one), a plug-in
    (None: the sample one), the app's preload list (None: the host's), a
    frame count per cycle (None: SESSION_SECONDS of frames over the cycles)
    and the cycles of each session."""
    common = []
    if runtime:
        common += ["--runtime", runtime]
    if plugin:
        common += ["--plugin", plugin]
    if preload:
        common += ["--preload", preload]
    swept = not runtime
    rates = DISPLAY_RATES if swept else (None,)
    sizes = FRAME_SIZES if swept else (None,)
    configurations = []
    for (layout, layout_args), camera, hz, size in itertools.product(
            LAYOUTS, CAMERA_FORMS, rates, sizes):
        axes = [("layout", layout), ("camera", camera)]
        args = common + list(layout_args) + ["--camera", camera]
        if hz is not None:
            axes.append(("rate", "%dhz" % hz))
            args += ["--hz", str(hz)]
        if size is not None:
            axes.append(("size", size))
            args += ["--size", size]
        # A runtime other than the simulated one sets its own rate: two
        # seconds at the host's default of 60 Hz.
        count = frames if frames else -(-SESSION_SECONDS * (hz or 60) // cycles)
        args += ["--frames", str(count)]
        if cycles > 1:
            args += ["--cycles", str(cycles)]
        configurations.append(Configuration(axes, args))
    return configurations
