// The sun: its default light, the direction's limits, conforming, the ghost update through a
// real bit stream, and registration with a recording light manager table.
#include <math.h>

#include <vector>

#include "core/bitStream.h"
#include "scene/sceneHooks.h"
#include "terrain/sun.h"
#include "terrainTestEnv.h"

using namespace ttest;

namespace {

class SunTest : public TerrainTest {};

// A client copy: the ghost flag set as the connection sets it.
class GhostSun : public Sun {
public:
  GhostSun() { mNetworkFlags |= GhostFlag; }
};

Sun* addSun(const std::vector<std::pair<const char*, const char*>>& fields) {
  Sun* sun = new Sun;
  for (const auto& f : fields)
    sun->setDataField(StringTable->insert(f.first), nullptr, f.second);
  if (!sun->registerObject()) {
    delete sun;
    return nullptr;
  }
  return sun;
}

// Packs the server's initial block and unpacks it into a fresh client copy.
void sendTo(Sun* server, GhostSun* ghost) {
  std::vector<U8> buffer(256);
  BitStream out(buffer.data(), S32(buffer.size()));
  server->packUpdate(nullptr, Sun::InitialMask, &out);
  const S32 bits = out.getBitPosition();
  EXPECT_EQ(bits, 1 + 11 * 32 + 1);
  BitStream in(buffer.data(), (bits + 7) / 8);
  ghost->unpackUpdate(nullptr, &in);
  EXPECT_EQ(in.getBitPosition(), bits);
}

// What the recording table saw.
struct Seen {
  LightInfo* special = nullptr;
  U32 specialSlot = 99;
  LightInfo* global = nullptr;
  S32 filterZone = -5;
} gSeen;

LightingHooks::Table recordingHooks() {
  LightingHooks::Table h{};
  h.setSpecialLight = [](LightManager*, U32 type, LightInfo* light) {
    gSeen.specialSlot = type;
    gSeen.special = light;
  };
  h.registerGlobalLight = [](LightManager*, LightInfo* light) { gSeen.global = light; };
  // A filter that halves the colour, so the test sees it was applied.
  h.getFilteredLightColor = [](ColorF* color, ColorF* ambient, S32 zone) {
    gSeen.filterZone = zone;
    color->red *= 0.5f;
    ambient->green *= 0.5f;
  };
  return h;
}
const LightingHooks::Table kRecording = recordingHooks();

void expectNear(const Point3F& a, const Point3F& b, F32 tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace

TEST_F(SunTest, DirectionColoursAndGhostUpdate) {
  struct Case {
    const char* azimuth;
    const char* elevation;
    Point3F expected;
  };
  const F32 a359 = mDegToRad(359.0f);
  const Case cases[] = {
      // Defaults (azimuth 0, elevation 35): down and towards -y.
      {"0", "35", Point3F(0.0f, -0.8192f, -0.5736f)},
      // Azimuth above the limit is sent as 359 degrees.
      {"400", "0", Point3F(-sinf(a359), -cosf(a359), 0.0f)},
      // Straight down.
      {"0", "90", Point3F(0.0f, 0.0f, -1.0f)},
      // Elevation limited to 360: a full turn, the horizon towards -y again.
      {"90", "400", Point3F(-1.0f, 0.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.azimuth) + " " + c.elevation);
    Sun* server = addSun({{"azimuth", c.azimuth}, {"elevation", c.elevation}});
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->getType() & 0x2u, 0x2u);
    EXPECT_TRUE(server->isGhostable());
    GhostSun ghost;
    sendTo(server, &ghost);
    expectNear(ghost.getLight().mDirection, c.expected, 1e-4f);
    expectNear(server->getLight().mDirection, c.expected, 1e-4f);
    server->deleteObject();
  }

  // Colours outside 0..1 are conformed on the server before they are sent; the shadow flag and
  // the ambient travel as they are.
  Sun* server = addSun({{"color", "1.5 0.5 -1 1"}, {"ambient", "0.2 0.3 0.4 1"},
                        {"castsShadows", "0"}});
  ASSERT_NE(server, nullptr);
  GhostSun ghost;
  sendTo(server, &ghost);
  const LightInfo& light = ghost.getLight();
  EXPECT_EQ(light.mColor.red, 1.0f);
  EXPECT_EQ(light.mColor.green, 0.5f);
  EXPECT_EQ(light.mColor.blue, 0.0f);
  EXPECT_EQ(light.mColor.alpha, 1.0f);
  EXPECT_EQ(light.mAmbient.blue, 0.4f);  // whole F32 values, not bytes
  EXPECT_FALSE(light.mCastsShadows);
  EXPECT_EQ(light.mType, LightInfo::Vector);

  // An update without the initial bit carries nothing.
  std::vector<U8> buffer(16);
  BitStream out(buffer.data(), S32(buffer.size()));
  server->packUpdate(nullptr, 0, &out);
  EXPECT_EQ(out.getBitPosition(), 1);
}

TEST_F(SunTest, RegistersTheFilteredLightInTheSunSlotOrAsAShadowCaster) {
  Sun* server = addSun({{"color", "0.8 0.6 0.4 1"}, {"castsShadows", "0"}});
  ASSERT_NE(server, nullptr);
  GhostSun* ghost = new GhostSun;
  sendTo(server, ghost);
  ASSERT_TRUE(ghost->registerObject());
  ASSERT_NE(Sim::gLightSet, nullptr);
  EXPECT_NE(Sim::gLightSet->find(Sim::gLightSet->begin(), Sim::gLightSet->end(), ghost),
            Sim::gLightSet->end());

  LightingHooks::install(&kRecording);
  gSeen = Seen();
  ghost->registerLights(nullptr, false);
  EXPECT_EQ(gSeen.specialSlot, 0u);
  EXPECT_EQ(gSeen.special, &ghost->getRegisteredLight());
  EXPECT_EQ(gSeen.global, nullptr);
  EXPECT_EQ(gSeen.filterZone, 0);
  EXPECT_FLOAT_EQ(gSeen.special->mColor.red, 0.4f);  // filtered copy
  EXPECT_FLOAT_EQ(ghost->getLight().mColor.red, 0.8f);  // the sun's own light untouched
  EXPECT_FALSE(gSeen.special->mCastsShadows);  // ordinary drawing keeps the sent flag

  gSeen = Seen();
  ghost->registerLights(nullptr, true);
  EXPECT_EQ(gSeen.special, nullptr);
  ASSERT_EQ(gSeen.global, &ghost->getRegisteredLight());
  EXPECT_TRUE(gSeen.global->mCastsShadows);
  EXPECT_FALSE(ghost->getLight().mCastsShadows);
  LightingHooks::install(nullptr);

  ghost->deleteObject();
  EXPECT_EQ(Sim::gLightSet->find(Sim::gLightSet->begin(), Sim::gLightSet->end(), ghost),
            Sim::gLightSet->end());
}
