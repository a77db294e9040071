#!/usr/bin/env python3
"""Prints the expected bits of the math tests' order-sensitive cases.

Each value is worked out here in the order the math is written, every
operation rounded on its own to the nearest double (Python's float) or float
(rounded from the exact double result, which gives the same bits for +, -, *,
/ and sqrt). For each case it also counts the results that change when a sum
is grouped otherwise, to show that the inputs tell the groupings apart.

    python3 tests/math/expected_bits.py
"""
import math
import struct
from fractions import Fraction


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def float_literal(text):
    """The float of the C literal text + 'f', checked to be rounded once."""
    value = f32(float(text))
    if value != 0.0:
        bits = struct.unpack("<I", struct.pack("<f", value))[0]
        neighbours = [struct.unpack("<f", struct.pack("<I", b))[0] for b in (bits - 1, bits + 1)]
        exact = Fraction(text)
        assert all(abs(Fraction(n) - exact) > abs(Fraction(value) - exact) for n in neighbours)
    return value


def hex_literal(x, suffix=""):
    if x == 0.0:
        return ("-0.0" if math.copysign(1.0, x) < 0 else "0.0") + suffix
    mantissa, exponent = float.hex(x).split("p")
    mantissa = mantissa.rstrip("0").rstrip(".")
    return mantissa + "p" + exponent + suffix


# Sums of three or four terms: the written order and other groupings.
def written(terms, rounding=lambda v: v):
    total = 0.0
    for t in terms:
        total = rounding(total + t)
    return total


def groupings(rounding=lambda v: v):
    r = rounding
    return {
        "a + (b + c ...)": lambda t: r(t[0] + r(t[1] + t[2])) if len(t) == 3
        else r(t[0] + r(t[1] + r(t[2] + t[3]))),
        "(a + c) + b ...": lambda t: r(r(t[0] + t[2]) + t[1]) if len(t) == 3
        else r(r(r(t[0] + t[2]) + t[1]) + t[3]),
        "last to first": lambda t: written(t[::-1], r),
    }


# ---------------------------------------------------------------- Matrix3x3
def product(a, b, add=written):
    return [[add([a[i][k] * b[k][j] for k in range(3)]) for j in range(3)] for i in range(3)]


def times_vector(m, v, add=written):
    return [add([m[i][j] * v[j] for j in range(3)]) for i in range(3)]


def determinant(m, add=lambda t: (t[0] + t[1]) + t[2]):
    """Expansion along the first row, each cofactor a signed 2x2 minor."""
    others = [(1, 2), (0, 2), (0, 1)]
    r0, r1 = others[0]
    terms = []
    for j in range(3):
        c0, c1 = others[j]
        minor = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]
        terms.append(m[0][j] * (-minor if j % 2 else minor))
    return add(terms)


# ----------------------------------------------------------------- Rotation
def normalized(q):
    length = math.sqrt(((q[0] * q[0] + q[1] * q[1]) + q[2] * q[2]) + q[3] * q[3])
    return [c / length for c in q]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def diagonal_terms(q):
    x, y, z, w = q
    xx, yy, zz, ww = x * x, y * y, z * z, w * w
    return [[xx, -yy, -zz, ww], [-xx, yy, -zz, ww], [-xx, -yy, zz, ww]]


def rotation_matrix(q, diagonal=lambda t: ((t[0] + t[1]) + t[2]) + t[3]):
    x, y, z, w = q
    xy, xz, yz, xw, yw, zw = x * y, x * z, y * z, x * w, y * w, z * w
    d = [diagonal(t) for t in diagonal_terms(q)]
    return [[d[0], 2.0 * xy - 2.0 * zw, 2.0 * xz + 2.0 * yw],
            [2.0 * xy + 2.0 * zw, d[1], 2.0 * yz - 2.0 * xw],
            [2.0 * xz - 2.0 * yw, 2.0 * yz + 2.0 * xw, d[2]]]


DIAGONAL_GROUPINGS = {
    "a + (b + (c + d))": lambda t: t[0] + (t[1] + (t[2] + t[3])),
    "(a + b) + (c + d)": lambda t: (t[0] + t[1]) + (t[2] + t[3]),
    "((d + a) + b) + c": lambda t: ((t[3] + t[0]) + t[1]) + t[2],
}


def apply_to_vector(q, v, add=lambda v, wt, ut: (v + wt) + ut):
    u, w = q[:3], q[3]
    t = [2.0 * c for c in cross(u, v)]
    ut = cross(u, t)
    return [add(v[i], w * t[i], ut[i]) for i in range(3)]


APPLY_GROUPINGS = {
    "v + (w t + u x t)": lambda v, wt, ut: v + (wt + ut),
    "(v + u x t) + w t": lambda v, wt, ut: (v + ut) + wt,
}


def candidates_written(m00, m11, m22):
    return [((m00 + 1.0) + m11) + m22, ((m00 + 1.0) - m11) - m22,
            ((1.0 - m00) + m11) - m22, ((1.0 - m00) - m11) + m22]


CANDIDATE_GROUPINGS = {
    "(m00 + 1) + (m11 + m22)": lambda a, b, c: [(a + 1.0) + (b + c), (a + 1.0) - (b + c),
                                                (1.0 - a) + (b - c), (1.0 - a) - (b - c)],
    "trace, then + 1": lambda a, b, c: [((a + b) + c) + 1.0, ((a - b) - c) + 1.0,
                                        ((b - a) - c) + 1.0, ((c - a) - b) + 1.0],
    "1 + (trace)": lambda a, b, c: [1.0 + ((a + b) + c), 1.0 + ((a - b) - c),
                                    1.0 - ((a - b) + c), 1.0 - ((a + b) - c)],
}


def from_rotation_matrix(m, candidates=candidates_written):
    t = candidates(m[0][0], m[1][1], m[2][2])
    larger = lambda a, b: b if a < b else a
    d = larger(t[0], larger(t[1], larger(t[2], t[3])))
    if d == t[0]:
        s = math.sqrt(4.0 * t[0])
        q = [(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, s / 4.0]
    elif d == t[1]:
        s = math.sqrt(4.0 * t[1])
        q = [s / 4.0, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s]
    elif d == t[2]:
        s = math.sqrt(4.0 * t[2])
        q = [(m[0][1] + m[1][0]) / s, s / 4.0, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s]
    else:
        s = math.sqrt(4.0 * t[3])
        q = [(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, s / 4.0, (m[1][0] - m[0][1]) / s]
    return normalized(q)


# ---------------------------------------------------------- cbdt::Matrix4x4
def at(row, column):
    return 4 * column + row


def cbdt_product(a, b, add=lambda t: written(t, f32)):
    out = [0.0] * 16
    for c in range(4):
        for r in range(4):
            out[at(r, c)] = add([f32(a[at(r, k)] * b[at(k, c)]) for k in range(4)])
    return out


def cbdt_times_vector(a, v, add=lambda t: written(t, f32)):
    return [add([f32(a[at(r, k)] * v[k]) for k in range(4)]) for r in range(4)]


# ------------------------------------------------------------------- output
def flat(rows):
    return [x for row in rows for x in row]


def show(name, values, others, suffix=""):
    print(name + ":")
    print("  " + ", ".join(hex_literal(v, suffix) for v in values))
    for other, changed in others.items():
        count = sum(1 for a, b in zip(values, changed) if a != b or
                    math.copysign(1.0, a) != math.copysign(1.0, b))
        print("    %-26s changes %d of %d" % (other, count, len(values)))


def main():
    a = [[0.3, -1.1, 1.1], [2.5, -2.5, 1.4], [2.4, -1.4, 0.3]]
    b = [[-0.7, 2.8, -2.0], [-0.8, 1.9, -1.6], [0.4, 0.4, 1.9]]
    show("Matrix3x3::Product(a, b)", flat(product(a, b)),
         {n: flat(product(a, b, g)) for n, g in groupings().items()})

    m = [[-2.5, 0.4, 2.1], [2.6, 1.4, 1.0], [-2.8, 0.8, -0.5]]
    v = [-0.2, 1.1, 1.7]
    show("m * v", times_vector(m, v), {n: times_vector(m, v, g) for n, g in groupings().items()})

    d = [[-0.2, 0.7, 2.3], [-1.8, 0.3, -1.6], [1.0, -1.2, 0.1]]
    show("determinant", [determinant(d)],
         {n: [determinant(d, g)] for n, g in groupings().items()})

    q = normalized([-0.5, 0.7, -0.8, 0.4])
    show("FromQuaternion(-0.5, 0.7, -0.8, 0.4)", q, {})
    show("RotationMatrixNH", flat(rotation_matrix(q)),
         {n: flat(rotation_matrix(q, g)) for n, g in DIAGONAL_GROUPINGS.items()})

    q = normalized([0.4, 0.3, -0.6, -0.9])
    v = [-1.0, 0.9, 1.7]
    show("FromQuaternion(0.4, 0.3, -0.6, -0.9)", q, {})
    show("ApplyToVector(-1.0, 0.9, 1.7)", apply_to_vector(q, v),
         {n: apply_to_vector(q, v, g) for n, g in APPLY_GROUPINGS.items()})

    for m in ([[0.6, 0.4, 0.5], [0.2, 0.1, -0.7], [0.9, -0.3, 0.6]],
              [[0.8, 0.6, 0.8], [0.8, -0.5, -0.2], [0.6, -0.8, -0.3]],
              [[-0.8, 0.0, 0.5], [-0.7, 0.5, -0.9], [0.4, 0.9, -0.3]],
              [[-0.2, -0.8, 0.8], [-0.6, -0.7, -0.7], [-0.1, -0.8, 0.3]]):
        show("FromRotationMatrix(%s)" % flat(m), from_rotation_matrix(m),
             {n: from_rotation_matrix(m, g) for n, g in CANDIDATE_GROUPINGS.items()})

    a = [float_literal(t) for t in "-2.1 2.5 2.9 0.3 -0.6 1.7 -3.0 1.2 1.9 -2.6 -2.0 1.8 "
         "0.7 -2.8 -1.1 1.9".split()]
    b = [float_literal(t) for t in "-2.9 2.2 2.5 -1.3 0.0 0.8 1.6 2.8 2.6 -0.6 1.5 2.0 "
         "2.8 -0.3 -0.5 1.6".split()]
    show("cbdt a * b", cbdt_product(a, b),
         {n: cbdt_product(a, b, g) for n, g in groupings(f32).items()}, "f")
    a = [float_literal(t) for t in "0.0 2.4 1.0 0.0 -2.5 -0.8 2.1 -2.6 -0.4 2.7 -2.1 -2.9 "
         "-1.2 -0.3 1.9 -0.4".split()]
    v = [float_literal(t) for t in "2.5 -2.3 -2.8 0.8".split()]
    show("cbdt a * v", cbdt_times_vector(a, v),
         {n: cbdt_times_vector(a, v, g) for n, g in groupings(f32).items()}, "f")


if __name__ == "__main__":
    main()
