// Rectangles: RectI (the GUI's integer rectangles) and RectF.
//
// A rectangle is a corner `point` and an `extent` (width, height). For RectI the far edges are
// exclusive: the rectangle covers point.x .. point.x + extent.x - 1 and likewise in y. A
// rectangle is valid when both extents are positive; an intersection that leaves nothing makes
// the rectangle invalid (an extent of 0 or less) and reports false.
#ifndef KALVO_MATH_MRECT_H
#define KALVO_MATH_MRECT_H

#include "math/mPoint.h"

class RectI {
public:
  Point2I point;
  Point2I extent;

  RectI() : point(0, 0), extent(0, 0) {}
  RectI(const Point2I& p, const Point2I& e) : point(p), extent(e) {}
  RectI(S32 x, S32 y, S32 w, S32 h) : point(x, y), extent(w, h) {}
  void set(const Point2I& p, const Point2I& e) {
    point = p;
    extent = e;
  }
  void set(S32 x, S32 y, S32 w, S32 h) {
    point.set(x, y);
    extent.set(w, h);
  }

  bool operator==(const RectI& r) const { return point == r.point && extent == r.extent; }
  bool operator!=(const RectI& r) const { return !(*this == r); }

  // point.x <= p.x < point.x + extent.x, and likewise in y.
  bool pointInRect(const Point2I& p) const {
    return p.x >= point.x && p.x < point.x + extent.x && p.y >= point.y &&
           p.y < point.y + extent.y;
  }
  // This becomes the overlap of both; true when it is not empty.
  bool intersect(const RectI& r) {
    const S32 left = getMax(point.x, r.point.x);
    const S32 top = getMax(point.y, r.point.y);
    const S32 right = getMin(point.x + extent.x - 1, r.point.x + r.extent.x - 1);
    const S32 bottom = getMin(point.y + extent.y - 1, r.point.y + r.extent.y - 1);
    point.set(left, top);
    extent.set(right - left + 1, bottom - top + 1);
    return extent.x > 0 && extent.y > 0;
  }
  // This becomes the smallest rectangle holding both.
  void unionRects(const RectI& r) {
    const S32 left = getMin(point.x, r.point.x);
    const S32 top = getMin(point.y, r.point.y);
    const S32 right = getMax(point.x + extent.x, r.point.x + r.extent.x);
    const S32 bottom = getMax(point.y + extent.y, r.point.y + r.extent.y);
    point.set(left, top);
    extent.set(right - left, bottom - top);
  }
  void inset(S32 dx, S32 dy) {
    point.x += dx;
    point.y += dy;
    extent.x -= 2 * dx;
    extent.y -= 2 * dy;
  }
  bool isValidRect() const { return extent.x > 0 && extent.y > 0; }
  S32 len_x() const { return extent.x; }
  S32 len_y() const { return extent.y; }
};

class RectF {
public:
  Point2F point;
  Point2F extent;

  RectF() : point(0, 0), extent(0, 0) {}
  RectF(const Point2F& p, const Point2F& e) : point(p), extent(e) {}
  RectF(F32 x, F32 y, F32 w, F32 h) : point(x, y), extent(w, h) {}
  void set(F32 x, F32 y, F32 w, F32 h) {
    point.set(x, y);
    extent.set(w, h);
  }
  bool isValidRect() const { return extent.x > 0.0f && extent.y > 0.0f; }
  F32 len_x() const { return extent.x; }
  F32 len_y() const { return extent.y; }
};

#endif
