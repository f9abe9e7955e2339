// The six lighting models: registry order and lookup, attenuation, scores, reach, the light-map
// rules' edge cases, and the device light of a vector light.
#include <gtest/gtest.h>

#include <math.h>

#include "graphics/wiigl.h"
#include "graphics/wiigl_local.h"
#include "lighting/lightingModels.h"
#include "lightingTestEnv.h"

namespace {

class LightingModels : public LightingTest {};

// Models are addressed by their place in the registry; the tests below rely on 0 being the stock
// model and 1 the advanced one.
qvLightingModel* model(U32 index) { return qvLightingModelManager::qvGetLightingModelAt(index); }

TEST_F(LightingModels, RegistryKeepsTableOrderAndLooksUpExactNames) {
  ASSERT_GE(qvLightingModelManager::qvGetLightingModelCount(), 6u);
  EXPECT_STREQ(qvLightingModelManager::qvGetLightingModelName(0),
               "QV - Original Stock (Lighting Pack)");
  EXPECT_STREQ(qvLightingModelManager::qvGetLightingModelName(3),
               "QV - Inverse Square Fast Falloff (Lighting Pack)");
  EXPECT_STREQ(qvLightingModelManager::qvGetLightingModelName(100), "");
  qvLightingModel* stock = model(0);
  EXPECT_EQ(qvLightingModelManager::getDefaultModel(), stock);
  EXPECT_EQ(qvLightingModelManager::qvGetLightingModel("QV - Near Linear (Lighting Pack)"), model(4));
  // The lookup is case-sensitive, and a name without an exact match, an empty one or null falls
  // back to the default model instead of returning null.
  for (const char* other : {"qv - near linear (lighting pack)", "", "unknown"})
    EXPECT_EQ(qvLightingModelManager::qvGetLightingModel(other), stock) << other;
  EXPECT_EQ(qvLightingModelManager::qvGetLightingModel(nullptr), stock);
  EXPECT_STREQ(qvLightingModels::qvGetAdvancedLightingModelName(), model(1)->getName());
}

TEST_F(LightingModels, AttenuationPerModelAndRadiusZero) {
  // Each row is the constant, linear and quadratic term expected for radius 4. The second row's
  // 1.5 is 6 / 4, for example, and the fourth row's 10/16 is 10 / 4^2.
  const Point3F want[6] = {{0, 0, 1.0f / 16}, {0, 1.5f, 0}, {1, 0, 1.0f / 16},
                           {1, 0, 10.0f / 16}, {1, 0.25f, 0}, {1, 2.5f, 0}};
  for (U32 i = 0; i < 6; i++) {
    LightInfo l = pointLight(Point3F(0, 0, 0), 4.0f, ColorF{1, 1, 1, 1});
    model(i)->qvSetState(&l);
    const Point3F got = model(i)->qvGetModelInfo();
    EXPECT_FLOAT_EQ(got.x, want[i].x) << model(i)->getName();
    EXPECT_FLOAT_EQ(got.y, want[i].y) << model(i)->getName();
    EXPECT_FLOAT_EQ(got.z, want[i].z) << model(i)->getName();
    model(i)->qvResetState();
    // Radius 0 keeps only the constant term.
    l.mRadius = 0;
    model(i)->qvSetState(&l);
    EXPECT_EQ(model(i)->qvGetModelInfo(), Point3F(want[i].x, 0, 0)) << model(i)->getName();
    // The first two models have a constant term of 0, so at radius 0 all three terms are 0 and
    // there is no attenuation to solve for; the maximum radius must come out as 0.
    if (i < 2) {
      EXPECT_EQ(model(i)->qvGetMaxRadius(true, false), 0.0f) << model(i)->getName();
    }
    model(i)->qvResetState();
  }
}

TEST_F(LightingModels, ScoresReachAndMaximumRadius) {
  qvLightingModel* stock = model(0);
  qvLightingModel* advanced = model(1);
  LightInfo l = pointLight(Point3F(1, 2, 3), 10.0f, ColorF{1, 1, 1, 1});
  stock->qvSetState(&l);
  EXPECT_FLOAT_EQ(stock->qvScoreLight(&l, SphereF(Point3F(1, 2, 3), 1)), 1000000.0f);
  // The sphere's centre is 5 away along z, so the score is 10^2 / 5^2 = 4. At distance 0, above,
  // that quotient has no value and the score is the fixed 1000000.
  EXPECT_FLOAT_EQ(stock->qvScoreLight(&l, SphereF(Point3F(1, 2, 8), 1)), 4.0f);
  // The quadratic term is 1 / 10^2 = 0.01, so the attenuation 1 / (0.01 d^2) equals 0.1 at d =
  // sqrt(10 / 0.01), about 31.6. With the first argument false the distance grows to about 159.7,
  // where the attenuation is close to 1/255.
  EXPECT_FLOAT_EQ(stock->qvGetMaxRadius(true, false), sqrtf(10.0f / 0.01f));
  EXPECT_FLOAT_EQ(stock->qvGetMaxRadius(false, false), sqrtf(255.00447f / 0.01f));
  // Reach: a colour of at least 1/255 after attenuation.
  EXPECT_TRUE(stock->qvCanIlluminate(Box3F(Point3F(1, 2, 100), Point3F(2, 3, 101), true)));
  // The box's nearest point is 97 away, which gives an attenuation of 100 / 9409, about 0.0106.
  // White stays above 1/255 (about 0.0039), while red 0.01 drops to about 0.0001. The state is not
  // set again, so the model has to take the colour from the record at the time of the call.
  l.mColor = ColorF{0.01f, 0, 0, 1};
  EXPECT_FALSE(stock->qvCanIlluminate(Box3F(Point3F(1, 2, 100), Point3F(2, 3, 101), true)));
  stock->qvResetState();

  l.mColor = ColorF{1, 1, 1, 1};
  advanced->qvSetState(&l);
  // The light is at z = 3, so the nearest corner of this box is exactly 10 away, equal to the
  // radius, and that of the next box 9.99.
  const Box3F atRadius(Point3F(1, 2, 13), Point3F(2, 3, 14), true);
  const Box3F inside(Point3F(1, 2, 12.99f), Point3F(2, 3, 14), true);
  EXPECT_FALSE(advanced->qvCanIlluminate(atRadius)) << "strictly inside the radius";
  EXPECT_TRUE(advanced->qvCanIlluminate(inside));
  EXPECT_EQ(advanced->qvGetMaxRadius(true, false), 10.0f);
  // Asked by attenuation, the model solves its linear term instead: 6 / 10 = 0.6 for this radius,
  // and 1 / (0.6 d) equals 0.1 at d = 10 / 0.6, about 16.7.
  EXPECT_FLOAT_EQ(advanced->qvGetMaxRadius(true, true), 10.0f / 0.6f);
  advanced->qvResetState();

  LightInfo sun;  // a fresh record: a vector light
  // A vector light has no distance to measure, so the models give fixed answers: score 0.5, reach
  // to a far box and a maximum radius of 1000000.
  for (U32 i = 0; i < 6; i++) {
    model(i)->qvSetState(&sun);
    EXPECT_EQ(model(i)->qvScoreLight(&sun, SphereF(Point3F(0, 0, 0), 1)), 0.5f);
    EXPECT_TRUE(model(i)->qvCanIlluminate(Box3F(Point3F(9, 9, 9), Point3F(10, 10, 10), true)));
    // The advanced model answers its radius unless asked by attenuation.
    EXPECT_EQ(model(i)->qvGetMaxRadius(true, i == 1), 1000000.0f) << model(i)->getName();
    model(i)->qvResetState();
  }
}

TEST_F(LightingModels, AStaticSpotSampleAtTheConeEdgePassesWithNoLight) {
  // A static spot at the origin whose cone (60 degrees) points down -z (the axis is -direction).
  LightInfo l = pointLight(Point3F(0, 0, 0), 100, ColorF{1, 1, 1, 1}, nullptr,
                           LightInfo::SGStaticSpot);
  l.mDirection.set(0, 0, 1);
  l.mSpotAngle = 60;
  for (U32 i : {0u, 1u}) {
    qvLightingModel* m = model(i);
    l.mRadius = i == 0 ? 2.0f : 100.0f;  // attenuation about 1 at distance 2 for both
    m->qvSetState(&l);
    // The light-map path has a setup of its own, run after qvSetState and before the first
    // qvLightingLM.
    m->qvInitStateLM();
    // The spot angle is the full cone, so the cutoff is the cosine of half of it: 30 degrees,
    // about 0.866.
    const F32 edge = F32(cos(30.0 * M_PI / 180.0));
    // s = L . direction with L the unit vector toward the light.
    const Point3F atEdge(0, 0, 0);
    // A unit vector, about (0, 0.5, 0.866), whose dot product with the direction (0, 0, 1) is the
    // cutoff itself.
    Point3F toLight(0, sqrtf(1 - edge * edge), edge);
    // Lighting here gives at most 1, so a 9 that is still there afterwards shows that the call
    // wrote nothing.
    ColorF diffuse = {9, 9, 9, 9}, ambient = {9, 9, 9, 9};
    Point3F dir;
    // Slightly inside the edge: passes the cutoff, gets (almost) nothing.
    const Point3F point = atEdge - toLight * 2.0f * 1.0001f + Point3F(0, 0.00001f, 0);
    m->qvLightingLM(point, Point3F(0, 0, 1), diffuse, ambient, dir);
    EXPECT_LT(diffuse.red, 0.01f) << m->getName() << ": overwritten with the edge's 0";
    // Outside the cone: untouched.
    diffuse = ambient = ColorF{9, 9, 9, 9};
    // Seen from this point the light lies about 76 degrees off the axis, a cosine of about 0.24
    // against the cutoff's 0.866.
    m->qvLightingLM(Point3F(0, -2, -0.5f), Point3F(0, 0, 1), diffuse, ambient, dir);
    EXPECT_EQ(diffuse.red, 9.0f) << m->getName();
    EXPECT_EQ(ambient.red, 9.0f) << m->getName();
    // On the axis: lit.
    m->qvLightingLM(Point3F(0, 0, -2), Point3F(0, 0, 1), diffuse, ambient, dir);
    EXPECT_GT(diffuse.red, 0.0f) << m->getName();
    // The colour still held 9 from the call before, so this upper bound is what proves that the
    // sample was written.
    EXPECT_LE(diffuse.red, 1.0f) << m->getName();
    m->qvResetState();
  }
}

TEST_F(LightingModels, AVectorLightBecomesADirectionalDeviceLight) {
  LightInfo sun;
  sun.mColor = ColorF{0.8f, 0.8f, 0.8f, 1};
  sun.mAmbient = ColorF{0.3f, 0.3f, 0.3f, 1};
  sun.mDirection.set(0, 0, -1);
  qvLightingModel* m = model(0);
  LightManager::qvSetProperty(LightManager::UseCustomAmbientLighting, false);
  m->qvSetState(&sun);
  wiiglEnable(GLenum(GL_LIGHT0 + 2));
  m->qvLightingGL(2);
  m->qvResetState();
  // The light is read back after qvResetState, so the parameters must stay with the device once
  // the model has let go of the record.
  const TWiiglLight& d = g_state.lights[2];
  EXPECT_EQ(d.position[3], 0.0f) << "directional";
  EXPECT_EQ(d.position[2], 1.0f) << "toward the light: -direction";
  EXPECT_FLOAT_EQ(d.diffuse[0], 0.8f * 0.7f) << "diffuse x (1 - mean ambient)";
  EXPECT_FLOAT_EQ(d.ambient[0], 0.3f);
  EXPECT_EQ(d.linearAttenuation, 1.0f);
  // Lighting the device also leaves the dimmed diffuse colour, 0.8 x 0.7 = 0.56, in this static
  // for others to read.
  EXPECT_FLOAT_EQ(LightManager::qvSelfIlluminationColor.red, 0.8f * 0.7f);
  wiiglDisable(GLenum(GL_LIGHT0 + 2));
}

TEST_F(LightingModels, VertexLightingOfAPointLight) {
  LightInfo l = pointLight(Point3F(0, 0, 2), 2, ColorF{1, 0.5f, 0, 1});
  qvLightingModel* stock = model(0);
  stock->qvSetState(&l);
  ColorF c = {0, 0, 0, 0};
  // Straight below at distance 2: attenuation 1 / (2^2 / r^2) = 1, facing 1.
  stock->qvLightingVertex(Point3F(0, 0, 0), Point3F(0, 0, 3), c);
  EXPECT_FLOAT_EQ(c.red, 1.0f);
  EXPECT_FLOAT_EQ(c.green, 0.5f);
  EXPECT_EQ(c.alpha, 1.0f);
  // The colour comes in with red 1 from the call above, so a result of 0 shows that the call
  // overwrites it and does not add to it.
  stock->qvLightingVertex(Point3F(0, 0, 0), Point3F(0, 0, -1), c);
  EXPECT_EQ(c.red, 0.0f) << "facing away";
  stock->qvResetState();
}

}  // namespace
