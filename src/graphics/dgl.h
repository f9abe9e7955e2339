// The engine's drawing matrix, frustum and viewport set-up over the GL-like device.
//
// Engine matrices (`MatrixF`) are row-major with the translation in elements 3, 7 and 11, and the
// world is z-up; the device takes OpenGL's column-major matrices and y-up eye space. The last
// frustum and viewport are remembered so that level-of-detail and picking code can ask how many
// pixels a world-space size covers (worldToScreenScale: pixels per world unit at distance 1).
// Main thread only.
#ifndef KALVO_GRAPHICS_DGL_H
#define KALVO_GRAPHICS_DGL_H

#include "platform/types.h"

class MatrixF;
class RectI;

// Into the current device matrix (load or multiply), transposed for the device; the caller's
// matrix is not changed.
void dglLoadMatrix(const MatrixF* m);
void dglMultMatrix(const MatrixF* m);
// The device's model-view and projection matrices as engine matrices.
void dglGetModelview(MatrixF* m);
void dglGetProjection(MatrixF* m);

// Stores the frustum, sets the device's orthographic or perspective projection and multiplies in
// the axis conversion (engine z up -> y, engine y forward -> -z). It neither selects the matrix
// mode nor loads the identity: callers select GL_PROJECTION and load the identity first.
// worldToScreenScale = viewport width / (right - left), times near for a perspective.
void dglSetFrustum(F64 left, F64 right, F64 bottom, F64 top, F64 nearPlane, F64 farPlane,
                   bool ortho = false);
void dglGetFrustum(F64* left, F64* right, F64* bottom, F64* top, F64* nearPlane, F64* farPlane);
bool dglIsOrtho();
// r in window pixels with a top-left origin; the device viewport is given bottom-up from the
// window height. pixelScale = width / 640; worldToScreenScale is recomputed in the perspective
// form from the stored frustum.
void dglSetViewport(const RectI& r);
void dglGetViewport(RectI* r);
F32 dglGetPixelScale();
F32 dglGetWorldToScreenScale();
// The size in pixels of `radius` seen at `distance`.
F32 dglProjectRadius(F32 distance, F32 radius);
bool dglDoesSupportTransposeMatrix();

#endif
