// The detail-level block and the vehicle-collision block of an interior: one description of each
// layout (transferBlock, transferVehicle) drives both the reader and the version-14 writer, so
// the two cannot disagree. The byte layout is documented in docs/interior-files.md.
//
// Reading is strict: it stops at the first failed read, every count is checked against the bytes
// left in the stream before anything is allocated (each entry takes at least the given number of
// bytes in the file, so allocations stay proportional to the file's size), and one validation
// pass afterwards rejects any index that leaves its table.
#include "interior/interior.h"

#include <string.h>

#include <initializer_list>

#include "core/stream.h"
#include "graphics/gBitmap.h"
#include "graphics/materialList.h"
#include "interior/interiorSubObject.h"
#include "interior/interior_local.h"
#include "interior/strukonSimpleMesh.h"
#include "platform/consoleLink.h"

namespace {

using namespace itrio;

// Twelve bytes are the three floats of one point; the padding of the in-memory struct stays out of
// the file.
template <class IO> void points(IO& io, Vector<ItrPaddedPoint>& v, const char* what) {
  table(io, v, 12, what, [&](ItrPaddedPoint& p) { point(io, p.point); });
}

// The fields add up to 52 bytes, or 53 with the static-mesh byte, and the callers' minimum entry
// sizes must follow any change here. Vehicle hulls and blocks before version 12 go without that
// byte.
template <class IO> void hull(IO& io, Interior::ConvexHull& h, bool staticMeshByte) {
  io.u32(h.hullStart);
  io.u16(h.hullCount);
  io.f32(h.minX);
  io.f32(h.maxX);
  io.f32(h.minY);
  io.f32(h.maxY);
  io.f32(h.minZ);
  io.f32(h.maxZ);
  io.u32(h.surfaceStart);
  io.u16(h.surfaceCount);
  io.u32(h.planeStart);
  io.u32(h.polyListPlaneStart);
  io.u32(h.polyListPointStart);
  io.u32(h.polyListStringStart);
  if (staticMeshByte)
    io.boolean(h.staticMesh);
}

// Seven fixed bytes plus the count: one byte when narrow, giving 8, or four when wide, giving 11,
// as the callers' minimum sizes show.
template <class IO> void nullSurface(IO& io, Interior::NullSurface& n, bool wideCount) {
  io.u32(n.windingStart);
  io.u16(n.planeIndex);
  io.u8(n.surfaceFlags);
  io.sized(wideCount, n.windingCount);
}

// Shared by the level and the vehicle block, so a change of layout here alters both.
template <class IO> void windingRuns(IO& io, Vector<Interior::TriFan>& v, const char* what) {
  table(io, v, 8, what, [&](Interior::TriFan& f) {
    io.u32(f.windingStart);
    io.u32(f.windingCount);
  });
}

// Used by the whole block and by readPlaneVector and writePlaneVector, so a plane vector on its
// own has the same layout as inside a block.
template <class IO> void planeVector(IO& io, Interior& it) {
  planeTable(io, it.planes, true);
}

// Which component of planeX and of planeY is non-zero, by axis code.
const U32 kLMapAxes[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};

// The reader stores a scale through this one; the const overload below lets the writer inspect
// planes it may not change.
F32& component(PlaneF& p, U32 axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
F32 component(const PlaneF& p, U32 axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

bool readLMap(BlockIn& io, PlaneF& planeX, PlaneF& planeY) {
  U16 packed = 0;
  F32 xOffset = 0, yOffset = 0;
  io.u16(packed);
  io.f32(xOffset);
  io.f32(yOffset);
  // Stops before the planes are touched; zeros left by a failed read would otherwise decode as a
  // valid pair with scale 1.
  if (!io.ok)
    return false;
  planeX = PlaneF(0, 0, 0, xOffset);
  planeY = PlaneF(0, 0, 0, yOffset);
  // Bits 0-5 hold the exponent of planeY, bits 6-11 that of planeX, and bits 13-15 the axis code.
  // The word 8453 is 1 << 13 | 4 << 6 | 5: code 1 selects x and z, so planeX.x becomes 1/16 and
  // planeY.z 1/32.
  const U32 sy = packed & 0x3F, sx = (packed >> 6) & 0x3F, axis = packed >> 13;
  // Three bits can hold 6 and 7, which have no row in the axis table.
  if (axis >= 6) {
    Con::errorf("Invalid st coord encoding in Interior::readLMapTG");
    io.ok = false;
    return false;
  }
  // The exponent has six bits: the divisor is a 64-bit power of two.
  component(planeX, kLMapAxes[axis][0]) = 1.0f / F32(U64(1) << sx);
  // The 64-bit shift matters here too, as the exponent can reach 63.
  component(planeY, kLMapAxes[axis][1]) = 1.0f / F32(U64(1) << sy);
  return true;
}

// The axis of a light-map plane (its first non-zero component) and the base-2 logarithm of the
// power of two 1 / component rounds to; false when there is none.
bool lmapScale(const PlaneF& p, U32* axis, U32* exponent) {
  *axis = p.x != 0 ? 0 : p.y != 0 ? 1 : p.z != 0 ? 2 : 3;
  // Three marks a plane whose components are all zero, which has no scale to take the inverse of.
  if (*axis == 3)
    return false;
  const double inv = 1.0 / double(component(p, *axis));
  // Written as a negated range so that NaN fails too. The lower bound makes the rounded value at
  // least 1 and rejects negative scales; the upper bound, 2 to the 64th, keeps the conversion to
  // U64 defined.
  if (!(inv >= 0.5 && inv < 18446744073709551616.0))
    return false;
  // Rounding absorbs small float errors: 15.9999 becomes 16.
  const U64 r = U64(inv + 0.5);
  // A power of two shares no bit with its predecessor: 16 & 15 is 0, but 12 & 11 is 8, so 12 is
  // refused.
  if (r == 0 || (r & (r - 1)) != 0)
    return false;
  *exponent = 0;
  // Ends because r is known to be a power of two that fits in 64 bits; 16 gives 4.
  while ((U64(1) << *exponent) != r)
    (*exponent)++;
  return *exponent < 64;
}

// The inverse of readLMap, so the planes must have the shape it produces: one non-zero component
// each, a power-of-two fraction, on different axes. Everything is checked before the first byte
// goes out.
bool writeLMap(BlockOut& io, const PlaneF& planeX, const PlaneF& planeY) {
  U32 ax = 0, ay = 0, sx = 0, sy = 0;
  if (!lmapScale(planeX, &ax, &sx) || !lmapScale(planeY, &ay, &sy)) {
    Con::errorf("Not a power of 2?  Something wrong");
    io.ok = false;
    return false;
  }
  U32 code = 0;
  // Finds the table row for this pair of axes. The table has no row with the same axis twice, so
  // such a pair runs to 6.
  while (code < 6 && !(kLMapAxes[code][0] == ax && kLMapAxes[code][1] == ay))
    code++;
  if (code == 6) {
    Con::errorf("Interior::writeLMapTexGen: both light-map planes use axis %u", ax);
    io.ok = false;
    return false;
  }
  // Both exponents are below 64, so the fields cannot overlap and bit 12 stays 0.
  U16 packed = U16((code << 13) | (sx << 6) | sy);
  F32 xOffset = planeX.d, yOffset = planeY.d;
  io.u16(packed);
  io.f32(xOffset);
  io.f32(yOffset);
  return io.ok;
}

// This overload and the next let transferBlock make one call for both directions, with the type of
// io choosing reader or writer. The result is dropped because io.ok already carries a failure.
void lmapTexGen(BlockIn& io, Interior&, Interior::TexGenPlanes& t) { readLMap(io, t.planeX, t.planeY); }
void lmapTexGen(BlockOut& io, Interior&, Interior::TexGenPlanes& t) {
  writeLMap(io, t.planeX, t.planeY);
}

// Row 14: the binary material list (its reader bounds its own names by the stream).
void materials(BlockIn& io, Interior& it) {
  // The assignment to io.ok below would otherwise wipe out an earlier failure.
  if (!io.ok)
    return;
  delete it.materialList;
  // Attached to the level before reading, so the level owns the list even when the read fails.
  it.materialList = new MaterialList;
  io.ok = it.materialList->read(io.s);
}
void materials(BlockOut& io, Interior& it) {
  if (!io.ok)
    return;
  if (it.materialList) {
    io.ok = it.materialList->write(io.s);
  } else {
    // Without a list, a version byte and a zero count are written, so the reader finds an empty
    // list in the expected place.
    U8 version = MaterialList::BinaryVersion;
    U32 none = 0;
    io.u8(version);
    io.u32(none);
  }
}

// Row 27: each light map as a PNG, a second image (read and dropped; written as a copy of the
// light map) in version 1 and 12 and later, and the keep flag.
void lightMapImages(BlockIn& io, Interior& it) {
  // The condition must match the writer, which stores two images per light map because its blocks
  // are labelled version 14.
  const bool second = io.version == 1 || io.version >= 12;
  U32 n = 0;
  // The smallest entry is an 8-byte PNG signature per image plus the flag byte: 17 bytes with a
  // second image, 9 without.
  if (!io.count(n, second ? 2 * 8 + 1 : 8 + 1, "light maps"))
    return;
  it.lightMaps.setSize(n);
  it.lightDirMaps.setSize(n);
  it.lightMapKeep.setSize(n);
  // All slots get defined values before the first read that can fail, so a partly read table holds
  // null pointers, not garbage.
  for (U32 i = 0; i < n; i++) {
    it.lightMaps[i] = nullptr;
    it.lightDirMaps[i] = nullptr;
    it.lightMapKeep[i] = false;
  }
  for (U32 i = 0; i < n && io.ok; i++) {
    it.lightMaps[i] = new GBitmap;
    io.ok = it.lightMaps[i]->readPNG(io.s);
    if (io.ok && second) {
      // No length precedes the image, so it has to be decoded to reach the flag behind it. The
      // direction map slot stays null.
      GBitmap dropped;
      io.ok = dropped.readPNG(io.s);
    }
    // Returns before the keep flag, since the stream position is unknown after a failed image.
    if (!io.ok) {
      Con::errorf("Interior::read: light map %u is not a readable PNG", i);
      return;
    }
    io.boolean(it.lightMapKeep[i]);
  }
}
void lightMapImages(BlockOut& io, Interior& it) {
  U32 n = it.lightMaps.size();
  io.count(n, 0, nullptr);
  for (U32 i = 0; i < n && io.ok; i++) {
    // Writes the same map twice to fill the place of the second image, which the reader drops.
    for (int copy = 0; copy < 2 && io.ok; copy++) {
      // A null slot counts as a write failure and is not skipped, as the count has already gone
      // out.
      io.ok = it.lightMaps[i] && it.lightMaps[i]->writePNG(io.s);
      if (!io.ok)
        Con::errorf("Interior::write: light map %u cannot be written", i);
    }
    // A keep table shorter than the light maps is allowed; the missing flags are written as false.
    bool keep = i < it.lightMapKeep.size() && it.lightMapKeep[i];
    io.boolean(keep);
  }
}

// Row 34: keyed sub-object records. The record has no length, so a sub-object that cannot be
// read (an unknown key among them) ends the block.
void subObjectRecords(BlockIn& io, Interior& it) {
  U32 n = 0;
  // Four bytes per record is a lower bound that keeps a damaged count from causing a huge
  // allocation.
  if (!io.count(n, 4, "sub-objects"))
    return;
  it.subObjects.setSize(n);
  // Cleared first, so that a failure part-way leaves null in the slots not reached.
  for (U32 i = 0; i < n; i++)
    it.subObjects[i] = nullptr;
  for (U32 i = 0; i < n && io.ok; i++) {
    it.subObjects[i] = InteriorSubObject::readISO(io.s);
    // Null is the one sign of failure, and it ends the loop through io.ok.
    io.ok = it.subObjects[i] != nullptr;
  }
}
// Every slot must hold an object, as is the case after a successful read.
void subObjectRecords(BlockOut& io, Interior& it) {
  U32 n = it.subObjects.size();
  io.count(n, 0, nullptr);
  for (U32 i = 0; i < n && io.ok; i++)
    io.ok = it.subObjects[i]->writeISO(io.s);
}

// Row 49: static meshes (version 10 and later); each takes at least 131 bytes.
void staticMeshBlocks(BlockIn& io, Interior& it) {
  U32 n = 0;
  if (!io.count(n, 131, "static meshes"))
    return;
  it.staticMeshes.setSize(n);
  for (U32 i = 0; i < n; i++)
    it.staticMeshes[i] = nullptr;
  for (U32 i = 0; i < n && io.ok; i++) {
    // The slot owns the mesh before it is read, so a mesh that fails to load is still reachable
    // from the table.
    it.staticMeshes[i] = new StrukonSimpleMesh;
    io.ok = it.staticMeshes[i]->read(io.s);
  }
}
// Like the sub-objects, every slot must be filled before writing.
void staticMeshBlocks(BlockOut& io, Interior& it) {
  U32 n = it.staticMeshes.size();
  io.count(n, 0, nullptr);
  for (U32 i = 0; i < n && io.ok; i++)
    io.ok = it.staticMeshes[i]->write(io.s);
}

// Rows 2 to 52 of the block (the version, read or written by the caller, is io.version).
template <class IO> void transferBlock(IO& io, Interior& it) {
  // The order of the calls below is the file format, in both directions. Each version test adds or
  // widens fields, and a wrong one shifts everything that follows.
  const U32 v = io.version;
  io.u32(it.detailLevel);
  io.u32(it.minPixels);
  point(io, it.boundingBox.min);
  point(io, it.boundingBox.max);
  point(io, it.boundingSphere.center);
  io.f32(it.boundingSphere.radius);
  io.boolean(it.mHasAlarmState);
  io.u32(it.numLightStateEntries);
  planeVector(io, it);
  points(io, it.points, "points");
  byteRun(io, it.pointVisibility, "point visibility");
  table(io, it.texGenEQs, 32, "texture planes", [&](Interior::TexGenPlanes& t) {
    plane(io, t.planeX);
    plane(io, t.planeY);
  });
  // Child references grow from two to four bytes in version 14, which takes a node from 2 + 2 + 2
  // = 6 bytes to 2 + 4 + 4 = 10.
  table(io, it.bspNodes, v >= 14 ? 10 : 6, "BSP nodes", [&](Interior::IBSPNode& n) {
    io.u16(n.planeIndex);
    io.child(n.frontIndex);
    io.child(n.backIndex);
  });
  table(io, it.bspSolidLeaves, 6, "solid leaves", [&](Interior::IBSPLeafSolid& l) {
    io.u32(l.surfaceStart);
    io.u16(l.surfaceCount);
  });
  // Must come before the surfaces in the file; validate later checks their texture indices against
  // the size of this list.
  materials(io, it);
  words(io, it.windings, "windings");
  windingRuns(io, it.windingIndices, "winding runs");
  if (v >= 12)
    table(io, it.edges, 16, "edges", [&](Interior::Edge& e) {
      for (S32& x : e.values)
        io.s32(x);
    });
  table(io, it.zones, v >= 12 ? 18 : 10, "zones", [&](Interior::Zone& z) {
    io.u16(z.portalStart);
    io.u16(z.portalCount);
    io.u32(z.surfaceStart);
    io.u16(z.surfaceCount);
    if (v >= 12) {
      io.u32(z.staticMeshStart);
      io.u32(z.staticMeshCount);
    }
    io.u16(z.flags);
  });
  halves(io, it.zoneSurfaces, "zone surfaces");
  if (v >= 12)
    words(io, it.zoneStaticMeshes, "zone static meshes");
  halves(io, it.zonePortalList, "zone portals");
  table(io, it.portals, 12, "portals", [&](Interior::Portal& p) {
    io.u16(p.planeIndex);
    io.u16(p.triFanCount);
    io.u32(p.triFanStart);
    io.u16(p.zoneFront);
    io.u16(p.zoneBack);
  });
  // From version 13, counts, light-map indices and map rectangles that were one byte wide take
  // four.
  const bool wide = v >= 13;
  // The light-map planes are stored inside the surface records, so this table has no count of its
  // own and is grown entry by entry below.
  if constexpr (!IO::kWriting)
    it.lmTexGenEQs.clear();
  // The minimum of 38 is the narrow record: 18 bytes up to the fan mask, 10 of light-map planes, 6
  // of light state and 4 for the map rectangle.
  table(io, it.surfaces, 38, "surfaces", [&](Interior::Surface& s) {
    io.u32(s.windingStart);
    io.sized(wide, s.windingCount);
    io.u16(s.planeIndex);
    io.u16(s.textureIndex);
    io.u32(s.texGenIndex);
    io.u8(s.surfaceFlags);
    io.u32(s.fanMask);
    // The entry's position is worked out from its address, which relies on s being an element of
    // it.surfaces and not a copy.
    const U32 index = U32(&s - it.surfaces.address());
    // Grown before the reference on the next line is taken, since growing may move the array. When
    // writing, the table must already match the surfaces, which write() checks first.
    if constexpr (!IO::kWriting)
      it.lmTexGenEQs.setSize(index + 1);
    lmapTexGen(io, it, it.lmTexGenEQs[index]);
    io.u16(s.lightCount);
    io.u32(s.lightStateInfoStart);
    io.sized(wide, s.mapOffsetX);
    io.sized(wide, s.mapOffsetY);
    io.sized(wide, s.mapSizeX);
    io.sized(wide, s.mapSizeY);
    // Present in the same versions as the second light-map image: 1, and 12 and later.
    if (v == 1 || v >= 12)
      io.boolean(s.unused);
  });
  table(io, it.normalLMapIndices, 1, "normal light-map indices",
        [&](U32& x) { io.sized(wide, x); });
  table(io, it.alarmLMapIndices, 1, "alarm light-map indices", [&](U32& x) { io.sized(wide, x); });
  table(io, it.nullSurfaces, 8, "null surfaces",
        [&](Interior::NullSurface& n) { nullSurface(io, n, wide); });
  lightMapImages(io, it);
  words(io, it.solidLeafSurfaces, "solid-leaf surfaces");
  // Recounted from scratch while the lights are read, as the file does not store the number.
  if constexpr (!IO::kWriting)
    it.numTriggerableLights = 0;
  table(io, it.animatedLights, 16, "animated lights", [&](Interior::AnimatedLight& l) {
    io.u32(l.nameIndex);
    io.u32(l.stateIndex);
    io.u16(l.stateCount);
    io.u16(l.flags);
    io.u32(l.duration);
    // A light counts when bit 0 of its flags is clear. Testing io.ok keeps a failed read with zero
    // flags from being counted, and writing leaves the number alone.
    if (!IO::kWriting && io.ok && (l.flags & 1) == 0)
      it.numTriggerableLights++;
  });
  table(io, it.lightStates, 13, "light states", [&](Interior::LightState& s) {
    io.u8(s.red);
    io.u8(s.green);
    io.u8(s.blue);
    io.u32(s.activeTime);
    io.u32(s.dataIndex);
    io.u16(s.dataCount);
  });
  table(io, it.stateData, 10, "light state data", [&](Interior::LightStateData& d) {
    io.u32(d.surfaceIndex);
    io.u32(d.mapIndex);
    io.u16(d.lightStateIndex);
  });
  {
    // The intensity bytes, behind a flags word that is written 0 and ignored.
    U32 n = it.stateDataBuffer.size(), flags = 0;
    // The count check happens before the flags word is consumed, so it can accept up to four bytes
    // too many.
    if (io.count(n, 1, "state data buffer")) {
      io.u32(flags);
      // Repeats the check after the flags word: a count of 100 with 102 bytes left passes at
      // first, but just 98 remain here.
      if constexpr (!IO::kWriting)
        if (io.ok && n > io.left()) {
          Con::errorf("Interior::read: count %u of %s exceeds the block", n, "state data buffer");
          io.ok = false;
        }
      if (io.ok) {
        // Sized after both checks, so the allocation cannot exceed the bytes left in the stream.
        if constexpr (!IO::kWriting)
          it.stateDataBuffer.setSize(n);
        io.bytes(it.stateDataBuffer.address(), n);
      }
    }
  }
  byteRun(io, it.nameBuffer, "name buffer");
  subObjectRecords(io, it);
  // The 53rd byte is the static-mesh flag, so the size and the argument of hull() must switch at
  // the same version.
  table(io, it.convexHulls, v >= 12 ? 53 : 52, "convex hulls",
        [&](Interior::ConvexHull& h) { hull(io, h, v >= 12); });
  byteRun(io, it.convexHullEmitStrings, "hull emit strings");
  words(io, it.hullIndices, "hull indices");
  halves(io, it.hullPlaneIndices, "hull plane indices");
  words(io, it.hullEmitStringIndices, "hull emit string indices");
  words(io, it.hullSurfaceIndices, "hull surface indices");
  halves(io, it.polyListPlanes, "poly-list planes");
  words(io, it.polyListPoints, "poly-list points");
  byteRun(io, it.polyListStrings, "poly-list strings");
  // The bins are a fixed array, so no count goes before them; changing the array's length would
  // change the file format.
  for (Interior::CoordBin& b : it.coordBins) {
    io.u32(b.binStart);
    io.u32(b.binCount);
  }
  halves(io, it.coordBinIndices, "coord bin indices");
  io.u32(it.coordBinMode);
  io.color(it.baseAmbientColor);
  io.color(it.alarmAmbientColor);
  // Versions below 10 have a single zero word in this place, which read() consumes after the
  // block.
  if (v >= 10)
    staticMeshBlocks(io, it);
  // getPointNormal uses the same version limit to decide whether these tables exist. Versions
  // below 11 have two zero words instead, also consumed by read().
  if (v >= 11) {
    table(io, it.normals, 12, "vertex normals", [&](Point3F& n) { point(io, n); });
    table(io, it.texMatrices, 12, "tex matrices", [&](Interior::TexMatrix& m) {
      io.s32(m.T);
      io.s32(m.N);
      io.s32(m.B);
    });
    words(io, it.texMatIndices, "tex matrix indices");
  }
}

// Nothing tests the version here: hulls go without the static-mesh byte and null-surface counts
// are four bytes wide in every version.
template <class IO> void transferVehicle(IO& io, Interior& it) {
  table(io, it.vehicleConvexHulls, 52, "vehicle hulls",
        [&](Interior::ConvexHull& h) { hull(io, h, false); });
  byteRun(io, it.vehicleConvexHullEmitStrings, "vehicle hull emit strings");
  words(io, it.vehicleHullIndices, "vehicle hull indices");
  halves(io, it.vehicleHullPlaneIndices, "vehicle hull plane indices");
  words(io, it.vehicleHullEmitStringIndices, "vehicle hull emit string indices");
  words(io, it.vehicleHullSurfaceIndices, "vehicle hull surface indices");
  halves(io, it.vehiclePolyListPlanes, "vehicle poly-list planes");
  words(io, it.vehiclePolyListPoints, "vehicle poly-list points");
  byteRun(io, it.vehiclePolyListStrings, "vehicle poly-list strings");
  table(io, it.vehicleNullSurfaces, 11, "vehicle null surfaces",
        [&](Interior::NullSurface& n) { nullSurface(io, n, true); });
  points(io, it.vehiclePoints, "vehicle points");
  // Vehicle planes are stored as four plain floats each, not through the plane table coding that
  // the level's planes use.
  table(io, it.vehiclePlanes, 16, "vehicle planes", [&](PlaneF& p) { plane(io, p); });
  words(io, it.vehicleWindings, "vehicle windings");
  windingRuns(io, it.vehicleWindingIndices, "vehicle winding runs");
}

// The index checks of one accepted block, first failure logged by table name.
struct Checker {
  // Stays false after the first failure. Later checks still run but log nothing, so the message
  // names the first table that failed.
  bool ok = true;
  bool fail(const char* what) {
    if (ok)
      Con::errorf("Interior::read: %s index out of range", what);
    ok = false;
    return false;
  }
  bool tooLong(const char* what, U32 limit) {
    if (ok)
      Con::errorf("Interior::read: %s longer than %u entries", what, limit);
    ok = false;
    return false;
  }
  // Returns the result of this one check, so a caller can guard a lookup with it. U64 parameters
  // let callers pass size + 1 without wrapping.
  bool index(U64 i, U64 size, const char* what) { return i < size || fail(what); }
  // An empty run addresses nothing, wherever it starts.
  bool run(U64 start, U64 count, U64 size, const char* what) {
    // The sum is taken in 64 bits: start 4294967295 with count 2 gives 4294967297 and fails, where
    // a 32-bit sum would wrap to 1 and pass.
    return count == 0 || start + count <= size || fail(what);
  }
};

}  // namespace

// Decodes with the fileVersion already set on the level, as a plane vector on its own carries no
// version.
bool Interior::readPlaneVector(Stream& stream) {
  BlockIn io(stream, fileVersion);
  planeVector(io, *this);
  return io.ok && stream.getStatus() != Stream::IOError;
}

bool Interior::writePlaneVector(Stream& stream) const {
  BlockOut io(stream, fileVersion);
  // The shared layout code takes a non-const level because the reader fills it; the cast lets the
  // const writer use the same code.
  planeVector(io, const_cast<Interior&>(*this));
  return io.ok;
}

// Uses the level for its fileVersion and stores the result in the caller's planes alone.
bool Interior::readLMapTexGen(Stream& stream, PlaneF& planeX, PlaneF& planeY) {
  BlockIn io(stream, fileVersion);
  return readLMap(io, planeX, planeY);
}

// Returns false, with nothing written, when the planes do not fit the packed form that writeLMap
// expects.
bool Interior::writeLMapTexGen(Stream& stream, const PlaneF& planeX, const PlaneF& planeY) const {
  BlockOut io(stream, fileVersion);
  return writeLMap(io, planeX, planeY);
}

// Loads the block, validates it and builds the derived tables, in that order. Once the version is
// accepted the former contents are gone, and a false result leaves the level partly filled, so it
// must not be drawn.
bool Interior::read(Stream& stream) {
  U32 version = 0;
  if (!stream.read(&version))
    return false;
  // Tested before anything is released, so an unsupported version leaves the level as it was.
  if (version > U32(kMaxVersion)) {
    Con::errorf("Interior::read: incompatible file version found.");
    return false;
  }
  releaseBlockData();
  // Set before the block is read and needed afterwards, as getPointNormal picks its source by it.
  fileVersion = version;
  BlockIn io(stream, version);
  transferBlock(io, *this);
  if (!io.ok)
    return false;
  // The zone id is not part of the file, so it gets its start value here.
  for (Zone& z : zones)
    z.zoneId = 0;

  // Words that older layouts carry and that must be zero.
  U32 oldWords = (version < 10 ? 1 : 0) + (version < 11 ? 2 : 0);
  // Versions below 10 have three such words, version 10 has two, and later ones none.
  for (U32 i = 0; i < oldWords; i++) {
    // Starts at 1, so a read that delivers nothing cannot pass for the required zero.
    U32 word = 1;
    io.u32(word);
    if (!io.ok || word != 0)
      return false;
  }
  U32 trailer = 0;
  io.u32(trailer);
  lightMapBorderSize = 0;
  // A trailer of 1 announces a light-map border size and a closing zero; a trailer of 0 ends the
  // block with border size 0. write() produces both forms.
  if (io.ok && trailer == 1) {
    U32 end = 1;
    io.u32(lightMapBorderSize);
    io.u32(end);
    if (io.ok && end != 0)
      return false;
  }
  // The steps below depend on this: buildGeometry follows winding, point and texture-plane indices
  // without checking them.
  if (!io.ok || !validate())
    return false;

  setupZonePlanes();
  // A level without nodes has no tree to walk.
  if (bspNodes.size() != 0)
    truncateZoneTree();
  buildSurfaceZones();
  buildGeometry();
  // Reaching the end of the stream is fine, as the block may be the last thing in it.
  return stream.getStatus() == Stream::Ok || stream.getStatus() == Stream::EOS;
}

bool Interior::write(Stream& stream) const {
  // transferBlock takes one light-map plane pair per surface by index, so a shorter table would be
  // read past its end.
  if (lmTexGenEQs.size() != surfaces.size()) {
    Con::errorf("Interior::write: %u light-map plane pairs for %u surfaces", lmTexGenEQs.size(),
                surfaces.size());
    return false;
  }
  Interior& it = const_cast<Interior&>(*this);
  BlockOut io(stream, fileVersion);
  // A level read from an older version is saved as 14, whatever its fileVersion says.
  U32 version = 14;
  io.u32(version);
  transferBlock(io, it);
  U32 zero = 0, one = 1, border = lightMapBorderSize;
  // Mirrors the trailer that read() accepts: a border of 4 is written as 1, 4, 0 and no border as
  // a single 0.
  if (border != 0) {
    io.u32(one);
    io.u32(border);
  }
  io.u32(zero);
  return io.ok;
}

// All or nothing for the vehicle tables: a failed read or check empties them. An unsupported
// version returns earlier and leaves them as they were.
bool Interior::readVehicleCollision(Stream& stream) {
  U32 version = 0;
  if (!stream.read(&version))
    return false;
  if (version > U32(kMaxVersion)) {
    Con::errorf("Interior::read: incompatible file version found.");
    return false;
  }
  BlockIn io(stream, version);
  transferVehicle(io, *this);
  if (io.ok && validateVehicle())
    return true;
  // The list must name every table transferVehicle fills; a new table there needs a line here, or
  // a rejected block would leave its entries behind.
  vehicleConvexHulls.clear();
  vehicleConvexHullEmitStrings.clear();
  vehicleHullIndices.clear();
  vehicleHullEmitStringIndices.clear();
  vehicleHullSurfaceIndices.clear();
  vehicleHullPlaneIndices.clear();
  vehiclePolyListPlanes.clear();
  vehiclePolyListPoints.clear();
  vehiclePolyListStrings.clear();
  vehicleNullSurfaces.clear();
  vehiclePoints.clear();
  vehiclePlanes.clear();
  vehicleWindings.clear();
  vehicleWindingIndices.clear();
  return false;
}

// Labels the block 14, like write(), and adds no trailer.
bool Interior::writeVehicleCollision(Stream& stream) const {
  BlockOut io(stream, fileVersion);
  U32 version = 14;
  io.u32(version);
  transferVehicle(io, const_cast<Interior&>(*this));
  return io.ok;
}

// Confirms that stored indices stay inside their tables, so later code can follow them without
// tests. Checks go on after a failure, and code that uses an index it has just checked has to
// guard itself.
bool Interior::validate() const {
  Checker c;
  const U32 nPlanes = planes.size(), nPoints = points.size(), nSurfaces = surfaces.size();
  const U32 nZones = zones.size(), nLightMaps = lightMaps.size();
  if (nZones > U32(kMaxZones))
    return c.tooLong("zone table", kMaxZones);
  // Bit 15 is a flag and not part of the plane number, so it is masked off before the comparison.
  auto planeIndex = [&](U16 p, const char* what) { return c.index(p & 0x7FFF, nPlanes, what); };
  // A surface reference can name an ordinary or a null surface; each kind is measured against its
  // own table.
  auto surfaceRef = [&](U32 s, const char* what) {
    return isNullSurfaceIndex(s) ? c.index(getNullSurfaceIndex(s), nullSurfaces.size(), what)
                                 : c.index(s, nSurfaces, what);
  };

  for (U32 w : windings)
    c.index(w, nPoints, "winding point");
  for (const TriFan& f : windingIndices)
    c.run(f.windingStart, f.windingCount, windings.size(), "winding run");

  // BSP: every child inside its table, and the nodes reached from node 0 a tree of bounded depth
  // (a node reached twice would make the recursive walks exponential, a cycle endless).
  for (const IBSPNode& n : bspNodes) {
    planeIndex(n.planeIndex, "BSP plane");
    // A child is another node, a solid leaf or an empty leaf. An empty leaf may carry kNoZone,
    // which is let through because it names no zone.
    for (U32 child : {n.frontIndex, n.backIndex}) {
      if (!isBSPLeafIndex(child))
        c.index(child, bspNodes.size(), "BSP child");
      else if (isBSPSolidLeaf(child))
        c.index(getBSPSolidLeafIndex(child), bspSolidLeaves.size(), "BSP solid leaf");
      else if (getBSPEmptyLeafZone(child) != U32(kNoZone))
        c.index(getBSPEmptyLeafZone(child), nZones, "BSP leaf zone");
    }
  }
  // The walk indexes nodes by their children, so it needs the checks above to have passed.
  if (c.ok && bspNodes.size() != 0) {
    Vector<U8> seen;
    seen.setSize(bspNodes.size());
    memset(seen.address(), 0, seen.size());
    struct Visit {
      U32 node, depth;
    };
    // An explicit stack, so a deep or cyclic tree in a damaged file cannot exhaust the call stack
    // during the check.
    Vector<Visit> stack;
    stack.push_back({0, 1});
    while (stack.size() != 0 && c.ok) {
      const Visit at = stack.last();
      stack.pop_back();
      // Node 0 has depth 1. Since a node is expanded once at most, the walk ends even when the
      // links form a cycle. Nodes that cannot be reached from node 0 are not judged here.
      if (seen[at.node] || at.depth > U32(kMaxBSPDepth)) {
        Con::errorf("Interior::read: the BSP from node 0 is not a tree of depth %u or less",
                    U32(kMaxBSPDepth));
        return false;
      }
      seen[at.node] = 1;
      for (U32 child : {bspNodes[at.node].frontIndex, bspNodes[at.node].backIndex})
        if (!isBSPLeafIndex(child))
          stack.push_back({child, at.depth + 1});
    }
  }
  for (const IBSPLeafSolid& l : bspSolidLeaves)
    c.run(l.surfaceStart, l.surfaceCount, solidLeafSurfaces.size(), "solid-leaf surface run");
  for (U32 s : solidLeafSurfaces)
    surfaceRef(s, "solid-leaf surface");

  for (const Zone& z : zones) {
    c.run(z.portalStart, z.portalCount, zonePortalList.size(), "zone portal run");
    c.run(z.surfaceStart, z.surfaceCount, zoneSurfaces.size(), "zone surface run");
    c.run(z.staticMeshStart, z.staticMeshCount, zoneStaticMeshes.size(), "zone static-mesh run");
  }
  for (U16 s : zoneSurfaces)
    c.index(s, nSurfaces, "zone surface");
  for (U16 p : zonePortalList)
    c.index(p, portals.size(), "zone portal");
  for (U32 m : zoneStaticMeshes)
    c.index(m, staticMeshes.size(), "zone static mesh");
  for (const Portal& p : portals) {
    planeIndex(p.planeIndex, "portal plane");
    c.index(p.zoneFront, nZones, "portal zone");
    c.index(p.zoneBack, nZones, "portal zone");
    // The inner loop runs after the run check has passed, as it reads windingIndices itself.
    if (c.run(p.triFanStart, p.triFanCount, windingIndices.size(), "portal fan run"))
      for (U32 k = 0; k < p.triFanCount; k++)
        if (windingIndices[p.triFanStart + k].windingCount > U32(kMaxWindingPoints))
          c.tooLong("portal fan", kMaxWindingPoints);
  }

  // A level without a material list has zero textures, so any surface in it fails the texture
  // check.
  const U32 textures = materialList ? materialList->size() : 0;
  for (const Surface& s : surfaces) {
    c.run(s.windingStart, s.windingCount, windings.size(), "surface winding run");
    // Fans are expanded into arrays of kMaxWindingPoints entries, as in the hull polygons, so a
    // longer winding cannot be accepted.
    if (s.windingCount > U32(kMaxWindingPoints))
      c.tooLong("surface winding", kMaxWindingPoints);
    planeIndex(s.planeIndex, "surface plane");
    c.index(s.textureIndex, textures, "surface texture");
    c.index(s.texGenIndex, texGenEQs.size(), "surface texGen");
    // There is no table behind this run; it is measured against the entry count from the head of
    // the block.
    c.run(s.lightStateInfoStart, s.lightCount, numLightStateEntries, "surface light state");
  }
  // Both tables are indexed by surface number, so they need exactly one entry per surface.
  if (normalLMapIndices.size() != nSurfaces || alarmLMapIndices.size() != nSurfaces)
    c.fail("surface light-map");
  for (U32 m : normalLMapIndices)
    c.index(m, nLightMaps, "normal light-map");
  for (U32 m : alarmLMapIndices)
    c.index(m, nLightMaps, "alarm light-map");
  for (const NullSurface& n : nullSurfaces) {
    c.run(n.windingStart, n.windingCount, windings.size(), "null-surface winding run");
    planeIndex(n.planeIndex, "null-surface plane");
  }

  // With a zero as the last byte, a name starting anywhere in the buffer ends inside it.
  if (nameBuffer.size() != 0 && nameBuffer.last() != 0)
    c.fail("name buffer (no final zero byte)");
  for (const AnimatedLight& l : animatedLights) {
    c.index(l.nameIndex, nameBuffer.size(), "light name");
    c.run(l.stateIndex, l.stateCount, lightStates.size(), "light state run");
  }
  for (const LightState& s : lightStates)
    c.run(s.dataIndex, s.dataCount, stateData.size(), "light state data run");
  for (const LightStateData& d : stateData) {
    // Leaves the loop because the surface is looked up below to get its map size.
    if (!c.index(d.surfaceIndex, nSurfaces, "light state data surface"))
      break;
    c.index(d.lightStateIndex, numLightStateEntries, "light state entry");
    // All bits set means that the entry has no intensity map.
    if (d.mapIndex != 0xFFFFFFFFu) {
      const Surface& s = surfaces[d.surfaceIndex];
      // One byte per light-map texel. The product is taken in 64 bits, since two sizes of 70,000
      // give 4.9 billion, more than 32 bits hold.
      c.run(d.mapIndex, U64(s.mapSizeX) * s.mapSizeY, stateDataBuffer.size(), "intensity map");
    }
  }

  for (const ConvexHull& h : convexHulls) {
    // hullIndices and hullEmitStringIndices run in parallel: the same start and count must fit
    // both.
    c.run(h.hullStart, h.hullCount, hullIndices.size(), "hull point run");
    c.run(h.hullStart, h.hullCount, hullEmitStringIndices.size(), "hull emit-string run");
    c.run(h.surfaceStart, h.surfaceCount, hullSurfaceIndices.size(), "hull surface run");
    // The hull record has no count for these four runs, so only the start can be checked. Adding 1
    // admits a start right at the end: a table of 10 entries accepts 0 to 10.
    c.index(h.planeStart, hullPlaneIndices.size() + 1, "hull plane run");
    c.index(h.polyListPlaneStart, polyListPlanes.size() + 1, "poly-list plane run");
    c.index(h.polyListPointStart, polyListPoints.size() + 1, "poly-list point run");
    c.index(h.polyListStringStart, polyListStrings.size() + 1, "poly-list string run");
  }
  for (U32 p : hullIndices)
    c.index(p, nPoints, "hull point");
  for (U32 e : hullEmitStringIndices)
    c.index(e, convexHullEmitStrings.size(), "hull emit string");
  for (U32 s : hullSurfaceIndices)
    surfaceRef(s, "hull surface");
  for (U16 p : hullPlaneIndices)
    planeIndex(p, "hull plane");
  for (U16 p : polyListPlanes)
    planeIndex(p, "poly-list plane");
  for (U32 p : polyListPoints)
    c.index(p, nPoints, "poly-list point");
  for (const CoordBin& b : coordBins)
    c.run(b.binStart, b.binCount, coordBinIndices.size(), "coord bin run");
  for (U16 h : coordBinIndices)
    c.index(h, convexHulls.size(), "coord bin hull");

  for (U32 m : texMatIndices)
    c.index(m, texMatrices.size(), "tex matrix");
  // An N of -1 means no normal. Other negative values become huge when cast, so -2 turns into
  // 4294967294 and fails.
  for (const TexMatrix& m : texMatrices)
    if (m.N != -1)
      c.index(U32(m.N), normals.size(), "tex matrix normal");
  return c.ok;
}

// The counterpart of validate for the vehicle tables, which refer to each other and not to the
// level's own points or planes.
bool Interior::validateVehicle() const {
  Checker c;
  const U32 nPoints = vehiclePoints.size();
  for (const ConvexHull& h : vehicleConvexHulls) {
    c.run(h.hullStart, h.hullCount, vehicleHullIndices.size(), "vehicle hull point run");
    c.run(h.hullStart, h.hullCount, vehicleHullEmitStringIndices.size(),
          "vehicle hull emit-string run");
    c.run(h.surfaceStart, h.surfaceCount, vehicleHullSurfaceIndices.size(),
          "vehicle hull surface run");
    c.index(h.planeStart, vehicleHullPlaneIndices.size() + 1, "vehicle hull plane run");
    c.index(h.polyListPlaneStart, vehiclePolyListPlanes.size() + 1, "vehicle poly-list plane run");
    c.index(h.polyListPointStart, vehiclePolyListPoints.size() + 1, "vehicle poly-list point run");
    c.index(h.polyListStringStart, vehiclePolyListStrings.size() + 1,
            "vehicle poly-list string run");
  }
  for (U32 p : vehicleHullIndices)
    c.index(p, nPoints, "vehicle hull point");
  for (U32 e : vehicleHullEmitStringIndices)
    c.index(e, vehicleConvexHullEmitStrings.size(), "vehicle hull emit string");
  // Vehicle hulls refer to null surfaces alone, so the reference is decoded without asking which
  // kind it is.
  for (U32 s : vehicleHullSurfaceIndices)
    c.index(getVehicleNullSurfaceIndex(s), vehicleNullSurfaces.size(), "vehicle hull surface");
  // Compared without masking bit 15: vehicle planes have no flip flag, and the vehicle normals are
  // looked up with the index as it stands.
  for (U16 p : vehicleHullPlaneIndices)
    c.index(p, vehiclePlanes.size(), "vehicle hull plane");
  for (U16 p : vehiclePolyListPlanes)
    c.index(p, vehiclePlanes.size(), "vehicle poly-list plane");
  for (U32 p : vehiclePolyListPoints)
    c.index(p, nPoints, "vehicle poly-list point");
  for (const NullSurface& n : vehicleNullSurfaces) {
    c.run(n.windingStart, n.windingCount, vehicleWindings.size(), "vehicle surface winding run");
    c.index(n.planeIndex, vehiclePlanes.size(), "vehicle surface plane");
    // The hull poly-list code copies these windings into arrays of this length.
    if (n.windingCount > U32(kMaxWindingPoints))
      c.tooLong("vehicle surface winding", kMaxWindingPoints);
  }
  for (U32 w : vehicleWindings)
    c.index(w, nPoints, "vehicle winding point");
  for (const TriFan& f : vehicleWindingIndices)
    c.run(f.windingStart, f.windingCount, vehicleWindings.size(), "vehicle winding run");
  return c.ok;
}
