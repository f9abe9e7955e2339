// Packed rotations, scale transforms and the 192-member integer set of the shape code.
//
// Quat16: four S16 components x, y, z, w; a component c stands for c / 32767. The stored form of
// rotations in shape and sequence files (four little-endian S16) and of rest poses in memory.
// Quat8: five bytes, the in-memory form of keyframed node and ground rotations: bytes 0-3 hold the
// high 8 bits (signed) of x, y, z, w, byte 4 the low 2 bits of each (x in bits 0-1, y 2-3, z 4-5,
// w 6-7). A component is the signed 10-bit c = high * 4 + low, -512..511, standing for c / 512.
// +1.0 packs to -512 (-1.0): with the other components 0 that is the same rotation.
// TSIntegerSet: six U32 words, member i is bit i % 32 of word i / 32; members 0..191, and 192 both
// the capacity and the value that ends an iteration. Stored as U32 0, U32 word count w, w words.
//
// Plain values without virtual operations; main thread only like the rest of the shape code.
#ifndef KALVO_SHAPES_TSTRANSFORM_H
#define KALVO_SHAPES_TSTRANSFORM_H

#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mQuat.h"
#include "platform/types.h"

class Stream;

struct Quat16 {
  S16 x, y, z, w;

  void identity() { x = y = z = 0, w = 32767; }
  QuatF* getQuatF(QuatF* q) const;
  // Each component times 32767, truncated towards zero.
  Quat16& set(const QuatF& q);
  bool operator==(const Quat16& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
  bool read(Stream* s);
  bool write(Stream* s) const;
};

struct Quat8 {
  U8 bytes[5];

  S16 getX() const { return get(0); }
  S16 getY() const { return get(1); }
  S16 getZ() const { return get(2); }
  S16 getW() const { return get(3); }
  void setX(S16 v) { put(0, v); }
  void setY(S16 v) { put(1, v); }
  void setZ(S16 v) { put(2, v); }
  void setW(S16 v) { put(3, v); }
  void setX(F32 f) { put(0, pack(f)); }
  void setY(F32 f) { put(1, pack(f)); }
  void setZ(F32 f) { put(2, pack(f)); }
  void setW(F32 f) { put(3, pack(f)); }

  // x = y = z = 0, w = -512 (-1.0).
  void identity();
  QuatF* getQuatF(QuatF* q) const;
  Quat8& set(const QuatF& q);
  // Through the float value: component / 32767, then times 512 truncated.
  Quat8& set(const Quat16& q);
  bool operator==(const Quat8& q) const;
  // Packed rotations never reach a file: both do nothing.
  void read(Stream*) {}
  void write(Stream*) const {}

private:
  static S16 pack(F32 f) { return S16(S32(f * 512.0f)); }
  S16 get(int c) const {
    return S16(S32(S8(bytes[c])) * 4 + ((bytes[4] >> (2 * c)) & 3));
  }
  void put(int c, S16 v) {
    bytes[c] = U8(S8(v >> 2));
    bytes[4] = U8((bytes[4] & ~(3u << (2 * c))) | ((U32(v) & 3u) << (2 * c)));
  }
};
static_assert(sizeof(Quat8) == 5, "a packed rotation takes exactly five bytes");

// A rotation (the frame the scale applies in) and three scale factors.
struct TSScale {
  QuatF rotate;
  Point3F scale;
};

class TSTransform {
public:
  // Interpolation between unit quaternions along the shorter arc, normalised by a polynomial in
  // the squared length instead of a square root (k(1) = 1.000037).
  // (Inline: node animation calls it for every animated node.)
  static void interpolate(const QuatF& q1, const QuatF& q2, F32 t, QuatF* out) {
    const F32 d = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    const F32 sign = d < 0.0f ? -1.0f : 1.0f;
    const F32 ax = sign * q1.x, ay = sign * q1.y, az = sign * q1.z, aw = sign * q1.w;
    const F32 rx = ax + t * (q2.x - ax), ry = ay + t * (q2.y - ay), rz = az + t * (q2.z - az),
              rw = aw + t * (q2.w - aw);
    const F32 l = rx * rx + ry * ry + rz * rz + rw * rw;
    const F32 k = l < 0.857f ? (0.699368f * l - 1.819985f) * l + 2.126369f
                             : (0.454012f * l - 1.403517f) * l + 1.949542f;
    out->set(rx * k, ry * k, rz * k, rw * k);
  }
  static void applyScale(F32 s, MatrixF* m);
  static void applyScale(const Point3F& s, MatrixF* m);
  // m := m (R S R^-1), R the matrix of the scale's rotation.
  static void applyScale(const TSScale& s, MatrixF* m);
};

class TSIntegerSet {
public:
  enum { MaxMembers = 192, Words = 6 };

  TSIntegerSet() {
    for (int i = 0; i < Words; i++)
      bits[i] = 0;
  }
  // Copies (construction and assignment) take all six words.
  void copy(const TSIntegerSet& other) {
    for (int i = 0; i < Words; i++)
      bits[i] = other.bits[i];
  }

  void clear(int i) { bits[i >> 5] &= ~(1u << (i & 31)); }
  void set(int i) { bits[i >> 5] |= 1u << (i & 31); }
  bool test(int i) const { return (bits[i >> 5] & (1u << (i & 31))) != 0; }

  // Members 0..n-1 removed, added, tested for any (n at most 192).
  void clearAll(int n = MaxMembers);
  void setAll(int n = MaxMembers);
  bool testAll(int n = MaxMembers) const;
  // Number of members.
  int count(int n = MaxMembers) const;

  void overlap(const TSIntegerSet& other);
  void takeAway(const TSIntegerSet& other);

  // The smallest member, or 192 when empty.
  int start() const;
  // One more than the largest member, or 0 when empty.
  int end() const;
  // i := the smallest member above i, or 192.
  void next(int& i) const {
    i++;
    while (i < MaxMembers) {
      const U32 rest = bits[i >> 5] & (~0u << (i & 31));
      if (rest) {
        i = (i & ~31) + __builtin_ctz(rest);
        return;
      }
      i = (i + 32) & ~31;
    }
    i = MaxMembers;
  }

  // U32 0, U32 word count (the last non-zero word's index plus one), then those words.
  bool write(Stream* s) const;
  // The stored form; false (set left empty) when the stream fails or the count exceeds the six
  // words a set holds.
  bool read(Stream* s);

  U32 word(int i) const { return bits[i]; }

private:
  U32 bits[Words];
};

#endif
