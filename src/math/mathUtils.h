// MathUtils: geometric conveniences built on the math types.
//
// The world's up axis is +z; yaw is measured from +y toward +x, pitch upward from the xy plane,
// both in radians. Random directions come from MathUtils' own generator, so they never disturb
// the global sequence of gRandGen.
#ifndef KALVO_MATH_MATHUTILS_H
#define KALVO_MATH_MATHUTILS_H

#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mRandom.h"

namespace MathUtils {

// Constructed at load with the seed 0xDEADBEEF; never reseeded. Two values per randomDir call.
extern MRandomLCG qvRandom;

// An orientation whose column 1 is dir (not normalised), column 0 the horizontal right vector
// dir x up (or (0, -1, 0) when dir is vertical or near zero) and column 2 their cross product.
MatrixF createOrientFromDir(Point3F& dir);
// A light's frame at `pos` whose column 1 is the unit direction `dir`: column 2 the unit vector
// (0, dir.z, -dir.y) and column 0 dir x column 2; for a direction with no z component, column 0
// dir x up, normalised, and column 2 column 0 x dir. Shadows and paint projections share it.
MatrixF createLightFrame(const Point3F& dir, const Point3F& pos);
// The axis tipped away from itself by an angle in [minTheta, maxTheta] and swung around itself
// by one in [minPhi, maxPhi], all in degrees; the length of the axis is kept.
Point3F randomDir(Point3F& axis, F32 minTheta, F32 maxTheta, F32 minPhi, F32 maxPhi);
// yaw in [0, 2 pi); pitch against the larger of |x| and |y| (not the horizontal length).
void getAnglesFromVector(Point3F& vec, F32& yaw, F32& pitch);
// vec = (sin yaw cos pitch, cos yaw cos pitch, sin pitch).
void getVectorFromAngles(Point3F& vec, F32& yaw, F32& pitch);
// The tight axis-aligned box of the box's corners scaled by `scale` and transformed by m.
void transformBoundingBox(const Box3F& box, const MatrixF& m, Point3F scale, Box3F& result);

}  // namespace MathUtils

#endif
