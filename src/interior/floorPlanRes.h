// FloorPlanResource: a floor plan as four plain tables (planes, points, point lists, areas) that
// nothing in the engine interprets. Registered for ".flr".
//
// Stream (little-endian, no padding): U32 version 0; three reserved U32 (written 0x00D0BD0B,
// ignored); then each table as a U32 count and its entries: planes 4 F32 (x, y, z, d), points
// 3 F32, point lists S32, areas S16 + S32 + S32. An empty plan is 32 bytes.
#ifndef KALVO_INTERIOR_FLOORPLANRES_H
#define KALVO_INTERIOR_FLOORPLANRES_H

#include "core/resManager.h"
#include "core/tVector.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "platform/types.h"

class Stream;

class FloorPlanResource : public ResourceInstance {
public:
  struct Area {
    S16 pointCount;
    S32 pointStart;
    S32 planeStart;
  };
  enum : U32 { kReservedWord = 0x00D0BD0B };

  FloorPlanResource() {}
  ~FloorPlanResource() override {}

  // False at once for a version other than 0; otherwise the stream's state after the tables
  // (a table that cannot be read logs "math vec read error (%s) on elem %d").
  bool read(Stream& stream);
  bool write(Stream& stream) const;

  Vector<PlaneF> mPlaneTable;
  Vector<Point3F> mPointTable;
  Vector<S32> mPointLists;
  Vector<Area> mAreas;
};

// The ".flr" loader: a plan read from the stream, or null.
ResourceInstance* constructFloorPlanFLR(Stream& stream);

#endif
