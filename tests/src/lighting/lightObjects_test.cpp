// The light objects and the volume light over a real local connection pair (the game tests'
// fixture, the lighting system's and the light objects' hooks installed, the particle engine up):
// the datablock and update streams, the registration table in both modes, the particle colour of
// a ghosted emitter node, the animation switches around a relight, the zone's change count, the
// spot direction and cone lines, the mount on a ghost, checked ghost indexes, and the volume
// light's quads as the device receives them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../game/connectionTestWorld.h"
#include "../game/gameTestEnv.h"
#include "../fx/wireSeed.h"
#include "../game/gameTestSupport.h"
#include "console/console.h"
#include "core/bitStream.h"
#include "fx/particle.h"
#include "fx/particleEmitter.h"
#include "fx/particleEmitterNode.h"
#include "game/clientObject.h"
#include "game/gameConnection.h"
#include "graphics/wiigl.h"
#include "lighting/lightManager.h"
#include "lighting/lightingModels.h"
#include "lighting/objects/lightObject.h"
#include "lighting/objects/volumeLight.h"
#include "scene/sceneHooks.h"
#include "scene/simPath.h"

// The volume light's vertices, recorded while `gRecording` (the link wraps the device call).
namespace {
bool gRecording = false;
std::vector<Point3F> gVertices;
}  // namespace
extern "C" void __real__Z13wiiglVertex3ffff(GLfloat x, GLfloat y, GLfloat z);
extern "C" void __wrap__Z13wiiglVertex3ffff(GLfloat x, GLfloat y, GLfloat z) {
  if (gRecording)
    gVertices.push_back(Point3F(x, y, z));
  __real__Z13wiiglVertex3ffff(x, y, z);
}

namespace {

class LightObjectTest : public GameTest {
protected:
  void SetUp() override {
    lightingInstallSceneHooks();
    lightObjectsInstallHooks();
    GameTest::SetUp();
    startConnectionTestWorld();
    particleEmittersInstallHooks();
    ParticleEngine::init();
    Con::evaluate("datablock ParticleData(Spark) { lifetimeMS = 32; };"
                  "datablock ParticleEmitterData(Sparks) { ejectionPeriodMS = 60000;"
                  " particles = \"Spark\"; };"
                  "datablock ParticleEmitterNodeData(NodeData) { timeMultiple = 1; };");
  }
  void TearDown() override {
    gEditingMission = false;
    // The ghosts go with the connection, before the sim's sets are torn down.
    if (client)
      client->deleteObject();
    GameTest::TearDown();
    ParticleEngine::destroy();
    EffectHooks::install(nullptr);
    WindHooks::install(nullptr);
    ResManager::destroy();
    LightObjectHooks::install(nullptr);
    LightingHooks::install(nullptr);
  }
  // A datablock `name` with `fields` and a light object `name`Obj on it with `objFields`.
  static qvLightObject* light(const std::string& name, const std::string& fields,
                              const std::string& objFields = "", const char* cls = "qvLightObject") {
    const std::string dataCls = std::string(cls) == "qvUniversalStaticLight"
                                    ? "qvUniversalStaticLightData"
                                    : "qvLightObjectData";
    Con::evaluate(("datablock " + dataCls + "(" + name + ") { LightOn = 1; " + fields + "};" +
                   "new " + cls + "(" + name + "Obj) { dataBlock = " + name +
                   "; position = \"1 2 3\"; " + objFields + "};")
                      .c_str());
    qvLightObject* obj = nullptr;
    Sim::findObject((name + "Obj").c_str(), obj);
    return obj;
  }
  void connect() {
    client = new GameConnection;
    client->registerObject();
    ASSERT_STREQ(client->connectLocal(), "");
    GameConnection::getLocalClientConnection()->activateGhosting();
    gameStep(400);
  }
  // The lights one registration gives on a fresh manager.
  static U32 registered(qvLightObject* l, bool staticLighting) {
    LightManager manager;
    l->registerLights(&manager, staticLighting);
    return manager.getGlobalLights().size();
  }

  GameConnection* client = nullptr;
};

// ---- streams -----------------------------------------------------------------------------------

TEST_F(LightObjectTest, TheDatablockStreamRoundTripsBitExactlyAfterTheFxLightRows) {
  qvLightObject* l = light(
      "Full", "StaticLight = 1; SpotLight = 1; SpotAngle = 45; AdvancedLightingModel = 0;"
              "EffectsDTSObjects = 0; CastsShadows = 0; ShadowRangeMin = 2; ShadowRangeMax = 9;"
              "ShadowFadeScale = 3; DiffuseRestrictZone = 1; AmbientRestrictZone = 1;"
              "LocalAmbientAmount = 0.25; SmoothSpotLight = 1; DoubleSidedAmbient = 1;"
              "LightingModelName = \"QV - Near Linear Fast Falloff (Lighting Pack)\";"
              "UseNormals = 0; MountPoint = -3; MountPosition = \"1 2 3\";"
              "MountRotation = \"0 0 1 90\";");
  ASSERT_NE(l, nullptr);
  qvLightObjectData* d = l->getObjectData();
  U8 a[2048] = {}, b[2048] = {}, base[2048] = {};
  BitStream out(a, sizeof(a));
  d->packData(&out);
  BitStream baseOut(base, sizeof(base));
  d->fxLightData::packData(&baseOut);
  // Ten bytes, five floats, MountPoint in 32 bits, then the name and the transform as coded alone.
  U8 scratch[1024] = {};
  BitStream alone(scratch, sizeof(scratch));
  alone.writeString(d->mLightingModelName);
  alone.writeAffineTransform(d->mMountTransform);
  EXPECT_EQ(out.getBitPosition() - baseOut.getBitPosition(),
            10 * 8 + 5 * 32 + 32 + alone.getBitPosition());

  qvLightObjectData copy;
  BitStream in(a, sizeof(a));
  copy.unpackData(&in);
  EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
  BitStream again(b, sizeof(b));
  copy.packData(&again);
  ASSERT_EQ(again.getBitPosition(), out.getBitPosition());
  EXPECT_EQ(memcmp(a, b, size_t(out.getPosition())), 0);
  EXPECT_EQ(copy.mMountPoint, -3);
  EXPECT_STREQ(copy.mLightingModelName, d->mLightingModelName);
  EXPECT_EQ(copy.mLightingModelName, d->mLightingModelName) << "read back interned";
  EXPECT_FLOAT_EQ(copy.mMountTransform.getPosition().y, 2.0f);
}

TEST_F(LightObjectTest, TheUpdateCarriesTheAttenuationAndTheIndexesOnlyUnderTheirBits) {
  qvLightObject* l = light("Upd", "", "ParticleColorAttenuation = 0.5;");
  ASSERT_NE(l, nullptr);
  const struct {
    U32 mask;
    S32 extraBits;  // after fxLight's part
  } cases[] = {{0, 3}, {qvLightObject::qvConfigChangeMask, 3 + 32},
               {qvLightObject::qvParticleMask, 4}, {qvLightObject::qvAttachmentMask, 4}};
  for (const auto& c : cases) {
    U8 buf[512] = {}, base[512] = {};
    BitStream out(buf, sizeof(buf));
    l->packUpdate(nullptr, c.mask, &out);
    BitStream baseOut(base, sizeof(base));
    l->fxLight::packUpdate(nullptr, c.mask, &baseOut);
    EXPECT_EQ(out.getBitPosition() - baseOut.getBitPosition(), c.extraBits) << "mask " << c.mask;
  }
}

// ---- registration ------------------------------------------------------------------------------

TEST_F(LightObjectTest, TheRegistrationTableInBothModesAndLightOnGatesEverything) {
  const struct {
    const char* fields;
    U32 frame, relight;
  } cases[] = {
      {"StaticLight = 0;", 1, 0},
      {"StaticLight = 1; EffectsDTSObjects = 1;", 1, 1},
      {"StaticLight = 1; EffectsDTSObjects = 0;", 0, 1},
      {"StaticLight = 0; LightOn = 0;", 0, 0},
      {"StaticLight = 1; LightOn = 0;", 0, 0},
      {"StaticLight = 0; Colour = \"0 0 0 1\";", 0, 0},  // black registers nothing
      {"StaticLight = 0; Colour = \"0 0 0.5 1\";", 1, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    qvLightObject* l = light("T" + std::to_string(n++), c.fields);
    ASSERT_NE(l, nullptr) << c.fields;
    EXPECT_EQ(registered(l, false), c.frame) << c.fields;
    EXPECT_EQ(registered(l, true), c.relight) << c.fields << " (relight)";
  }
  qvLightObject* off = light("Off", "", "Enable = 0;");
  EXPECT_EQ(registered(off, false), 0u);
}

TEST_F(LightObjectTest, TheRecordCopiesTheFieldsAndPicksTheModelNameAndType) {
  qvLightObject* l = light("Rec", "StaticLight = 1; CastsShadows = 0; ShadowRangeMax = 7;"
                                  "LocalAmbientAmount = 0.5; UseNormals = 0; Radius = 4;");
  ASSERT_EQ(registered(l, true), 1u);
  const LightInfo& r = l->getLightRecord();
  EXPECT_EQ(r.mType, LightInfo::SGStaticPoint);
  EXPECT_FALSE(r.mCastsShadows);
  EXPECT_FLOAT_EQ(r.mShadowRangeMax, 7.0f);
  EXPECT_FLOAT_EQ(r.mLocalAmbientAmount, 0.5f);
  EXPECT_FALSE(r.mUseNormals);
  EXPECT_FLOAT_EQ(r.mRadius, 4.0f);
  EXPECT_TRUE(r.mCacheable);
  EXPECT_STREQ(r.mLightingModel, qvLightingModels::qvGetAdvancedLightingModelName());

  qvLightObject* stock = light("Stock", "AdvancedLightingModel = 0;");
  ASSERT_EQ(registered(stock, false), 1u);
  EXPECT_STREQ(stock->getLightRecord().mLightingModel,
               qvLightingModels::qvGetStockLightingModelName());
  EXPECT_EQ(stock->getLightRecord().mType, LightInfo::Point);
  qvLightObject* named = light("Named", "LightingModelName = \"Mine\";");
  ASSERT_EQ(registered(named, false), 1u);
  EXPECT_STREQ(named->getLightRecord().mLightingModel, "Mine");

  // The universal static light is the same light under another class name.
  qvLightObject* u = light("Uni", "StaticLight = 1; EffectsDTSObjects = 0;", "",
                           "qvUniversalStaticLight");
  ASSERT_NE(u, nullptr);
  EXPECT_STREQ(u->getClassName(), "qvUniversalStaticLight");
  EXPECT_EQ(registered(u, false), 0u);
  EXPECT_EQ(registered(u, true), 1u);
}

TEST_F(LightObjectTest, ARelightSeesTheUnanimatedColourAndTheSwitchesAreRestored) {
  qvLightObject* l = light("Anim", "StaticLight = 1; Colour = \"0.25 0.5 0.125 1\"; Brightness = 2;"
                                   "AnimColour = 1; AnimBrightness = 1; AnimRadius = 1;"
                                   "MinColour = \"0 0 0 1\"; MaxColour = \"1 1 1 1\";"
                                   "RedKeys = \"Z\"; BrightnessKeys = \"A\"; RadiusKeys = \"A\";");
  ASSERT_EQ(registered(l, true), 1u);
  const ColorF& c = l->getLightRecord().mColor;
  EXPECT_FLOAT_EQ(c.red, 0.5f);
  EXPECT_FLOAT_EQ(c.green, 1.0f);
  EXPECT_FLOAT_EQ(c.blue, 0.25f);
  EXPECT_FLOAT_EQ(l->getLightRecord().mRadius, 10.0f);
  const qvLightObjectData* d = l->getObjectData();
  EXPECT_TRUE(d->mUseColour && d->mUseBrightness && d->mUseRadius);
  EXPECT_FALSE(d->mUseOffsets || d->mUseRotation);
  // Outside the relight the keys animate it: brightness key A is 0, so black, not registered.
  EXPECT_EQ(registered(l, false), 0u);
}

TEST_F(LightObjectTest, ASpotTurnedAboutXPointsAlongTheTurnedZAndDrawsItsConeOnlyWhileEditing) {
  qvLightObject* l = light("Spot", "SpotLight = 1; SpotAngle = 60;", "rotation = \"1 0 0 90\";");
  ASSERT_EQ(registered(l, false), 1u);
  const LightInfo& r = l->getLightRecord();
  EXPECT_EQ(r.mType, LightInfo::Spot);
  Point3F z;
  l->getTransform().getColumn(2, &z);
  EXPECT_NEAR(r.mDirection.x, z.x, 1e-5f);
  EXPECT_NEAR(r.mDirection.y, z.y, 1e-5f);
  EXPECT_NEAR(r.mDirection.z, z.z, 1e-5f);
  EXPECT_NEAR(mFabs(r.mDirection.y), 1.0f, 1e-5f) << "z turned onto the y axis";
  EXPECT_FLOAT_EQ(r.mSpotAngle, 60.0f);
  // The spot plane passes through the light with the normal against the direction.
  EXPECT_NEAR(r.mSpotPlane.distToPlane(r.mPos), 0.0f, 1e-5f);
  EXPECT_NEAR(mDot(Point3F(r.mSpotPlane.x, r.mSpotPlane.y, r.mSpotPlane.z), r.mDirection), -1.0f,
              1e-5f);

  l->renderObject(nullptr, nullptr);
  EXPECT_EQ(l->getLastConeLines(), 0u);
  gEditingMission = true;
  l->mEnable = false;  // fxLight's own drawing stays out of the way
  l->renderObject(nullptr, nullptr);
  EXPECT_EQ(l->getLastConeLines(), 5u);
}

TEST_F(LightObjectTest, ASpotAngleOutsideItsRangeIsClampedWithAWarningNamingTheBlock) {
  static std::vector<std::string> lines;
  lines.clear();
  Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { lines.push_back(line); });
  const struct {
    const char* value;
    F32 expect;
  } cases[] = {{"0", 0.001f}, {"-10", 0.001f}, {"400", 180.0f}, {"180", 180.0f}, {"30", 30.0f}};
  int n = 0;
  for (const auto& c : cases) {
    qvLightObject* l = light("Ang" + std::to_string(n++), std::string("SpotAngle = ") + c.value + ";");
    ASSERT_NE(l, nullptr);
    EXPECT_FLOAT_EQ(l->getObjectData()->mSpotAngle, c.expect) << c.value;
  }
  Con::setPrintTap(nullptr);
  size_t warned = 0;
  for (const std::string& line : lines)
    warned += line.rfind("qvLightObjectData(Ang", 0) == 0 && line.find("SpotAngle") != std::string::npos;
  EXPECT_EQ(warned, 3u) << "one warning for each value outside (0, 180]";
  EXPECT_EQ(lines.size() > 0 ? lines[0].rfind("qvLightObjectData(Ang0): SpotAngle 0 ", 0) : 1u, 0u);
}

// ---- on the local pair -------------------------------------------------------------------------

TEST_F(LightObjectTest, TheClientFindsItsZoneOnceAndAgainAfterAMove) {
  qvLightObject* server = light("Zone", "");
  connect();
  qvLightObject* ghost = GetClientObject<qvLightObject>(server);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(registered(ghost, false), 1u);
  EXPECT_EQ(ghost->getZone(), 0) << "the outdoor zone";
  const U32 first = ghost->getLightRecord().mChangeCount;
  EXPECT_EQ(registered(ghost, false), 1u);
  EXPECT_EQ(ghost->getLightRecord().mChangeCount, first);
  MatrixF m(true);
  m.setPosition(Point3F(5, 5, 5));
  ghost->setTransform(m);
  EXPECT_EQ(ghost->getZone(), -1);
  registered(ghost, false);
  EXPECT_EQ(ghost->getLightRecord().mChangeCount, first + 1);
  EXPECT_EQ(registered(server, false), 1u);
  EXPECT_EQ(server->getZone(), -1) << "the server copy looks up no zone";
}

TEST_F(LightObjectTest, AnEmitterNodeColoursTheLightByItsParticlesAndAnEmptyOneMakesItBlack) {
  Con::evaluate("new ParticleEmitterNode(Node) { dataBlock = NodeData; emitter = Sparks;"
                " position = \"0 0 0\"; };");
  qvLightObject* server =
      light("Part", "", "ParticleEmitterName = \"Node\"; ParticleColorAttenuation = 2;");
  ParticleEmitterNode* node = nullptr;
  ASSERT_TRUE(Sim::findObject("Node", node));
  connect();
  gameStep(200);  // the node's first particles (32 ms) are gone
  qvLightObject* ghost = GetClientObject<qvLightObject>(server);
  ParticleEmitterNode* nodeGhost = GetClientObject<ParticleEmitterNode>(node);
  ASSERT_NE(ghost, nullptr);
  ASSERT_NE(nodeGhost, nullptr);
  EXPECT_GT(ghost->getEmitterIndex(), -1) << "the index was sent once the node was ghosted";
  ParticleEmitter* emitter = nodeGhost->getEmitter();
  ASSERT_NE(emitter, nullptr);
  ASSERT_EQ(emitter->getParticleCount(), 0u);

  // Empty: (0, 0, 0, 1) x 2 is black, so nothing is registered.
  EXPECT_EQ(registered(ghost, false), 0u);

  emitter->emitParticles(Point3F(0, 0, 0), Point3F(0, 0, 1), 0.1f, Point3F(0, 0, 0), 3);
  ASSERT_EQ(emitter->getParticleCount(), 3u);
  const F32 reds[3] = {0.2f, 0.3f, 0.4f};
  int i = 0;
  for (Particle* p = emitter->getParticles(); p; p = p->next)
    p->color = {reds[i++], 0.1f, 0.0f, 1.0f};
  ASSERT_EQ(registered(ghost, false), 1u);
  const LightInfo& r = ghost->getLightRecord();
  EXPECT_TRUE(r.mParticleDriven);
  EXPECT_NEAR(r.mColor.red, 0.6f, 1e-5f);
  EXPECT_NEAR(r.mColor.green, 0.2f, 1e-5f);
  EXPECT_NEAR(r.mColor.alpha, 1.0f, 1e-5f) << "(1 + 3) / 3 x 2, clamped";

  // A bright particle: the channel is clamped to 1.
  emitter->getParticles()->color = {3.0f, 0.1f, 0.0f, 1.0f};
  ASSERT_EQ(registered(ghost, false), 1u);
  EXPECT_FLOAT_EQ(ghost->getLightRecord().mColor.red, 1.0f);
}

TEST_F(LightObjectTest, AGhostIndexOfAnotherClassIsIgnoredAndTheMountFollowsItsObject) {
  // The attached object is a plain GameBase (another light, not a shape): the light takes its
  // position.
  qvLightObject* carrier = light("Carrier", "", "position = \"7 8 9\";");
  qvLightObject* server = light("Mount", "Colour = \"1 0.2 0.2 1\";");
  ASSERT_NE(carrier, nullptr);
  Con::evaluate("MountObj.attachToObject(CarrierObj); MountObj.attachToObject(NoSuchThing);");
  EXPECT_EQ(server->getAttachedObject(), carrier);
  connect();
  qvLightObject* ghost = GetClientObject<qvLightObject>(server);
  qvLightObject* carrierGhost = GetClientObject<qvLightObject>(carrier);
  ASSERT_NE(ghost, nullptr);
  ASSERT_NE(carrierGhost, nullptr);
  EXPECT_TRUE(ghost->isAttached());
  EXPECT_EQ(ghost->getAttachedIndex(), server->getAttachedIndex());
  ASSERT_EQ(registered(ghost, false), 1u);
  EXPECT_NEAR((ghost->getLightRecord().mPos - Point3F(7, 8, 9)).len(), 0.0f, 1e-4f);
  // A client-side attach does nothing.
  ghost->detachFromObject();
  EXPECT_TRUE(ghost->isAttached());

  // The carrier deleted (its ghost with it): the light stays where it is, with no stale pointer
  // read.
  SimObjectPtr<qvLightObject> carrierCopy = carrierGhost;
  carrier->deleteObject();
  gameStep(100);
  ASSERT_TRUE(carrierCopy.isNull()) << "the ghost went with its object";
  EXPECT_EQ(ghost->getAttachedObject(), nullptr);
  ASSERT_EQ(registered(ghost, false), 1u);
  EXPECT_NEAR((ghost->getLightRecord().mPos - Point3F(7, 8, 9)).len(), 0.0f, 1e-4f);

  // An emitter index naming the light itself (not a node) is ignored: the animated colour stays.
  qvLightObject* other = light("NotANode", "", "ParticleEmitterName = \"MountObj\";");
  gameStep(100);
  qvLightObject* otherGhost = GetClientObject<qvLightObject>(other);
  ASSERT_NE(otherGhost, nullptr);
  EXPECT_EQ(otherGhost->getEmitterIndex(), -1) << "no index is sent for a non-node";
  ASSERT_EQ(registered(otherGhost, false), 1u);
  EXPECT_FALSE(otherGhost->getLightRecord().mParticleDriven);
  // A hostile update naming the light's own ghost as its emitter node: resolved, found to be no
  // node, ignored (and tried again at every registration).
  const S32 index = GameConnection::getLocalClientConnection()->getGhostIndex(server);
  ASSERT_GT(index, -1);
  U8 buf[512] = {};
  BitStream out(buf, sizeof(buf));
  other->fxLight::packUpdate(nullptr, 0, &out);
  out.writeFlag(false);  // no configuration
  out.writeFlag(true);   // the particle bit
  out.writeFlag(true);   // the node known
  out.writeInt(index, 12);
  out.writeFlag(false);  // no attachment
  BitStream in(buf, sizeof(buf));
  otherGhost->unpackUpdate(nullptr, &in);
  EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
  EXPECT_EQ(otherGhost->getEmitterIndex(), index);
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(registered(otherGhost, false), 1u);
    EXPECT_FALSE(otherGhost->getLightRecord().mParticleDriven);
    EXPECT_FLOAT_EQ(otherGhost->getLightRecord().mColor.green, 1.0f) << "the animated colour";
  }

  // Detached on the server: the ghost learns it.
  Con::evaluate("MountObj.detachFromObject();");
  gameStep(100);
  EXPECT_FALSE(ghost->isAttached());
  EXPECT_EQ(ghost->getAttachedIndex(), -1);
}

TEST_F(LightObjectTest, GroupLightsAreStaticOnAndEnabledLightObjectsOnly) {
  qvLightObject* st = light("G1", "StaticLight = 1;");
  qvLightObject* dyn = light("G2", "StaticLight = 0;");
  qvLightObject* off = light("G3", "StaticLight = 1; LightOn = 0;");
  EXPECT_EQ(LightObjectHooks::groupLight(st), &st->getLightRecord());
  EXPECT_EQ(LightObjectHooks::groupLight(dyn), nullptr);
  EXPECT_EQ(LightObjectHooks::groupLight(off), nullptr);
  EXPECT_TRUE(LightingHooks::isLightObject(dyn));
  SimObject* data = st->getObjectData();
  EXPECT_FALSE(LightingHooks::isLightObject(data));
}

// ---- volume light ------------------------------------------------------------------------------

TEST_F(LightObjectTest, TheVolumeLightDrawsTheFootAndTwoQuadsPerSheet) {
  Con::evaluate("datablock qvLightObjectData(VolData) { LightOn = 1; };"
                "new volumeLight(Vol) { dataBlock = VolData; };");
  volumeLight* v = nullptr;
  ASSERT_TRUE(Sim::findObject("Vol", v));
  const struct {
    S32 u, v;
    U32 quads;
  } cases[] = {{32, 32, 133}, {0, 7, 1}, {1, 0, 5}, {1, 1, 9}, {3, 2, 15}};
  for (const auto& c : cases) {
    v->setSubdivideU(c.u);
    v->setSubdivideV(c.v);
    gVertices.clear();
    gRecording = true;
    v->renderGL();
    gRecording = false;
    EXPECT_EQ(v->getLastQuadCount(), c.quads) << c.u << " x " << c.v;
    EXPECT_EQ(gVertices.size(), size_t(c.quads) * 4) << c.u << " x " << c.v;
  }
  // U 1, V 0: the foot, then the x sheets at +hx and -hx (the last first), none across y.
  v->setSubdivideU(1);
  v->setSubdivideV(0);
  gVertices.clear();
  gRecording = true;
  v->renderGL();
  gRecording = false;
  ASSERT_EQ(gVertices.size(), 20u);
  EXPECT_FLOAT_EQ(gVertices[4].x, 3.0f);
  EXPECT_FLOAT_EQ(gVertices[12].x, -3.0f);
  EXPECT_FLOAT_EQ(gVertices[4].y, -3.0f);
  // The tail runs away from the source at (0, 0, -8): from (3, -3, 0) along (3, -3, 8).
  const Point3F tail = gVertices[7];
  Point3F dir(3, -3, 8);
  dir.normalize();
  EXPECT_NEAR((tail - (Point3F(3, -3, 0) + dir * 15.0f)).len(), 0.0f, 1e-4f);

  // Hostile counts are clamped where they are set.
  v->setSubdivideU(-3);
  EXPECT_EQ(v->mSubdivideU, 0u);
  v->setSubdivideV(1 << 30);
  EXPECT_EQ(v->mSubdivideV, volumeLight::kMaxSubdivisions);
  // The object box: the full extents on both sides.
  v->setXextent(3);
  EXPECT_FLOAT_EQ(v->getObjBox().min.x, -3.0f);
  EXPECT_FLOAT_EQ(v->getObjBox().max.x, 3.0f);
  EXPECT_FLOAT_EQ(v->getObjBox().min.z, -15.0f);
}

TEST_F(LightObjectTest, TheVolumeLightUpdateCarriesTheWholeShaftEveryTime) {
  Con::evaluate("datablock qvLightObjectData(VolData) { LightOn = 1; };"
                "new volumeLight(Vol) { dataBlock = VolData; Texture = \"\"; lpDistance = 2;"
                " SubdivideU = 5; SubdivideV = 300; FootColour = \"1 0 0 0.5\"; position = \"1 2 3\"; };");
  volumeLight* v = nullptr;
  ASSERT_TRUE(Sim::findObject("Vol", v));
  EXPECT_EQ(v->mSubdivideV, 256u) << "the field is clamped too";
  connect();
  volumeLight* ghost = GetClientObject<volumeLight>(v);
  ASSERT_NE(ghost, nullptr);
  EXPECT_FLOAT_EQ(ghost->mlpDistance, 2.0f);
  EXPECT_EQ(ghost->mSubdivideU, 5u);
  EXPECT_EQ(ghost->mSubdivideV, 256u);
  EXPECT_NEAR(ghost->mFootColour.alpha, 0.5f, 1.0f / 255) << "sent in 8 bits";
  EXPECT_NEAR((ghost->getPosition() - Point3F(1, 2, 3)).len(), 0.0f, 1e-5f);
  // A masked-off update still carries the shaft: the same bits as a full one after the parts.
  U8 a[1024] = {}, b[1024] = {};
  BitStream none(a, sizeof(a)), base(b, sizeof(b));
  v->packUpdate(nullptr, 0, &none);
  v->qvLightObject::packUpdate(nullptr, 0, &base);
  EXPECT_GT(none.getBitPosition() - base.getBitPosition(), 4 * 32 + 2 * 32 + 2 * 32);
}

// ---- fuzz seeds --------------------------------------------------------------------------------

using wireseed::checkSeed;
using wireseed::seed;

// The updates carry the datablock's id, which counts the datablocks made before it in the
// process: the test starts the count again, so the forms do not depend on the tests run before.
TEST_F(LightObjectTest, FuzzSeedsAreTheWireFormsOfRealLights) {
  SimDataBlock::deleteAll();
  qvLightObject* l = light("Seed", "StaticLight = 1; SpotLight = 1; SpotAngle = 30;"
                                   "LightingModelName = \"Mine\"; MountPoint = 2;"
                                   "MountPosition = \"0 0 1\";",
                           "ParticleColorAttenuation = 0.5;");
  Con::evaluate("new volumeLight(SeedVol) { dataBlock = Seed; Texture = \"white.png\";"
                " SubdivideU = 4; SubdivideV = 3; };");
  volumeLight* v = nullptr;
  ASSERT_TRUE(l && Sim::findObject("SeedVol", v));
  checkSeed("corpus/light_object_ghost/datablock",
            seed(0, [l](BitStream& out) { l->getObjectData()->packData(&out); }));
  checkSeed("corpus/light_object_ghost/light-update",
            seed(1, [l](BitStream& out) { l->packUpdate(nullptr, 0xFFFFFFFFu, &out); }));
  checkSeed("corpus/light_object_ghost/volume-update",
            seed(2, [v](BitStream& out) { v->packUpdate(nullptr, 0xFFFFFFFFu, &out); }));
  // Counts no setter lets through, as a hostile peer would send them.
  v->mSubdivideU = 0xFFFFFFFDu;
  v->mSubdivideV = 0x80000000u;
  checkSeed("corpus/light_object_ghost/volume-hostile-counts",
            seed(2, [v](BitStream& out) { v->packUpdate(nullptr, 0, &out); }));
}

}  // namespace
