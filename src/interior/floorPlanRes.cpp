// Floor plans: four tables, each a U32 count and its entries, behind a version and three
// reserved words.
#include "interior/floorPlanRes.h"

#include "core/stream.h"
#include "platform/consoleLink.h"

namespace {

bool mathRead(Stream& s, PlaneF* p) {
  return s.read(&p->x) && s.read(&p->y) && s.read(&p->z) && s.read(&p->d);
}
bool mathWrite(Stream& s, const PlaneF& p) {
  return s.write(p.x) && s.write(p.y) && s.write(p.z) && s.write(p.d);
}
bool mathRead(Stream& s, Point3F* p) { return s.read(&p->x) && s.read(&p->y) && s.read(&p->z); }
bool mathWrite(Stream& s, const Point3F& p) {
  return s.write(p.x) && s.write(p.y) && s.write(p.z);
}
bool mathRead(Stream& s, S32* v) { return s.read(v); }
bool mathWrite(Stream& s, const S32& v) { return s.write(v); }
bool mathRead(Stream& s, FloorPlanResource::Area* a) {
  return s.read(&a->pointCount) && s.read(&a->pointStart) && s.read(&a->planeStart);
}
bool mathWrite(Stream& s, const FloorPlanResource::Area& a) {
  return s.write(a.pointCount) && s.write(a.pointStart) && s.write(a.planeStart);
}

// A U32 count, then the elements. A count beyond the bytes left is refused before the table is
// sized (every element takes entryBytes in the stream).
template <class T>
bool mathReadVector(Vector<T>& v, Stream& s, const char* tag, U32 entryBytes) {
  U32 n = 0;
  if (!s.read(&n)) {
    Con::errorf("math vec read error (%s) on elem %d", tag, 0);
    return false;
  }
  const U32 size = s.getStreamSize(), at = s.getPosition();
  if (U64(n) * entryBytes > (at < size ? size - at : 0)) {
    Con::errorf("math vec read error (%s) on elem %d", tag, S32((at < size ? size - at : 0) /
                                                                entryBytes));
    s.setStatus(Stream::EOS);
    return false;
  }
  v.setSize(n);
  for (U32 i = 0; i < n; i++)
    if (!mathRead(s, &v[i])) {
      Con::errorf("math vec read error (%s) on elem %d", tag, S32(i));
      return false;
    }
  return true;
}

template <class T> bool mathWriteVector(const Vector<T>& v, Stream& s, const char* tag) {
  if (!s.write(U32(v.size())))
    return false;
  for (U32 i = 0; i < v.size(); i++)
    if (!mathWrite(s, v[i])) {
      Con::errorf("math vec write error (%s) on elem %d", tag, S32(i));
      return false;
    }
  return true;
}

}  // namespace

bool FloorPlanResource::read(Stream& stream) {
  U32 version = 1;
  if (!stream.read(&version) || version != 0)
    return false;
  for (U32 i = 0, reserved = 0; i < 3; i++)
    if (!stream.read(&reserved))
      return false;
  // A failed table does not stop the others (each logs its own error). A stream that ends right
  // after the last table may report its end: that is no failure.
  bool ok = mathReadVector(mPlaneTable, stream, "FLR: mPlaneTable", 16);
  ok = mathReadVector(mPointTable, stream, "FLR: mPointTable", 12) && ok;
  ok = mathReadVector(mPointLists, stream, "FLR: mPointLists", 4) && ok;
  ok = mathReadVector(mAreas, stream, "FLR: mAreas", 10) && ok;
  return ok && (stream.getStatus() == Stream::Ok || stream.getStatus() == Stream::EOS);
}

bool FloorPlanResource::write(Stream& stream) const {
  stream.write(U32(0));
  for (U32 i = 0; i < 3; i++)
    stream.write(U32(kReservedWord));
  mathWriteVector(mPlaneTable, stream, "FLR: mPlaneTable");
  mathWriteVector(mPointTable, stream, "FLR: mPointTable");
  mathWriteVector(mPointLists, stream, "FLR: mPointLists");
  mathWriteVector(mAreas, stream, "FLR: mAreas");
  return stream.getStatus() == Stream::Ok;
}

ResourceInstance* constructFloorPlanFLR(Stream& stream) {
  FloorPlanResource* plan = new FloorPlanResource;
  if (plan->read(stream))
    return plan;
  delete plan;
  return nullptr;
}
