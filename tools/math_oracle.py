#!/usr/bin/python3
"""Writes the oracle tables the math tests compare against.

Every expected value is computed by NumPy in double precision from its own formulation (matrix
products, numpy.linalg, rotations composed from single-axis matrices, quaternions as 4x4
left-multiplication matrices, numpy.roots), never by transcribing the engine's formulas. Inputs
are drawn from a fixed seed and rounded to single precision first, so the engine sees exactly the
inputs the oracle used.

Usage: /usr/bin/python3 tools/math_oracle.py > tests/src/math/mathOracleTables.h
(The Debian python3-numpy package lives under /usr/bin/python3.)
"""
import sys

import numpy as np

rng = np.random.default_rng(20240601)


def f32(a):
    return np.asarray(a, dtype=np.float64).astype(np.float32).astype(np.float64)


def lit_f(v):
    t = "%.9g" % v
    if "." not in t and "e" not in t:
        t += ".0"
    return t + "f"


def lit_d(v):
    return "%.17g" % v


def arr(vals, lit):
    return "{" + ", ".join(lit(float(v)) for v in np.ravel(vals)) + "}"


out = []


def table(ctype, name, rows):
    out.append("static const %s %s[] = {" % (ctype, name))
    for r in rows:
        out.append("    {" + ", ".join(r) + "},")
    out.append("};")
    out.append("")


# ---- Rotations built from single-axis matrices (column-vector convention) -------------------

def rx(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])


def ry(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])


def rz(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])


def euler_matrix(e):
    # The engine's Euler matrix is the inverse of rotating about y, then x, then z.
    return (rz(e[2]) @ rx(e[0]) @ ry(e[1])).T


def hamilton_left(p):
    """Matrix L(p) with L(p) q = p q for (x, y, z, w) storage."""
    x, y, z, w = p
    return np.array([[w, -z, y, x], [z, w, -x, y], [-y, x, w, z], [-x, -y, -z, w]])


def qmul(p, q):
    return hamilton_left(p) @ q


def qconj(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])


def quat_matrix(q):
    """3x3 M with M v = vector part of q^-1 (v, 0) q, q a unit quaternion."""
    M = np.zeros((3, 3))
    for j in range(3):
        v = np.zeros(4)
        v[j] = 1.0
        M[:, j] = qmul(qmul(qconj(q), v), q)[:3]
    return M


def rigid(rot, t):
    M = np.eye(4)
    M[:3, :3] = rot
    M[:3, 3] = t
    return M


def random_rotation():
    return euler_matrix(rng.uniform(-3, 3, 3))


def unit_quat():
    q = rng.normal(size=4)
    return q / np.linalg.norm(q)


def qlog_pow(q, t):
    """q^t for a unit quaternion through its axis-angle form."""
    w = np.clip(q[3], -1.0, 1.0)
    ang = np.arccos(w)
    s = np.sin(ang)
    if abs(s) < 1e-12:
        return np.array([0.0, 0.0, 0.0, 1.0])
    axis = q[:3] / s
    return np.concatenate([axis * np.sin(t * ang), [np.cos(t * ang)]])


N = 8

# Matrix products: a b, full 4x4.
rows = []
for _ in range(N):
    a = f32(rng.uniform(-4, 4, (4, 4)))
    b = f32(rng.uniform(-4, 4, (4, 4)))
    rows.append([arr(a, lit_f), arr(b, lit_f), arr(a @ b, lit_d)])
table("MatMulCase", "kMatMulCases", rows)

# General inverses of well-conditioned matrices.
rows = []
for _ in range(N):
    while True:
        m = f32(rng.uniform(-3, 3, (4, 4)))
        if np.linalg.cond(m) < 50:
            break
    rows.append([arr(m, lit_f), arr(np.linalg.inv(m), lit_d)])
table("InverseCase", "kInverseCases", rows)

# Rigid transforms: point and vector products, inverse, box bound.
rows = []
for _ in range(N):
    M = f32(rigid(random_rotation(), rng.uniform(-10, 10, 3)))
    p = f32(rng.uniform(-5, 5, 3))
    bmin = f32(rng.uniform(-3, 0, 3))
    bmax = f32(bmin + rng.uniform(0.1, 4, 3))
    corners = np.array([[x, y, z, 1.0] for x in (bmin[0], bmax[0]) for y in (bmin[1], bmax[1])
                        for z in (bmin[2], bmax[2])])
    tc = (M @ corners.T).T[:, :3]
    rows.append([arr(M, lit_f), arr(p, lit_f), arr((M @ np.append(p, 1.0))[:3], lit_d),
                 arr(M[:3, :3] @ p, lit_d), arr(np.linalg.inv(M), lit_d), arr(bmin, lit_f),
                 arr(bmax, lit_f), arr(tc.min(axis=0), lit_d), arr(tc.max(axis=0), lit_d)])
table("RigidCase", "kRigidCases", rows)

# Euler angles to matrix, including single-axis and zero cases.
rows = []
eulers = [f32(rng.uniform(-3, 3, 3)) for _ in range(N)]
eulers += [f32([0.7, 0, 0]), f32([0, -1.2, 0]), f32([0, 0, 2.5]), f32([0, 0, 0])]
for e in eulers:
    rows.append([arr(e, lit_f), arr(euler_matrix(e), lit_d)])
table("EulerCase", "kEulerCases", rows)

# Quaternion to matrix (q^-1 v q convention), quaternion products and slerp.
rows = []
for _ in range(N):
    q = f32(unit_quat())
    qn = q / np.linalg.norm(q)
    rows.append([arr(q, lit_f), arr(quat_matrix(qn), lit_d)])
table("QuatMatrixCase", "kQuatMatrixCases", rows)

rows = []
for _ in range(N):
    p = f32(rng.uniform(-2, 2, 4))
    q = f32(rng.uniform(-2, 2, 4))
    rows.append([arr(p, lit_f), arr(q, lit_f), arr(qmul(p, q), lit_d)])
table("QuatMulCase", "kQuatMulCases", rows)

rows = []
for i in range(N):
    p = f32(unit_quat())
    q = f32(unit_quat())
    t = f32(rng.uniform(0, 1))
    pn = p / np.linalg.norm(p)
    qn = q / np.linalg.norm(q)
    if np.dot(pn, qn) < 0:
        qn = -qn
    r = qmul(pn, qlog_pow(qmul(qconj(pn), qn), t))
    rows.append([arr(p, lit_f), arr(q, lit_f), lit_f(t), arr(r, lit_d)])
table("SlerpCase", "kSlerpCases", rows)

# Plane transforms: a rigid M with a per-axis scale (mTransformPlane), and a general affine M
# (PlaneTransformer). The oracle maps three points of the plane and orients the normal by the
# inverse-transpose.
def plane_oracle(A, n, d):
    nrm = np.linalg.norm(n)
    n = n / nrm
    d = d / nrm
    nn = np.linalg.inv(A[:3, :3]).T @ n
    nn /= np.linalg.norm(nn)
    p0 = -d * n
    q0 = (A @ np.append(p0, 1.0))[:3]
    return np.append(nn, -np.dot(q0, nn))


rows = []
for _ in range(N):
    M = f32(rigid(random_rotation(), rng.uniform(-5, 5, 3)))
    s = f32(rng.uniform(0.5, 3, 3))
    n = rng.normal(size=3)
    n = f32(n / np.linalg.norm(n))
    d = f32(rng.uniform(-4, 4))
    A = M @ np.diag([s[0], s[1], s[2], 1.0])
    rows.append([arr(M, lit_f), arr(s, lit_f), arr(np.append(n, d), lit_f),
                 arr(plane_oracle(A, n, d), lit_d)])
table("PlaneCase", "kRigidPlaneCases", rows)

rows = []
for _ in range(N):
    while True:
        M = np.eye(4)
        M[:3, :4] = rng.uniform(-2, 2, (3, 4))
        M = f32(M)
        if np.linalg.cond(M[:3, :3]) < 20:
            break
    s = f32(rng.uniform(0.5, 3, 3))
    n = rng.normal(size=3)
    n = f32(n / np.linalg.norm(n))
    d = f32(rng.uniform(-4, 4))
    A = M @ np.diag([s[0], s[1], s[2], 1.0])
    rows.append([arr(M, lit_f), arr(s, lit_f), arr(np.append(n, d), lit_f),
                 arr(plane_oracle(A, n, d), lit_d)])
table("PlaneCase", "kAffinePlaneCases", rows)

# Determinants of the 3x3 part.
rows = []
for _ in range(N):
    m = f32(rng.uniform(-3, 3, (4, 4)))
    rows.append([arr(m, lit_f), lit_d(np.linalg.det(m[:3, :3]))])
table("DetCase", "kDetCases", rows)

# Catmull-Rom in its basis-matrix form.
basis = 0.5 * np.array([[0, 2, 0, 0], [-1, 0, 1, 0], [2, -5, 4, -1], [-1, 3, -3, 1]])
rows = []
for _ in range(N):
    pts = f32(rng.uniform(-10, 10, 4))
    t = f32(rng.uniform(0, 1))
    v = np.array([1, t, t * t, t ** 3]) @ basis @ pts
    rows.append([lit_f(t), arr(pts, lit_f), lit_d(v)])
table("CatmullCase", "kCatmullCases", rows)

# Polynomials with well-separated real roots: coefficients rounded to single precision, roots
# by numpy.roots of those coefficients.
def real_roots(coeffs):
    r = np.roots(coeffs)
    r = np.sort(r[np.abs(r.imag) < 1e-9].real)
    return r


rows = []
for _ in range(N):
    roots = np.sort(rng.choice(np.arange(-6, 7), 3, replace=False) + rng.uniform(-0.3, 0.3, 3))
    a = rng.uniform(0.5, 2) * rng.choice([-1, 1])
    c = f32(a * np.poly(roots))
    rr = real_roots(c)
    assert len(rr) == 3
    rows.append([arr(c, lit_f), arr(rr, lit_d)])
table("CubicCase", "kCubicCases", rows)

rows = []
for _ in range(N):
    roots = np.sort(rng.choice(np.arange(-5, 6), 4, replace=False) + rng.uniform(-0.2, 0.2, 4))
    a = rng.uniform(0.5, 2) * rng.choice([-1, 1])
    c = f32(a * np.poly(roots))
    rr = real_roots(c)
    assert len(rr) == 4
    rows.append([arr(c, lit_f), arr(rr, lit_d)])
table("QuarticCase", "kQuarticCases", rows)

header = """// Generated by tools/math_oracle.py from NumPy; do not edit. Regenerate with
//   /usr/bin/python3 tools/math_oracle.py > tests/src/math/mathOracleTables.h
// Inputs are single precision; expected values are NumPy's double-precision results.
#ifndef KALVO_TESTS_MATH_ORACLE_TABLES_H
#define KALVO_TESTS_MATH_ORACLE_TABLES_H

struct MatMulCase { float a[16], b[16]; double ab[16]; };
struct InverseCase { float m[16]; double inv[16]; };
struct RigidCase {
  float m[16], p[3];
  double mulP[3], mulV[3], inv[16];
  float boxMin[3], boxMax[3];
  double outMin[3], outMax[3];
};
struct EulerCase { float e[3]; double m[9]; };
struct QuatMatrixCase { float q[4]; double m[9]; };
struct QuatMulCase { float p[4], q[4]; double pq[4]; };
struct SlerpCase { float p[4], q[4], t; double r[4]; };
struct PlaneCase { float m[16], s[3], plane[4]; double out[4]; };
struct DetCase { float m[16]; double det; };
struct CatmullCase { float t, p[4]; double v; };
struct CubicCase { float c[4]; double roots[3]; };
struct QuarticCase { float c[5]; double roots[4]; };
"""
sys.stdout.write(header + "\n" + "\n".join(out) + "#endif\n")
