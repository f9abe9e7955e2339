// Detail-level selection: the size scheme (each detail is drawn down to a projected size in
// pixels) and the error scheme (each detail has an average error; the screen tolerates
// smScreenError pixels), the skip of the highest details by preference, and coherence with the
// level of the previous frame. Every operation stores the chosen level (-1: nothing is drawn) and
// the intra-detail position 0..1.
#include "graphics/dgl.h"
#include "math/mMathFn.h"
#include "shapes/tsShapeInstance.h"

namespace {

// The error scheme holds when the shape declares a smallest visible detail and detail 0 carries
// an error.
bool usesErrorScheme(const TSShape& shape) {
  return shape.smallestVisibleDetail >= 0 && !shape.details.empty() &&
         shape.details[0].maxError >= 0.0f;
}

// The distance of the shape's centre under the current model-view matrix, in shape units (the
// matrix's largest axis scale divided out unless ignored).
F32 modelviewDistance(const TSShape& shape, bool ignoreScale) {
  MatrixF mv;
  dglGetModelview(&mv);
  Point3F c;
  mv.mulP(shape.center, &c);
  const F32 d2 = c.x * c.x + c.y * c.y + c.z * c.z;
  F32 s2 = 1.0f;
  if (!ignoreScale) {
    s2 = 0.0f;
    for (S32 r = 0; r < 3; r++) {
      Point3F row;
      mv.getRow(r, &row);
      const F32 l = row.x * row.x + row.y * row.y + row.z * row.z;
      if (l > s2)
        s2 = l;
    }
    if (s2 <= 0.0f)
      s2 = 1.0f;
  }
  return mSqrt(d2 / s2);
}

}  // namespace

void TSShapeInstance::setCurrentDetail(S32 dl, F32 intraDL) {
  mCurrentDetailLevel = dl;
  mCurrentIntraDetailLevel = mClampF(intraDL, 0.0f, 1.0f);
  // The skip rule: the highest smNumSkipRenderDetails details (never past the smallest visible
  // one) are not drawn.
  S32 skip = smNumSkipRenderDetails;
  if (skip > mShape->smallestVisibleDetail)
    skip = mShape->smallestVisibleDetail;
  if (mCurrentDetailLevel >= 0 && mCurrentDetailLevel < skip) {
    mCurrentDetailLevel = skip;
    mCurrentIntraDetailLevel = 1.0f;
  }
}

S32 TSShapeInstance::selectCurrentDetail(bool ignoreScale) {
  if (usesErrorScheme(*mShape))
    return selectCurrentDetailEx(ignoreScale);
  const F32 distance = modelviewDistance(*mShape, ignoreScale);
  const F32 pixelSize =
      dglProjectRadius(distance, mShape->radius) * dglGetPixelScale() * smDetailAdjust;
  return selectCurrentDetail(pixelSize);
}

S32 TSShapeInstance::selectCurrentDetailEx(bool ignoreScale) {
  const F32 distance = modelviewDistance(*mShape, ignoreScale);
  const F32 pixelRadius = dglProjectRadius(distance, 1.0f) * dglGetPixelScale();
  return selectCurrentDetailEx(smScreenError / pixelRadius);
}

S32 TSShapeInstance::selectCurrentDetail(const Point3F& offset, F32 invScale) {
  return selectCurrentDetail2(offset.len() * invScale);
}

S32 TSShapeInstance::selectCurrentDetail2(F32 adjustedDist) {
  if (usesErrorScheme(*mShape))
    return selectCurrentDetail2Ex(adjustedDist);
  F32 pixelSize =
      dglProjectRadius(adjustedDist, mShape->radius) * dglGetPixelScale() * smDetailAdjust;
  // These callers always get a visible detail.
  if (pixelSize <= mShape->smallestVisibleSize)
    pixelSize = mShape->smallestVisibleSize + 0.01f;
  return selectCurrentDetail(pixelSize);
}

S32 TSShapeInstance::selectCurrentDetail2Ex(F32 adjustedDist) {
  const F32 pixelRadius = dglProjectRadius(adjustedDist, 1.0f) * dglGetPixelScale();
  return selectCurrentDetailEx(smScreenError / pixelRadius);
}

S32 TSShapeInstance::selectCurrentDetail(F32 pixelSize) {
  const TSShape& shape = *mShape;
  const S32 count = S32(shape.details.size());
  if (pixelSize <= shape.smallestVisibleSize || count == 0) {
    mCurrentDetailLevel = -1;
    mCurrentIntraDetailLevel = 0.0f;
    return -1;
  }
  // Coherence: the current level stays while the size is still within its range.
  S32 level = -1;
  const S32 cur = mCurrentDetailLevel;
  if (cur >= 0 && cur < count && pixelSize > shape.details[U32(cur)].size &&
      (cur == 0 || pixelSize <= shape.details[U32(cur - 1)].size))
    level = cur;
  if (level < 0) {
    for (S32 i = 0; i < count; i++) {
      if (shape.details[U32(i)].size < pixelSize || i == count - 1 ||
          shape.details[U32(i + 1)].size < 0.0f) {
        level = i;
        break;
      }
    }
  }
  const F32 s = shape.details[U32(level)].size;
  const F32 top = level == 0 ? 2.0f * s : shape.details[U32(level - 1)].size;
  F32 intra = top - s > 0.01f ? (pixelSize - s) / (top - s) : 1.0f;
  intra = mClampF(intra, 0.0f, 1.0f);
  setCurrentDetail(level, intra);
  return mCurrentDetailLevel;
}

S32 TSShapeInstance::selectCurrentDetailEx(F32 errorTolerance) {
  const TSShape& shape = *mShape;
  const S32 sv = shape.smallestVisibleDetail;
  if (sv < 0 || U32(sv) >= shape.details.size()) {
    mCurrentDetailLevel = -1;
    mCurrentIntraDetailLevel = 0.0f;
    return -1;
  }
  // The smallest visible detail's error counts as twenty times ten times its average error.
  F32 previous = 200.0f * shape.details[U32(sv)].averageError;
  if (previous < errorTolerance) {
    mCurrentDetailLevel = sv;
    mCurrentIntraDetailLevel = 0.0f;
    return sv;
  }
  for (S32 i = sv; i >= 0; i--) {
    const F32 err = 10.0f * shape.details[U32(i)].averageError;
    if (err < errorTolerance) {
      mCurrentDetailLevel = i;
      mCurrentIntraDetailLevel = 1.0f - (errorTolerance - err) / (previous - err);
      return i;
    }
    previous = err;
  }
  // Even detail 0 does not fit: level 1, or the last detail of a shape that has no level 1.
  S32 level = 1;
  if (level >= S32(shape.details.size()))
    level = S32(shape.details.size()) - 1;
  mCurrentDetailLevel = level;
  mCurrentIntraDetailLevel = 1.0f;
  return level;
}
