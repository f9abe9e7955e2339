// The ".dif" resource on the tool's files: loading through the resource manager, every record as
// the tool wrote it, the container's flags, the placeholder material, the preview, the failure
// message of every record (cut or edited files, and writes into streams that end inside a
// record), static-mesh ray and plane tests, force-field ray cast and poly list, and floor plans.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <map>
#include <sstream>

#include "collision/concretePolyList.h"
#include "core/resManager.h"
#include "graphics/gBitmap.h"
#include "graphics/materialList.h"
#include "interior/floorPlanRes.h"
#include "interior/forceField.h"
#include "interior/interiorRes.h"
#include "interior/mirrorSubObject.h"
#include "interior/strukonSimpleMesh.h"
#include "interiorFixtures.h"
#include "scene/sceneContainer.h"
#include "shapes/tsMaterialList.h"

namespace itest {
namespace {

// Reads whitespace-separated pairs of name and decimal offset until extraction fails, at the end
// of the text or at a malformed pair. A repeated name keeps its last offset. Callers look names up
// with operator[], which yields 0 for a name that isn't in the table, so the names used in the
// tests must match the tool's spelling exactly.
std::map<std::string, U32> fullOffsets() {
  std::map<std::string, U32> at;
  std::istringstream in(toolFile("full.offsets"));
  std::string name;
  U32 offset = 0;
  while (in >> name >> offset)
    at[name] = offset;
  return at;
}

// Runs the loader directly on bytes in memory, without the resource manager, so the caller owns
// the result and deletes it. The result is null when the loader refuses the bytes. The const_cast
// only satisfies the stream's pointer type: the stream is opened for reading, not writing.
InteriorResource* readResource(const std::string& bytes) {
  MemStream s(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
  return static_cast<InteriorResource*>(constructInteriorDIF(s));
}

// Overwrites four bytes in place, in host byte order, and never grows the string: at + 4 must not
// exceed b.size().
void putU32(std::string& b, U32 at, U32 v) { memcpy(&b[at], &v, 4); }

// Each word becomes four bytes in host byte order, so u32s({0, 2}) is eight bytes. The explicit
// length keeps the zero bytes, which a C string append would stop at.
std::string u32s(std::initializer_list<U32> words) {
  std::string b;
  for (U32 w : words)
    b.append(reinterpret_cast<const char*>(&w), 4);
  return b;
}

// The container's header without a preview, then six empty lists.
std::string emptyLists() { return u32s({44}).substr(0, 4) + std::string(1, '\0') + u32s({0, 0, 0, 0, 0, 0}); }

// Compares exactly, without a tolerance, so it suits only values that are stored and read back
// unchanged. The label is needed because a failure reports the line in this helper, not the line
// of the caller.
void expectPoint(const Point3F& p, F32 x, F32 y, F32 z, const char* what) {
  EXPECT_EQ(p.x, x) << what;
  EXPECT_EQ(p.y, y) << what;
  EXPECT_EQ(p.z, z) << what;
}

// Fixture that puts a live resource manager over the tool's folder. Tests may go through
// ResourceManager->load, which picks the loader by file extension, or skip the manager and hand
// bytes to readResource.
class InteriorRes : public InteriorTest {
protected:
  // The manager must exist before the extensions are registered on it, and both loaders must be
  // registered before a test loads a ".dif" or ".flr" file.
  void SetUp() override {
    InteriorTest::SetUp();
    ToolFiles::folder->mount();
    ResManager::create();
    ResourceManager->registerExtension(".dif", constructInteriorDIF);
    ResourceManager->registerExtension(".flr", constructFloorPlanFLR);
  }
  // Undoes SetUp in reverse. Resource handles held in a test body are locals, so they are already
  // released when the manager is destroyed here.
  void TearDown() override {
    ResManager::destroy();
    InteriorTest::TearDown();
  }
};

TEST_F(InteriorRes, EveryPresetLoadsThroughTheResourceManager) {
  // "full" does carry a preview in its file, as the extraction test shows, so the null
  // previewBitmap below checks that the reader drops it as well as that the others have none.
  for (const char* name : {"empty", "box", "two-rooms", "hulls", "full"}) {
    Resource<InteriorResource> r = ResourceManager->load((std::string(name) + ".dif").c_str());
    ASSERT_TRUE(bool(r)) << name << ": " << printedText();
    EXPECT_EQ(r->getNumDetailLevels(), 1u) << name;
    EXPECT_EQ(r->previewBitmap, nullptr) << name;
  }
  // Checked once after the loop: a preset that loads but prints a warning still fails the test.
  EXPECT_EQ(printedText(), "");
}

TEST_F(InteriorRes, EveryRecordIsWhatTheToolWrote) {
  Resource<InteriorResource> r = ResourceManager->load("full.dif");
  ASSERT_TRUE(bool(r)) << printedText();
  // Counts are asserted before the records are fetched, here and below, so a wrong count stops the
  // test before it indexes a missing record.
  ASSERT_EQ(r->getNumTriggers(), 1u);
  const InteriorResTrigger& t = *r->getTrigger(0);
  EXPECT_STREQ(t.name, "door1Trigger");
  EXPECT_STREQ(t.datablock, "InteriorTrigger");
  EXPECT_EQ(t.properties.size(), 0u);
  const Polyhedron& poly = t.polyhedron;
  ASSERT_EQ(poly.pointList.size(), 8u);
  ASSERT_EQ(poly.planeList.size(), 6u);
  ASSERT_EQ(poly.edgeList.size(), 12u);
  expectPoint(poly.pointList[7], 6.5f, 1.5f, 3, "trigger corner 7");
  // Plane 1 is the trigger's x = 6.5 side, written as x - 6.5 = 0. Corner 7 above lies on it: 6.5
  // * 1 - 6.5 = 0.
  EXPECT_EQ(poly.planeList[1].x, 1);
  EXPECT_EQ(poly.planeList[1].d, -6.5f);
  EXPECT_EQ(poly.edgeList[0].face[0], 2u);
  EXPECT_EQ(poly.edgeList[0].face[1], 4u);
  EXPECT_EQ(poly.edgeList[0].vertex[1], 1u);

  ASSERT_EQ(r->getNumInteriorPathFollowers(), 1u);
  const InteriorPathFollower& f = *r->getInteriorPathFollower(0);
  EXPECT_STREQ(f.name, "door1");
  EXPECT_STREQ(f.datablock, "PathedDefault");
  EXPECT_EQ(f.interiorResIndex, 0u);
  expectPoint(f.offset, 5, -0.25f, 0, "follower offset");
  // The follower refers to its trigger by index: 0 is the single trigger checked above. The force
  // field below refers to the same trigger by name instead.
  ASSERT_EQ(f.triggerIds.size(), 1u);
  EXPECT_EQ(f.triggerIds[0], 0u);
  ASSERT_EQ(f.wayPoints.size(), 2u);
  expectPoint(f.wayPoints[1].pos, 5, -0.25f, 3, "way point 1");
  EXPECT_EQ(f.wayPoints[1].rot.w, 1);
  EXPECT_EQ(f.wayPoints[1].msToNext, 1000u);
  EXPECT_EQ(f.totalMS, 2000u);
  EXPECT_EQ(r->getNumSubObjects(), 1u);

  ASSERT_EQ(r->getNumForceFields(), 1u);
  const ForceField& ff = *r->getForceField(0);
  EXPECT_STREQ(ff.name, "ff1");
  ASSERT_EQ(ff.triggers.size(), 1u);
  EXPECT_STREQ(ff.triggers[0], "door1Trigger");
  ASSERT_EQ(ff.planes.size(), 1u);
  EXPECT_EQ(ff.planes[0].y, 1);
  EXPECT_EQ(ff.points.size(), 4u);
  EXPECT_EQ(ff.bspNodes[0].backIndex, 0xC000);
  // The tolerance is one step of an 8-bit channel: 0.5 has no exact value there, since it falls
  // between 127/255 and 128/255.
  EXPECT_NEAR(ff.color.green, 0.5f, 1.0f / 255);
  EXPECT_EQ(ff.boundingSphere.radius, 2.55f);

  ASSERT_EQ(r->getNumSpecialNodes(), 1u);
  EXPECT_STREQ(r->getSpecialNode(0)->name, "aiNode1");
  expectPoint(r->getSpecialNode(0)->pos, 2, 3, 0.5f, "AI node");
  ASSERT_EQ(r->getNumGameEntities(), 1u);
  const ItrGameEntity& e = *r->getGameEntity(0);
  EXPECT_STREQ(e.datablock, "CrateShape");
  EXPECT_STREQ(e.gameClass, "StaticShape");
  expectPoint(e.pos, 1, 2, 0, "entity");
  ASSERT_EQ(e.properties.size(), 2u);
  EXPECT_STREQ(e.properties[0].name, "skin");
  EXPECT_STREQ(e.properties[0].value, "base");
  EXPECT_STREQ(e.properties[1].name, "rotate");
  EXPECT_STREQ(e.properties[1].value, "1");

  // The mirror on room 2's far wall, and its clone without an instance.
  Interior& level = *r->getDetailLevel(0);
  ASSERT_EQ(level.subObjects.size(), 1u);
  // The key identifies the concrete type, so it has to be asserted before the static_cast on the
  // next line, which checks nothing itself.
  ASSERT_EQ(level.subObjects[0]->getSubObjectKey(), U32(InteriorSubObject::MirrorSubObjectKey));
  const MirrorSubObject& m = *static_cast<MirrorSubObject*>(level.subObjects[0]);
  EXPECT_EQ(m.detailLevel, 0u);
  EXPECT_EQ(m.getZone(), 2u);
  EXPECT_EQ(m.alphaLevel, 0.5f);
  EXPECT_EQ(m.surfaceCount, 1u);
  // The start index must be in range before it is used below to walk from the surface to its first
  // winding entry and from there to the point.
  ASSERT_LT(m.surfaceStart, level.getSurfaceCount());
  EXPECT_EQ(m.centroid.x, 20);
  EXPECT_EQ(level.getPoint(level.windings[level.getSurface(m.surfaceStart).windingStart]).x, 20);
  // The clone belongs to the test and is deleted below. It must carry over the mirror's stored
  // values but not count as initialized, and with no instance behind it its scale and transform
  // fall back to 1 and the identity.
  InteriorSubObject* copy = m.clone(nullptr);
  const MirrorSubObject& c = *static_cast<MirrorSubObject*>(copy);
  EXPECT_EQ(c.surfaceStart, m.surfaceStart);
  EXPECT_EQ(c.centroid.z, m.centroid.z);
  EXPECT_EQ(c.alphaLevel, m.alphaLevel);
  EXPECT_FALSE(c.isInitialized());
  expectPoint(copy->getSOScale(), 1, 1, 1, "scale without an instance");
  // The reference may point into the clone, so the matrix is checked before the clone is deleted.
  const MatrixF& placed = copy->getSOTransform();
  // In a 4x4 matrix stored as 16 values the diagonal sits at 0, 5, 10 and 15, the indices
  // divisible by 5.
  for (U32 i = 0; i < 16; i++)
    EXPECT_EQ(placed.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << "identity element " << i;
  delete copy;

  // The static meshes: a bare strip, and one with a shape material list and a texture.
  ASSERT_EQ(level.getStaticMeshCount(), 2u);
  const StrukonSimpleMesh& bare = *level.getStaticMesh(0);
  EXPECT_EQ(bare.materialList, nullptr);
  ASSERT_EQ(bare.verts.size(), 4u);
  expectPoint(bare.verts[3], 2, 2, 1, "vertex 3");
  expectPoint(bare.norms[0], 0, 0, 1, "normal 0");
  EXPECT_EQ(bare.diffuseUVs[3].x, 0.5f);
  // The strip is a flat square, so the bounds have no height: z is 1 in both corners.
  expectPoint(bare.bounds.min, 0, 0, 1, "bounds min");
  expectPoint(bare.bounds.max, 2, 2, 1, "bounds max");
  EXPECT_TRUE(bare.meshFlag1);
  EXPECT_FALSE(bare.meshFlag2);
  EXPECT_TRUE(bare.containsPrimitiveType(false));
  EXPECT_FALSE(bare.containsPrimitiveType(true));
  const StrukonSimpleMesh& dressed = *level.getStaticMesh(1);
  ASSERT_NE(dressed.materialList, nullptr);
  ASSERT_EQ(dressed.materialList->size(), 2u);
  EXPECT_STREQ(dressed.materialList->getMaterialName(1), "crate_side");
  EXPECT_EQ(dressed.materialList->getFlags(0), 3u);
  // The list has two materials but only the first has a bitmap. The second must keep its name and
  // give null here rather than fail the load.
  GBitmap* texture = dressed.materialList->getMaterial(0).getBitmap();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->getWidth(), 4u);
  EXPECT_EQ(dressed.materialList->getMaterial(1).getBitmap(), nullptr);
  EXPECT_EQ(printedText(), "");
}

// The flags after the lists: what ends the file and what follows.
TEST_F(InteriorRes, ContainerFlagsEndTheFileOrLeadOn) {
  // Each case starts with the same 29 bytes: the version, one zero byte for no preview and six
  // zero counts (4 + 1 + 24). The first word after them is the vehicle flag and the second the
  // entity flag, so {0, 2, 0, 0} reads as no vehicle part, entity flag 2, a count of 0 and the
  // trailing word.
  struct Case {
    const char* name;
    std::string bytes;
    bool reads;
  } cases[] = {
      {"entity flag 0 ends the file (bytes after it ignored)", emptyLists() + u32s({0, 0, 9, 9}),
       true},
      {"any other entity flag ends it too", emptyLists() + u32s({0, 7}), true},
      {"flag 2 with count 0 and the trailing word", emptyLists() + u32s({0, 2, 0, 0}), true},
      {"flag 2 with count 0 but no trailing word", emptyLists() + u32s({0, 2, 0}), false},
      {"vehicle flag 1 without levels: the entity flag follows", emptyLists() + u32s({1, 0}),
       true},
      {"the file ends before the entity flag", emptyLists() + u32s({1}), false},
  };
  for (const Case& c : cases) {
    InteriorResource* r = readResource(c.bytes);
    EXPECT_EQ(r != nullptr, c.reads) << c.name << ": " << printedText();
    // Deleting null is harmless, so the refused cases need no branch.
    delete r;
  }
}

TEST_F(InteriorRes, PlaceholderMaterialHidesItsSurfaces) {
  InteriorResource* r = readResource(toolFile("stucco.dif"));
  ASSERT_NE(r, nullptr) << printedText();
  const Interior& it = *r->getDetailLevel(0);
  U32 hidden = 0;
  for (U32 i = 0; i < it.getSurfaceCount(); i++) {
    const Interior::Surface& s = it.getSurface(i);
    // A substring match: the name may have other text around it, as material 0 does with its
    // leading x and trailing y. The pointer converts to true when the text is found.
    const bool placeholder =
        strstr(it.getMaterialList()->getMaterialName(s.textureIndex), "WALL_STUCCO_128X128");
    // Checks both directions: a surface with the placeholder must be hidden, and a surface with
    // another material must not be.
    EXPECT_EQ((s.surfaceFlags & Interior::SurfaceHidden) != 0, placeholder) << "surface " << i;
    // Counts only placeholder surfaces that use material 0. Without the check that this is above
    // zero, the loop would also pass on a file where no surface uses the placeholder.
    hidden += placeholder && s.textureIndex == 0;
  }
  EXPECT_STREQ(it.getMaterialList()->getMaterialName(0), "xWALL_STUCCO_128X128y");
  EXPECT_GT(hidden, 0u);
  delete r;
}

TEST_F(InteriorRes, PreviewIsDroppedByTheReaderAndExtractedOnRequest) {
  const std::string full = toolFile("full.dif");
  MemStream s(U32(full.size()), const_cast<char*>(full.data()), true, false);
  // The extracted bitmap is handed to the caller, who deletes it.
  GBitmap* preview = InteriorResource::extractPreview(s);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->getWidth(), 16u);
  EXPECT_EQ(preview->getHeight(), 16u);
  delete preview;
  const std::string box = toolResource("box");
  MemStream none(U32(box.size()), const_cast<char*>(box.data()), true, false);
  EXPECT_EQ(InteriorResource::extractPreview(none), nullptr);
  std::string old = box;
  // The version is the first word of the file, so this turns a valid version 44 file into version
  // 43 and leaves the rest alone.
  putU32(old, 0, 43);
  MemStream wrong(U32(old.size()), old.data(), true, false);
  EXPECT_EQ(InteriorResource::extractPreview(wrong), nullptr);
  // The exact text shows that only the wrong version prints. A file without a preview also gives
  // null, but silently.
  EXPECT_EQ(printedText(), "InteriorResource::read: incompatible file version found.\n");
}

// Every reader message for a file cut or edited at its record; the loader then gives null.
TEST_F(InteriorRes, EveryRecordFailureSaysWhichRecord) {
  std::map<std::string, U32> at = fullOffsets();
  const std::string full = toolFile("full.dif");
  // A section's offset points at its count, and its first record follows 4 bytes later. So
  // "fields" + 4 is the version of force field 0, "nodes" + 8 cuts AI node 0 four bytes in, and
  // writing at "nodes" itself changes the count.
  struct Case {
    const char* name;
    // Built only when the case runs. The lambdas hold the offsets and the file by reference and
    // edit a copy, so one case's change never reaches the next.
    std::function<std::string()> make;
    // All of these must be printed. A failure deep in a record can print its own message and then
    // that of the enclosing record, as the mirror key does.
    std::vector<const char*> messages;
  } cases[] = {
      {"version 43", [&] { std::string b = full; putU32(b, 0, 43); return b; },
       {"InteriorResource::read: incompatible file version found."}},
      {"cut in level 0", [&] { return full.substr(0, at["levels"] + 100); },
       {"Unable to read detail level 0 in interior resource"}},
      {"cut in sub-object interior 0", [&] { return full.substr(0, at["subobjects"] + 100); },
       {"Unable to read subobject 0 in interior resource"}},
      {"cut in trigger 0", [&] { return full.substr(0, at["triggers"] + 20); },
       {"Unable to read trigger 0 in interior resource"}},
      {"cut in path follower 0", [&] { return full.substr(0, at["followers"] + 20); },
       {"Unable to read child 0 in interior resource"}},
      {"cut in force field 0", [&] { return full.substr(0, at["fields"] + 20); },
       {"Unable to read field 0 in interior resource"}},
      {"cut in AI node 0", [&] { return full.substr(0, at["nodes"] + 8); },
       {"Unable to read SpecNode 0 in interior resource"}},
      {"mirror key 9", [&] { std::string b = full; putU32(b, at["mirror"], 9); return b; },
       {"Bad key in subObject stream!", "Unable to read detail level 0 in interior resource"}},
      {"force field version 1",
       [&] { std::string b = full; putU32(b, at["fields"] + 4, 1); return b; },
       {"ForceField::read: incompatible file version found.",
        "Unable to read field 0 in interior resource"}},
      {"path follower names sub-object 5",
       [&] { std::string b = full; putU32(b, at["follower_res_index"], 5); return b; },
       {"InteriorResource::read: path follower 0 names a missing sub-object or trigger"}},
      {"dictionary name of 32 characters", [&] { return toolFile("long.dif"); },
       {"InteriorDict: entry longer than 31 characters"}},
      {"cut in game entity 0", [&] { return full.substr(0, at["entities"] + 12); },
       {"Unable to read GameEnt 0 in interior resource"}},
      {"a count beyond the file", [&] { std::string b = full; putU32(b, at["nodes"], 1u << 30); return b; },
       {"Unable to read SpecNode 0 in interior resource"}},
  };
  for (const Case& c : cases) {
    // Printed text accumulates, so without clearing it a message from an earlier case could
    // satisfy this one.
    printed().clear();
    InteriorResource* r = readResource(c.make());
    EXPECT_EQ(r, nullptr) << c.name;
    delete r;
    // The newline is part of the search, so the message must end its line. Other output around it
    // is accepted, and the order of several messages isn't checked.
    for (const char* m : c.messages)
      EXPECT_NE(printedText().find(std::string(m) + "\n"), std::string::npos)
          << c.name << ": expected \"" << m << "\", got:\n" << printedText();
  }
}

// Writing into a stream that ends inside a record names that record.
TEST_F(InteriorRes, EveryWriteFailureSaysWhichRecord) {
  std::map<std::string, U32> at = fullOffsets();
  const std::string full = toolFile("full.dif");
  InteriorResource* r = readResource(full);
  ASSERT_NE(r, nullptr);
  MemStream p(U32(full.size()), const_cast<char*>(full.data()), true, false);
  // The reader drops the preview, so it is put back here. Otherwise the written file could not
  // match the tool's byte for byte.
  r->previewBitmap = InteriorResource::extractPreview(p);
  // The end is the size of the output buffer, and a null message means the write must succeed. The
  // offsets come from the tool's file but apply to the engine's output because the first case
  // shows the two to be identical.
  struct Case {
    U32 end;
    const char* message;
  } cases[] = {
      {U32(full.size()), nullptr},
      {at["levels"] + 100, "Unable to write detail level to stream"},
      {at["subobjects"] + 100, "Unable to write subobject to stream"},
      {at["triggers"] + 20, "Unable to write trigger to stream"},
      {at["followers"] + 20, "Unable to write child 0 in interior resource"},
      {at["fields"] + 20, "Unable to write field 0 in interior resource"},
      {at["nodes"] + 8, "Unable to write SpecNode 0 in interior resource"},
      {at["entities"] + 12, "Unable to write GameEnt 0 in interior resource"},
  };
  for (const Case& c : cases) {
    printed().clear();
    // The buffer has exactly the case's length, so the stream runs out at that byte, inside the
    // record under test.
    std::string out(c.end, '\0');
    MemStream s(c.end, out.data(), false, true);
    EXPECT_EQ(r->write(s), c.message == nullptr) << c.end;
    if (!c.message) {
      EXPECT_EQ(out, full) << "the engine and the tool disagree";
      continue;
    }
    EXPECT_NE(printedText().find(std::string(c.message) + "\n"), std::string::npos)
        << "expected \"" << c.message << "\", got:\n" << printedText();
  }
  delete r;
}

// Reads a single mesh block without an interior around it. The caller owns the mesh. After a
// failed read the partly filled mesh is deleted and null is returned, so a test never sees it.
StrukonSimpleMesh* readMesh(const std::string& bytes) {
  StrukonSimpleMesh* m = new StrukonSimpleMesh;
  MemStream s(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
  if (!m->read(s)) {
    delete m;
    return nullptr;
  }
  return m;
}

TEST_F(InteriorRes, StaticMeshRayAndPlaneTests) {
  StrukonSimpleMesh* m = readMesh(toolFile("mesh0.blk"));
  ASSERT_NE(m, nullptr) << printedText();
  // The square at z = 1; a ray from z = 3 down to z = -1 crosses it halfway.
  RayInfo info;
  // A value the hit has to overwrite: the check for material 0 below would otherwise pass on a
  // field that was never written.
  info.material = 7;
  // The expected t is the share of the ray above the square: (3 - 1) / (3 - (-1)) = 0.5.
  ASSERT_TRUE(m->castRay(Point3F(1.5f, 0.5f, 3), Point3F(1.5f, 0.5f, -1), &info));
  EXPECT_FLOAT_EQ(info.t, 0.5f);
  expectPoint(info.normal, 0, 0, 1, "hit normal");
  EXPECT_EQ(info.material, 0u);
  // The square covers 0 to 2 in x and y, so at (3, 3) the ray crosses its plane but misses both
  // triangles.
  EXPECT_FALSE(m->castRay(Point3F(3, 3, 3), Point3F(3, 3, -1), &info));

  // For these planes the signed distance of the square is 1 + d: -1, -0.004 and 0.01 in turn.
  const PlaneF behind(0, 0, 1, -2);       // the square is 1 behind it
  const PlaneF onPlane(0, 0, 1, -1.004f);  // within 0.005: on the plane
  const PlaneF front(0, 0, 1, -0.99f);     // the square is 0.01 in front of it
  EXPECT_TRUE(m->castPlanes(behind, behind, behind, behind));
  EXPECT_TRUE(m->castPlanes(behind, onPlane, behind, onPlane));
  // One plane with the whole square in front of it is enough to reject the mesh, whatever the
  // other three say.
  EXPECT_FALSE(m->castPlanes(behind, behind, front, behind));

  // Two strip entries make no triangle.
  m->primitives[0].count = 2;
  EXPECT_FALSE(m->castRay(Point3F(1.5f, 0.5f, 3), Point3F(1.5f, 0.5f, -1), &info));
  // The same planes succeeded above, so the shortened strip alone accounts for the change.
  EXPECT_FALSE(m->castPlanes(behind, behind, behind, behind));

  // Without vertices the bounds are the inverted box.
  m->clear(true);
  m->calculateBounds();
  EXPECT_GT(m->bounds.min.x, m->bounds.max.x);
  // The largest finite F32, where the minimum starts before any vertex lowers it. With no vertices
  // it stays there, above the maximum.
  EXPECT_EQ(m->bounds.min.z, 3.4028235e38f);
  delete m;
}

TEST_F(InteriorRes, StaticMeshBlocksThatDisagreeAreRefused) {
  const std::string bare = toolFile("mesh0.blk");
  // The patch offsets below are fixed numbers that hold only for this exact layout, so a change in
  // the block's size stops the test here.
  ASSERT_EQ(bare.size(), 372u);  // no material list: textures count at 266
  struct Case {
    const char* name;
    // Byte position of the patch. The offsets fit together: the indices start at 4 + 73 + 4 = 81
    // with two bytes each, so index 1 is at 83, and after four of them the next count is at 81 + 8
    // = 89.
    U32 offset;
    // The replacement bytes. Where they are zeros the length is passed explicitly, because a plain
    // "\0\0" literal would give an empty string and remove nothing but the intent of the case.
    std::string bytes;
    const char* message;
  } cases[] = {
      {"a texture without a material", 266, u32s({1}), "more textures than materials"},
      {"index 1 is 0", 83, std::string("\0\0", 2), "is not the identity"},
      {"a strip past the indices", 4 + 1 + 20, u32s({5}), "leaves the index array"},
      {"a count beyond the block", 4 + 73 + 4 + 8, u32s({1000}), "exceeds the block"},
  };
  for (const Case& c : cases) {
    printed().clear();
    std::string b = bare;
    // Replaces as many bytes as it inserts, so the block keeps its size and everything after the
    // patch stays in place.
    b.replace(c.offset, c.bytes.size(), c.bytes);
    StrukonSimpleMesh* m = readMesh(b);
    EXPECT_EQ(m, nullptr) << c.name;
    delete m;
    EXPECT_NE(printedText().find(c.message), std::string::npos) << c.name << ": " << printedText();
  }
}

TEST_F(InteriorRes, ForceFieldRayAndPolyList) {
  Resource<InteriorResource> r = ResourceManager->load("full.dif");
  ASSERT_TRUE(bool(r));
  // A reference into the loaded resource, valid only while r is held.
  ForceField& ff = *r->getForceField(0);
  // Solid behind the plane y = 0.
  RayInfo info;
  // The ray runs from y = 1 to y = -1 and enters the solid at y = 0, halfway along.
  ASSERT_TRUE(ff.castRay(Point3F(2, 1, 1), Point3F(2, -1, 1), &info));
  EXPECT_FLOAT_EQ(info.t, 0.5f);
  EXPECT_FLOAT_EQ(info.point.y, 0);
  EXPECT_FALSE(ff.castRay(Point3F(2, 1, 1), Point3F(2, 3, 1), &info));
  // Zero length inside the solid counts as a hit at the start, with t 0.
  ASSERT_TRUE(ff.castRay(Point3F(2, -1, 1), Point3F(2, -1, 1), &info));
  EXPECT_EQ(info.t, 0);

  ConcretePolyList near, far;
  // The sphere spans y from -0.5 to 1.5 and so reaches the plane y = 0. The far one below spans 4
  // to 6 and adds nothing.
  EXPECT_TRUE(ff.buildPolyList(&near, SphereF(Point3F(2, 0.5f, 1), 1)));
  EXPECT_EQ(near.mPolyList.size(), 1u);
  EXPECT_FALSE(ff.buildPolyList(&far, SphereF(Point3F(2, 5, 1), 1)));

  // The node plane used flipped: the solid side is now y > 0, for rays and poly lists alike.
  ff.bspNodes[0].planeIndex |= 0x8000;
  // This ray lies wholly in y < 0, which was solid until the flip and is now empty.
  EXPECT_FALSE(ff.castRay(Point3F(2, -1, 1), Point3F(2, -3, 1), &info));
  ASSERT_TRUE(ff.castRay(Point3F(2, -1, 1), Point3F(2, 1, 1), &info));
  EXPECT_FLOAT_EQ(info.t, 0.5f);
  ConcretePolyList flipped;
  EXPECT_FALSE(ff.buildPolyList(&flipped, SphereF(Point3F(2, -5, 1), 1)));
  EXPECT_TRUE(ff.buildPolyList(&flipped, SphereF(Point3F(2, 0.5f, 1), 1)));
  // Clears the flip bit again and keeps the low 15 bits, the plane index, so the shared resource
  // is left as it was loaded.
  ff.bspNodes[0].planeIndex &= 0x7FFF;
}

TEST_F(InteriorRes, FloorPlansReadAndWriteTheirFourTables) {
  const std::string empty =
      u32s({0, FloorPlanResource::kReservedWord, FloorPlanResource::kReservedWord,
            FloorPlanResource::kReservedWord, 0, 0, 0, 0});
  // Eight words: the version, three reserved words and the counts of the four tables.
  ASSERT_EQ(empty.size(), 32u);
  ToolFiles::folder->write("plans/empty.flr", empty);
  // SetUp mounted the folder before this file existed, so it is mounted again for the manager to
  // find the new plan.
  ToolFiles::folder->mount();
  Resource<FloorPlanResource> plan = ResourceManager->load("plans/empty.flr");
  ASSERT_TRUE(bool(plan)) << printedText();
  EXPECT_EQ(plan->mPlaneTable.size() + plan->mPointTable.size() + plan->mPointLists.size() +
                plan->mAreas.size(),
            0u);
  // Larger than the 32 bytes expected, so that writing too much would show up in the stream's
  // position rather than as a failed write.
  std::string out(64, '\0');
  MemStream w(64, out.data(), false, true);
  ASSERT_TRUE(plan->write(w));
  EXPECT_EQ(out.substr(0, w.getPosition()), empty);

  FloorPlanResource full;
  full.mPlaneTable.push_back(PlaneF(0, 0, 1, -2));
  full.mPlaneTable.push_back(PlaneF(1, 0, 0, 3));
  full.mPointTable.push_back(Point3F(1, 2, 3));
  // Negative here and in the area's point count below, so a reader that treated these fields as
  // unsigned would be caught.
  full.mPointLists.push_back(-5);
  full.mAreas.push_back({-2, 7, 9});
  std::string bytes(256, '\0');
  MemStream fw(256, bytes.data(), false, true);
  ASSERT_TRUE(full.write(fw));
  // Drops the unused tail of the buffer, leaving only what was written for the size check and the
  // reads below.
  bytes.resize(fw.getPosition());
  // The 32 bytes of an empty plan, then two planes of 16, one point of 12, one list entry of 4 and
  // one area of 10.
  ASSERT_EQ(bytes.size(), 32u + 32 + 12 + 4 + 10);
  FloorPlanResource back;
  MemStream fr(U32(bytes.size()), bytes.data(), true, false);
  ASSERT_TRUE(back.read(fr));
  EXPECT_EQ(back.mPlaneTable[1].d, 3);
  EXPECT_EQ(back.mPointTable[0].y, 2);
  EXPECT_EQ(back.mPointLists[0], -5);
  EXPECT_EQ(back.mAreas[0].pointCount, -2);
  EXPECT_EQ(back.mAreas[0].planeStart, 9);

  // Cut inside the second plane; a version other than 0.
  printed().clear();
  FloorPlanResource cut;
  // Each count stands directly before its table: 16 bytes of version and reserved words, 4 of
  // plane count, then plane 0 at 20 to 35 and plane 1 at 36 to 51. Ending at 44 cuts plane 1 in
  // half, hence element 1 in the message.
  MemStream cr(44, bytes.data(), true, false);
  EXPECT_FALSE(cut.read(cr));
  EXPECT_NE(printedText().find("math vec read error (FLR: mPlaneTable) on elem 1\n"),
            std::string::npos)
      << printedText();
  std::string v1 = bytes;
  // The version is the first word. The rest of the plan stays valid, so the version alone must
  // make the loader return null.
  putU32(v1, 0, 1);
  MemStream vr(U32(v1.size()), v1.data(), true, false);
  ResourceInstance* none = constructFloorPlanFLR(vr);
  EXPECT_EQ(none, nullptr);
  delete none;
}

}  // namespace
}  // namespace itest
