#!/usr/bin/python3
"""Reference model of the camera spline in numpy float32, operation for operation as the engine
computes it (single precision throughout; square roots, sines and arc cosines in double, rounded
to single). Prints the test cases and their expected results as lines of text that the C++ test
(tests/src/game/cameraSpline_test.cpp) reads:

  case NAME EPSILON         (EPSILON "-" leaves "CameraSpline::epsilon" unset)
  knot px py pz qx qy qz qw speed type path
  map TIME DISTANCE         (every time-map entry, in order)
  value T px py pz qx qy qz qw speed
  dist T D                  (getDistance)
  time D T                  (getTime)
  adv T MS T2               (advanceTime)
  advd T DIST T2            (advanceDist)
  end

Numbers are printed as the hexadecimal form of the float32 value, so nothing is lost in the text.
"""
import math
import numpy as np

f = np.float32
NORMAL, POSITION_ONLY, KINK = 0, 1, 2
LINEAR, SPLINE = 0, 1


def catmullrom(t, p0, p1, p2, p3):
    a = f(2) * p1
    b = (p2 - p0) * t
    c = (f(2) * p0 - f(5) * p1 + f(4) * p2 - p3) * t * t
    d = (-p0 + f(3) * p1 - f(3) * p2 + p3) * t * t * t
    return f(0.5) * (a + b + c + d)


def length(v):
    sq = (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]
    return f(math.sqrt(float(sq)))


def slerp(p, q, t):
    c = ((p[0] * q[0] + p[1] * q[1]) + p[2] * q[2]) + p[3] * q[3]
    sign = f(1)
    if c < f(0):
        c = -c
        sign = f(-1)
    if c <= f(0.99999):
        theta = f(math.acos(float(c)))
        sin_theta = f(math.sin(float(theta)))
        wp = f(math.sin(float((f(1) - t) * theta))) / sin_theta
        wq = sign * (f(math.sin(float(t * theta))) / sin_theta)
    else:
        wp = f(1) - t
        wq = sign * t
    return [wp * p[i] + wq * q[i] for i in range(4)]


class Spline:
    def __init__(self, knots, epsilon):
        # knots: (position[3], rotation[4], speed, type, path)
        self.k = [([f(x) for x in p], [f(x) for x in r], f(s), ty, pa) for p, r, s, ty, pa in knots]
        self.epsilon = f(0.9) if epsilon is None else f(epsilon)
        self.map = None

    def size(self):
        return len(self.k)

    def next(self, i):
        return i if i == self.size() - 1 else i + 1

    def prev(self, i):
        return i if i == 0 else i - 1

    def position(self, t):
        whole = f(math.floor(float(t)))
        a = int(whole) % self.size()
        b = self.next(a)
        fr = t - whole
        ka, kb = self.k[a], self.k[b]
        if ka[4] == SPLINE:
            p0 = a if ka[3] == KINK else self.prev(a)
            p3 = b if kb[3] == KINK else self.next(b)
            return [catmullrom(fr, self.k[p0][0][i], ka[0][i], kb[0][i], self.k[p3][0][i])
                    for i in range(3)]
        inv = f(1) - fr
        return [ka[0][i] * inv + kb[0][i] * fr for i in range(3)]

    def value(self, t):
        pos = self.position(t)
        self.build()
        whole = f(math.floor(float(t)))
        a = int(whole) % self.size()
        b = self.next(a)
        s = int(whole)
        e = s if b == a else s + 1
        while self.k[a][3] == POSITION_ONLY and a != 0:
            a = self.prev(a)
            s -= 1
        while self.k[b][3] == POSITION_ONLY and b != self.size() - 1:
            b = self.next(b)
            e += 1
        if s == e:
            return pos, self.k[a][1], self.k[a][2]
        d = self.distance(t)
        ds = self.distance(f(s))
        de = self.distance(f(e))
        if ds == de:
            return pos, self.k[b][1], self.k[b][2]
        u = (d - ds) / (de - ds)
        rot = slerp(self.k[a][1], self.k[b][1], u)
        speed = self.k[a][2] * (f(1) - u) + self.k[b][2] * u
        return pos, rot, speed

    def build(self):
        if self.map is not None:
            return
        self.map = [(f(0), f(0))]
        prior = self.position(f(0))
        anchor = prior
        total = f(0)
        end = f(self.size() - 1)
        last = f(0)
        time = f(0)
        while True:
            time = time + f(0.05)
            if time > end:
                time = end
            cur = self.position(time)
            total = total + length([cur[i] - prior[i] for i in range(3)])
            seg = length([cur[i] - anchor[i] for i in range(3)])
            with np.errstate(invalid='ignore', divide='ignore'):
                ratio = seg / total
            if ratio < self.epsilon or time == end or math.floor(last) != math.floor(time):
                self.map.append((time, total))
                anchor = cur
            prior = cur
            last = time
            if not time < end:
                break

    def distance(self, t):
        if self.size() <= 1:
            return f(0)
        m = self.map
        k = 1
        while k + 1 < len(m) and m[k][0] < t:
            k += 1
        lo, hi = m[k - 1], m[k]
        return lo[1] + (t - lo[0]) / (hi[0] - lo[0]) * (hi[1] - lo[1])

    def time(self, d):
        if self.size() <= 1:
            return f(0)
        m = self.map
        k = 1
        while k + 1 < len(m) and m[k][1] < d:
            k += 1
        lo, hi = m[k - 1], m[k]
        if hi[1] - lo[1] == f(0):
            return hi[0]
        return lo[0] + (d - lo[1]) / (hi[1] - lo[1]) * (hi[0] - lo[0])

    def advance(self, t, ms):
        self.build()
        _, _, speed = self.value(t)
        if self.size() <= 1:
            return f(0)
        return self.time(self.distance(t) + speed * f(ms) / f(1000))

    def advance_dist(self, t, dist):
        self.build()
        if self.size() <= 1:
            return f(0)
        return self.time(self.distance(t) + dist)


def h(x):
    return float(f(x)).hex()


IDENT = (0, 0, 0, 1)
S2 = math.sqrt(0.5)
TURN_Z = (0, 0, S2, S2)       # a quarter turn about z
HALF_Z = (0, 0, 1, 0)         # a half turn about z

CASES = [
    ('one_knot', None, [((1, 2, 3), TURN_Z, 4, NORMAL, SPLINE)]),
    ('straight_spline', None, [((0, 0, 0), IDENT, 2, NORMAL, SPLINE),
                               ((10, 0, 0), TURN_Z, 6, NORMAL, SPLINE)]),
    ('curve_linear', None, [((0, 0, 0), IDENT, 1, NORMAL, SPLINE),
                            ((4, 1, 0), TURN_Z, 3, NORMAL, LINEAR),
                            ((5, 5, 2), HALF_Z, 5, NORMAL, SPLINE),
                            ((9, 4, 1), IDENT, 1, NORMAL, SPLINE)]),
    ('kink', None, [((0, 0, 0), IDENT, 1, NORMAL, SPLINE),
                    ((3, 2, 0), IDENT, 1, KINK, SPLINE),
                    ((6, 0, 0), TURN_Z, 1, NORMAL, SPLINE),
                    ((6, -4, 1), IDENT, 1, NORMAL, SPLINE)]),
    ('position_only', None, [((0, 0, 0), IDENT, 1, POSITION_ONLY, SPLINE),
                             ((1, 0, 0), IDENT, 2, NORMAL, SPLINE),
                             ((2, 3, 0), TURN_Z, 9, POSITION_ONLY, LINEAR),
                             ((6, 3, 0), HALF_Z, 9, POSITION_ONLY, SPLINE),
                             ((7, 7, 0), TURN_Z, 4, NORMAL, SPLINE),
                             ((8, 8, 1), HALF_Z, 7, POSITION_ONLY, SPLINE)]),
    ('same_place', None, [((2, 2, 2), IDENT, 1, NORMAL, SPLINE),
                          ((2, 2, 2), TURN_Z, 3, NORMAL, SPLINE),
                          ((5, 2, 2), IDENT, 1, NORMAL, SPLINE)]),
    ('speed_zero', None, [((0, 0, 0), IDENT, 0, NORMAL, SPLINE),
                          ((3, 4, 0), TURN_Z, 0, NORMAL, SPLINE),
                          ((3, 9, 5), IDENT, 0, NORMAL, SPLINE)]),
    ('epsilon_zero', 0, [((0, 0, 0), IDENT, 1, NORMAL, SPLINE),
                         ((4, 3, 0), TURN_Z, 1, NORMAL, SPLINE),
                         ((4, 8, 2), IDENT, 1, NORMAL, SPLINE)]),
    ('epsilon_above_one', 1.5, [((0, 0, 0), IDENT, 1, NORMAL, SPLINE),
                                ((4, 3, 0), TURN_Z, 1, NORMAL, LINEAR),
                                ((4, 8, 2), IDENT, 1, NORMAL, SPLINE)]),
]


def main():
    for name, eps, knots in CASES:
        s = Spline(knots, eps)
        print('case', name, '-' if eps is None else h(eps))
        for p, r, sp, ty, pa in s.k:
            print('knot', *[h(x) for x in p], *[h(x) for x in r], h(sp), ty, pa)
        s.build()
        for t, d in s.map:
            print('map', h(t), h(d))
        last = s.size() - 1
        times = [f(0), f(last)] + [f(last) * f(i) / f(7) for i in range(1, 7)] + [f(0.5)]
        for t in times:
            pos, rot, sp = s.value(t)
            print('value', h(t), *[h(x) for x in pos], *[h(x) for x in rot], h(sp))
            print('dist', h(t), h(s.distance(t)))
        total = s.map[-1][1]
        for d in [f(0), total * f(0.3), total, total + f(1), f(-1)]:
            print('time', h(d), h(s.time(d)))
        for t in [f(0), f(0.5), f(last) * f(0.6)]:
            for ms in (8, 250, -8, 100000):
                print('adv', h(t), ms, h(s.advance(t, ms)))
            print('advd', h(t), h(f(0.75)), h(s.advance_dist(t, f(0.75))))
        print('end')


if __name__ == '__main__':
    main()
