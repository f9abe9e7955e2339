#!/usr/bin/python3
"""Writes the oracle tables the light-map tests compare against.

A strip quad of four vertices under a 16 x 16 lexel grid, lit by one static point or static spot
light with the stock or the advanced light-map rule, with and without a local ambient share,
with flat and with smoothed vertex normals, and once with a box between the light and the quad.
Every lexel colour is computed here in double precision with NumPy from the rules themselves:
where a lexel lies, whether it is on a triangle (0.001 inside every edge), its interpolated
normal, the two lighting rules, the shadow ray as a slab test against the box, and the 3 x 3 blur.
Inputs are single-precision values, so the engine sees exactly what the oracle used.

Usage: /usr/bin/python3 tools/lightmap_oracle.py > tests/src/lighting/lightMapOracleTables.h
(The Debian python3-numpy package lives under /usr/bin/python3.)
"""
import math

import numpy as np

W = H = 16
ORIGIN = np.array([-0.25, -0.25, 0.0])
STEP_S = np.array([0.3, 0.0, 0.0], dtype=np.float32).astype(np.float64)
STEP_T = np.array([0.0, 0.3, 0.0], dtype=np.float32).astype(np.float64)
# Strip order: triangles (0, 1, 2) and (1, 2, 3).
POSITIONS = np.array([[0, 0, 0], [0, 4, 0], [4, 0, 0], [4, 4, 0]], dtype=np.float64)
FLAT = np.array([[0, 0, 1]] * 4, dtype=np.float64)
SMOOTH = np.array([[-0.3, -0.2, 1], [-0.2, 0.3, 1], [0.3, -0.1, 1], [0.25, 0.3, 1]])
SMOOTH = SMOOTH / np.linalg.norm(SMOOTH, axis=1)[:, None]
COLOUR = np.array([0.9, 0.6, 0.3])
BOX = (np.array([1.0, 1.5, 1.0]), np.array([2.0, 2.5, 1.4]))
ONE_STEP = 0.0039215


def f32(a):
    return np.asarray(a, dtype=np.float64).astype(np.float32).astype(np.float64)


SMOOTH = f32(SMOOTH)


def lit_f(v):
    t = "%.9g" % v
    if "." not in t and "e" not in t:
        t += ".0"
    return t + "f"


def triangles(normals):
    """The strip's triangles with the corners' positions, edges (in winding order) and normals."""
    tris = []
    for t in range(len(POSITIONS) - 2):
        corners = []
        for k in range(3):
            nxt = t + ((k + 2) % 3 if t & 1 else (k + 1) % 3)
            corners.append((POSITIONS[t + k], POSITIONS[nxt] - POSITIONS[t + k], normals[t + k]))
        tris.append(corners)
    return tris


def contains(tri, p):
    plane_n = np.array([0.0, 0.0, 1.0])
    for pos, edge, _ in tri:
        if np.dot(plane_n, np.cross(p - pos, edge)) < 0.001:
            return False
    return True


def seg_dist2(a, b, p):
    d = b - a
    l2 = np.dot(d, d)
    if l2 <= 0:
        return 100000.0
    u = np.dot(p - a, d) / l2
    if u >= 1:
        return np.dot(b - p, b - p)
    if u <= 0:
        return np.dot(a - p, a - p)
    q = a + u * d - p
    return np.dot(q, q)


def smoothed_normal(tris, tri, p):
    """Normal interpolation by solving n(p) = n0 + A (p - p0) on the triangle's S, T plane."""
    (p0, _, n0), (p1, _, n1), (p2, _, n2) = tri
    m = np.array([[p1[0] - p0[0], p2[0] - p0[0]], [p1[1] - p0[1], p2[1] - p0[1]]])
    if abs(np.linalg.det(m)) == 0:
        n = n0.copy()
    else:
        coeffs = np.linalg.solve(m, np.array([p[0] - p0[0], p[1] - p0[1]]))
        n = n0 + coeffs[0] * (n1 - n0) + coeffs[1] * (n2 - n0)
    return n / np.linalg.norm(n)


def lexels(normals, smooth):
    tris = triangles(normals)
    out = []
    for y in range(H):
        for x in range(W):
            p = f32(ORIGIN + x * STEP_S + y * STEP_T)
            inner = None
            for tri in tris:
                if contains(tri, p):
                    inner = tri
                    break
            n = np.array([0.0, 0.0, 1.0])
            if smooth:
                tri = inner
                if tri is None:
                    best = 1e6
                    tri = tris[0]
                    for cand in tris:
                        for k in range(3):
                            d = seg_dist2(cand[k][0], cand[(k + 1) % 3][0], p)
                            if d < best:
                                best, tri = d, cand
                n = smoothed_normal(tris, tri, p)
            out.append((x, y, p, n, inner is not None))
    return out


def light_sample(rule, light, p, n):
    """(diffuse rgb, ambient rgb), either None when the rule adds nothing."""
    L = light["pos"] - p
    d2 = np.dot(L, L)
    d = math.sqrt(d2)
    r = light["radius"]
    la = light["ambient"]
    spot = light["spot"]
    if rule == "stock":
        if np.dot(n, L) <= 0:
            return None, None
        att = 1.0 / (d2 / (r * r))
        if att <= 0.00392:
            return None, None
        L = L / d
        g = att
        if spot is not None:
            s = np.dot(L, light["dir"])
            if s < spot:
                return None, None
            g *= min(max((s - spot) / (1 - spot), 0), 1)
        f = min(max(np.dot(n / np.linalg.norm(n), L), 0), 1)
        if f <= 0:
            return None, None
        diffuse = COLOUR * min(max(g * f * (1 - la), 0), 1)
        ambient = COLOUR * min(max(g * la, 0), 1)
        return diffuse, ambient
    if d2 >= r * r:
        return None, None
    L = L / d
    g = max(0.0, 1 - d2 / (r * r))
    if spot is not None:
        s = np.dot(L, light["dir"])
        if s < spot:
            return None, None
        g *= min(max((s - spot) / (1 - spot), 0), 1)
    nl = np.dot(n / np.linalg.norm(n), L)
    diffuse = COLOUR * min(max(min(max(nl, 0), 1) * g * (1 - la), 0), 1)
    ambient = COLOUR * min(max(g * la, 0), 1) if nl > 0 else None
    return diffuse, ambient


def segment_hits_box(a, b, lo, hi):
    t0, t1 = 0.0, 1.0
    d = b - a
    for k in range(3):
        if d[k] == 0:
            if a[k] < lo[k] or a[k] > hi[k]:
                return False
            continue
        u0, u1 = (lo[k] - a[k]) / d[k], (hi[k] - a[k]) / d[k]
        t0, t1 = max(t0, min(u0, u1)), min(t1, max(u0, u1))
        if t0 > t1:
            return False
    return True


def light_map(rule, light, smooth, box):
    colours = np.zeros((H, W, 3))
    for x, y, p, n, _ in lexels(SMOOTH if smooth else FLAT, smooth):
        diffuse, ambient = light_sample(rule, light, p, n)
        if diffuse is not None and np.any(diffuse > ONE_STEP):
            if box is None or not segment_hits_box(p, light["pos"], *box):
                colours[y, x] += diffuse
        if ambient is not None and np.any(ambient > ONE_STEP):
            colours[y, x] += ambient
    return colours


def blur(c):
    w = np.array([[0.1, 0.125, 0.1], [0.125, 0.1, 0.125], [0.1, 0.125, 0.1]])
    out = c.copy()
    for y in range(1, H - 1):
        for x in range(1, W - 1):
            out[y, x] = np.tensordot(w, c[y - 1:y + 2, x - 1:x + 2], axes=([0, 1], [0, 1]))
    return out


def main():
    spot_dir = f32(np.array([0.2, 0.1, 1.0]) / np.linalg.norm([0.2, 0.1, 1.0]))
    spot_angle = 70.0
    spot_cos = float(np.float32(math.cos(0.5 * spot_angle * math.pi / 180.0)))
    lights = [
        ("point", dict(pos=f32([1.5, 2.0, 2.5]), radius=4.5, spot=None, dir=None)),
        ("spot", dict(pos=f32([2.0, 1.5, 2.0]), radius=4.5, spot=spot_cos, dir=spot_dir)),
    ]
    cases = []
    for rule in ("stock", "advanced"):
        for kind, base in lights:
            for la in (0.0, 0.3):
                for smooth in (False, True):
                    light = dict(base, ambient=float(np.float32(la)))
                    cases.append((rule, kind, light, smooth, None))
    cases.append(("stock", "point", dict(lights[0][1], ambient=float(np.float32(0.3))), False, BOX))

    print("// Written by tools/lightmap_oracle.py (NumPy, double precision); do not edit.")
    print("// The strip quad, its grid and lights, and the expected lexel colours (rgb per lexel,")
    print("// row-major) of every case; the last case has the occluding box.")
    print("#ifndef KALVO_TESTS_LIGHTING_LIGHTMAPORACLETABLES_H")
    print("#define KALVO_TESTS_LIGHTING_LIGHTMAPORACLETABLES_H")
    print()
    print("namespace lmoracle {")
    print("constexpr unsigned kWidth = %d, kHeight = %d;" % (W, H))
    for name, v in (("kOrigin", ORIGIN), ("kStepS", STEP_S), ("kStepT", STEP_T),
                    ("kColour", COLOUR), ("kSpotDirection", spot_dir),
                    ("kBoxMin", BOX[0]), ("kBoxMax", BOX[1])):
        print("constexpr float %s[3] = {%s};" % (name, ", ".join(lit_f(c) for c in v)))
    print("constexpr float kSpotAngle = %s;" % lit_f(spot_angle))
    for name, arr in (("kPositions", POSITIONS), ("kFlatNormals", FLAT),
                      ("kSmoothNormals", SMOOTH)):
        print("constexpr float %s[4][3] = {%s};" % (
            name, ", ".join("{%s}" % ", ".join(lit_f(c) for c in row) for row in arr)))
    print()
    print("struct Case {")
    print("  const char* name;")
    print("  bool advanced, spot, smooth, box;")
    print("  float position[3], radius, localAmbient;")
    print("  float colours[%d];  // lexel colours after the light" % (W * H * 3))
    print("  float blurred[%d];  // the same after one blur" % (W * H * 3))
    print("};")
    print()
    print("constexpr Case kCases[] = {")
    for rule, kind, light, smooth, box in cases:
        name = "%s %s ambient %g %s%s" % (rule, kind, light["ambient"],
                                           "smoothed" if smooth else "flat",
                                           " box" if box is not None else "")
        c = light_map(rule, light, smooth, box)
        b = blur(c)
        print("    {\"%s\", %s, %s, %s, %s, {%s}, %s, %s," % (
            name, str(rule == "advanced").lower(), str(kind == "spot").lower(),
            str(smooth).lower(), str(box is not None).lower(),
            ", ".join(lit_f(v) for v in light["pos"]), lit_f(light["radius"]),
            lit_f(light["ambient"])))
        print("     {%s}," % ", ".join(lit_f(v) for v in c.reshape(-1)))
        print("     {%s}}," % ", ".join(lit_f(v) for v in b.reshape(-1)))
    print("};")
    print("}  // namespace lmoracle")
    print()
    print("#endif")


if __name__ == "__main__":
    main()
