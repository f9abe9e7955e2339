// Packed rotations, scale transforms and integer sets.
#include "shapes/tsTransform.h"

#include "core/stream.h"

QuatF* Quat16::getQuatF(QuatF* q) const {
  q->x = F32(x) / 32767.0f;
  q->y = F32(y) / 32767.0f;
  q->z = F32(z) / 32767.0f;
  q->w = F32(w) / 32767.0f;
  return q;
}

Quat16& Quat16::set(const QuatF& q) {
  x = S16(S32(q.x * 32767.0f));
  y = S16(S32(q.y * 32767.0f));
  z = S16(S32(q.z * 32767.0f));
  w = S16(S32(q.w * 32767.0f));
  return *this;
}

bool Quat16::read(Stream* s) {
  return s->read(&x) && s->read(&y) && s->read(&z) && s->read(&w);
}

bool Quat16::write(Stream* s) const {
  return s->write(x) && s->write(y) && s->write(z) && s->write(w);
}

void Quat8::identity() {
  for (U8& b : bytes)
    b = 0;
  setW(S16(-512));
}

QuatF* Quat8::getQuatF(QuatF* q) const {
  q->x = F32(getX()) * 0.001953125f;
  q->y = F32(getY()) * 0.001953125f;
  q->z = F32(getZ()) * 0.001953125f;
  q->w = F32(getW()) * 0.001953125f;
  return q;
}

Quat8& Quat8::set(const QuatF& q) {
  setX(q.x);
  setY(q.y);
  setZ(q.z);
  setW(q.w);
  return *this;
}

Quat8& Quat8::set(const Quat16& q) {
  QuatF f;
  return set(*q.getQuatF(&f));
}

bool Quat8::operator==(const Quat8& q) const {
  for (int i = 0; i < 5; i++)
    if (bytes[i] != q.bytes[i])
      return false;
  return true;
}

void TSTransform::interpolate(const QuatF& q1, const QuatF& q2, F32 t, QuatF* out) {
  const F32 d = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
  QuatF a = q1;
  if (d < 0.0f)
    a.set(-q1.x, -q1.y, -q1.z, -q1.w);
  const QuatF r(a.x + t * (q2.x - a.x), a.y + t * (q2.y - a.y), a.z + t * (q2.z - a.z),
                a.w + t * (q2.w - a.w));
  const F32 l = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
  const F32 k = l < 0.857f ? (0.699368f * l - 1.819985f) * l + 2.126369f
                           : (0.454012f * l - 1.403517f) * l + 1.949542f;
  out->set(r.x * k, r.y * k, r.z * k, r.w * k);
}

void TSTransform::applyScale(F32 s, MatrixF* m) { m->scale(Point3F(s, s, s)); }

void TSTransform::applyScale(const Point3F& s, MatrixF* m) { m->scale(s); }

void TSTransform::applyScale(const TSScale& s, MatrixF* m) {
  MatrixF rotation;
  s.rotate.setMatrix(&rotation);
  MatrixF scaled(rotation);
  scaled.scale(s.scale);
  MatrixF inverse(rotation);
  inverse.inverse();
  MatrixF frame;
  frame.mul(scaled, inverse);
  m->mul(frame);
}

// ---- TSIntegerSet ----------------------------------------------------------------------------

void TSIntegerSet::clearAll(int n) {
  for (int i = 0; i < n && i < MaxMembers; i++)
    clear(i);
}

void TSIntegerSet::setAll(int n) {
  for (int i = 0; i < n && i < MaxMembers; i++)
    set(i);
}

bool TSIntegerSet::testAll(int n) const {
  for (int i = 0; i < n && i < MaxMembers; i++)
    if (test(i))
      return true;
  return false;
}

int TSIntegerSet::count(int n) const {
  int c = 0;
  for (int i = 0; i < n && i < MaxMembers; i++)
    c += test(i) ? 1 : 0;
  return c;
}

void TSIntegerSet::overlap(const TSIntegerSet& other) {
  for (int i = 0; i < Words; i++)
    bits[i] |= other.bits[i];
}

void TSIntegerSet::takeAway(const TSIntegerSet& other) {
  for (int i = 0; i < Words; i++)
    bits[i] &= ~other.bits[i];
}

int TSIntegerSet::start() const {
  for (int i = 0; i < Words; i++) {
    const U32 w = bits[i];
    if (!w)
      continue;
    // The lowest non-zero byte, then its lowest set bit.
    int base = i * 32;
    U32 v = w;
    while (!(v & 0xFF)) {
      v >>= 8;
      base += 8;
    }
    for (int b = 0; b < 8; b++)
      if (v & (1u << b))
        return base + b;
  }
  return MaxMembers;
}

int TSIntegerSet::end() const {
  for (int i = Words - 1; i >= 0; i--) {
    const U32 w = bits[i];
    if (!w)
      continue;
    int top = i * 32 + 31;
    U32 v = w;
    while (!(v & 0xFF000000u)) {
      v <<= 8;
      top -= 8;
    }
    for (int b = 31; b >= 24; b--, top--)
      if (v & (1u << b))
        return top + 1;
  }
  return 0;
}

void TSIntegerSet::next(int& i) const {
  i++;
  while (i < MaxMembers) {
    const U32 rest = bits[i >> 5] & (~0u << (i & 31));
    if (!rest) {
      i = (i + 32) & ~31;
      continue;
    }
    while (!(rest & (1u << (i & 31))))
      i++;
    return;
  }
  i = MaxMembers;
}

bool TSIntegerSet::write(Stream* s) const {
  U32 words = 0;
  for (int i = 0; i < Words; i++)
    if (bits[i])
      words = U32(i + 1);
  bool ok = s->write(U32(0)) && s->write(words);
  for (U32 i = 0; i < words && ok; i++)
    ok = s->write(bits[i]);
  return ok;
}

bool TSIntegerSet::read(Stream* s) {
  clearAll();
  U32 ignored = 0, words = 0;
  if (!s->read(&ignored) || !s->read(&words) || words > U32(Words))
    return false;
  for (U32 i = 0; i < words; i++)
    if (!s->read(&bits[i])) {
      clearAll();
      return false;
    }
  return true;
}
