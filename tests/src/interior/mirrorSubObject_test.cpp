// The mirror of the tool's building with every record (room 2's wall x = 20): its reflection
// about the plane carried into world space by the instance, and the portal plane.
#include <gtest/gtest.h>

#include <math.h>

#include "console/console.h"
#include "console/simBase.h"
#include "core/resManager.h"
#include "graphics/textureManager.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "interior/mirrorSubObject.h"
#include "instanceWorld.h"
#include "interiorFixtures.h"
#include "scene/sceneGraph.h"
#include "../graphics/deviceStart.h"

namespace itest {
namespace {

class Mirrors : public InteriorTest {
protected:
  static void SetUpTestSuite() {
    static bool started = false;
    if (!started) {
      startInstanceSuite();
    }
    started = true;
  }
  void SetUp() override {
    InteriorTest::SetUp();
    startInstanceWorld();
  }
  void TearDown() override {
    stopInstanceWorld();
    InteriorTest::TearDown();
  }

  // The mirror of a server instance of full.dif placed by the fields.
  MirrorSubObject* mirror(const char* position, const char* rotation, const char* scale) {
    InteriorInstance* inst = new InteriorInstance;
    inst->setDataField(StringTable->insert("interiorFile"), nullptr, "full.dif");
    inst->setDataField(StringTable->insert("position"), nullptr, position);
    inst->setDataField(StringTable->insert("rotation"), nullptr, rotation);
    inst->setDataField(StringTable->insert("scale"), nullptr, scale);
    EXPECT_TRUE(inst->registerObject());
    const Vector<InteriorSubObject*>* subs = inst->getSubObjects(0);
    if (!subs || subs->size() != 1)
      return nullptr;
    return dynamic_cast<MirrorSubObject*>((*subs)[0]);
  }
};

void expectNear(const Point3F& got, const Point3F& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

TEST_F(Mirrors, ReflectionAboutThePlacedPlane) {
  // Turned a quarter about z and moved: the wall x = 20 becomes the plane y = 10.
  MirrorSubObject* turned = mirror("0 -10 0", "0 0 1 -90", "1 1 1");
  ASSERT_NE(turned, nullptr);
  Point3F p(1, 8, 2);
  turned->transformPosition(0, p);
  expectNear(p, Point3F(1, 12, 2), "turned");
  const MatrixF& m = turned->getReflectMatrix();
  EXPECT_NEAR(m[7], 20.0f, 1e-4f) << "the translation in elements 3, 7, 11";
  EXPECT_NEAR(m[3], 0.0f, 1e-4f);
  PlaneF plane;
  turned->getWSPortalPlane(0, &plane);
  EXPECT_NEAR(fabsf(plane.y), 1.0f, 1e-4f);
  EXPECT_NEAR(plane.y * 10 + plane.d, 0.0f, 1e-4f);

  // Scaled by 2: the wall lies at x = 40 and the reflection stays a reflection.
  MirrorSubObject* big = mirror("0 0 0", "1 0 0 0", "2 2 2");
  ASSERT_NE(big, nullptr);
  Point3F q(38, 3, 1);
  big->transformPosition(0, q);
  expectNear(q, Point3F(42, 3, 1), "scaled");
  // The model-view through the mirror is the old one times the reflection.
  MatrixF mv(true), out;
  mv.setPosition(Point3F(0, 0, -5));
  big->transformModelview(0, mv, &out);
  Point3F r(38, 3, 1);
  out.mulP(r);
  expectNear(r, Point3F(42, 3, -4), "model-view");
}

}  // namespace
}  // namespace itest
