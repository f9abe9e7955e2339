// Vector fields: a grid over a rectangle whose points each carry a texture coordinate, drawn as
// quad strips so that the bound texture shows warped by the coordinates' displacement.
//
// Layout: resolution.x points across and resolution.y down; point (i, j) is index i + j * x in
// every array. A grid position spans 0..extentX by 0..extentY in steps of extent / (res - 1);
// its texture coordinate starts equal to it and may be moved by the fill callback, then flipped.
// The resolution is at least 2 in each direction (a smaller one is raised to 2): the spacing
// divides by resolution - 1.
//
// Main thread only; drawing goes through the GL-like device's vertex arrays.
#ifndef KALVO_GRAPHICS_VECTORFIELD_H
#define KALVO_GRAPHICS_VECTORFIELD_H

#include "core/tVector.h"
#include "math/mPoint.h"
#include "platform/types.h"

class VectorField {
public:
  // Bit flags of the texture-coordinate flip.
  enum TextureCoordFlip : U32 { FlipNone = 0, FlipX = 1, FlipY = 2, FlipXY = 3 };
  // (column, row, resolution, extentX, extentY, the point's texture coordinate to change).
  typedef void (*InitCallback)(S32 column, S32 row, const Point2I& resolution, F32 extentX,
                               F32 extentY, Point2F* textureCoord);

  VectorField(const Point2I& resolution, F32 extentX, F32 extentY, U32 flip = FlipNone,
              InitCallback callback = nullptr);
  VectorField(const VectorField&) = delete;
  VectorField& operator=(const VectorField&) = delete;

  void allocVectorField(const Point2I& resolution);
  // Fills positions and coordinates; may be called again (a resized screen).
  void initVectorField(F32 extentX, F32 extentY, U32 flip = FlipNone,
                       InitCallback callback = nullptr);
  // Draws the bound texture through the field over an orthographic 0..extent projection; the
  // caller binds and enables the texture. Blending is on while it draws, off afterwards.
  void renderField(bool textured) const;
  // The undistorted grid in white with `alpha`, a green line from each grid point to its
  // unflipped coordinate and a red point at each grid point.
  void visualizeField(F32 alpha) const;

  const Point2I& getResolution() const { return mResolution; }
  const Point2F& getVector(S32 column, S32 row) const {
    return mVectors[U32(column + row * mResolution.x)];
  }
  const Point2F& getGridPosition(S32 column, S32 row) const {
    return mGridPositions[U32(column + row * mResolution.x)];
  }
  const U16* getStripIndices() const { return mStripIndices.address(); }

private:
  void beginDraw() const;
  void endDraw() const;
  void drawRows(const Vector<Point2F>& coords, bool textured) const;

  Point2I mResolution = Point2I(2, 2);
  Vector<Point2F> mVectors;
  Vector<Point2F> mGridPositions;
  Vector<Point2F> mUnflippedVectors;
  Vector<U16> mStripIndices;  // 2 * x entries: 2m is m, 2m + 1 is x + m
  F32 mExtentX = 0, mExtentY = 0;
};

#endif
