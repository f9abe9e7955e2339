// Brush map files: hand-written ".map" texts in both dialects read through memory streams, the
// refused forms, and writing read back.
#include <gtest/gtest.h>

#include <string>

#include "collision/convexBrush.h"
#include "core/memStream.h"
#include "interior/interiorMapRes.h"
#include "interiorFixtures.h"
#include "mapFixtures.h"

namespace {

using itest::printedText;
using mtest::boxMap;

// Reads text; the resource stays the caller's.
bool readMap(InteriorMapResource& res, const std::string& text) {
  // The stream works on the caller's text without needing a terminator, since the length is given.
  // It is opened for reading only.
  MemStream s(U32(text.size()), const_cast<char*>(text.data()), true, false);
  return res.read(s);
}

// Compares the normal and the distance component by component, so a plane with the same position
// but the opposite facing fails.
void expectPlane(const PlaneF& p, F32 x, F32 y, F32 z, F32 d, const std::string& what) {
  EXPECT_NEAR(p.x, x, 1e-5f) << what;
  EXPECT_NEAR(p.y, y, 1e-5f) << what;
  EXPECT_NEAR(p.z, z, 1e-5f) << what;
  EXPECT_NEAR(p.d, d, 1e-5f) << what;
}

// The outward planes of the 4 x 4 x 3 box, in the order of the plane lines of mapFixtures.h.
const F32 kBoxPlanes[6][4] = {{0, 0, 1, -3}, {0, 0, -1, 0}, {1, 0, 0, -4},
                              {-1, 0, 0, 0}, {0, 1, 0, -4}, {0, -1, 0, 0}};

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class MapResTest : public itest::InteriorTest {};

TEST_F(MapResTest, BoxInBothDialectsGivesSixFacesAndOneTexture) {
  for (const char* dialect : {"quake", "valve"}) {
    InteriorMapResource res;
    ASSERT_TRUE(readMap(res, boxMap(dialect))) << dialect << "\n" << printedText();
    // The dialect is recognised from the text: 2 for the Quake form and 1 for the Valve form. The
    // written map further down is checked against the same number.
    EXPECT_EQ(res.mMapType, std::string(dialect) == "quake" ? 2u : 1u) << dialect;
    ASSERT_EQ(res.mBrushes.size(), 1u) << dialect;
    ConvexBrush* b = res.mBrushes[0];
    EXPECT_EQ(b->mStatus, U32(ConvexBrush::Good)) << dialect << " " << (b->mDebugInfo ? b->mDebugInfo : "");
    EXPECT_EQ(b->mType, 0u);
    ASSERT_EQ(b->mFaces.mPolyList.size(), 6u) << dialect;
    for (U32 f = 0; f < 6; f++) {
      PlaneF world;
      // Face planes are stored relative to the brush, so they go through its transform with unit
      // scale before they are compared with the world planes of the box.
      mTransformPlane(b->mTransform, Point3F(1, 1, 1), b->facePlane(f), &world);
      expectPlane(world, kBoxPlanes[f][0], kBoxPlanes[f][1], kBoxPlanes[f][2], kBoxPlanes[f][3],
                  std::string(dialect) + " face " + std::to_string(f));
      // The three spellings share one material, so each face has index 0.
      EXPECT_EQ(b->mFaces.mPolyList[f].material, 0u);
    }
    EXPECT_NEAR(b->mBounds.len_x(), 4.0f, 1e-5f);
    EXPECT_NEAR(b->mBounds.len_z(), 3.0f, 1e-5f);
    // "Brick", "BRICK" and "brick": one name, the first spelling.
    ASSERT_EQ(res.mMaterials.size(), 1u) << dialect;
    EXPECT_STREQ(res.mMaterials[0], "Brick");
    // A fourth spelling that does not occur in the file still finds it: the lookup ignores case
    // too.
    EXPECT_EQ(res.getTextureIndex("bRICK"), 0);
    // A tolerance of 0 asks for exactly 1, the scale used when the worldspawn does not set one.
    EXPECT_NEAR(res.mGeometryScale, 1.0f, 0.0f);
    ASSERT_TRUE(res.mWorldSpawn != nullptr);
    EXPECT_EQ(res.mEntities.size(), 1u);
    // The tap has caught nothing so far, so a good map of either dialect is read without a
    // message.
    EXPECT_EQ(printedText(), "") << dialect;
  }
}

TEST_F(MapResTest, TextureAxes) {
  // Quake: a floor with scale (2, 3) and shifts (8, 4).
  {
    InteriorMapResource res;
    // The five numbers are shift S, shift T, rotation, scale S and scale T.
    ASSERT_TRUE(readMap(res, boxMap("quake", "8 4 0 2 3")));
    const ConvexBrush::TexInfo& top = res.mBrushes[0]->mTexInfos[0];
    // An axis is divided by its scale and the shift is kept as it is: (1, 0, 0) / 2 gives 0.5 with
    // d = 8, and (0, -1, 0) / 3 gives -1/3 with d = 4.
    expectPlane(top.texGens[0], 0.5f, 0, 0, 8, "quake floor S");
    expectPlane(top.texGens[1], 0, -1.0f / 3.0f, 0, 4, "quake floor T");
    EXPECT_EQ(top.scale[0], 2.0f);
    EXPECT_EQ(top.scale[1], 3.0f);
    // A wall facing +x takes the row (0, 1, 0) / (0, 0, -1).
    const ConvexBrush::TexInfo& east = res.mBrushes[0]->mTexInfos[2];
    expectPlane(east.texGens[0], 0, 0.5f, 0, 8, "quake wall S");
    expectPlane(east.texGens[1], 0, 0, -1.0f / 3.0f, 4, "quake wall T");
  }
  // Valve 220: scale (2, 4) halves S and quarters T; shifts kept, rotation unused.
  {
    InteriorMapResource res;
    // Here the file gives each axis itself, with the shift as the fourth number in the brackets,
    // and then rotation and scales. The 45 would tilt both axes if it were applied.
    ASSERT_TRUE(readMap(res, boxMap("valve", "[ 1 0 0 8 ] [ 0 -1 0 16 ] 45 2 4")));
    const ConvexBrush::TexInfo& top = res.mBrushes[0]->mTexInfos[0];
    expectPlane(top.texGens[0], 0.5f, 0, 0, 8, "valve S");
    expectPlane(top.texGens[1], 0, -0.25f, 0, 16, "valve T");
  }
  // Between two base axes the earlier row wins; rotation turns both axes in their plane.
  struct Case {
    Point3F n;
    F32 rotation;
    Point3F s, t;
  };
  // Half the square root of two: a normal with two such components lies at 45 degrees, equally
  // near to two base axes.
  const F32 h = 0.70710678f;
  const Case cases[] = {
      {{h, h, 0}, 0, {0, 1, 0}, {0, 0, -1}},    // west wall (row 2) before south wall (row 4)
      {{0, h, h}, 0, {1, 0, 0}, {0, -1, 0}},    // floor (row 0) before south wall
      {{0, -h, -h}, 0, {1, 0, 0}, {0, -1, 0}},  // ceiling (row 1) before north wall
      {{0, 0, 1}, 90, {0, 1, 0}, {1, 0, 0}},    // floor turned a quarter
  };
  for (const Case& c : cases) {
    PlaneF s, t;
    // Shifts of 0 and scales of 1 leave the bare axes, so d is expected to be 0 and the vectors
    // can be compared directly.
    InteriorMapResource::quakeTextureVecs(c.n, 0, 0, c.rotation, 1, 1, &s, &t);
    const std::string what = "n " + std::to_string(c.n.x) + " " + std::to_string(c.n.y) + " " +
                             std::to_string(c.n.z) + " rot " + std::to_string(c.rotation);
    expectPlane(s, c.s.x, c.s.y, c.s.z, 0, what + " S");
    expectPlane(t, c.t.x, c.t.y, c.t.z, 0, what + " T");
  }
}

TEST_F(MapResTest, EntitiesBrushTypesAndPatches) {
  // The brushes are set 10 apart along x so that they can be told apart after reading. The portal
  // also holds a patch, which has to be skipped without upsetting the brush before it or the
  // entity after it.
  const std::string text =
      "// brushes of every kind\n"
      "{\n"
      "\"classname\" \"worldspawn\"\n"
      "\"geometry_scale\" \"32.0\"\n" +
      mtest::boxBrush("quake", 0) +
      "}\n"
      "{\n"
      "\"classname\" \"func_thing\"\n"
      "\"CLASSNAME\" \"Detail\"\n" +
      mtest::boxBrush("quake", 10) +
      "}\n"
      "{\n"
      "\"classname\" \"portal\"\n" +
      mtest::boxBrushDef("quake", 20) +
      "{\n patchDef2\n {\n NULL\n ( 3 3 0 0 0 )\n (\n( ( 0 0 0 0 0 ) )\n)\n }\n}\n"
      "}\n"
      "{\n"
      "\"classname\" \"light\"\n" +
      mtest::boxBrush("quake", 30) +
      "}\n";
  InteriorMapResource res;
  ASSERT_TRUE(readMap(res, text)) << printedText();
  // Four brushes are in the text, but the one in the light entity is dropped, as brushes are not
  // taken from that class. The entity itself is kept, which makes four entities.
  ASSERT_EQ(res.mBrushes.size(), 3u);
  EXPECT_EQ(res.mBrushes[0]->mType, 0u);
  EXPECT_EQ(res.mBrushes[1]->mType, 1u);  // the last classname, matched ignoring case
  EXPECT_EQ(res.mBrushes[2]->mType, 3u);
  for (U32 i = 0; i < 3; i++) {
    EXPECT_EQ(res.mBrushes[i]->mStatus, U32(ConvexBrush::Good)) << i;
    // IDs run on across entities in reading order.
    EXPECT_EQ(res.mBrushes[i]->mID, i);
    EXPECT_EQ(res.mBrushes[i]->mFaces.mPolyList.size(), 6u) << i;
  }
  EXPECT_EQ(res.mBrushes[2]->mOwnerId, 2);
  // The bounds are relative to the brush as well; adding the transform's position gives the world
  // edge at 20.
  EXPECT_NEAR(res.mBrushes[2]->mBounds.min.x + res.mBrushes[2]->mTransform.getPosition().x, 20.0f,
              1e-4f);
  ASSERT_EQ(res.mEntities.size(), 4u);
  EXPECT_EQ(res.mWorldSpawn, res.mEntities[0]);
  EXPECT_EQ(res.mGeometryScale, 32.0f);
  // With two classname keys the classname field holds the last value, while getValue returns the
  // first one stored. Both properties are kept.
  EXPECT_STREQ(res.mEntities[1]->classname, "Detail");
  EXPECT_STREQ(res.mEntities[1]->getValue("classname"), "func_thing");
  // The whole output is compared, so this also shows that the patch is skipped without a message.
  EXPECT_EQ(printedText(), "InteriorMapResource::parseEntity() unknown entity light with brushes\n");
}

TEST_F(MapResTest, CollinearPointsMarkTheBrushAndAreReportedAfterReading) {
  std::string brush = mtest::boxBrush("quake", 0);
  // Both strings have nine characters, and find meets the top face first, so only one plane line
  // of the brush changes.
  brush.replace(brush.find("( 0 4 3 )"), 9, "( 8 0 3 )");  // top face: three points on a line
  // The key after the brush is there to show that the parser carries on behind a bad brush.
  const std::string text = "{\n\"classname\" \"worldspawn\"\n" + brush + "\"late\" \"key\"\n}\n";
  InteriorMapResource res;
  // A bad brush does not make reading fail; it stays in the list with its status set, and the
  // caller has to look at mStatus.
  ASSERT_TRUE(readMap(res, text));
  ASSERT_EQ(res.mBrushes.size(), 1u);
  const ConvexBrush* b = res.mBrushes[0];
  EXPECT_EQ(b->mStatus, 5u);
  EXPECT_TRUE(b->mFaces.mPoints.empty());  // never processed
  // Three points on a line have no plane of their own, so the face gets the fixed plane (1, 0, 0)
  // with distance 0.
  expectPlane(b->facePlane(0), 1, 0, 0, -0, "collinear face");
  EXPECT_EQ(res.mWorldSpawn->properties.size(), 2u);  // reading went on
  EXPECT_EQ(printedText(),
            "This brush was exported improperly with badly formed plane points. Please validate "
            "the brushes in your modelling tool before export.\n");
}

TEST_F(MapResTest, FileWithoutEntitiesGetsTheDefaultWorldSpawn) {
  // Nothing at all, a comment alone, and a key and value outside any entity: none of them opens an
  // entity, and none is an error.
  for (const char* text : {"", "// only a comment\n", "\"key\" \"value\"\n"}) {
    InteriorMapResource res;
    ASSERT_TRUE(readMap(res, text)) << text;
    ASSERT_EQ(res.mEntities.size(), 1u);
    EXPECT_EQ(res.mWorldSpawn, nullptr);  // made after reading, as no worldspawn was read
    const InteriorMapResource::Entity* e = res.mEntities[0];
    EXPECT_STREQ(e->classname, "worldspawn");
    // The order counts as well as the values, since the properties are compared by index.
    const char* expected[][2] = {{"classname", "worldspawn"}, {"detail_number", "0"},
                                 {"min_pixels", "250"},       {"geometry_scale", "1.0"},
                                 {"light_geometry_scale", "32.0"}, {"ambient_color", "0 0 0"},
                                 {"emergency_ambient_color", "0 0 0"}, {"mapversion", "220"}};
    ASSERT_EQ(e->properties.size(), 8u);
    for (U32 i = 0; i < 8; i++) {
      EXPECT_STREQ(e->properties[i].key, expected[i][0]);
      EXPECT_STREQ(e->properties[i].value, expected[i][1]);
    }
    EXPECT_TRUE(res.mBrushes.empty());
    EXPECT_EQ(res.mGeometryScale, 1.0f);
  }
}

// Refused texts end reading with false and one message; the last "}" without a line end and a
// zero texture scale are read.
TEST_F(MapResTest, RefusedAndMendedTexts) {
  // The cases below are made by damaging this one good map, so each differs from it in a single
  // place.
  const std::string box = boxMap("quake");
  std::string quake3 = box;
  // The 16 characters of the usual texture part give way to a form with a bracketed matrix in
  // front of the name.
  quake3.replace(quake3.find(" Brick 0 0 0 1 1"), 16, " ( ( 1 0 0 ) ( 0 1 0 ) ) Brick 0 0 0");
  std::string unclosedQuote = box;
  // The new text is one character shorter: the closing quote is gone, so the value runs into the
  // end of its line.
  unclosedQuote.replace(unclosedQuote.find("\"worldspawn\""), 12, "\"worldspawn");
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // Messages are compared whole, line numbers included, so a change in the layout of boxMap
  // changes them. Cutting at the last brace leaves just the entity open; cutting at the last
  // indented brace leaves both the brush and the entity open, which is why that case reports from
  // both levels.
  const Case cases[] = {
      {"quake 3", quake3,
       "The latest Quake 3 format is incompatible with this version of mapvelt. Please use an "
       "older format.\n"},
      {"long token", "{\n\"classname\" \"" + std::string(1500, 'w') + "\"\n}\n",
       "InteriorMapResource: token too long on line 1\n"},
      {"unclosed quote", unclosedQuote,
       "End of line reached before end of quote.  Quote started: (: 1)\n"},
      {"unclosed entity", box.substr(0, box.rfind('}')),
       "InteriorMapResource::parseEntity() not at the end of an entity - token is  line 10\n"},
      {"unclosed brush", box.substr(0, box.rfind("   }")),
       "InteriorMapResource::parseEntity() failure to parse to the end of a subobject\n"
       "InteriorMapResource::parseEntity() entity is worldspawn token is  line 9\n"
       "InteriorMapResource::parseEntity() not at the end of an entity - token is  line 9\n"},
  };
  for (const Case& c : cases) {
    // Starts the capture afresh, so each case sees its own messages and not those of the case
    // before.
    itest::tapOn();
    InteriorMapResource res;
    EXPECT_FALSE(readMap(res, c.text)) << c.name;
    EXPECT_EQ(printedText(), c.message) << c.name;
    // A second stream is needed because the first has been read from. This comes after the message
    // check, as reading the text again prints again.
    MemStream s(U32(c.text.size()), const_cast<char*>(c.text.data()), true, false);
    EXPECT_EQ(constructInteriorMAP(s), nullptr) << c.name;
  }

  // The worldspawn closed by the file's last character keeps its scale.
  {
    itest::tapOn();
    std::string text = box;
    text.replace(text.find("\"worldspawn\"\n"), 13, "\"worldspawn\"\n\"geometry_scale\" \"16\"\n");
    // Takes away the final line end, so the closing brace is the last byte and the parser meets
    // the end of the stream right behind it.
    text.pop_back();
    ASSERT_EQ(text.back(), '}');
    InteriorMapResource res;
    EXPECT_TRUE(readMap(res, text));
    EXPECT_EQ(res.mEntities.size(), 1u);
    EXPECT_EQ(res.mWorldSpawn, res.mEntities[0]);
    // Shows that the entity was finished properly: its geometry_scale was still applied although
    // the file stops at the brace.
    EXPECT_EQ(res.mGeometryScale, 16.0f);
    EXPECT_EQ(printedText(), "");
  }
  // A zero scale is taken as 1.
  {
    itest::tapOn();
    InteriorMapResource res;
    // Only the S scale is 0; T keeps its scale of 2, so its axis comes out as -0.5 and is not
    // affected by the mending.
    EXPECT_TRUE(readMap(res, boxMap("valve", "[ 1 0 0 0 ] [ 0 -1 0 0 ] 0 0 2")));
    const ConvexBrush::TexInfo& top = res.mBrushes[0]->mTexInfos[0];
    expectPlane(top.texGens[0], 1, 0, 0, 0, "zero scale S");
    expectPlane(top.texGens[1], 0, -0.5f, 0, 0, "zero scale T");
    // The stored scale is mended too, not just the divisor, so later code that uses it doesn't
    // meet the 0.
    EXPECT_EQ(top.scale[0], 1.0f);
    // Looked for within the output and not compared whole, because other faces with the same scale
    // may report their own lines.
    EXPECT_NE(printedText().find("InteriorMapResource: texture scale 0 on line 3 taken as 1\n"),
              std::string::npos)
        << printedText();
  }
}

TEST_F(MapResTest, WrittenMapReadsBackWithUnitAxes) {
  // The first brush has unequal scales and shifts, the second the defaults, and the second entity
  // carries an extra key that must survive the trip.
  const std::string text =
      "{\n\"classname\" \"worldspawn\"\n" + mtest::boxBrush("valve", 0, "[ 1 0 0 8 ] [ 0 -1 0 4 ] 0 2 4") +
      "}\n{\n\"classname\" \"detail\"\n\"name\" \"shelf\"\n" + mtest::boxBrush("valve", 10) + "}\n";
  InteriorMapResource res;
  ASSERT_TRUE(readMap(res, text));
  // Room for 65536 bytes, well beyond two small brushes. The stream writes straight into the
  // string, so it may not be resized until writing is over.
  std::string out(1 << 16, '\0');
  MemStream ws(U32(out.size()), out.data(), false, true);
  ASSERT_TRUE(res.write(ws));
  // Cuts the string to what was written; the zero bytes behind it would otherwise be searched and
  // read as part of the map.
  out.resize(ws.getPosition());
  EXPECT_EQ(out.substr(0, 2), "//");
  // The written file uses carriage return and line feed, and a blank line stands between the
  // opening comments and the first entity.
  EXPECT_NE(out.find("\r\n\r\n{\r\n   \"classname\" \"worldspawn\"\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("   \"name\" \"shelf\"\r\n"), std::string::npos);

  InteriorMapResource back;
  ASSERT_TRUE(readMap(back, out)) << out << printedText();
  EXPECT_EQ(back.mMapType, 1u);
  ASSERT_EQ(back.mBrushes.size(), 2u);
  EXPECT_EQ(back.mBrushes[1]->mType, 1u);
  for (U32 b = 0; b < 2; b++) {
    const ConvexBrush* x = res.mBrushes[b];
    const ConvexBrush* y = back.mBrushes[b];
    ASSERT_EQ(y->mStatus, U32(ConvexBrush::Good));
    ASSERT_EQ(y->mFaces.mPolyList.size(), 6u);
    // Compares world planes, as the local ones depend on where each brush has its origin. The
    // search over g lets the faces come back in another order.
    for (U32 f = 0; f < 6; f++) {
      PlaneF px, py;
      mTransformPlane(x->mTransform, Point3F(1, 1, 1), x->facePlane(f), &px);
      mTransformPlane(y->mTransform, Point3F(1, 1, 1), y->facePlane(f), &py);
      bool found = false;
      for (U32 g = 0; g < 6 && !found; g++) {
        PlaneF pg;
        mTransformPlane(y->mTransform, Point3F(1, 1, 1), y->facePlane(g), &pg);
        // Two planes match when their normals and their distances each differ by less than 1e-4.
        found = (pg - px).len() < 1e-4f && mFabs(pg.d - px.d) < 1e-4f;
      }
      EXPECT_TRUE(found) << "brush " << b << " face " << f;
      // Unit axes, the scale kept beside them.
      EXPECT_NEAR(Point3F(y->mTexInfos[f].texGens[0]).len() * y->mTexInfos[f].scale[0], 1.0f, 1e-5f);
      EXPECT_EQ(y->mTexInfos[f].scale[0], x->mTexInfos[f].scale[0]);
    }
  }
  // No geometry_scale was in the source text, so the map read back still has the default.
  EXPECT_EQ(back.mGeometryScale, 1.0f);
}

}  // namespace
