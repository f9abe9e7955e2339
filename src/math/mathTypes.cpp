// The nine math console types. Registration order is the declaration order below (static
// construction within one file), which fixes their ids relative to each other.
#include "math/mathTypes.h"

#include "math/mBox.h"
#include "math/mConstants.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mQuat.h"
#include "math/mRect.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"

// Moves math values between raw memory and console text. Each type is one object whose constructor
// hands ConsoleBaseType the value's size, the address of its id variable and the variable's name.
// After that, setData parses arguments into the value behind an untyped pointer, and getData
// formats that value into console return space. For the plain value types both directions use the
// same component order, so text from getData can go back to setData as a single argument. The ids
// start as the constant -1, which is in place before the objects further down are constructed and
// so cannot overwrite a registered id.
S32 TypePoint2I = -1;
S32 TypePoint2F = -1;
S32 TypePoint3F = -1;
S32 TypePoint4F = -1;
S32 TypeRectI = -1;
S32 TypeRectF = -1;
S32 TypeMatrixPosition = -1;
S32 TypeMatrixRotation = -1;
S32 TypeBox3F = -1;

namespace {

// Every text these types write fits easily: at most six "%g" numbers.
constexpr U32 kReturnSize = 256;

// getData hands this pointer to its caller, so the text must live outside getData's own stack
// frame.
char* returnSpace() { return Con::getReturnBuffer(kReturnSize); }

// One class per type; the objects below register in this order.
#define KALVO_MATH_TYPE(cls, idVar, valueSize, word)                                            \
  class cls final : public ConsoleBaseType {                                                      \
  public:                                                                                         \
    cls() : ConsoleBaseType(S32(valueSize), &idVar, #idVar) {}                                    \
    void setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) override;   \
    const char* getData(void* data, const EnumTable*, BitSet32) override;                         \
    const char* getTypeClassName() override { return word; }                                      \
  };

// The id variable is also turned into a string, so this type is named "TypePoint2I" to the base
// class while getTypeClassName answers "Point2I". The size must be that of the struct setData
// casts to.
KALVO_MATH_TYPE(ConsolePoint2I, TypePoint2I, sizeof(Point2I), "Point2I")
KALVO_MATH_TYPE(ConsolePoint2F, TypePoint2F, sizeof(Point2F), "Point2F")
KALVO_MATH_TYPE(ConsolePoint3F, TypePoint3F, sizeof(Point3F), "Point3F")
KALVO_MATH_TYPE(ConsolePoint4F, TypePoint4F, sizeof(Point4F), "Point4F")
KALVO_MATH_TYPE(ConsoleRectI, TypeRectI, sizeof(RectI), "RectI")
KALVO_MATH_TYPE(ConsoleRectF, TypeRectF, sizeof(RectF), "RectF")
KALVO_MATH_TYPE(ConsoleMatrixPosition, TypeMatrixPosition, sizeof(MatrixF), "MatrixPosition")
KALVO_MATH_TYPE(ConsoleMatrixRotation, TypeMatrixRotation, sizeof(MatrixF), "MatrixRotation")
KALVO_MATH_TYPE(ConsoleBox3F, TypeBox3F, sizeof(Box3F), "Box3F")

#undef KALVO_MATH_TYPE

ConsolePoint2I gConsolePoint2I;
ConsolePoint2F gConsolePoint2F;
ConsolePoint3F gConsolePoint3F;
ConsolePoint4F gConsolePoint4F;
ConsoleRectI gConsoleRectI;
ConsoleRectF gConsoleRectF;
// This type and the next both point at a whole MatrixF but write separate elements, so setting the
// position leaves the rotation as it was, and the reverse.
ConsoleMatrixPosition gConsoleMatrixPosition;
ConsoleMatrixRotation gConsoleMatrixRotation;
ConsoleBox3F gConsoleBox3F;

// --- points

void ConsolePoint2I::setData(void* data, S32 argc, const char** argv, const EnumTable*,
                             BitSet32) {
  // The void pointer carries no type information: the caller must pass the address of a real
  // Point2I, and nothing here can check it.
  Point2I* p = static_cast<Point2I*>(data);
  // The scan writes straight into the fields, so "7" over (1, 2) gives (7, 2). Two separate
  // arguments replace both components.
  if (argc == 1)
    dSscanf(argv[0], "%d %d", &p->x, &p->y);
  else if (argc == 2)
    p->set(dAtoi(argv[0]), dAtoi(argv[1]));
  else
    Con::printf("Point2I must be set as { x, y } or \"x y\"");
}
const char* ConsolePoint2I::getData(void* data, const EnumTable*, BitSet32) {
  const Point2I* p = static_cast<const Point2I*>(data);
  char* ret = returnSpace();
  dSprintf(ret, kReturnSize, "%d %d", p->x, p->y);
  return ret;
}

void ConsolePoint2F::setData(void* data, S32 argc, const char** argv, const EnumTable*,
                             BitSet32) {
  Point2F* p = static_cast<Point2F*>(data);
  if (argc == 1)
    dSscanf(argv[0], "%g %g", &p->x, &p->y);
  else if (argc == 2)
    p->set(dAtof(argv[0]), dAtof(argv[1]));
  else
    Con::printf("Point2F must be set as { x, y } or \"x y\"");
}
const char* ConsolePoint2F::getData(void* data, const EnumTable*, BitSet32) {
  const Point2F* p = static_cast<const Point2F*>(data);
  char* ret = returnSpace();
  // %g keeps six significant digits, so a text round trip can round the value: 1234567 is written
  // as 1.23457e+06.
  dSprintf(ret, kReturnSize, "%g %g", p->x, p->y);
  return ret;
}

void ConsolePoint3F::setData(void* data, S32 argc, const char** argv, const EnumTable*,
                             BitSet32) {
  Point3F* p = static_cast<Point3F*>(data);
  // Two separate arguments match neither case and change nothing, whereas the single text "1 2"
  // sets x and y and keeps z.
  if (argc == 1)
    dSscanf(argv[0], "%g %g %g", &p->x, &p->y, &p->z);
  else if (argc == 3)
    p->set(dAtof(argv[0]), dAtof(argv[1]), dAtof(argv[2]));
  else
    Con::printf("Point3F must be set as { x, y, z } or \"x y z\"");
}
const char* ConsolePoint3F::getData(void* data, const EnumTable*, BitSet32) {
  const Point3F* p = static_cast<const Point3F*>(data);
  char* ret = returnSpace();
  dSprintf(ret, kReturnSize, "%g %g %g", p->x, p->y, p->z);
  return ret;
}

void ConsolePoint4F::setData(void* data, S32 argc, const char** argv, const EnumTable*,
                             BitSet32) {
  Point4F* p = static_cast<Point4F*>(data);
  // w gets no default here, unlike in the matrix position: "1 2 3" over a point whose w is 5
  // leaves w at 5.
  if (argc == 1)
    dSscanf(argv[0], "%g %g %g %g", &p->x, &p->y, &p->z, &p->w);
  else if (argc == 4)
    p->set(dAtof(argv[0]), dAtof(argv[1]), dAtof(argv[2]), dAtof(argv[3]));
  else
    Con::printf("Point4F must be set as { x, y, z, w } or \"x y z w\"");
}
const char* ConsolePoint4F::getData(void* data, const EnumTable*, BitSet32) {
  const Point4F* p = static_cast<const Point4F*>(data);
  char* ret = returnSpace();
  dSprintf(ret, kReturnSize, "%g %g %g %g", p->x, p->y, p->z, p->w);
  return ret;
}

// --- rectangles: corner x, y then width, height

void ConsoleRectI::setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) {
  // The last two numbers are a size, not a far corner: "10 20 100 50" covers x 10 to 109 and y 20
  // to 69. Zero or negative sizes are stored as given, so code that needs a valid rectangle has to
  // call isValidRect.
  RectI* r = static_cast<RectI*>(data);
  if (argc == 1)
    dSscanf(argv[0], "%d %d %d %d", &r->point.x, &r->point.y, &r->extent.x, &r->extent.y);
  else if (argc == 4)
    r->set(dAtoi(argv[0]), dAtoi(argv[1]), dAtoi(argv[2]), dAtoi(argv[3]));
  else
    Con::printf("RectI must be set as { x, y, w, h } or \"x y w h\"");
}
const char* ConsoleRectI::getData(void* data, const EnumTable*, BitSet32) {
  const RectI* r = static_cast<const RectI*>(data);
  char* ret = returnSpace();
  dSprintf(ret, kReturnSize, "%d %d %d %d", r->point.x, r->point.y, r->extent.x, r->extent.y);
  return ret;
}

void ConsoleRectF::setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) {
  // As with RectI, the extent is stored without a check, and a shorter text changes only the
  // leading fields.
  RectF* r = static_cast<RectF*>(data);
  if (argc == 1)
    dSscanf(argv[0], "%g %g %g %g", &r->point.x, &r->point.y, &r->extent.x, &r->extent.y);
  else if (argc == 4)
    r->set(dAtof(argv[0]), dAtof(argv[1]), dAtof(argv[2]), dAtof(argv[3]));
  else
    Con::printf("RectF must be set as { x, y, w, h } or \"x y w h\"");
}
const char* ConsoleRectF::getData(void* data, const EnumTable*, BitSet32) {
  const RectF* r = static_cast<const RectF*>(data);
  char* ret = returnSpace();
  dSprintf(ret, kReturnSize, "%g %g %g %g", r->point.x, r->point.y, r->extent.x, r->extent.y);
  return ret;
}

// --- matrix position: elements 3, 7, 11 (x, y, z) and 15 (w)

void ConsoleMatrixPosition::setData(void* data, S32 argc, const char** argv, const EnumTable*,
                                    BitSet32) {
  // Elements are indexed as 4 * row + column, so 3, 7 and 11 are column 3 of the first three rows.
  F32* m = static_cast<MatrixF*>(data)->m;
  if (argc == 1) {
    // The presets must come before the scan, which overwrites only what the text supplies: "5"
    // gives (5, 0, 0) with w 1, and an empty text gives the origin.
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
    dSscanf(argv[0], "%g %g %g %g", &m[3], &m[7], &m[11], &m[15]);
  } else if (argc >= 2 && argc <= 4) {
    // Separate arguments get no presets: with two of them, x and y change while z and w keep their
    // old values.
    static const S32 kSlots[4] = {3, 7, 11, 15};
    for (S32 i = 0; i < argc; i++)
      m[kSlots[i]] = dAtof(argv[i]);
  } else {
    Con::printf("Matrix position must be set as { x, y, z, w } or \"x y z w\"");
  }
}
const char* ConsoleMatrixPosition::getData(void* data, const EnumTable*, BitSet32) {
  const F32* m = static_cast<const MatrixF*>(data)->m;
  char* ret = returnSpace();
  // w is left out only when it is exactly 1, the value setData presets for a single text, so the
  // short form reads back to the same w.
  if (m[15] == 1.0f)
    dSprintf(ret, kReturnSize, "%g %g %g", m[3], m[7], m[11]);
  else
    dSprintf(ret, kReturnSize, "%g %g %g %g", m[3], m[7], m[11], m[15]);
  return ret;
}

// --- matrix rotation: axis and angle in degrees; only the 3x3 part is written

void ConsoleMatrixRotation::setData(void* data, S32 argc, const char** argv, const EnumTable*,
                                    BitSet32) {
  MatrixF* field = static_cast<MatrixF*>(data);
  // Starting from zeros means numbers missing from the text count as 0 instead of keeping an old
  // value: "0 0 1" is an axis with angle 0.
  AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
  if (argc == 1) {
    dSscanf(argv[0], "%g %g %g %g", &aa.axis.x, &aa.axis.y, &aa.axis.z, &aa.angle);
  } else if (argc == 4) {
    aa.axis.set(dAtof(argv[0]), dAtof(argv[1]), dAtof(argv[2]));
    aa.angle = dAtof(argv[3]);
  } else {
    // The zero axis and angle below still reset the rotation to the identity.
    Con::printf("Matrix rotation must be set as { x, y, z, angle } or \"x y z angle\"");
  }
  // The text is in degrees and AngAxisF works in radians: 90 becomes about 1.5708.
  aa.angle = aa.angle * M_PI_F / 180.0f;
  // The rotation is built in a scratch matrix so that whatever setMatrix does to the other
  // elements cannot reach the caller's position.
  MatrixF rot;
  aa.setMatrix(&rot);
  // Copies elements 0-2, 4-6 and 8-10; row 1, column 2 is element 6. Column 3 and the bottom row
  // of the field stay untouched.
  for (S32 r = 0; r < 3; r++)
    for (S32 c = 0; c < 3; c++)
      field->m[4 * r + c] = rot.m[4 * r + c];
}
const char* ConsoleMatrixRotation::getData(void* data, const EnumTable*, BitSet32) {
  // Axis and angle are derived from the matrix, not remembered from setData, so the text can
  // differ from what was set and still describe the same rotation.
  AngAxisF aa(*static_cast<const MatrixF*>(data));
  aa.axis.normalize();
  char* ret = returnSpace();
  dSprintf(ret, kReturnSize, "%g %g %g %g", aa.axis.x, aa.axis.y, aa.axis.z,
           aa.angle * 180.0f / M_PI_F);
  return ret;
}

// --- box: min then max

void ConsoleBox3F::setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) {
  // Six separate arguments are not accepted, only one text. The corners are stored in the order
  // given, without sorting, so the text must already have each min at or below its max.
  Box3F* b = static_cast<Box3F*>(data);
  if (argc == 1)
    dSscanf(argv[0], "%g %g %g %g %g %g", &b->min.x, &b->min.y, &b->min.z, &b->max.x, &b->max.y,
            &b->max.z);
  else
    Con::printf("Box3F must be set as \"xMin yMin zMin xMax yMax zMax\"");
}
const char* ConsoleBox3F::getData(void* data, const EnumTable*, BitSet32) {
  const Box3F* b = static_cast<const Box3F*>(data);
  char* ret = returnSpace();
  dSprintf(ret, kReturnSize, "%g %g %g %g %g %g", b->min.x, b->min.y, b->min.z, b->max.x,
           b->max.y, b->max.z);
  return ret;
}

}  // namespace
