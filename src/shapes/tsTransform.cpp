// Packed rotations, scale transforms and integer sets.
#include "shapes/tsTransform.h"

#include "core/stream.h"

// Packs quaternions into 16-bit or 10-bit components and back, applies scales to matrices and
// works on bit sets. Going from 16 to 10 bits passes through a float quaternion. The sets are
// scanned with start and next and can be kept in a stream, where trailing zero words are left out;
// reading refuses more words than a set holds.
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

// Truncates each component: 0.7071 * 512 = 362.03 is stored as 362, high byte 90 and low bits 2.
// The four setters share bytes[4] and together overwrite all of it.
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

void TSTransform::applyScale(F32 s, MatrixF* m) { m->scale(Point3F(s, s, s)); }

void TSTransform::applyScale(const Point3F& s, MatrixF* m) { m->scale(s); }

// The scale acts along the axes of its own rotation: the inverse turns into that frame, the
// factors apply there, and the rotation turns back.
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

// Whole words first, then the low bits of the word that holds member n - 1.
void TSIntegerSet::clearAll(int n) {
  if (n > MaxMembers)
    n = MaxMembers;
  if (n <= 0)
    return;
  // With n = 70, words 0 and 1 are cleared whole and the mask 0x3F clears members 64 to 69. With n
  // = 192 no bits are left over, and no word past the sixth is touched.
  const int full = n >> 5;
  for (int w = 0; w < full; w++)
    bits[w] = 0;
  if (n & 31)
    bits[full] &= ~((1u << (n & 31)) - 1u);
}

void TSIntegerSet::setAll(int n) {
  if (n > MaxMembers)
    n = MaxMembers;
  if (n <= 0)
    return;
  const int full = n >> 5;
  for (int w = 0; w < full; w++)
    bits[w] = ~0u;
  if (n & 31)
    bits[full] |= (1u << (n & 31)) - 1u;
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
  for (int i = 0; i < Words; i++)
    if (bits[i])
      return i * 32 + __builtin_ctz(bits[i]);
  return MaxMembers;
}

int TSIntegerSet::end() const {
  for (int i = Words - 1; i >= 0; i--) {
    const U32 w = bits[i];
    if (!w)
      continue;
    // With 37 as the largest member, word 1 has bit 5 on top: three byte shifts take top from 63
    // to 39, the loop below goes on to 37, and 38 is returned.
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


// Members 3 and 40 give a word count of 2 and four words in the stream; an empty set writes just
// two zeros.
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
