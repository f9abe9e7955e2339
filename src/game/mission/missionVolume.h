// Mission volumes: the convex polyhedron that a trigger and a physical zone carry, and what the two
// share about it.
//
// A volume is a `Polyhedron` (collision/polyhedron.h: points, outward planes, edges) in the
// owner's unscaled object space; the owner's scale and transform place it in the world. Inside
// means: the object's collision polygons, clipped to the owner's world box, reach the inner side
// (n . p + d <= 0) of every plane; the object's position alone does not count. The tester is an
// `EarlyOutPolyList` whose clip planes are the volume's planes and whose base transform is
// S^-1 . W (W the owner's world-to-object transform, S^-1 the inverse of its scale), so that
// polygons arrive in the polyhedron's own space and the list stops at the first one inside.
//
// Text form (`TypeTriggerPolyhedron`, the `polyhedron` field of both classes): twelve numbers, a
// corner o and three edge vectors a, b, c of a parallelepiped, read with "%g". The points are
// o, o+a, o+b, o+c, o+a+b, o+a+c, o+b+c, o+a+b+c; the planes are built so that a left-handed
// triple (a x b pointing away from c, as 1 0 0, 0 -1 0, 0 0 1) gives outward normals, and a
// right-handed one gives inward normals and so a volume that nothing is ever inside. The writer
// gives o and the vectors of the first three edges that meet point 0, "%7.7f" each; a vector it
// cannot find is written as zeros.
//
// Wire form, shared by both ghost updates: the owner's scale (x y z), point count, points (x y z),
// plane count, planes (x y z d), edge count, edges (face 0, face 1, vertex 0, vertex 1); counts
// and integers as 32-bit unsigned, coordinates as 32-bit floats, each least significant byte
// first. Main thread only.
#ifndef KALVO_GAME_MISSION_MISSIONVOLUME_H
#define KALVO_GAME_MISSION_MISSIONVOLUME_H

#include "collision/convex.h"
#include "collision/earlyOutPolyList.h"
#include "collision/polyhedron.h"
#include "platform/types.h"

class BitStream;
class SceneObject;
struct RayInfo;

extern S32 TypeTriggerPolyhedron;  // a Polyhedron, as the twelve numbers above

namespace MissionVolume {

enum : U32 {
  // No received polyhedron holds more points, planes or edges than this.
  MaxWireCount = 1024,
  // Characters the text writer produces at most (its buffer is one more).
  MaxTextLength = 1023,
};

// The text reader and writer of the console type. `parse` is false (and `out` unchanged) unless
// the text holds twelve numbers; `format` writes into `buffer` of `size` bytes.
bool parse(const char* text, Polyhedron* out);
void format(const Polyhedron& poly, char* buffer, U32 size);

// The object box of a volume: the bounding box of its points, or -0.5 .. 0.5 without points.
Box3F objectBox(const Polyhedron& poly);

// S^-1 . W for an owner with world-to-object transform `worldToObj` and `scale`.
MatrixF baseTransform(const MatrixF& worldToObj, const Point3F& scale);

// Replaces the tester's planes by the volume's and sets its base transform from the owner.
void loadTester(EarlyOutPolyList* tester, const Polyhedron& poly, const SceneObject* owner);

// The inside test of `obj` against the volume of `owner` (its world box bounds the query).
bool contains(EarlyOutPolyList* tester, const Polyhedron& poly, const SceneObject* owner,
              SceneObject* obj);

// One BoxConvex of the owner's object box per working list, handed out when `box` (world space)
// overlaps the object box; `convexList` is the owner's list head.
void buildBoxConvex(SceneObject* owner, Convex* convexList, const Box3F& box, Convex* convex);

// The slab test of a ray from `start` to `end` (the owner's unscaled object space) against its
// object box; on a hit fills `info` with the world-space normal (start - end), t and the owner.
bool castRayBox(SceneObject* owner, const Point3F& start, const Point3F& end, RayInfo* info);

// The wire form. `read` refuses (false, `out` unchanged, the connection's last error set) a
// count above MaxWireCount or above what the packet still holds, and an edge that names a
// point or plane that is not there; nothing is allocated before a count has been checked.
void write(BitStream* stream, const Point3F& scale, const Polyhedron& poly);
bool read(BitStream* stream, Point3F* scale, Polyhedron* out);

}  // namespace MissionVolume

#endif
