// The fixture of the scene layer's C++ tests: the layers up once, then a fresh sim with both
// scene graphs for every test (the containers are the program's two globals, emptied by the
// sim's shutdown, which removes every object), and helpers that place test boxes.
#ifndef KALVO_TESTS_SCENE_SCENETESTENV_H
#define KALVO_TESTS_SCENE_SCENETESTENV_H

#include <gtest/gtest.h>

#include "scene/sceneGraph.h"
#include "../net/netTestSupport.h"
#include "sceneTestSupport.h"

class SceneTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
};

// A registered TestSceneBox in the root group: object box, position and type as given.
TestSceneBox* placeBox(const Box3F& box, const Point3F& pos, U32 type = 1, bool ghost = false);
// A registered TestZoneManager with n slabs of box.
TestZoneManager* placeManager(const Box3F& box, U32 n);

#endif
