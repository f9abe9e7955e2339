// Key strings, fxLight's animation, corrections and registration, and the wire formats of
// fxLightData and fxLight, through the console and the real light manager, on a clock double.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../lighting/lightingTestEnv.h"
#include "wireSeed.h"
#include "console/console.h"
#include "core/bitStream.h"
#include "fx/fxKeyString.h"
#include "fx/fxLight.h"
#include "fx/fxSunLight.h"
#include "lighting/lightManager.h"
#include "scene/sceneState.h"
#include "scene/simPath.h"

namespace {

// Drives the lights through console script, a LightManager and BitStreams, and checks the key
// string functions beneath their animation. An fxLight is advanced by registering it with a
// manager after moving gRealNow, while the sun is stepped directly with AnimateSun and a time in
// seconds. The wire tests pack an object, unpack it into a ghost copy, pack that copy again and
// compare the two buffers. Both globals are what the installed clock double returns, so no test
// waits for real time; the tests move only gRealNow.
U32 gRealNow = 1000;
U32 gVirtualNow = 1000;
// The lambdas read the globals at each call, so moving gRealNow takes effect without installing
// the clock again. The object is static because installClock is given its address and it has to
// outlive the fixtures.
const FxKeys::Clock kClock = {[] { return gRealNow; }, [] { return gVirtualNow; }};

// ---- key strings -------------------------------------------------------------------------------

TEST(FxKeyStringTest, SyntaxCountsLettersOfEitherCaseAndRefusesAnythingElse) {
  // One bad character makes the whole count 0, not the length of the good part before it: "A1Z"
  // gives 0, not 1. '@' and '[' are the ASCII neighbours of 'A' and 'Z', so they catch a range
  // check that is off by one, and \xC1 is 'A' with the top bit set, which is negative where char
  // is signed.
  const struct {
    const char* keys;
    U32 count;
  } cases[] = {{"AZA", 3}, {"azA", 3}, {"M", 1},  {"", 0},    {nullptr, 0},
               {"A1Z", 0}, {"A Z", 0}, {"[", 0},  {"@", 0},   {"\xC1", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(FxKeys::checkKeySyntax(c.keys), c.count) << (c.keys ? c.keys : "(null)");
}

TEST(FxKeyStringTest, LerpKeyMapsLettersOnto25StepsAndNeverReadsPastTheEnd) {
  // M lies 12 letters after A, so it stands for 12/25 of the range: between 10 and 35 that is 10 +
  // 12 = 22. With two keys the values are blended, so a quarter of the way from A to Z over 0 to
  // 100 is 25.
  EXPECT_FLOAT_EQ(FxKeys::lerpKey("M", 0, 0, 10, 35, 0), 10 + 12.0f / 25 * 25);
  EXPECT_FLOAT_EQ(FxKeys::lerpKey("m", 0, 0, 0, 1, 0), 12.0f / 25);
  EXPECT_FLOAT_EQ(FxKeys::lerpKey("AZ", 0, 1, 0, 100, 0.25f), 25.0f);
  EXPECT_FLOAT_EQ(FxKeys::lerpKey("azA", 1, 2, 0, 1, 0.5f), FxKeys::lerpKey("AZA", 1, 2, 0, 1, 0.5f));
  // A stale count past a shorter string reads the string's last letter.
  EXPECT_FLOAT_EQ(FxKeys::lerpKey("Z", 5, 9, 0, 1, 0.5f), 1.0f);
  // With no letter to read, the result is the lower end of the range, here 7, whatever indices are
  // passed.
  EXPECT_FLOAT_EQ(FxKeys::lerpKey("", 3, 4, 7, 9, 0.5f), 7.0f);
}

// Folding must not be done by repeated subtraction: near 1e9 neighbouring floats are 64 apart, so
// taking 5 away changes nothing and such a loop would not end. A sum that is a whole number of
// cycles gives the cycle's length, so 4 + 6 over 5 is 5 and the last key is still shown, while 4 +
// 2 gives 1. A zero, negative or NaN time, or a NaN elapsed value, gives 0.
TEST(FxKeyStringTest, FoldingEndsForEveryTimeAndMatchesTheSubtractionLoop) {
  const F32 nan = std::numeric_limits<F32>::quiet_NaN();
  const struct {
    F32 elapsed, dt, time, expect;
  } cases[] = {
      {0, 1.25f, 5, 1.25f}, {4, 1, 5, 5},         // the end of a cycle is kept
      {4, 6, 5, 5},                                // two whole cycles end on the time, not 0
      {4, 2, 5, 1},         {0, 1e9f, 5, std::fmod(1e9f, 5.0f) == 0 ? 5.0f : std::fmod(1e9f, 5.0f)},
      {3, 1, 0, 0},         {3, 1, -2, 0},         {3, 1, nan, 0},  // hold key 0
      {nan, 1, 5, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FxKeys::foldElapsed(c.elapsed, c.dt, c.time), c.expect)
        << c.elapsed << " + " << c.dt << " over " << c.time;
}

TEST(FxKeyStringTest, StepsStayInsideTheString) {
  // The position is elapsed time multiplied by the rate in keys per second. Three keys over 5 s
  // have two intervals, hence 2 / 5 = 0.4, and 2.5 s lands exactly on key 1, leaving nothing to
  // blend.
  FxKeys::Step s = FxKeys::keyStep(2.5f, 0.4f, true, 3);  // position 1
  EXPECT_EQ(s.from, 1u);
  EXPECT_EQ(s.to, 1u);
  // 1.25 * 0.4 is position 0.5, halfway between keys 0 and 1. With interpolation off, the same
  // position stays on key 0 until position 1 is reached.
  s = FxKeys::keyStep(1.25f, 0.4f, true, 3);
  EXPECT_EQ(s.from, 0u);
  EXPECT_EQ(s.to, 1u);
  EXPECT_FLOAT_EQ(s.t, 0.5f);
  s = FxKeys::keyStep(1.25f, 0.4f, false, 3);
  EXPECT_EQ(s.to, 0u);
  EXPECT_EQ(s.t, 0.0f);
  // 4294967295 is what an unsigned 0 - 1 wraps to. With a count of 0 both indices must come back
  // as 0 despite the huge position.
  s = FxKeys::keyStep(5.0f, 4294967295.0f, true, 0);  // the sun's rate for no keys
  EXPECT_EQ(s.from, 0u);
  EXPECT_EQ(s.to, 0u);
  // Position 500 is far beyond three keys, so both indices are held at the last one, 2.
  s = FxKeys::keyStep(5.0f, 100.0f, true, 3);  // a rate older than the string
  EXPECT_EQ(s.from, 2u);
  EXPECT_EQ(s.to, 2u);
}

// ---- fxLight -----------------------------------------------------------------------------------

class FxLightTest : public LightingTest {
protected:
  // The time goes back to 1000 before the double is installed, so a test does not inherit the time
  // an earlier one reached. gVirtualNow needs no reset, as nothing here changes it.
  void SetUp() override {
    LightingTest::SetUp();
    gRealNow = 1000;
    FxKeys::installClock(&kClock);
  }
  // The base teardown runs first, so anything it triggers still reads the double; only then is the
  // clock taken out.
  void TearDown() override {
    LightingTest::TearDown();
    FxKeys::installClock(nullptr);
  }
  // A datablock L with `fields` and a server light on it.
  fxLight* light(const std::string& fields, const char* name = "L") {
    // The object is named after its datablock with "Obj" added, which is why scripts in the tests
    // address "LObj" for the light and "L" for its data. A test that makes several lights passes a
    // different name for each. If the script fails to create the object, obj stays null, so
    // callers check the result before using it.
    Con::evaluate(("datablock fxLightData(" + std::string(name) + ") {" + fields +
                   "}; new fxLight(" + name + "Obj) { dataBlock = " + name +
                   "; position = \"1 2 3\"; };")
                      .c_str());
    fxLight* obj = nullptr;
    Sim::findObject((std::string(name) + "Obj").c_str(), obj);
    return obj;
  }
  // One registration `ms` later on a fresh manager; the number of lights it got.
  U32 stepAt(fxLight* l, U32 ms, bool staticLighting = false) {
    // The milliseconds are added to the shared time, so successive calls accumulate. The manager
    // is new for each call, so the returned count holds just what this registration added and not
    // lights from earlier steps.
    gRealNow += ms;
    LightManager manager;
    l->registerLights(&manager, staticLighting);
    return manager.getGlobalLights().size();
  }
};

TEST_F(FxLightTest, AZAOverFiveSecondsRisesAndFallsWithAndWithoutInterpolation) {
  for (bool lerp : {true, false}) {
    const std::string name = lerp ? "Lerp" : "Step";
    fxLight* l = light(std::string("AnimColour = 1; MinColour = \"0 0 0 1\"; MaxColour = \"1 0.5 1 1\";") +
                           "LerpColour = " + (lerp ? "1" : "0") + ";",
                       name.c_str());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getAnimationColour().alpha, 1.0f) << "alpha 1 before the first whole copy";
    const struct {
      U32 dtMs;
      F32 red;
    } steps[] = {{0, 0}, {1250, lerp ? 0.5f : 0.0f}, {1250, 1}, {2500, 0}};
    // The times are increments. At 0.4 keys per second the running totals 0, 1.25, 2.5 and 5 s are
    // positions 0, 0.5, 1 and 2 in "AZA". Without interpolation 1.25 s still holds the first A, so
    // red is 0 there instead of 0.5. Green runs to a maximum of 0.5 and so is half of red
    // throughout.
    for (const auto& s : steps) {
      stepAt(l, s.dtMs);
      EXPECT_FLOAT_EQ(l->getAnimationColour().red, s.red) << name << " at +" << s.dtMs;
      EXPECT_FLOAT_EQ(l->getAnimationColour().green, s.red * 0.5f) << name;
    }
  }
}

TEST_F(FxLightTest, KeylessChannelsFallBackToTheirBaseValues) {
  // A channel that is on but has an invalid or empty key string gives its base value: Brightness
  // for brightness, MinRotation for rotation. A channel that is off behaves differently for
  // rotation, which is then 0 even though MinRotation is 40. The single key "M" is a constant
  // 12/25 at any time.
  const struct {
    const char* fields;
    F32 brightness, rotation;
  } cases[] = {
      {"AnimBrightness = 1; BrightnessKeys = \"A1Z\"; Brightness = 0.7;"
       "AnimRotation = 1; RotationKeys = \"A1Z\"; MinRotation = 12;", 0.7f, 12},
      {"AnimBrightness = 1; BrightnessKeys = \"\"; Brightness = 0.3;"
       "AnimRotation = 1; RotationKeys = \"\"; MinRotation = 40;", 0.3f, 40},
      {"AnimBrightness = 1; BrightnessKeys = \"M\"; AnimRotation = 0; MinRotation = 40;",
       12.0f / 25, 0},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string name = "K" + std::to_string(i++);
    fxLight* l = light(c.fields, name.c_str());
    ASSERT_NE(l, nullptr) << c.fields;
    stepAt(l, 700);
    EXPECT_FLOAT_EQ(l->getAnimationBrightness(), c.brightness) << c.fields;
    EXPECT_FLOAT_EQ(l->getAnimationRotation(), c.rotation) << c.fields;
  }
}

TEST_F(FxLightTest, SeparateColourKeysNeedAllThreeStringsAtTheRedPositions) {
  // The three strings are empty, shorter than the red one, and invalid because of the digit. Red
  // and green are all Z, so a channel animated on its own would move away from the base colour;
  // getting 0.25 for red shows that one unusable string drops the key path for the whole colour.
  const char* const blues[] = {"\"\"", "\"A\"", "\"A1A\""};
  int i = 0;
  for (const char* blue : blues) {
    const std::string name = "C" + std::to_string(i++);
    fxLight* l = light(std::string("AnimColour = 1; SingleColourKeys = 0; RedKeys = \"ZZZ\";"
                                   "GreenKeys = \"ZZZ\"; BlueKeys = ") +
                           blue + "; Colour = \"0.25 0.5 0.75 0.5\";",
                       name.c_str());
    ASSERT_NE(l, nullptr);
    stepAt(l, 100);
    const ColorF& c = l->getAnimationColour();
    EXPECT_FLOAT_EQ(c.red, 0.25f) << blue;
    EXPECT_FLOAT_EQ(c.blue, 0.75f) << blue;
    EXPECT_FLOAT_EQ(c.alpha, 0.5f) << blue << ": the whole colour, alpha included";
  }
  // With three usable strings of equal length the keys decide: Z gives red its maximum and A gives
  // green its minimum.
  fxLight* l = light("AnimColour = 1; SingleColourKeys = 0; RedKeys = \"Z\"; GreenKeys = \"A\";"
                     "BlueKeys = \"Z\";", "Full");
  ASSERT_NE(l, nullptr);
  stepAt(l, 100);
  EXPECT_FLOAT_EQ(l->getAnimationColour().red, 1);
  EXPECT_FLOAT_EQ(l->getAnimationColour().green, 0);
  EXPECT_EQ(l->getAnimationColour().alpha, 1.0f) << "the key path leaves the alpha";
}

TEST_F(FxLightTest, CorrectionsAtTheFirstStepAndAtReset) {
  // Corrections come in two stages. The distances and the blend mode are already changed when the
  // object exists: FarDistance -5 becomes 0.001, NearDistance 10, now beyond it, becomes 0, and
  // mode 7 becomes 0. Times of 0, -3 and 0.05 are raised to 0.1 in the datablock by the first
  // step, although the colour rate already uses 0.1: two intervals / 0.1 s = 20 keys per second.
  fxLight* l = light("ColourTime = 0; RotationTime = -3; OffsetTime = 0.05; FarDistance = -5;"
                     "NearDistance = 10; BlendMode = 7;");
  ASSERT_NE(l, nullptr);
  fxLightData* d = l->getLightData();
  EXPECT_FLOAT_EQ(d->mFarDistance, 0.001f);
  EXPECT_FLOAT_EQ(d->mNearDistance, 0.0f);
  EXPECT_EQ(d->mBlendMode, 0);
  EXPECT_FLOAT_EQ(l->getTimeScale(fxLight::ColourChannel), 2.0f / 0.1f);
  EXPECT_EQ(d->mColourTime, 0.0f) << "stored only by the first step";
  stepAt(l, 16);
  EXPECT_EQ(d->mColourTime, 0.1f);
  EXPECT_EQ(d->mRotationTime, 0.1f);
  EXPECT_EQ(d->mOffsetTime, 0.1f);
  EXPECT_EQ(d->mBrightnessTime, 5.0f);
  // The field is written directly, after the corrections made at creation, so the value stays bad
  // until reset() checks it again.
  d->mBlendMode = -1;
  Con::evaluate("LObj.reset();");
  EXPECT_EQ(d->mBlendMode, 0);
}

TEST_F(FxLightTest, RegistrationAdvancesTheAnimationButRegistersOnlyOutsideTheRelight) {
  fxLight* l = light("AnimRadius = 1; RadiusKeys = \"AZ\"; RadiusTime = 2; MinRadius = 0;"
                     "MaxRadius = 10; Colour = \"1 0.5 0.25 1\"; Brightness = 2;");
  ASSERT_NE(l, nullptr);
  // The static pass still moves the animation on: 0.5 s of a 2 s "AZ" cycle is a quarter of the
  // way, so the radius is 2.5 of 10. The next 500 ms bring it to halfway and 5, this time with a
  // light registered.
  EXPECT_EQ(stepAt(l, 500, true), 0u) << "a static relight gets no light";
  EXPECT_FLOAT_EQ(l->getElapsed(fxLight::RadiusChannel), 0.5f);
  EXPECT_FLOAT_EQ(l->getAnimationRadius(), 2.5f);
  EXPECT_EQ(stepAt(l, 500), 1u);
  EXPECT_FLOAT_EQ(l->getLight().mRadius, 5.0f);
  EXPECT_EQ(l->getLight().mType, S32(LightInfo::Point));
  EXPECT_EQ(l->getLight().mPos, Point3F(1, 2, 3));
  EXPECT_FLOAT_EQ(l->getLight().mColor.green, 1.0f) << "brightness multiplies red, green, blue";
  EXPECT_FLOAT_EQ(l->getLight().mColor.alpha, 1.0f);

  // Two switches with different effects: setEnable(0) stops both registration and animation, while
  // LightOn = 0 stops registration but lets the animation run. The disabled 500 ms are not lost,
  // because the next step measures from the last one taken: 1.0 + 1.0 = 2.0 s, the end of the
  // cycle, which is kept and not folded to 0.
  Con::evaluate("LObj.setEnable(0);");
  EXPECT_EQ(stepAt(l, 500), 0u);
  EXPECT_FLOAT_EQ(l->getElapsed(fxLight::RadiusChannel), 1.0f) << "disabled: no step";
  Con::evaluate("LObj.setEnable(1); L.LightOn = 0;");
  EXPECT_EQ(stepAt(l, 500), 0u);
  EXPECT_FLOAT_EQ(l->getElapsed(fxLight::RadiusChannel), 2.0f)
      << "the first step after the pause takes the whole time since the last one";

  // The whole set registers through the manager.
  Con::evaluate("L.LightOn = 1;");
  // A new manager collects the lights itself here, without a direct call to registerLights, and is
  // then asked about the light by the address of its own LightInfo.
  LightManager manager;
  manager.qvRegisterGlobalLights(false);
  EXPECT_TRUE(manager.qvIsGlobalLight(const_cast<LightInfo*>(&l->getLight())));
}

TEST_F(FxLightTest, OffsetsMoveTheLightInWorldAxesAndGrowTheBox) {
  fxLight* l = light("AnimOffsets = 1; OffsetKeys = \"Z\"; StartOffset = \"0 0 0\";"
                     "EndOffset = \"4 -2 0\";");
  ASSERT_NE(l, nullptr);
  // The quarter turn about z would swing the offset round if it were applied in object axes. The
  // expected position is the plain sum (1, 2, 3) + (4, -2, 0) = (5, 0, 3).
  Con::evaluate("LObj.rotation = \"0 0 1 90\";");
  stepAt(l, 10);
  EXPECT_EQ(l->getAnimationOffset(), Point3F(4, -2, 0));
  EXPECT_EQ(l->getAnimationPosition(), Point3F(5, 0, 3));
  // The box joins a half-unit box around the object's origin with the same box around the offset:
  // x runs from -0.5 to 4 + 0.5 and y from -2 - 0.5 to 0.5.
  EXPECT_EQ(l->getObjBox().min, Point3F(-0.5f, -2.5f, -0.5f));
  EXPECT_EQ(l->getObjBox().max, Point3F(4.5f, 0.5f, 0.5f));
}

TEST_F(FxLightTest, AStoredZeroTimeAndALongPauseEndAtOnce) {
  fxLight* l = light("AnimBrightness = 1; BrightnessKeys = \"AZ\";");
  ASSERT_NE(l, nullptr);
  // Written after creation, so the first step is what meets the NaN and has to store 0.1 in its
  // place.
  l->getLightData()->mBrightnessTime = std::numeric_limits<F32>::quiet_NaN();
  // The 32-bit time wraps from 1000 to 984 here, though an unsigned difference still yields the
  // full pause of about 4.29 million seconds. Folded over 0.1 s, it must end inside one cycle.
  stepAt(l, 0xFFFFFFF0u);
  EXPECT_EQ(l->getLightData()->mBrightnessTime, 0.1f);
  EXPECT_GE(l->getElapsed(fxLight::BrightnessChannel), 0.0f);
  EXPECT_LE(l->getElapsed(fxLight::BrightnessChannel), 0.1f);
}

TEST_F(FxLightTest, FlareSizeRampsBetweenNearAndFar) {
  fxLightData d;
  d.mNearSize = 3;
  d.mFarSize = 1;
  d.mNearDistance = 10;
  d.mFarDistance = 30;
  // The size is NearSize up to the near distance, FarSize from the far distance on, and linear
  // between them: at 25, three quarters of the way from 10 to 30, it is 3 - 0.75 * 2 = 1.5.
  const struct {
    F32 distance, size;
  } cases[] = {{0, 3}, {10, 3}, {20, 2}, {25, 1.5f}, {30, 1}, {300, 1}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(fxLight::flareRampSize(d, c.distance), c.size) << c.distance;
  // A constant size overrides the ramp; at distance 20 the ramp would have given 2.
  d.mConstantSizeOn = true;
  d.mConstantSize = 7;
  EXPECT_EQ(fxLight::flareRampSize(d, 20), 7.0f);
}

TEST_F(FxLightTest, WithoutAConnectionTheSightIsClosed) {
  fxLight* l = light("FlareOn = 1;");
  ASSERT_NE(l, nullptr);
  EXPECT_FALSE(l->TestLOS(Point3F(0, 10, 0), nullptr));
}

// The number of images the light gives a view from the origin along +y with every zone rendered.
U32 imagesFor(SceneObject* l) {
  // The state is given a count of 0 volumes, but a C++ array needs at least one element to provide
  // the pointer.
  static FogVolume none[1] = {};
  SceneState state(nullptr, gClientSceneGraph->getZoneEnd(), -1, 1, -0.75, 0.75, 1, 1000,
                   RectI(0, 0, 640, 480), Point3F(0, 0, 0), MatrixF(true), 500, 1000,
                   ColorF{0, 0, 0, 1}, 0, none, TextureHandle(), 1.0f);
  // Zones start from the base state and are marked as rendered, so an object is not left out
  // because of the zone it happens to be in.
  for (U32 z = 0; z < state.getNumZones(); z++) {
    SceneState::ZoneState& zs = state.getZoneState(z);
    zs = state.getBaseZoneState();
    zs.render = true;
  }
  // This replaces the object's own transform, so the position given in its script is gone after
  // the call.
  MatrixF ahead(true);
  ahead.setPosition(Point3F(0, 10, 0));
  l->setTransform(ahead);
  // The key grows with each call, so an object prepared before does not take the new state for one
  // it has already handled. Within a call the key stays the same, and the second prepRenderImage
  // must add no further image.
  static U32 key = 0;
  key++;
  l->prepRenderImage(&state, key, 0, false);
  l->prepRenderImage(&state, key, 0, false);  // once per state and key
  return state.getNumImages();
}

TEST_F(FxLightTest, WithoutAFlareOnlyTheEditedMissionGetsAnImage) {
  fxLight* off = light("FlareOn = 0;", "Off");
  fxLight* on = light("FlareOn = 1;", "On");
  ASSERT_TRUE(off && on);
  // The flag is global, so it is set explicitly before the first check and put back to false at
  // the end for the tests that follow.
  gEditingMission = false;
  EXPECT_EQ(imagesFor(off), 0u);
  EXPECT_EQ(imagesFor(on), 1u);
  gEditingMission = true;
  EXPECT_EQ(imagesFor(off), 1u);
  gEditingMission = false;
}

// ---- wire formats ------------------------------------------------------------------------------

// A light copy as the ghost stream makes it.
class GhostLight : public fxLight {
public:
  // The flag is set in the constructor so that the object is already a ghost when unpackUpdate
  // and, later, registerObject run on it.
  GhostLight() { mNetworkFlags = GhostFlag; }
};

TEST_F(FxLightTest, TheDatablockStreamRoundTripsBitForBit) {
  fxLight* l = light("LightOn = 0; Radius = 3.25; Brightness = 0.5; Colour = \"0.2 0.4 0.6 0.8\";"
                     "FlareOn = 1; FlareTP = 0; FlareBitmap = \"fx/flare\";"
                     "FlareColour = \"1 0 0 1\"; ConstantSizeOn = 1; ConstantSize = 2;"
                     "NearSize = 4; FarSize = 0.25; NearDistance = 5; FarDistance = 50;"
                     "FadeTime = 0.5; BlendMode = 2; AnimColour = 1; AnimBrightness = 0;"
                     "AnimRadius = 1; AnimOffsets = 1; AnimRotation = 1; LinkFlare = 0;"
                     "LinkFlareSize = 1; MinColour = \"0.1 0.1 0.1 1\"; MaxBrightness = 3;"
                     "MinRadius = 1; MaxRadius = 9; StartOffset = \"1 2 3\";"
                     "EndOffset = \"-1 -2 -3\"; MinRotation = 5; MaxRotation = 90;"
                     "SingleColourKeys = 0; RedKeys = \"ABC\"; GreenKeys = \"xyz\";"
                     "BlueKeys = \"\"; BrightnessKeys = \"Q\"; RadiusKeys = \"A1\";"
                     "OffsetKeys = \"ZZ\"; RotationKeys = \"AM\"; ColourTime = 1;"
                     "BrightnessTime = 2; RadiusTime = 3; OffsetTime = 4; RotationTime = 6;"
                     "LerpColour = 0; LerpBrightness = 1; LerpRadius = 0; LerpOffset = 1;"
                     "LerpRotation = 0;");
  ASSERT_NE(l, nullptr);
  fxLightData* d = l->getLightData();
  // Both buffers are zeroed and compared over their full size, so bytes beyond the packed data
  // match and any difference comes from the streams. The invalid "A1" and the empty BlueKeys are
  // included because strings have to travel as they were entered, not as checked.
  U8 a[1024] = {}, b[1024] = {};
  BitStream out(a, sizeof(a));
  d->packData(&out);
  ASSERT_FALSE(out.getError());
  // The first bytes as the table lays them: LightOn, Radius, Brightness.
  EXPECT_EQ(a[0], 0);
  // The float begins at byte 1 and is therefore unaligned, so it is copied out instead of being
  // read through a cast pointer.
  F32 radius;
  std::memcpy(&radius, a + 1, 4);
  EXPECT_EQ(radius, 3.25f);
  fxLightData copy;
  BitStream in(a, sizeof(a));
  copy.unpackData(&in);
  // Equal positions show that the reader consumed exactly what the writer produced; a field
  // missing on one side would shift everything packed after it.
  EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
  BitStream again(b, sizeof(b));
  copy.packData(&again);
  EXPECT_EQ(again.getBitPosition(), out.getBitPosition());
  EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0);
  EXPECT_STREQ(copy.mGreenKeys, "xyz");
  // Compares pointers, not text: the copy must hold the string table's own entry, not a pointer
  // into the stream buffer.
  EXPECT_EQ(copy.mGreenKeys, StringTable->insert("xyz")) << "interned";
  EXPECT_EQ(copy.mEndOffset, Point3F(-1, -2, -3));
  EXPECT_EQ(copy.mBlendMode, 2);
  EXPECT_FALSE(copy.mLerpRotation);
}

TEST_F(FxLightTest, TheUpdateCarriesTransformEnableAndIconSizeUnderTheConfigurationBit) {
  fxLight* l = light("LightOn = 1;");
  ASSERT_NE(l, nullptr);
  Con::evaluate("LObj.IconSize = 2.5; LObj.setEnable(0);");
  U8 a[512] = {}, b[512] = {};
  BitStream out(a, sizeof(a));
  l->packUpdate(nullptr, 0xFFFFFFFFu, &out);
  // Allocated on the heap because it is registered below and is then disposed of with
  // deleteObject.
  GhostLight* copy = new GhostLight;
  BitStream in(a, sizeof(a));
  copy->unpackUpdate(nullptr, &in);
  EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
  EXPECT_FALSE(copy->mEnable);
  EXPECT_EQ(copy->mIconSize, 2.5f);
  EXPECT_EQ(copy->getPosition(), Point3F(1, 2, 3));
  // Both sides share one process, so the id in the packet leads to the very datablock the server
  // light uses, which the next check compares by address.
  ASSERT_TRUE(copy->registerObject()) << "the datablock id resolves on the client side";
  EXPECT_EQ(copy->getLightData(), l->getLightData());
  EXPECT_FALSE(copy->getIconTexture().isValid()) << "no icon on the test disc";
  BitStream again(b, sizeof(b));
  copy->packUpdate(nullptr, 0xFFFFFFFFu, &again);
  EXPECT_EQ(again.getBitPosition(), out.getBitPosition());
  EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0);

  // Without the configuration bit (or GameBase's), only the flags travel.
  U8 c[64] = {};
  BitStream quiet(c, sizeof(c));
  l->packUpdate(nullptr, 0, &quiet);
  EXPECT_LE(quiet.getBitPosition(), 3);
  copy->deleteObject();
}

}  // namespace

// ---- the sun flare -----------------------------------------------------------------------------

namespace {

class FxSunTest : public FxLightTest {
protected:
  fxSunLight* sun(const std::string& fields, const char* name = "Sun") {
    // LockToRealSun = 0 stands before the caller's fields, so a test can turn the lock on again in
    // its own fields: the later assignment wins.
    Con::evaluate(("new fxSunLight(" + std::string(name) + ") { LockToRealSun = 0;" + fields +
                   "};")
                      .c_str());
    fxSunLight* s = nullptr;
    Sim::findObject(name, s);
    if (s)
      s->reset();  // key counts and rates, as a client copy takes them from every update
    return s;
  }
};

// A sun copy as the ghost stream makes it.
class GhostSun : public fxSunLight {
public:
  // As with GhostLight, the flag has to be in place before the first unpackUpdate.
  GhostSun() { mNetworkFlags = GhostFlag; }
};

TEST_F(FxSunTest, DirectionsFoldOverTheTopAndAreLimited) {
  // An elevation beyond 90 goes over the top and down the other side: 100 becomes 180 - 100 = 80
  // with the azimuth turned by 180, so 300 becomes 480 - 360 = 120. An azimuth outside the range
  // is limited, not wrapped: 400 gives 359, not 40, and -20 gives 0.
  const struct {
    F32 azimuth, elevation, drawnAzimuth, drawnElevation;
  } cases[] = {{10, 100, 190, 80},  {300, 100, 120, 80}, {0, -100, 180, -80},
               {400, 30, 359, 30},  {-20, 30, 0, 30},    {90, 0, 90, 0}};
  for (const auto& c : cases) {
    F32 az, el;
    const Point3F d = fxSunLight::sunDirection(c.azimuth, c.elevation, &az, &el);
    EXPECT_FLOAT_EQ(az, c.drawnAzimuth) << c.azimuth << " / " << c.elevation;
    EXPECT_FLOAT_EQ(el, c.drawnElevation) << c.azimuth << " / " << c.elevation;
    // Azimuth is measured from +y towards +x, so sine goes with x and cosine with y; at azimuth 90
    // and elevation 0 the direction is +x.
    const F32 r = F32(M_PI) / 180.0f;
    EXPECT_NEAR(d.x, std::sin(az * r) * std::cos(el * r), 1e-5f);
    EXPECT_NEAR(d.y, std::cos(az * r) * std::cos(el * r), 1e-5f);
    EXPECT_NEAR(d.z, std::sin(el * r), 1e-5f);
  }
}

TEST_F(FxSunTest, ChannelsFollowTheirKeysAndFallBackWithoutThem) {
  fxSunLight* s = sun("AnimRotation = 1;");  // "AZA" over 5 s, 0 .. 359
  ASSERT_NE(s, nullptr);
  const struct {
    F32 dt, rotation;
  } steps[] = {{0, 0}, {1.25f, 179.5f}, {1.25f, 359}, {1.25f, 179.5f}, {1.25f, 0}};
  for (const auto& st : steps) {
    s->AnimateSun(st.dt);
    EXPECT_FLOAT_EQ(s->getAnimationRotation(), st.rotation) << "after +" << st.dt;
  }
  // Fields set by script need a reset() before the next step, since key counts and rates are
  // worked out there. At 0.4 keys per second, 2.4 s is position 0.96 and still holds A; another
  // 0.2 s gives 1.04 and jumps to Z.
  Con::evaluate("Sun.LerpRotation = 0; Sun.reset();");
  s->AnimateSun(2.4f);
  EXPECT_FLOAT_EQ(s->getAnimationRotation(), 0) << "steps hold the earlier key";
  s->AnimateSun(0.2f);
  EXPECT_FLOAT_EQ(s->getAnimationRotation(), 359);

  const struct {
    const char* keys;
    F32 rotation;
  } keys[] = {{"M", 12 * 359.0f / 25}, {"m", 12 * 359.0f / 25}, {"", 7}, {"A1Z", 7}};
  for (const auto& k : keys) {
    Con::evaluate((std::string("Sun.MinRotation = 7; Sun.RotationKeys = \"") + k.keys +
                   "\"; Sun.reset();")
                      .c_str());
    s->AnimateSun(1.0f);
    // MinRotation is now 7, so M gives 7 + 12 * (359 - 7) / 25 = 175.96. The empty and the invalid
    // string both fall back to MinRotation itself.
    const F32 expect = k.keys[0] == 'M' || k.keys[0] == 'm' ? 7 + 12 * 352.0f / 25 : k.rotation;
    EXPECT_FLOAT_EQ(s->getAnimationRotation(), expect) << k.keys;
  }
  Con::evaluate("Sun.AnimRotation = 0;");
  s->AnimateSun(1.0f);
  EXPECT_EQ(s->getAnimationRotation(), 0.0f);
  EXPECT_EQ(s->getAnimationSize(), 1.0f) << "size off: FlareSize";
}

TEST_F(FxSunTest, SeparateColourKeysWithAnEmptyBlueFallBackToTheColour) {
  fxSunLight* s = sun("AnimColour = 1; SingleColourKeys = 0; RedKeys = \"Z\"; GreenKeys = \"Z\";"
                      "BlueKeys = \"\"; Colour = \"0.5 0.25 1 0.5\"; Brightness = 2;");
  ASSERT_NE(s, nullptr);
  // The fallback colour is multiplied by Brightness 2 in red and green, 0.5 to 1 and 0.25 to 0.5,
  // while alpha stays 0.5.
  s->AnimateSun(0.5f);
  EXPECT_FLOAT_EQ(s->getAnimationColour().red, 1.0f) << "Colour times the brightness";
  EXPECT_FLOAT_EQ(s->getAnimationColour().green, 0.5f);
  EXPECT_FLOAT_EQ(s->getAnimationColour().alpha, 0.5f);
}

TEST_F(FxSunTest, SettersKeepPositiveTimesAndAZeroStoredTimeHoldsTheFirstKey) {
  fxSunLight* s = sun("AnimSize = 1; SizeKeys = \"ZA\";");
  ASSERT_NE(s, nullptr);
  // The setters ignore zero and negative times and keep the 5 s already there. Assigning the field
  // in script, as done below with SizeTime, bypasses that check, and the step must then cope with
  // a time of 0 by holding elapsed at 0.
  Con::evaluate("Sun.setSizeTime(0); Sun.setRotationTime(-1); Sun.setColourTime(2);");
  EXPECT_EQ(s->mSizeTime, 5.0f);
  EXPECT_EQ(s->mRotationTime, 5.0f);
  EXPECT_EQ(s->mColourTime, 2.0f);
  Con::evaluate("Sun.SizeTime = 0; Sun.reset();");
  s->AnimateSun(1e9f);
  EXPECT_EQ(s->getElapsed(fxSunLight::SizeChannel), 0.0f);
  EXPECT_FLOAT_EQ(s->getAnimationSize(), 1.0f) << "key 0, Z";
  // The elevation is stored as given, 100, and not folded; folding belongs to sunDirection. The
  // colour setter takes three values and sets alpha to 1.
  Con::evaluate("Sun.setFlareColour(0.5, 0.25, 0); Sun.setSunElevation(100);");
  EXPECT_EQ(s->mColour.alpha, 1.0f);
  EXPECT_EQ(s->mColour.green, 0.25f);
  EXPECT_EQ(s->mSunElevation, 100.0f);
}

TEST_F(FxSunTest, LockedToTheRealSunTheFieldsFollowTheLightManagersSlotZero) {
  fxSunLight* s = sun("LockToRealSun = 1; SunAzimuth = 33; SunElevation = 44;");
  ASSERT_NE(s, nullptr);
  LightManager* lights = gClientSceneGraph->getLightManager();
  ASSERT_NE(lights, nullptr);
  // This manager belongs to the client scene graph and is shared, so the slot is emptied first to
  // make the case without a sun certain.
  lights->qvSetSpecialLight(LightManager::slSunLightType, nullptr);
  EXPECT_EQ(imagesFor(s), 2u);
  EXPECT_EQ(s->mSunAzimuth, 33.0f) << "no sun: the fields stay";
  LightInfo sunLight;
  // A light's direction points away from the sun, so the vector towards the sun is negated here,
  // and the object has to turn it round again to read back azimuth 90 and elevation 45.
  sunLight.mDirection = -fxSunLight::sunDirection(90, 45);  // the way the light travels
  lights->qvSetSpecialLight(LightManager::slSunLightType, &sunLight);
  // Called for its effect, not its count: preparing the image is what copies the real sun's angles
  // into the fields.
  imagesFor(s);
  EXPECT_NEAR(s->mSunAzimuth, 90.0f, 1e-3f);
  EXPECT_NEAR(s->mSunElevation, 45.0f, 1e-3f);
  // sunLight is a local variable whose address was given to the shared manager, so the slot must
  // be emptied before it goes out of scope.
  lights->qvSetSpecialLight(LightManager::slSunLightType, nullptr);
}

TEST_F(FxSunTest, TheUpdateRoundTripsBitForBitAndTheCopyResetsABadBlendMode) {
  fxSunLight* s = sun("LocalFlareBitmap = \"a\"; RemoteFlareBitmap = \"\"; SunAzimuth = 12.5;"
                      "FlareTP = 0; Colour = \"1 0.5 0 1\"; FadeTime = 0.25; AnimSize = 1;"
                      "LerpAzimuth = 0; MinElevation = -10; ElevationKeys = \"QRS\";"
                      "ElevationTime = 3; LockToRealSun = 1; position = \"1 2 3\";");
  ASSERT_NE(s, nullptr);
  Con::evaluate("Sun.setBlendMode(5);");
  EXPECT_EQ(s->mBlendMode, 5) << "the server keeps it";
  U8 a[1024] = {}, b[1024] = {};
  BitStream out(a, sizeof(a));
  // A result of 0 means that no mask bits are left to be sent again later.
  EXPECT_EQ(s->packUpdate(nullptr, 0xFFFFFFFFu, &out), 0u);
  GhostSun copy;
  BitStream in(a, sizeof(a));
  copy.unpackUpdate(nullptr, &in);
  EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
  EXPECT_EQ(copy.mBlendMode, 0) << "reset on the copy";
  EXPECT_STREQ(copy.mElevationKeys, "QRS");
  EXPECT_EQ(copy.getKeyCount(fxSunLight::ElevationKeys), 3u);
  EXPECT_EQ(copy.getPosition(), Point3F(1, 2, 3));
  // Unpacking changed the mode to 0. The server's 5 is put back so that the second packet can
  // match the first bit for bit.
  copy.mBlendMode = 5;
  BitStream again(b, sizeof(b));
  copy.packUpdate(nullptr, 0xFFFFFFFFu, &again);
  EXPECT_EQ(again.getBitPosition(), out.getBitPosition());
  EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0);
  U8 c[16] = {};
  // With an empty mask the sun writes a single bit, the one telling the reader that no data
  // follows.
  BitStream quiet(c, sizeof(c));
  s->packUpdate(nullptr, 0, &quiet);
  EXPECT_EQ(quiet.getBitPosition(), 1);
}

}  // namespace

// ---- fuzz seeds --------------------------------------------------------------------------------

namespace {

using wireseed::checkSeed;
using wireseed::seed;

TEST_F(FxSunTest, FuzzSeedsAreTheWireFormsOfRealLights) {
  fxLight* l = light("FlareOn = 1; AnimColour = 1; AnimOffsets = 1; RedKeys = \"AZQ\";"
                     "OffsetKeys = \"amz\"; ColourTime = 2;");
  fxLight* bad = light("AnimColour = 1; SingleColourKeys = 0; RedKeys = \"AZAZ\";"
                       "GreenKeys = \"AZAZ\"; BlueKeys = \"A\"; AnimBrightness = 1;", "Bad");
  fxSunLight* s = sun("AnimRotation = 1; AnimElevation = 1; ElevationKeys = \"AMZ\";");
  fxSunLight* z = sun("AnimColour = 1; SingleColourKeys = 0; RedKeys = \"AZAZ\"; GreenKeys = \"A\";"
                      "BlueKeys = \"AZAZ\"; AnimSize = 1; AnimAzimuth = 1;", "Zero");
  ASSERT_TRUE(l && bad && s && z);
  // Written straight into the objects after creation: the setters would refuse the zero and
  // negative times, and the light's first step, which would replace the NaN, is not run here, so
  // the bad values reach the packets.
  bad->getLightData()->mBrightnessTime = std::numeric_limits<F32>::quiet_NaN();
  z->mColourTime = 0;
  z->mSizeTime = -1;
  z->mAzimuthTime = std::numeric_limits<F32>::quiet_NaN();
  // The light's update under its configuration bit only: no datablock id, which depends on
  // what ran before.
  auto lightPacket = [](fxLight* x) {
    return [x](BitStream& out) {
      // The order is part of the format: datablock, then update, then the 32-bit pause. A reader
      // of these bytes has to take them in the same sequence.
      x->getLightData()->packData(&out);
      x->packUpdate(nullptr, fxLight::fxLightConfigChangeMask, &out);
      out.write(U32(0xFFFFFFFFu));  // the pause of the last step
    };
  };
  auto sunPacket = [](fxSunLight* x) {
    return [x](BitStream& out) {
      // The sun keeps its settings in the object itself, with no datablock to pack first, so its
      // update can go out with the full mask.
      x->packUpdate(nullptr, 0xFFFFFFFFu, &out);
      out.write(U32(0xFFFFFFFFu));
    };
  };
  checkSeed("corpus/fx_particle_datablocks/light-datablock",
            seed(3, [l](BitStream& out) { l->getLightData()->packData(&out); }));
  checkSeed("corpus/fx_particle_datablocks/light-update", seed(4, lightPacket(l)));
  checkSeed("corpus/fx_particle_datablocks/sun-update", seed(5, sunPacket(s)));
  // The game ghost target's class byte 13: the sun flare's first update.
  checkSeed("corpus/game_ghost/fx-sun",
            seed(13, [s](BitStream& out) { s->packUpdate(nullptr, 0xFFFFFFFFu, &out); }));
  checkSeed("regressions/fx_particle_datablocks/light-nan-time-short-blue-keys",
            seed(4, lightPacket(bad)));
  checkSeed("regressions/fx_particle_datablocks/sun-zero-times-short-green-keys",
            seed(5, sunPacket(z)));
}

}  // namespace
