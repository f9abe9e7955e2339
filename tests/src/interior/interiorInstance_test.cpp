// Interior instances on the tool's two-rooms building and closed box, with the real resource
// manager, texture manager and GL-like device over a disc of the tool's files: the ghost update
// bit for bit, light switching through the network groups, the light animation arithmetic, point
// zones, inside scale, convexes, poly lists and the ambient sampling of the scene layer.
#include <gtest/gtest.h>

#include <math.h>

#include <map>
#include <set>
#include <vector>

#include "collision/concretePolyList.h"
#include "collision/convex.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "graphics/gBitmap.h"
#include "graphics/materialList.h"
#include "interior/interiorConvex.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "instanceWorld.h"
#include "interiorFixtures.h"
#include "interiorGhost.h"
#include "net/netConnection.h"
#include "scene/sceneGraph.h"
#include "../graphics/deviceStart.h"

namespace itest {
namespace {

// A plain client object standing over a point (for the ambient sampler).
class GhostProbe : public SceneObject {
public:
  // The ghost flag goes on in the constructor, so the object already counts as a client one when
  // it registers. The box reaches 0.1 to each side of the origin, which puts the probe's centre
  // exactly at its transform's position.
  GhostProbe() {
    mNetworkFlags |= GhostFlag;
    mObjBox = Box3F(Point3F(-0.1f, -0.1f, -0.1f), Point3F(0.1f, 0.1f, 0.1f), true);
  }
  // The base class goes first and a refusal there stops the add before the scene is touched;
  // onRemove undoes the two steps in the opposite order.
  bool onAdd() override {
    if (!SceneObject::onAdd())
      return false;
    addToScene();
    return true;
  }
  void onRemove() override {
    removeFromScene();
    SceneObject::onRemove();
  }
};

// Fixture that runs each test in its own instance world. Tests build server objects with server(),
// carry their state to client copies with sendUpdate(), and compare both ends.
class Instances : public InteriorTest {
protected:
  // LightSteps inherits this function, so gtest calls it once for each of the two suites; the
  // static flag keeps the engine start and the picture copies to a single run. A failed ASSERT
  // returns before the flag is set, so the next suite tries again.
  static void SetUpTestSuite() {
    static bool started = false;
    if (!started) {
      startInstanceSuite();
      ASSERT_NE(FrameAllocator::getHighWaterMark(), 0u) << "the engine basics start it";
      // The two copies give the skin test its pictures: a default one for the "skinwall.blnd"
      // material and one for the skin "winter". No picture is made for "spring", which that test
      // relies on.
      ASSERT_EQ(ToolFiles::folder->run("cp brick.png skinwall.blnd.png && "
                                       "cp floor.png skinwall.winter.png"),
                0);
    }
    started = true;
  }
  void SetUp() override {
    InteriorTest::SetUp();
    startInstanceWorld();
  }
  void TearDown() override {
    // The callback checks that no interior is still registered with the light map manager, so a
    // test that leaves a client copy behind shows up here. This is why tests delete their
    // registered ghosts themselves.
    stopInstanceWorld(nullptr, [] { EXPECT_EQ(gInteriorLMManager.getNumInteriors(), 0u); });
    InteriorTest::TearDown();
  }

  // The fields are set before registerObject(), because registering is what loads the interior
  // file and applies the settings. The result is that of the registration.
  static bool setFields(InteriorInstance* inst,
                        const std::vector<std::pair<const char*, const char*>>& fields) {
    for (const auto& f : fields)
      inst->setDataField(StringTable->insert(f.first), nullptr, f.second);
    return inst->registerObject();
  }
  // A server instance of a file; null when it does not add.
  InteriorInstance* server(const char* file,
                           std::vector<std::pair<const char*, const char*>> fields = {}) {
    // The file name goes in front, so it is set before the fields the caller passed.
    fields.insert(fields.begin(), {"interiorFile", file});
    InteriorInstance* inst = new InteriorInstance;
    // An object that failed to register is freed with plain delete; deleteObject() is for the
    // registered ones.
    if (!setFields(inst, fields)) {
      delete inst;
      return nullptr;
    }
    return inst;
  }
  // One update of `mask` from source into target; the bits written.
  static S32 sendUpdate(InteriorInstance* source, U32 mask, InteriorInstance* target,
                        std::vector<U8>* bytes = nullptr) {
    std::vector<U8> buffer(4096, 0);
    BitStream out(buffer.data(), S32(buffer.size()));
    source->packUpdate(nullptr, mask, &out);
    const S32 bits = out.getBitPosition();
    BitStream in(buffer.data(), S32(buffer.size()));
    target->unpackUpdate(nullptr, &in);
    EXPECT_EQ(in.getBitPosition(), bits);
    if (bytes)
      bytes->assign(buffer.begin(), buffer.begin() + (bits + 7) / 8);
    return bits;
  }
};

TEST_F(Instances, ServerObjectLoadsAndDescribesItself) {
  InteriorInstance* inst = server("two-rooms.dif");
  ASSERT_NE(inst, nullptr);
  // All four bits have to be present; the comparison masks off other type bits the object may
  // carry.
  const U32 types = 1u | 8u | 0x4000000u | 0x10000000u;
  EXPECT_EQ(inst->getTypeMask() & types, types);
  EXPECT_TRUE(inst->isGhostAlways());
  EXPECT_EQ(inst->getNumDetailLevels(), 1u);
  EXPECT_NE(inst->getCRC(), 0u);
  // The object box is taken over from detail level 0 unchanged, so the corners are compared
  // exactly.
  EXPECT_EQ(inst->getObjBox().min, inst->getDetailLevel(0)->getBoundingBox().min);
  EXPECT_EQ(inst->getObjBox().max, inst->getDetailLevel(0)->getBoundingBox().max);
  EXPECT_NE(inst->getVertexColorsNormal(0), nullptr);
  // There is one detail level, so index 1 is out of range and has to give null.
  EXPECT_EQ(inst->getVertexColorsNormal(1), nullptr);
  // Every light installed once: the hall's first state names its intensity maps.
  const InteriorInstance::LightInfo* li = inst->getLightInfo(0);
  ASSERT_NE(li, nullptr);
  ASSERT_EQ(li->lights.size(), 1u);
  EXPECT_FALSE(li->lights[0].active);
  ASSERT_FALSE(li->stateDataInfo.empty());
  EXPECT_NE(li->stateDataInfo[0].curMap, nullptr);
  // One animated light in one detail level makes one key, so the whole light state of this
  // building hangs on a single network bit.
  EXPECT_EQ(inst->getUpdateGrouper()->getNumKeys(), 1u);

  // The capture has to start before the failing load, or its message would be missed.
  tapOn();
  EXPECT_EQ(server("none.dif"), nullptr);
  EXPECT_NE(printedText().find("Unable to load interior: none.dif\n"), std::string::npos);
  EXPECT_STREQ(NetConnection::getLastError(), "Unable to load interior: none.dif");
  // The last error is shared by the whole process, so it is emptied before another test looks at
  // it.
  NetConnection::setLastError("%s", "");
}

TEST_F(Instances, InitialUpdateRoundTripsBitForBit) {
  InteriorInstance* inst =
      server("two-rooms.dif", {{"position", "1 2 3"}, {"rotation", "0 0 1 90"},
                               {"scale", "2 3 4"}, {"showTerrainInside", "1"},
                               {"useGLLighting", "1"}});
  ASSERT_NE(inst, nullptr);
  // Skin and alarm are changed after registration, so the update has to carry the current state
  // and not only the fields the object was created with.
  inst->setSkinBase("winter");
  inst->setAlarmMode(true);

  std::vector<U8> first, second;
  // This copy lives on the stack and is never registered, so the checks below see just what
  // unpackUpdate() stored.
  GhostInstance ghost;
  const S32 bits = sendUpdate(inst, InteriorInstance::InitMask, &ghost, &first);
  EXPECT_EQ(ghost.getCRC(), inst->getCRC());
  EXPECT_STREQ(ghost.getInteriorFileName(), "two-rooms.dif");
  EXPECT_TRUE(ghost.getShowTerrainInside());
  EXPECT_TRUE(ghost.inAlarmState());
  EXPECT_STREQ(ghost.getSkinBase(), "winter");
  EXPECT_TRUE(ghost.getUseGLLighting());
  EXPECT_TRUE(ghost.getClientUseGLLighting());
  // The client-side flag is derived while unpacking; the server object keeps its own at false even
  // though useGLLighting is set.
  EXPECT_FALSE(inst->getClientUseGLLighting());
  EXPECT_EQ(ghost.getScale(), Point3F(2, 3, 4));
  for (U32 i = 0; i < 16; i++)
    EXPECT_EQ(ghost.getTransform()[i], inst->getTransform()[i]) << i;
  // flag, CRC, name, flag, 19 floats, flag, skin, two empty datablock flags, flag.
  std::vector<U8> probe(256);
  // A string's length on the wire is decided by the stream, so both names are written to a scratch
  // stream and measured. The fixed parts come to 1 + 32 + 1 + 608 + 4 = 646 bits, where the 19
  // floats are the 16 of the matrix and the 3 of the scale.
  BitStream names(probe.data(), S32(probe.size()));
  names.writeString("two-rooms.dif");
  names.writeString("winter");
  EXPECT_EQ(bits, 1 + 32 + 1 + 19 * 32 + 1 + 1 + 1 + 1 + names.getBitPosition());
  // The copy writes the same bits again.
  GhostInstance again;
  // Packing the copy shows that no field was lost or altered on the way: anything dropped by the
  // first unpack would change these bytes.
  sendUpdate(&ghost, InteriorInstance::InitMask, &again, &second);
  EXPECT_EQ(first, second);
}

TEST_F(Instances, DeltaUpdateCarriesEveryPartInOrder) {
  InteriorInstance* inst = server("two-rooms.dif");
  ASSERT_NE(inst, nullptr);
  GhostInstance* ghost = ghostOf(inst);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->getLMHandle(), 1u);  // after the base set's entry 0
  EXPECT_EQ(ghost->getMaterialMaps().size(), 1u);

  MatrixF moved(true);
  moved.setPosition(Point3F(5, 6, 7));
  inst->setTransform(moved);
  inst->setAlarmMode(true);
  // Light names match without regard to case: "HALL" finds the light that is switched off further
  // down as "hall".
  inst->activateLight("HALL");
  inst->setSkinBase("winter");
  const U32 mask = InteriorInstance::TransformMask | InteriorInstance::AlarmMask | 0x8 |
                   InteriorInstance::SkinBaseMask | InteriorInstance::AudioMask;
  // The setters above raise each of these bits by themselves. Nothing touched the audio, so its
  // bit is missing here and is only added to the mask by hand to have that part written too.
  EXPECT_EQ(inst->getDirtyBits() & mask, mask & ~InteriorInstance::AudioMask);
  std::vector<U8> bytes;
  const S32 bits = sendUpdate(inst, mask, ghost, &bytes);
  std::vector<U8> probe(64);
  BitStream name(probe.data(), S32(probe.size()));
  // With a transform of 608 bits the total is 617 bits plus the skin name.
  name.writeString("winter");
  // flag 0, flag + 19 floats, alarm, light bit + one light, flag + skin, flag + two datablocks.
  EXPECT_EQ(bits, 1 + 1 + 19 * 32 + 1 + 2 + 1 + name.getBitPosition() + 1 + 2);
  EXPECT_EQ(ghost->getPosition(), Point3F(5, 6, 7));
  EXPECT_TRUE(ghost->inAlarmState());
  EXPECT_TRUE(ghost->getLightInfo(0)->lights[0].active);
  EXPECT_STREQ(ghost->getSkinBase(), "winter");

  // Nothing dirty: flag 0, no transform, the alarm, the light group's flag 0, no skin, no audio.
  EXPECT_EQ(sendUpdate(inst, 0, ghost), 1 + 1 + 1 + 1 + 1 + 1);
  EXPECT_TRUE(ghost->getLightInfo(0)->lights[0].active);
  // The light off again.
  inst->deactivateLight("hall");
  sendUpdate(inst, 0x8, ghost);
  EXPECT_FALSE(ghost->getLightInfo(0)->lights[0].active);
  ghost->deleteObject();
}

TEST_F(Instances, ClientRefusesAFileOfAnotherCRCAndAZeroScale) {
  InteriorInstance* inst = server("two-rooms.dif");
  ASSERT_NE(inst, nullptr);
  std::vector<U8> buffer(4096);
  BitStream out(buffer.data(), S32(buffer.size()));
  inst->packUpdate(nullptr, InteriorInstance::InitMask, &out);
  // Bits fill each byte from the lowest one up: bit 0 of the first byte is the initial flag and
  // bit 1 starts the CRC, so 0x2 changes the received CRC by exactly 1.
  buffer[0] ^= 0x2;  // the CRC's lowest bit, right after the initial flag
  BitStream in(buffer.data(), S32(buffer.size()));
  GhostInstance* ghost = new GhostInstance;
  // Unpacking accepts the altered CRC as it comes; the comparison with the local file is made when
  // the copy registers.
  ghost->unpackUpdate(nullptr, &in);
  EXPECT_EQ(ghost->getCRC(), inst->getCRC() ^ 1);
  // Emptied right before registering, so the text checked below can only come from that call.
  NetConnection::setLastError("%s", "");
  EXPECT_FALSE(ghost->registerObject());
  EXPECT_STREQ(NetConnection::getLastError(),
               "Local interior file 'two-rooms.dif' does not match version on server.");
  NetConnection::setLastError("%s", "");
  delete ghost;

  // A zero scale from script, and from the network, keeps the previous one.
  tapOn();
  inst->setDataField(StringTable->insert("scale"), nullptr, "0 1 1");
  EXPECT_EQ(inst->getScale(), Point3F(1, 1, 1));
  inst->setScale(Point3F(2, 2, 2));
  // A NaN is refused like a zero, and the scale falls back to the last accepted value, 2 2 2, not
  // to the default.
  inst->setScale(Point3F(1, NAN, 1));
  EXPECT_EQ(inst->getScale(), Point3F(2, 2, 2));
  // One message for each refused scale, and none for the valid one set between them.
  EXPECT_EQ(printed().size(), 2u);
}

TEST_F(Instances, SkinsSwapTheBlndMaterialsOfTheClientCopy) {
  // A skinnable material (name ending in ".blnd") with its default picture and a "winter" one
  // (the files are made with the tool's pictures).
  Resource<InteriorResource> res = ResourceManager->load("two-rooms.dif");
  MaterialList* materials = res->getDetailLevel(0)->getMaterialList();
  ASSERT_NE(materials, nullptr);
  const U32 wall = materials->push_back("skinwall.blnd");
  const U32 plain = 0;
  InteriorInstance* inst = server("two-rooms.dif");
  ASSERT_NE(inst, nullptr);
  GhostInstance* ghost = ghostOf(inst);
  ASSERT_NE(ghost, nullptr);
  // Reads the name from the ghost's own material list, not the shared one, since skins are applied
  // per client copy. A material without a name gives an empty string.
  const auto textureOf = [&](U32 index) {
    const char* name = ghost->getMaterialMaps()[0]->getMaterial(index).getName();
    return std::string(name ? name : "");
  };
  const std::string plainTexture = textureOf(plain);
  EXPECT_EQ(textureOf(wall), "skinwall.blnd") << "the default skin shows the .blnd picture";

  // The same skin in another case, and a name longer than a texture name can be: nothing sent.
  inst->clearMaskBits(0xFFFFFFFFu);
  inst->setSkinBase("BASE");
  tapOn();
  inst->setSkinBase(std::string(300, 'w').c_str());
  EXPECT_EQ(printed().size(), 1u) << "the long name is refused once";
  EXPECT_STREQ(inst->getSkinBase(), "base");
  EXPECT_EQ(inst->getDirtyBits(), 0u);

  inst->setSkinBase("winter");
  EXPECT_EQ(inst->getDirtyBits(), U32(InteriorInstance::SkinBaseMask));
  sendUpdate(inst, InteriorInstance::SkinBaseMask, ghost);
  // The skin name takes the place of the "blnd" ending: "skinwall.blnd" with "winter" becomes
  // "skinwall.winter".
  EXPECT_EQ(textureOf(wall), "skinwall.winter");
  EXPECT_EQ(textureOf(plain), plainTexture) << "only .blnd materials are skinned";
  // A skin without a picture falls back to the .blnd one.
  inst->setSkinBase("spring");
  sendUpdate(inst, InteriorInstance::SkinBaseMask, ghost);
  EXPECT_EQ(textureOf(wall), "skinwall.blnd");
  ghost->deleteObject();
}

TEST_F(Instances, TheClientCopyTakesItsDetailLevelAndRefusesOtherCommands) {
  InteriorInstance* inst = server("two-rooms.dif");
  ASSERT_NE(inst, nullptr);
  GhostInstance* ghost = ghostOf(inst);
  ASSERT_NE(ghost, nullptr);
  // Without a local connection the server's object keeps nothing; the copy takes the value.
  Con::executef(inst, 2, "setDetailLevel", "2");
  // -1 stands for no forced level.
  EXPECT_EQ(inst->getForcedDetailLevel(), -1);
  Con::executef(ghost, 2, "setDetailLevel", "0");
  EXPECT_EQ(ghost->getForcedDetailLevel(), 0);
  // Other commands on the copy are refused.
  tapOn();
  Con::executef(ghost, 2, "setAlarmMode", "On");
  Con::executef(ghost, 1, "magicButton");
  EXPECT_FALSE(ghost->inAlarmState());
  EXPECT_NE(printedText().find(
                "InteriorInstance: client objects may not receive console commands.  Ignored\n"),
            std::string::npos);
  // This text differs from the one above by a single space before "Ignored", so neither search can
  // be satisfied by the other message; both have to be printed.
  EXPECT_NE(printedText().find(
                "InteriorInstance: client objects may not receive console commands. Ignored\n"),
            std::string::npos);
  ghost->deleteObject();
}

TEST_F(Instances, GrouperSpreadsKeysOverEightBits) {
  // Bits 3 to 10 are available, which makes eight groups. Keys are dealt out in turn: key k lands
  // on bit 3 + k % 8, so the ninth (k = 8) shares 0x8 with the first and the tenth (k = 9) shares
  // 0x10 with the second.
  LightUpdateGrouper g(3, 10);
  for (U32 k = 0; k < 10; k++)
    g.addKey(InteriorInstance::makeUpdateKey(k / 4, k % 4));
  for (U32 k = 0; k < 10; k++)
    EXPECT_EQ(g.getKeyMask(InteriorInstance::makeUpdateKey(k / 4, k % 4)), 0x8u << (k % 8)) << k;
  // A key that was never added yields an empty mask, so it can mark nothing dirty.
  EXPECT_EQ(g.getKeyMask(InteriorInstance::makeUpdateKey(9, 9)), 0u);
  std::vector<U32> perBit;
  U32 bits = 0;
  for (LightUpdateGrouper::BitIterator it = g.begin(); it.valid(); ++it, bits++) {
    perBit.push_back(it.getNumKeys());
    EXPECT_EQ(it.getMask(), 1u << (3 + bits));
  }
  EXPECT_EQ(bits, 8u);
  EXPECT_EQ(perBit, (std::vector<U32>{2, 2, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(*g.begin().begin(), InteriorInstance::makeUpdateKey(0, 0));
  // The second key on the first bit is k = 8, that is the pair (8 / 4, 8 % 4) = (2, 0).
  EXPECT_EQ(g.begin().begin()[1], InteriorInstance::makeUpdateKey(2, 0));
}

TEST_F(Instances, ActivationSetsTheGroupBitOnce) {
  InteriorInstance* inst = server("two-rooms.dif");
  ASSERT_NE(inst, nullptr);
  inst->clearMaskBits(0xFFFFFFFFu);
  inst->activateLight("hall");
  EXPECT_EQ(inst->getDirtyBits(), 0x8u);
  inst->clearMaskBits(0xFFFFFFFFu);
  inst->activateLight("hall");
  // Switching on a light that is already on, or a name that does not exist, changes nothing and so
  // must not cost an update.
  inst->activateLight("nosuchlight");
  EXPECT_EQ(inst->getDirtyBits(), 0u);
  inst->deactivateLight("hall");
  EXPECT_EQ(inst->getDirtyBits(), 0x8u);
}

class LightSteps : public Instances {
protected:
  // The hall light of a fresh instance rewritten: type, duration and state times; colours
  // (255, 224, 160), (0, 0, 0) and, for a third state, (10, 20, 30).
  InteriorInstance* withLight(U32 type, U32 duration, std::vector<U32> times) {
    Resource<InteriorResource> res = ResourceManager->load("two-rooms.dif");
    Interior* it = res->getDetailLevel(0);
    Interior::AnimatedLight& light = it->animatedLights[0];
    light.flags = U16(type);
    light.duration = duration;
    if (times.size() == 3) {
      // The third state starts as a copy of an existing one, so everything but the colour stays
      // valid. It is appended to the end of the array, which only works because the hall's two
      // states are the last ones there: stateIndex + 2 must be the new entry.
      Interior::LightState third = it->lightStates[1];
      third.red = 10;
      third.green = 20;
      third.blue = 30;
      it->lightStates.push_back(third);
    }
    light.stateCount = U16(times.size());
    if (times.empty())
      light.stateIndex = 0x0FFFFFFF;  // an empty run the reader lets through: never read
    for (U32 i = 0; i < times.size(); i++)
      it->lightStates[light.stateIndex + i].activeTime = times[i];
    InteriorInstance* inst = server("two-rooms.dif");
    if (inst)
      inst->activateLight(0, 0);
    return inst;
  }
  static ColorI color(InteriorInstance* inst) { return inst->getLightInfo(0)->lights[0].curColor; }
};

// Alpha is checked too: a blend between states must leave the colour fully opaque.
bool sameColor(const ColorI& c, U8 r, U8 g, U8 b) {
  return c.red == r && c.green == g && c.blue == b && c.alpha == 255;
}

TEST_F(LightSteps, LoopBlendsBackToTheFirstStateOverTheLastSpan) {
  InteriorInstance* inst = withLight(Interior::TriggerableLoop, 1000, {0, 800});
  ASSERT_NE(inst, nullptr);
  // 400 of 800 gives half of (255, 224, 160); 127.5 rounds up to 128.
  inst->updateAllLights(400);  // half-way from state 0 to state 1
  EXPECT_TRUE(sameColor(color(inst), 128, 112, 80));
  // The last span runs from 800 to the end of the duration at 1000, so 900 is 100 / 200 of the way
  // back.
  inst->updateAllLights(500);  // 900: half-way from state 1 back to state 0
  EXPECT_EQ(inst->getLightInfo(0)->lights[0].curState, 1u);
  EXPECT_TRUE(sameColor(color(inst), 128, 112, 80));
  // After wrapping, 50 / 800 = 0.0625 of the way leaves 0.9375 of the first colour: 239, 210 and
  // 150.
  inst->updateAllLights(150);  // 1050 mod 1000 = 50
  EXPECT_EQ(inst->getLightInfo(0)->lights[0].curTime, 50u);
  EXPECT_TRUE(sameColor(color(inst), 239, 210, 150));
}

TEST_F(LightSteps, RampHoldsItsLastState) {
  InteriorInstance* inst = withLight(Interior::TriggerableRamp, 1000, {0, 800});
  ASSERT_NE(inst, nullptr);
  // 600 / 800 is three quarters of the way to black, so a quarter of the colour is left: 63.75
  // rounds to 64, then 56 and 40.
  inst->updateAllLights(600);
  EXPECT_TRUE(sameColor(color(inst), 64, 56, 40));
  // The time would reach 1100 but is held at the duration, and a ramp does not blend back to its
  // first state.
  inst->updateAllLights(500);
  EXPECT_EQ(inst->getLightInfo(0)->lights[0].curTime, 1000u);
  EXPECT_TRUE(sameColor(color(inst), 0, 0, 0));
  // Held: another step installs nothing.
  InteriorInstance::LightInfo* li = const_cast<InteriorInstance::LightInfo*>(inst->getLightInfo(0));
  // The marks left by the earlier steps are cleared, so a surface found invalid afterwards would
  // have been set by the idle step. The const_cast serves only this reset.
  li->surfaceInvalid.clear();
  inst->updateAllLights(500);
  for (U32 s = 0; s < li->surfaceInvalid.getSize(); s++)
    EXPECT_FALSE(li->surfaceInvalid.test(s)) << s;
}

TEST_F(LightSteps, FlickerPicksStatesByTheirShareOfTheDuration) {
  InteriorInstance* inst = withLight(Interior::TriggerableFlicker, 1000, {0, 100, 400});
  ASSERT_NE(inst, nullptr);
  // 99 is still short of the interval after which a new state is picked, so the time just adds up
  // and the first state stays.
  inst->updateAllLights(99);
  EXPECT_EQ(inst->getLightInfo(0)->lights[0].curTime, 99u);
  EXPECT_TRUE(sameColor(color(inst), 255, 224, 160));
  std::map<U32, U32> picked;
  const U32 steps = 4000;
  for (U32 k = 0; k < steps; k++) {
    // A step of 100 is enough for one pick, after which the time restarts at 0; every pass of this
    // loop therefore draws exactly once.
    inst->updateAllLights(100);
    const InteriorInstance::LightInfo::Light& l = inst->getLightInfo(0)->lights[0];
    EXPECT_EQ(l.curTime, 0u);
    picked[l.curState]++;
  }
  // 0..99, 100..399, 400..1000 of 1001 values.
  EXPECT_NEAR(picked[0] / F64(steps), 0.1, 0.03);
  // With 4000 draws the standard deviation of a share is below 0.008, so a tolerance of 0.03
  // leaves more than three deviations of room for chance.
  EXPECT_NEAR(picked[1] / F64(steps), 0.3, 0.03);
  EXPECT_NEAR(picked[2] / F64(steps), 0.6, 0.03);
}

TEST_F(LightSteps, StatesThatCannotAnimateAreRefusedOnce) {
  // The refused rows are, in order: no duration, two states at the same time, a loop whose last
  // state sits at the very end and so has no span to blend back over, a flicker with one state,
  // and no states. The ramp with a state at 1000 is accepted because it never blends back.
  struct Case {
    U32 type, duration;
    std::vector<U32> times;
    bool animates;
  } cases[] = {
      {Interior::TriggerableLoop, 0, {0, 500}, false},
      {Interior::TriggerableLoop, 1000, {0, 0}, false},
      {Interior::TriggerableLoop, 1000, {0, 1000}, false},
      {Interior::TriggerableRamp, 1000, {0, 1000}, true},
      {Interior::TriggerableFlicker, 1000, {0}, false},
      {Interior::TriggerableLoop, 1000, {}, false},
      {Interior::TriggerableLoop, 1000, {0, 500}, true},
  };
  for (const Case& c : cases) {
    // Each case needs a capture of its own: the valid ramp must show no warning although the case
    // before it printed one.
    tapOn();
    InteriorInstance* inst = withLight(c.type, c.duration, c.times);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->getLightInfo(0)->lights[0].animates, c.animates) << c.type << " " << c.duration;
    const size_t warned = printedText().find("Interior light hall: invalid states, not animated");
    EXPECT_EQ(warned != std::string::npos, !c.animates);
    // A refused light may still be stepped; its time has to stay at 0.
    inst->updateAllLights(300);
    if (!c.animates) {
      EXPECT_EQ(inst->getLightInfo(0)->lights[0].curTime, 0u);
    }
    // The instance has to go before the purge, since a resource in use is not dropped. The next
    // case must load the file anew: otherwise it would inherit the changed light, such as the huge
    // state index that the empty case leaves behind.
    inst->deleteObject();
    ResourceManager->purge();
  }
}

TEST_F(LightSteps, AlarmModeStepsOnlyAlarmLights) {
  Resource<InteriorResource> res = ResourceManager->load("two-rooms.dif");
  res->getDetailLevel(0)->animatedLights[0].flags = Interior::TriggerableLoop | 8;
  // Created with server() and not withLight(), so the light is never activated and any progress
  // below is due to the alarm alone.
  InteriorInstance* inst = server("two-rooms.dif");
  ASSERT_NE(inst, nullptr);
  const auto& light = inst->getLightInfo(0)->lights[0];
  EXPECT_TRUE(light.alarm);
  inst->updateAllLights(100);  // normal mode: an alarm light stays
  EXPECT_EQ(light.curTime, 0u);
  inst->setAlarmMode(true);
  inst->updateAllLights(100);  // alarm mode: it runs though not active
  EXPECT_FALSE(light.active);
  EXPECT_EQ(light.curTime, 100u);
}

TEST_F(Instances, PointZonesAndRegistration) {
  InteriorInstance* inst = server("two-rooms.dif");
  ASSERT_NE(inst, nullptr);
  ASSERT_TRUE(inst->isManagingZones());
  const U32 start = inst->getZoneRangeStart();
  EXPECT_EQ(inst->getPointZone(Point3F(5, 5, 2)), start);
  // Zone 0 is the outside. The building's own zones follow each other from the range start, so its
  // zone n answers as start + n - 1.
  EXPECT_EQ(inst->getPointZone(Point3F(15, 5, 2)), start + 1);
  EXPECT_EQ(inst->getPointZone(Point3F(30, 5, 2)), 0u);

  // The closed box: the outside and its room, so one zone of its own.
  InteriorInstance* box = server("box.dif", {{"position", "0 50 0"}});
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->isManagingZones());
  // The box stands at y = 50, so this world point is (4, 3, 2) in its own space.
  EXPECT_EQ(box->getPointZone(Point3F(4, 53, 2)), box->getZoneRangeStart());
  // The two rooms took two numbers, so the next range begins right after them.
  EXPECT_EQ(box->getZoneRangeStart(), start + 2);
  // No zones of its own: nothing registered, every point in zone 0.
  InteriorInstance* hulls = server("hulls.dif", {{"position", "0 100 0"}});
  ASSERT_NE(hulls, nullptr);
  EXPECT_FALSE(hulls->isManagingZones());
  EXPECT_EQ(hulls->getPointZone(Point3F(0, 100, 0)), 0u);
  // Surface zones: the zone manager's range, else the zone the instance stands in.
  Interior* rooms = inst->getDetailLevel(0);
  U32 zoned = 0;
  for (U32 s = 0; s < rooms->surfaceZone.size(); s++)
    if (rooms->surfaceZone[s] > -1) {
      // The stored surface zone counts from 0 within the instance's own range and only needs the
      // range start added; -1 marks a surface without one.
      EXPECT_EQ(inst->getSurfaceZone(s, rooms), U32(rooms->surfaceZone[s]) + start) << s;
      zoned++;
    }
  // Makes sure that the loop really compared something.
  EXPECT_NE(zoned, 0u);
  Interior* hullLevel = hulls->getDetailLevel(0);
  ASSERT_NE(hullLevel->surfaces.size(), 0u);
  ASSERT_NE(hulls->getNumCurrZones(), 0u);
  for (U32 s = 0; s < hullLevel->surfaces.size(); s++)
    EXPECT_EQ(hulls->getSurfaceZone(s, hullLevel), hulls->getCurrZone(0)) << s;
  // No alarm state: the mode stays off and nothing is sent.
  box->clearMaskBits(0xFFFFFFFFu);
  box->setAlarmMode(true);
  EXPECT_FALSE(box->inAlarmState());
  EXPECT_EQ(box->getDirtyBits(), 0u);
}

TEST_F(Instances, InsideScaleFallsOffNearTheEntrance) {
  InteriorInstance* inst = server("two-rooms.dif");
  ASSERT_NE(inst, nullptr);
  const Interior* it = inst->getDetailLevel(0);
  // The entrance portal: zone 1 to the outside, one fan.
  const Interior::Portal* entrance = nullptr;
  for (const Interior::Portal& p : it->portals)
    if (p.zoneFront == 0 || p.zoneBack == 0)
      entrance = &p;
  ASSERT_NE(entrance, nullptr);
  ASSERT_EQ(entrance->triFanCount, 1u);
  const Interior::TriFan& fan = it->windingIndices[entrance->triFanStart];
  Point3F centre(0, 0, 0);
  for (U32 w = 0; w < fan.windingCount; w++)
    centre += it->getPoint(it->windings[fan.windingStart + w]);
  centre /= F32(fan.windingCount);
  EXPECT_NEAR(centre.x, 5.0f, 1e-5f);

  // The scale is the distance to the entrance divided by the falloff distance. The last two rows
  // fit a default of 10 units: 1 / 10 = 0.1 and 8 / 10 = 0.8.
  struct Case {
    Point3F point;
    F32 scale;
  } cases[] = {
      {Point3F(15, 5, 2), 1.0f},                  // room 2: no portal to the outside
      {Point3F(30, 5, 2), 0.0f},                  // outside
      {Point3F(2, -0.2f, 2), 1.0f},               // in the wall
      {centre + Point3F(0, 1, 0), 0.1f},          // 1 unit inside the entrance
      {centre + Point3F(0, 8, 0), 0.8f},          // 8 units in
  };
  for (const Case& c : cases) {
    // Starts at a value no valid result can have, so a call that returns true without writing the
    // scale fails the comparison.
    F32 scale = -1;
    ASSERT_TRUE(inst->getPointInsideScale(c.point, &scale));
    EXPECT_NEAR(scale, c.scale, 1e-5f) << c.point.x << " " << c.point.y << " " << c.point.z;
  }
  // The variable is read at each query, so it takes effect on an existing instance: 1 unit over a
  // falloff of 2 gives 0.5.
  Con::setVariable("Interior::insideDistanceFalloff", "2");
  F32 scale = -1;
  ASSERT_TRUE(inst->getPointInsideScale(centre + Point3F(0, 1, 0), &scale));
  EXPECT_NEAR(scale, 0.5f, 1e-5f);
  Con::setVariable("Interior::insideDistanceFalloff", "");
}

TEST_F(Instances, ConvexesAreTheTouchedHullsOnce) {
  InteriorInstance* inst = server("two-rooms.dif", {{"position", "100 0 0"}, {"scale", "2 2 2"}});
  ASSERT_NE(inst, nullptr);
  const Interior* it = inst->getDetailLevel(0);
  // A box in the corner of room 1 (object space 0.5..1.5, 0.5..1.5, 0.5..1.5, touching nothing)
  // grown to reach the walls at x = 0 and y = 0 and the floor.
  const Box3F local(Point3F(-0.2f, -0.2f, -0.2f), Point3F(1.5f, 1.5f, 1.5f), true);
  // The instance is moved by 100 in x and scaled by 2, so the query box runs from 99.6 to 103 in x
  // and from -0.4 to 3 in y and z. buildConvex() has to bring it back to object space.
  const Box3F world(local.min * 2.0f + Point3F(100, 0, 0), local.max * 2.0f + Point3F(100, 0, 0),
                    true);
  std::set<S32> expected;
  // The expected hulls are found the slow way, by testing the box of each hull in the interior.
  for (U32 h = 0; h < it->convexHulls.size(); h++) {
    const Interior::ConvexHull& c = it->convexHulls[h];
    const Box3F hb(Point3F(c.minX, c.minY, c.minZ), Point3F(c.maxX, c.maxY, c.maxZ), true);
    if (hb.isOverlapped(local))
      expected.insert(S32(h));
  }
  ASSERT_FALSE(expected.empty());
  Convex asker;
  // The second pass asks for the same box again: hulls already on the asker's list must be reused,
  // not added twice. The multiset keeps duplicates, so the size check would expose them.
  for (int pass = 0; pass < 2; pass++) {
    inst->buildConvex(world, &asker);
    std::multiset<S32> got;
    CollisionWorkingList& wl = asker.getWorkingList();
    // The list is a ring whose head is the asker's own entry; reaching the head again is the end.
    for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl; itr = itr->wLink.mNext) {
      ASSERT_EQ(itr->mConvex->getType(), InteriorConvexType);
      const InteriorConvex* c = static_cast<const InteriorConvex*>(itr->mConvex);
      EXPECT_EQ(c->getObject(), inst);
      EXPECT_EQ(c->pInterior, it);
      got.insert(c->hullId);
    }
    EXPECT_EQ(std::set<S32>(got.begin(), got.end()), expected) << pass;
    EXPECT_EQ(got.size(), expected.size()) << pass;
  }
  // Far from the building: nothing more.
  const U32 before = U32(expected.size());
  inst->buildConvex(Box3F(Point3F(0, 0, 0), Point3F(1, 1, 1), true), &asker);
  U32 n = 0;
  for (CollisionWorkingList* itr = asker.getWorkingList().wLink.mNext;
       itr != &asker.getWorkingList(); itr = itr->wLink.mNext)
    n++;
  EXPECT_EQ(n, before);
  // Pointing the head at itself makes the ring empty before the asker goes out of scope.
  asker.getWorkingList().wLink.mNext = asker.getWorkingList().wLink.mPrev = &asker.getWorkingList();
}

TEST_F(Instances, PolyListAtTheDoorwayIsTheInteriorsInWorldSpace) {
  InteriorInstance* inst = server("two-rooms.dif", {{"position", "100 0 0"}, {"scale", "2 2 2"}});
  ASSERT_NE(inst, nullptr);
  Interior* it = inst->getDetailLevel(0);
  // The box spans the opening between the rooms around x = 10 and reaches 0.2 past its sides at y
  // = 4 and y = 6, so both side walls are caught.
  const Box3F local(Point3F(9.6f, 3.8f, 0.5f), Point3F(10.4f, 6.2f, 1.5f), true);
  const Box3F world(local.min * 2.0f + Point3F(100, 0, 0), local.max * 2.0f + Point3F(100, 0, 0),
                    true);
  ConcretePolyList got, expected;
  SphereF sphere;
  ASSERT_TRUE(inst->buildPolyList(&got, world, sphere));
  // The reference comes straight from the interior in object space, with an identity matrix and
  // unit scale. The instance's list must be the same polygons in the same order, only scaled and
  // moved.
  ASSERT_TRUE(it->buildPolyList(&expected, local, MatrixF(true), Point3F(1, 1, 1)));
  ASSERT_EQ(got.mPolyList.size(), expected.mPolyList.size());
  ASSERT_EQ(got.mIndexList.size(), expected.mIndexList.size());
  for (U32 i = 0; i < got.mIndexList.size(); i++) {
    // Vertices are compared through the index lists, so the order in which they are stored does
    // not matter.
    const Point3F& w = got.mVertexList[got.mIndexList[i]];
    const Point3F o = expected.mVertexList[expected.mIndexList[i]] * 2.0f + Point3F(100, 0, 0);
    EXPECT_NEAR((w - o).len(), 0.0f, 1e-4f) << i;
  }
  // Both doorway walls are among them.
  std::set<F32> yWalls;
  for (U32 i = 0; i < expected.mPolyList.size(); i++) {
    const PlaneF& p = expected.mPolyList[i].plane;
    // A normal almost parallel to y marks a wall across that axis, and the size of its plane
    // distance is then its y position. The sign is dropped because the two walls face each other.
    if (fabsf(p.y) > 0.99f)
      yWalls.insert(fabsf(p.d));
  }
  EXPECT_TRUE(yWalls.count(4.0f) && yWalls.count(6.0f));
}

TEST_F(Instances, AmbientSamplingReadsTheLightMapUnderAPoint) {
  InteriorInstance* inst = server("two-rooms.dif");
  ASSERT_NE(inst, nullptr);
  GhostInstance* ghost = ghostOf(inst);
  ASSERT_NE(ghost, nullptr);
  ghost->rebuildVertexColors();
  ASSERT_FALSE(ghost->getVertexColorsNormal(0)->empty());
  // Allocated on the heap, as deleteObject() at the end frees it.
  GhostProbe* probe = new GhostProbe;
  MatrixF at(true);
  at.setPosition(Point3F(5, 5, 2));
  probe->setTransform(at);
  ASSERT_TRUE(probe->registerObject());
  // Marked dirty so that the colour is sampled now and not taken from an earlier result.
  probe->mLightingInfo.mDirty = true;
  // Starts black, so a value near 0.502 can only have come from the sampler.
  ColorF ambient = {0, 0, 0, 0};
  ASSERT_TRUE(probe->getLightingAmbientColor(&ambient));
  EXPECT_TRUE(probe->mLightingInfo.mValid);
  // Room 1's light map is grey (128).
  EXPECT_NEAR(ambient.red, 128 / 255.0f, 0.01f);
  EXPECT_NEAR(ambient.green, 128 / 255.0f, 0.01f);
  EXPECT_NEAR(ambient.blue, 128 / 255.0f, 0.01f);
  probe->deleteObject();
  ghost->deleteObject();
}

}  // namespace
}  // namespace itest

