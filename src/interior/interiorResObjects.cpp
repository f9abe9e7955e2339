// The records of an interior resource: dictionaries, triggers, path followers, AI nodes and game
// entities. One layout per record drives its reader and its writer.
#include "interior/interiorRes.h"

#include "interior/interior_local.h"

namespace {

using namespace itrio;

// Turns the small records of an interior resource to and from bytes. The order of transfers in a
// layout template is the byte order of its record, and larger records nest smaller layouts, as
// trigger, follower and gameEntity do with dict. The read and write methods generated at the end
// run a layout through readRecord with a BlockIn or through writeRecord with a BlockOut, and the
// first failed transfer turns the later ones into no-ops.
const char* const kLongEntry = "InteriorDict: entry longer than 31 characters";

template <class IO> void dict(IO& io, InteriorDict& d) {
  // The smallest entry is two empty strings of one length byte each, hence 2: a count of 10 is
  // refused with fewer than 20 bytes left.
  table(io, d, 2, "dictionary entries", [&](InteriorDictEntry& e) {
    io.field(e.name, sizeof(e.name), kLongEntry);
    io.field(e.value, sizeof(e.value), kLongEntry);
  });
}

template <class IO> void quat(IO& io, QuatF& q) {
  io.f32(q.x);
  io.f32(q.y);
  io.f32(q.z);
  io.f32(q.w);
}

template <class IO> void trigger(IO& io, InteriorResTrigger& t) {
  io.field(t.name, sizeof(t.name), "InteriorResTrigger: name longer than 255 characters");
  io.string(t.datablock);
  dict(io, t.properties);
  Polyhedron& p = t.polyhedron;
  // 12 is three 4-byte floats; the 16 of the planes and edges below is four 4-byte values.
  table(io, p.pointList, 12, "trigger points", [&](Point3F& x) { point(io, x); });
  table(io, p.planeList, 16, "trigger planes", [&](PlaneF& x) { plane(io, x); });
  table(io, p.edgeList, 16, "trigger edges", [&](Polyhedron::Edge& e) {
    io.u32(e.face[0]);
    io.u32(e.face[1]);
    io.u32(e.vertex[0]);
    io.u32(e.vertex[1]);
  });
  point(io, t.offset);
}

template <class IO> void follower(IO& io, InteriorPathFollower& f) {
  io.string(f.name);
  io.string(f.datablock);
  io.u32(f.interiorResIndex);
  point(io, f.offset);
  dict(io, f.properties);
  words(io, f.triggerIds, "trigger ids");
  // 36 bytes a way point: 12 for the position, 16 for the rotation and 4 for each of the two
  // words.
  table(io, f.wayPoints, 36, "way points", [&](InteriorPathFollower::WayPoint& w) {
    point(io, w.pos);
    quat(io, w.rot);
    io.u32(w.msToNext);
    io.u32(w.smoothingType);
  });
  io.u32(f.totalMS);
}

template <class IO> void specialNode(IO& io, AISpecialNode& n) {
  io.string(n.name);
  point(io, n.pos);
}

template <class IO> void gameEntity(IO& io, ItrGameEntity& e) {
  io.string(e.datablock);
  io.string(e.gameClass);
  point(io, e.pos);
  dict(io, e.properties);
}

// One record read or written; the stream's good state.
template <class R, class F> bool readRecord(Stream& s, R& r, F layout) {
  // None of these layouts uses a version-dependent transfer, so the version is simply 0.
  BlockIn io(s, 0);
  io.who = "InteriorResource::read";
  layout(io, r);
  return io.ok && streamGood(s);
}
template <class R, class F> bool writeRecord(Stream& s, const R& r, F layout) {
  BlockOut io(s, 0);
  // The layouts take a mutable reference because they also serve the reader; BlockOut's transfers
  // leave the record unchanged.
  layout(io, const_cast<R&>(r));
  return io.ok;
}

}  // namespace

// A layout is a function template and cannot be passed on as a value by itself; the lambda fixes
// its IO type.
#define ITR_RECORD_IO(Class, layout)                                                             \
  bool Class::read(Stream& s) {                                                                  \
    return readRecord(s, *this, [](BlockIn& io, Class& r) { layout(io, r); });                   \
  }                                                                                              \
  bool Class::write(Stream& s) const {                                                           \
    return writeRecord(s, *this, [](BlockOut& io, Class& r) { layout(io, r); });                 \
  }

ITR_RECORD_IO(InteriorDict, dict)
ITR_RECORD_IO(InteriorResTrigger, trigger)
ITR_RECORD_IO(InteriorPathFollower, follower)
ITR_RECORD_IO(AISpecialNode, specialNode)
ITR_RECORD_IO(ItrGameEntity, gameEntity)

bool mathRead(Stream& stream, QuatF* q) {
  return stream.read(&q->x) && stream.read(&q->y) && stream.read(&q->z) && stream.read(&q->w);
}

bool mathWrite(Stream& stream, const QuatF& q) {
  return stream.write(q.x) && stream.write(q.y) && stream.write(q.z) && stream.write(q.w);
}
