#!/usr/bin/env python3
"""Writes encoders/dts/DcaAuditoryFilterTable.cpp: the gain in cB of 25 auditory filters at each of
the 256 spectral lines, for each of the nine sample rates of the encoder.

Every row is one function of frequency in Hz, sampled at the line centres of each rate, so a filter
has the same centre at every rate. It is built in three steps:

1. Model: Zwicker critical-band filters, G(f) = -400 log10(1 + ((f - fc) / CB(fc))^2) with
   CB(fc) = 25 + 75 (1 + 1.4 (fc / kHz)^2)^0.69 Hz, minus the threshold of hearing in cB. The
   threshold is Terhardt's below 4 kHz; above it, its f^4 term is replaced by a smooth curve fitted
   to the filter maxima (see HIGH_TERM), which rises to about 198 dB at 24 kHz. The lowest and
   highest filters use their own widths, and the highest its own upper flank (fit_filter). A centre
   fc whose maximum would sit near the edge of the filter's 48 kHz peak line is moved until it lies
   inside (fit_centre).
2. One maximum: where the threshold rises faster than a filter's flank, the model would bump
   (the wide filters near the 3.3 kHz dip of the threshold). The flank's slope is kept at no less
   than FLANK_FLOOR of the critical-band filter's own (in size), integrated outward from the maximum, so
   each row rises to one maximum and falls on both sides; filters centred above half a sample
   rate rise up to the last line at that rate.
3. Fixed points: the values the 48 kHz rows must hold (ANCHORS, the maxima and the listed lines)
   are met exactly by adding their residual against step 2, interpolated linearly in frequency
   between them and held beyond the outer ones.

main() checks the properties the encoder relies on before it writes anything.
"""
import argparse
import bisect
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "encoders", "dts", "DcaAuditoryFilterTable.cpp")

SAMPLE_RATES = [8000, 16000, 32000, 11025, 22050, 44100, 12000, 24000, 48000]
# Nominal centres in Hz (see fit_centre).
CENTRES = [50, 150, 250, 350, 450, 570, 700, 840, 1000, 1170, 1370, 1600, 1850, 2150, 2500, 2900,
           3400, 4000, 4800, 5800, 7000, 8500, 10500, 13500, 18800]
WIDTH_OVERRIDE = {0: 80.0, 24: 3000.0}
# (kHz, cB) points of the threshold's high-frequency term, a monotone cubic between them; k^4 growth
# above the last.
HIGH_TERM = [(0.0, 0.0), (4.0, 2.6), (4.641, 2.7), (5.672, 19.8), (6.797, 47.7), (8.297, 86.2),
             (10.359, 107.8), (12.141, 139.2)]
HIGH_A, HIGH_B = 10.4, 0.005928
FLANK_FLOOR = 0.1
# The highest filter ends at the top of the range the 48 kHz rows end in; the width of its upper
# flank is fitted to meet it.
END_TARGET = {24: -2189}
# Filters 0 and 1 share line 1 at 48 kHz and keep their nominal centres, in order. The highest is
# centred near 18.8 kHz, where the climbing threshold pulls its maximum down to line 131.
FIXED_CENTRES = {0, 1, 24}

# Values of the 48 kHz rows: {filter: {line: cB}}; each filter's maximum is on its listed line.
PEAK_LINES = [1, 1, 2, 3, 4, 6, 7, 8, 10, 12, 14, 17, 19, 23, 26, 31, 36, 41, 49, 60, 72, 88, 110, 129, 131]
PEAK_VALUES = [-318, -176, -120, -96, -83, -71, -47, -56, -36, -28, -23, -18, -8, 4, 22, 41, 52, 39, 3, -29,
               -59, -95, -114, -169, -278]
ANCHORS = {f: {PEAK_LINES[f]: PEAK_VALUES[f]} for f in range(25)}
ANCHORS[0].update({0: -421, 1: -318, 2: -436, 3: -535, 252: -3863, 253: -3894, 254: -3926, 255: -3958})
ANCHORS[12].update({0: -1072, 1: -807, 2: -730, 3: -682})
ANCHORS[12].update({16 + i: v for i, v in enumerate([-151, -91, -38, -8, -14, -51, -102])})
ANCHORS[16].update({33 + i: v for i, v in enumerate([14, 36, 49, 52, 44, 27, 2])})
ANCHORS[16][255] = -3236
LOWEST, HIGHEST = -3958, 52

# Filter 12 also peaks on line 29 at 32 kHz and line 118 at 8 kHz (1844..1859 Hz). Its fixed
# lines beside the maximum pull the corrected maximum about 16 Hz upward, so the model's is set lower.
TOP_TARGET_HZ = {12: 1843.0}
TOP_HZ = 24000.0
STEP_HZ = 0.25


def width(i, centre):
    fc = centre / 1000.0
    return WIDTH_OVERRIDE.get(i, 25 + 75 * (1 + 1.4 * fc * fc) ** 0.69)


def _pchip_slopes(points):
    # Monotone cubic (Fritsch-Carlson) slopes: a smooth threshold has no corners that would give a
    # filter two maxima around one of the points.
    d = [(v1 - v0) / (k1 - k0) for (k0, v0), (k1, v1) in zip(points, points[1:])]
    m = [d[0]]
    for a, b in zip(d, d[1:]):
        m.append(0.0 if a * b <= 0 else 2 * a * b / (a + b))
    m.append(d[-1])
    return m


HIGH_SLOPES = _pchip_slopes(HIGH_TERM)


def high_term(k):
    if k >= HIGH_TERM[-1][0]:
        return HIGH_A + HIGH_B * k ** 4
    for j, ((k0, v0), (k1, v1)) in enumerate(zip(HIGH_TERM, HIGH_TERM[1:])):
        if k <= k1:
            h = k1 - k0
            u = (k - k0) / h
            return ((2 * u ** 3 - 3 * u ** 2 + 1) * v0 + (u ** 3 - 2 * u ** 2 + u) * h * HIGH_SLOPES[j] +
                    (-2 * u ** 3 + 3 * u ** 2) * v1 + (u ** 3 - u ** 2) * h * HIGH_SLOPES[j + 1])
    raise AssertionError


def threshold(f):
    k = f / 1000.0
    return 10 * (3.64 * k ** -0.8 - 6.5 * math.exp(-0.6 * (k - 3.3) ** 2)) + high_term(k)


def band_filter(i, centre, f, upper=None):
    x = (f - centre) / (upper if upper and f > centre else width(i, centre))
    return -400 * math.log10(1 + x * x)


def model(i, centre, f, upper=None):
    return band_filter(i, centre, f, upper) - threshold(f)


def line_hz(rate, n):
    return (n + 0.5) * rate / 512.0


def model_top_hz(i, centre, upper):
    return max(range(1, int(TOP_HZ)), key=lambda f: model(i, centre, f, upper))


def fit_centre(i, upper):
    """The nominal centre, or one that moves the model's maximum at least a quarter line inside the
    filter's 48 kHz peak line."""
    if i in FIXED_CENTRES:
        return CENTRES[i]
    top = model_top_hz(i, CENTRES[i], upper)
    low = line_hz(48000, PEAK_LINES[i]) - 0.25 * 48000 / 512
    high = line_hz(48000, PEAK_LINES[i]) + 0.25 * 48000 / 512
    target = TOP_TARGET_HZ.get(i, min(max(top, low), high))
    if target == top:
        return CENTRES[i]
    lo, hi = 0.5 * target, 2.5 * target
    while hi - lo > 0.5:
        centre = (lo + hi) / 2
        if model_top_hz(i, centre, upper) < target:
            lo = centre
        else:
            hi = centre
    return hi


class Filter:
    """Steps 1 to 3 for one filter, evaluated at any frequency up to 24 kHz."""

    def __init__(self, i, upper=None):
        self.i = i
        self.upper = upper
        self.centre = fit_centre(i, upper)
        grid = [STEP_HZ * (j + 1) for j in range(int(TOP_HZ / STEP_HZ))]
        self.grid = grid
        values = [self.model(f) for f in grid]
        top = max(range(len(grid)), key=values.__getitem__)
        # Step 2: the lift the flanks need, zero where the model already rises and falls.
        lift = [0.0] * len(grid)
        for j in range(top - 1, -1, -1):
            slope = values[j + 1] - values[j]
            need = FLANK_FLOOR * abs(self.band(grid[j + 1]) - self.band(grid[j]))
            lift[j] = lift[j + 1] - max(0.0, need - slope)
        for j in range(top + 1, len(grid)):
            slope = values[j] - values[j - 1]
            need = -FLANK_FLOOR * abs(self.band(grid[j]) - self.band(grid[j - 1]))
            lift[j] = lift[j - 1] + min(0.0, need - slope)
        self.lift = lift
        self.top_hz = grid[top]
        # Step 3: residuals at the fixed points, by frequency.
        points = sorted((line_hz(48000, n), v - self.shaped(line_hz(48000, n))) for n, v in ANCHORS[i].items())
        self.anchor_hz = [p[0] for p in points]
        self.residual = [p[1] for p in points]

    def band(self, f):
        return band_filter(self.i, self.centre, f, self.upper)

    def model(self, f):
        return model(self.i, self.centre, f, self.upper)

    def shaped(self, f):
        # The lift varies slowly, so it is interpolated; the model itself is evaluated exactly.
        j = bisect.bisect_left(self.grid, f)
        if j == 0:
            lift = self.lift[0]
        elif j >= len(self.grid):
            lift = self.lift[-1]
        else:
            f0, f1 = self.grid[j - 1], self.grid[j]
            lift = self.lift[j - 1] + (self.lift[j] - self.lift[j - 1]) * (f - f0) / (f1 - f0)
        return self.model(f) + lift

    def correction(self, f):
        hz, r = self.anchor_hz, self.residual
        if f <= hz[0]:
            return r[0]
        if f >= hz[-1]:
            return r[-1]
        j = bisect.bisect_right(hz, f)
        return r[j - 1] + (r[j] - r[j - 1]) * (f - hz[j - 1]) / (hz[j] - hz[j - 1])

    def gain(self, f):
        return self.shaped(f) + self.correction(f)

    def row(self, rate):
        exact = [self.gain(line_hz(rate, n)) for n in range(256)]
        row = [max(LOWEST, min(HIGHEST, int(round(v)))) for v in exact]
        # Rounding (or the clamp) can leave the top on two lines; the one nearer the maximum keeps it.
        top = max(range(256), key=exact.__getitem__)
        return [v - 1 if v == row[top] and n != top else v for n, v in enumerate(row)]


def fit_filter(i):
    """The filter, with the width of its upper flank fitted so that its last 48 kHz line meets END_TARGET."""
    if i not in END_TARGET:
        return Filter(i)
    last = line_hz(48000, 255)
    lo, hi = 100.0, 50000.0
    while hi - lo > 1:
        mid = (lo + hi) / 2
        if Filter(i, mid).gain(last) > END_TARGET[i]:
            hi = mid
        else:
            lo = mid
    return Filter(i, lo)


def table():
    filters = [fit_filter(i) for i in range(25)]
    return [[filters[i].row(rate) for i in range(25)] for rate in SAMPLE_RATES], filters


def check(t, filters):
    """The properties the tests assert; a failure names the row."""
    faults = []
    for r, rate in enumerate(SAMPLE_RATES):
        for i in range(25):
            row = t[r][i]
            top = max(range(256), key=row.__getitem__)
            if row.count(row[top]) != 1:
                faults.append("%d Hz filter %d: maximum %d on more than one line" % (rate, i, row[top]))
            if any(row[n] > row[n + 1] for n in range(top)) or any(row[n] < row[n + 1] for n in range(top, 255)):
                faults.append("%d Hz filter %d: more than one maximum" % (rate, i))
            if filters[i].top_hz > rate / 2 and top != 255:
                faults.append("%d Hz filter %d: centred above half the rate but peaks at line %d" % (rate, i, top))
    for i in range(25):
        for n, v in ANCHORS[i].items():
            if t[8][i][n] != v:
                faults.append("48000 Hz filter %d line %d: %d, not %d" % (i, n, t[8][i][n], v))
        top = max(range(256), key=t[8][i].__getitem__)
        if top != PEAK_LINES[i]:
            faults.append("48000 Hz filter %d peaks at line %d, not %d" % (i, top, PEAK_LINES[i]))
        if not -1079 <= t[8][i][0] <= -421 or not -3958 <= t[8][i][255] <= -2189:
            faults.append("48000 Hz filter %d ends at %d and %d" % (i, t[8][i][0], t[8][i][255]))
    for rate, line in ((32000, 29), (8000, 118)):
        row = t[SAMPLE_RATES.index(rate)][12]
        if max(range(256), key=row.__getitem__) != line:
            faults.append("%d Hz filter 12 does not peak at line %d" % (rate, line))
    return faults


def main():
    parser = argparse.ArgumentParser(description="Writes the DTS encoder's auditory filter table as C++.")
    parser.add_argument("--out", default=OUT, help="file to write")
    args = parser.parse_args()
    t, filters = table()
    faults = check(t, filters)
    if faults:
        sys.stderr.write("\n".join(faults) + "\n")
        return 1
    lines = ["// Generated by scripts/gen_dca_auditory_filters.py. Do not edit.",
             "#include \"encoders/dts/DcaTables.h\"", "",
             "extern const int16_t DcaAuditoryFilterTable[9][25][256] = {"]
    for r, rate in enumerate(SAMPLE_RATES):
        lines.append("    {  // %d Hz" % rate)
        for row in t[r]:
            lines.append("        {")
            for i in range(0, 256, 16):
                lines.append("            " + ", ".join(str(v) for v in row[i:i + 16]) + ",")
            lines.append("        },")
        lines.append("    },")
    lines.append("};")
    with open(args.out, "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
