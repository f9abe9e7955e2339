// Script functions of the math library: vectors, transforms, boxes, random numbers, polynomial
// roots and scalar math.
//
// Values travel as text: vectors "x y z", quaternions "x y z w", boxes "minX minY minZ maxX maxY
// maxZ", and transforms as seven numbers "px py pz ax ay az angle" (position, rotation axis, angle
// in radians). Only MatrixCreate takes its rotation angle in degrees. Every component that an
// argument text does not supply reads as 0 (a quaternion's w as 1), so a short argument gives a
// defined result instead of stack garbage; the console checks the argument counts before a body
// runs. Scalar functions compute in double precision and return single precision.
#include <math.h>

#include "math/mConstants.h"
#include "math/mMathFn.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mQuat.h"
#include "math/mRandom.h"
#include "math/mSolver.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"

namespace {

// Nine "%g" numbers are the longest result.
constexpr U32 kReturnSize = 256;

char* returnSpace() { return Con::getReturnBuffer(kReturnSize); }

Point3F readPoint(const char* text) {
  Point3F p(0.0f, 0.0f, 0.0f);
  dSscanf(text, "%g %g %g", &p.x, &p.y, &p.z);
  return p;
}

const char* writePoint(const Point3F& p) {
  char* ret = returnSpace();
  dSprintf(ret, kReturnSize, "%g %g %g", p.x, p.y, p.z);
  return ret;
}

// A transform text: position, axis, angle (radians).
struct TransformText {
  Point3F position{0.0f, 0.0f, 0.0f};
  AngAxisF rotation{Point3F(0.0f, 0.0f, 0.0f), 0.0f};
};

TransformText readTransform(const char* text) {
  TransformText t;
  dSscanf(text, "%g %g %g %g %g %g %g", &t.position.x, &t.position.y, &t.position.z,
          &t.rotation.axis.x, &t.rotation.axis.y, &t.rotation.axis.z, &t.rotation.angle);
  return t;
}

// Identity, the rotation, then the position into column 3.
MatrixF buildTransform(const TransformText& t) {
  MatrixF m(true);
  t.rotation.setMatrix(&m);
  m.setColumn(3, t.position);
  return m;
}

const char* writeTransform(const Point3F& position, const AngAxisF& rotation) {
  char* ret = returnSpace();
  dSprintf(ret, kReturnSize, "%g %g %g %g %g %g %g", position.x, position.y, position.z,
           rotation.axis.x, rotation.axis.y, rotation.axis.z, rotation.angle);
  return ret;
}

// floor/ceil results outside S32 saturate (NaN gives 0) instead of an undefined conversion.
S32 toS32(F64 v) {
  if (!(v == v))
    return 0;
  if (v >= 2147483647.0)
    return 2147483647;
  if (v <= -2147483648.0)
    return S32(-2147483647 - 1);
  return S32(v);
}

}  // namespace

// ---- Vectors --------------------------------------------------------------------------------------

ConsoleFunction(VectorAdd, const char*, 3, 3, "") {
  return writePoint(readPoint(argv[1]) + readPoint(argv[2]));
}

ConsoleFunction(VectorSub, const char*, 3, 3, "") {
  return writePoint(readPoint(argv[1]) - readPoint(argv[2]));
}

ConsoleFunction(VectorScale, const char*, 3, 3, "") {
  return writePoint(readPoint(argv[1]) * dAtof(argv[2]));
}

// A vector of length exactly 0 comes back unchanged.
ConsoleFunction(VectorNormalize, const char*, 2, 2, "") {
  Point3F v = readPoint(argv[1]);
  const F32 len = v.len();
  if (len != 0.0f)
    v.set(v.x / len, v.y / len, v.z / len);
  return writePoint(v);
}

ConsoleFunction(VectorDot, F32, 3, 3, "") { return mDot(readPoint(argv[1]), readPoint(argv[2])); }

ConsoleFunction(VectorCross, const char*, 3, 3, "") {
  return writePoint(mCross(readPoint(argv[1]), readPoint(argv[2])));
}

ConsoleFunction(VectorDist, F32, 3, 3, "") {
  return (readPoint(argv[2]) - readPoint(argv[1])).len();
}

ConsoleFunction(VectorLen, F32, 2, 2, "") { return readPoint(argv[1]).len(); }

// The three axes (columns 0, 1, 2) of the rotation "axis angle" (radians).
ConsoleFunction(VectorOrthoBasis, const char*, 2, 2, "") {
  AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
  dSscanf(argv[1], "%g %g %g %g", &aa.axis.x, &aa.axis.y, &aa.axis.z, &aa.angle);
  MatrixF m(true);
  aa.setMatrix(&m);
  Point3F x, y, z;
  m.getColumn(0, &x);
  m.getColumn(1, &y);
  m.getColumn(2, &z);
  char* ret = returnSpace();
  dSprintf(ret, kReturnSize, "%g %g %g %g %g %g %g %g %g", x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y,
           z.z);
  return ret;
}

ConsoleFunction(VectorInterp, const char*, 4, 4, "") {
  Point3F a(0.0f, 0.0f, 0.0f), b(0.0f, 0.0f, 0.0f);
  F32 t = 0.0f;
  dSscanf(argv[1], "%f %f %f", &a.x, &a.y, &a.z);
  dSscanf(argv[2], "%f %f %f", &b.x, &b.y, &b.z);
  dSscanf(argv[3], "%f", &t);
  return writePoint(a + (b - a) * t);
}

ConsoleFunction(QuatInterp, const char*, 4, 4, "") {
  QuatF a(0.0f, 0.0f, 0.0f, 1.0f), b(0.0f, 0.0f, 0.0f, 1.0f), q;
  F32 t = 0.0f;
  dSscanf(argv[1], "%f %f %f %f", &a.x, &a.y, &a.z, &a.w);
  dSscanf(argv[2], "%f %f %f %f", &b.x, &b.y, &b.z, &b.w);
  dSscanf(argv[3], "%f", &t);
  q.interpolate(a, b, t);
  char* ret = returnSpace();
  dSprintf(ret, kReturnSize, "%g %g %g %g", q.x, q.y, q.z, q.w);
  return ret;
}

// ---- Transforms -----------------------------------------------------------------------------------

// Position "x y z" and rotation "ax ay az degrees" into a transform text (angle in radians).
ConsoleFunction(MatrixCreate, const char*, 3, 3, "") {
  const Point3F position = readPoint(argv[1]);
  AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
  dSscanf(argv[2], "%g %g %g %g", &aa.axis.x, &aa.axis.y, &aa.axis.z, &aa.angle);
  aa.angle = aa.angle * M_PI_F / 180.0f;
  return writeTransform(position, aa);
}

ConsoleFunction(MatrixCreateFromEuler, const char*, 2, 2, "") {
  const Point3F euler = readPoint(argv[1]);
  QuatF q;
  q.set(euler);
  AngAxisF aa;
  aa.set(q);
  char* ret = returnSpace();
  dSprintf(ret, kReturnSize, "0 0 0 %g %g %g %g", aa.axis.x, aa.axis.y, aa.axis.z, aa.angle);
  return ret;
}

ConsoleFunction(MatrixMultiply, const char*, 3, 3, "") {
  const MatrixF left = buildTransform(readTransform(argv[1]));
  const MatrixF right = buildTransform(readTransform(argv[2]));
  MatrixF product;
  product.mul(left, right);
  Point3F position;
  product.getColumn(3, &position);
  AngAxisF aa(product);
  aa.axis.normalize();
  return writeTransform(position, aa);
}

// The rotation only: no translation.
ConsoleFunction(MatrixMulVector, const char*, 3, 3, "") {
  const MatrixF m = buildTransform(readTransform(argv[1]));
  Point3F v = readPoint(argv[2]);
  m.mulV(v);
  return writePoint(v);
}

ConsoleFunction(MatrixMulPoint, const char*, 3, 3, "") {
  const MatrixF m = buildTransform(readTransform(argv[1]));
  Point3F p = readPoint(argv[2]);
  m.mulP(p);
  return writePoint(p);
}

ConsoleFunction(getBoxCenter, const char*, 2, 2, "") {
  Point3F lo(0.0f, 0.0f, 0.0f), hi(0.0f, 0.0f, 0.0f);
  dSscanf(argv[1], "%g %g %g %g %g %g", &lo.x, &lo.y, &lo.z, &hi.x, &hi.y, &hi.z);
  return writePoint((lo + hi) * 0.5f);
}

// ---- Random numbers -------------------------------------------------------------------------------

ConsoleFunction(setRandomSeed, void, 1, 2, "") {
  const U32 seed = argc > 1 ? U32(dAtoi(argv[1])) : Platform::getRealMilliseconds();
  MRandomLCG::setGlobalRandSeed(seed);
}

ConsoleFunction(getRandomSeed, S32, 1, 1, "") { return gRandGen.getSeed(); }

// No argument: a float in [0, 1). One argument n: 0 to n inclusive (n may be negative). Two: the
// range between them, either order. The modulo works on unsigned 32-bit values.
ConsoleFunction(getRandom, F32, 1, 3, "") {
  if (argc == 1)
    return gRandGen.randF();
  if (argc == 2) {
    const S32 n = dAtoi(argv[1]);
    if (n >= 0)
      return F32(S32(gRandGen.randI() % (U32(n) + 1u)));
    return F32(S32(U32(n) + gRandGen.randI() % (1u - U32(n))));
  }
  S32 a = dAtoi(argv[1]);
  S32 b = dAtoi(argv[2]);
  if (a > b) {
    const S32 t = a;
    a = b;
    b = t;
  }
  // The full S32 range wraps the span to 0: every raw value is then in range.
  const U32 span = U32(b) - U32(a) + 1u;
  const U32 r = gRandGen.randI();
  return F32(S32(U32(a) + (span ? r % span : r)));
}

// ---- Polynomial roots: the count, then every slot (slots beyond the count print as 0) -------------

ConsoleFunction(mSolveQuadratic, const char*, 4, 4, "") {
  F32 x[2] = {0.0f, 0.0f};
  const U32 n = mSolveQuadratic(dAtof(argv[1]), dAtof(argv[2]), dAtof(argv[3]), x);
  char* ret = returnSpace();
  dSprintf(ret, kReturnSize, "%d %g %g", S32(n), x[0], x[1]);
  return ret;
}

ConsoleFunction(mSolveCubic, const char*, 5, 5, "") {
  F32 x[3] = {0.0f, 0.0f, 0.0f};
  const U32 n =
      mSolveCubic(dAtof(argv[1]), dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]), x);
  char* ret = returnSpace();
  dSprintf(ret, kReturnSize, "%d %g %g %g", S32(n), x[0], x[1], x[2]);
  return ret;
}

ConsoleFunction(mSolveQuartic, const char*, 6, 6, "") {
  F32 x[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const U32 n = mSolveQuartic(dAtof(argv[1]), dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]),
                              dAtof(argv[5]), x);
  char* ret = returnSpace();
  dSprintf(ret, kReturnSize, "%d %g %g %g %g", S32(n), x[0], x[1], x[2], x[3]);
  return ret;
}

// ---- Scalars --------------------------------------------------------------------------------------

// max(min(v, hi), lo): with lo above hi the result is lo.
ConsoleFunction(mClamp, F32, 4, 4, "") {
  const F64 v = dAtof(argv[1]), lo = dAtof(argv[2]), hi = dAtof(argv[3]);
  const F64 m = v < hi ? v : hi;
  return F32(m > lo ? m : lo);
}

ConsoleFunction(mFloor, S32, 2, 2, "") { return toS32(floor(F64(dAtof(argv[1])))); }
ConsoleFunction(mCeil, S32, 2, 2, "") { return toS32(ceil(F64(dAtof(argv[1])))); }

// v with N decimals; N is read as unsigned and limited to 9 (so -1 means 9).
ConsoleFunction(mFloatLength, const char*, 3, 3, "") {
  U32 precision = U32(dAtoi(argv[2]));
  if (precision > 9)
    precision = 9;
  char format[5] = {'%', '.', '0', 'f', 0};
  format[2] = char('0' + precision);
  char* ret = returnSpace();
  dSprintf(ret, kReturnSize, format, F64(dAtof(argv[1])));
  return ret;
}

ConsoleFunction(mAbs, F32, 2, 2, "") { return F32(fabs(F64(dAtof(argv[1])))); }
ConsoleFunction(mSqrt, F32, 2, 2, "") { return F32(sqrt(F64(dAtof(argv[1])))); }
ConsoleFunction(mLog, F32, 2, 2, "") { return F32(log(F64(dAtof(argv[1])))); }
ConsoleFunction(mSin, F32, 2, 2, "") { return F32(sin(F64(dAtof(argv[1])))); }
ConsoleFunction(mCos, F32, 2, 2, "") { return F32(cos(F64(dAtof(argv[1])))); }
ConsoleFunction(mTan, F32, 2, 2, "") { return F32(tan(F64(dAtof(argv[1])))); }
ConsoleFunction(mAsin, F32, 2, 2, "") { return F32(asin(F64(dAtof(argv[1])))); }
ConsoleFunction(mAcos, F32, 2, 2, "") { return F32(acos(F64(dAtof(argv[1])))); }
ConsoleFunction(mPow, F32, 3, 3, "") {
  return F32(pow(F64(dAtof(argv[1])), F64(dAtof(argv[2]))));
}
ConsoleFunction(mAtan, F32, 3, 3, "") {
  return F32(atan2(F64(dAtof(argv[1])), F64(dAtof(argv[2]))));
}
ConsoleFunction(mRadToDeg, F32, 2, 2, "") { return F32(F64(dAtof(argv[1])) * 180.0 / M_PI_D); }
ConsoleFunction(mDegToRad, F32, 2, 2, "") { return F32(F64(dAtof(argv[1])) * M_PI_D / 180.0); }
