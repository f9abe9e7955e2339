// The shape tests' disc: the fixtures written by the tool into shapes/ (with the tool's dump and
// rewritten bytes of each), the same shapes in the zip volume shapes/packed.zip (resource paths
// shapes/packed/<name>.dts), and an IFL frame list; the resource manager over it with the
// ".dts" and bitmap loaders.
#ifndef KALVO_TESTS_SHAPES_SHAPEDISC_H
#define KALVO_TESTS_SHAPES_SHAPEDISC_H

#include <gtest/gtest.h>

#include "graphics/gBitmap.h"
#include "shapeText.h"

namespace stest {

inline const char* const kFixtures[] = {"cube",    "twoDetails", "sequence", "sharing",
                                         "ifl",     "sorted",     "decal",   "skin"};

class ShapeDisc : public ::testing::Environment {
public:
  static ztest::TempDisc* disc;
  void SetUp() override {
    ztest::startEngineBasics();
    disc = new ztest::TempDisc;
    disc->write("shapes/anims/fire.ifl", "a.png 2\r\nb\n   \t \n.tga 5\n\tc.bmp 0\n");
    ASSERT_EQ(run(std::string(KALVO_TEST_PYTHON) + " tests/src/shapes/makeFixtures.py " +
                  disc->path("shapes")),
              0);
    EXPECT_EQ(disc->run("cd shapes && zip -q packed.zip *.dts -x '*.rewritten.dts'"), 0);
    disc->mount();
    Con::init();
  }
  void TearDown() override {
    Con::shutdown();
    delete disc;
  }
};
inline ztest::TempDisc* ShapeDisc::disc = nullptr;

// The resource manager over the disc for each test, and the reader's statics back to their
// defaults afterwards.
class Shapes : public ::testing::Test {
protected:
  void SetUp() override {
    ResManager::create();
    registerShapeResourceConstructor();
    registerBitmapResourceConstructors();
    ResourceManager->searchPath("shapes");
  }
  void TearDown() override {
    tapOff();
    TSShape::smNumSkipLoadDetails = 0;
    TSShape::smTestSwapBytes = false;
    TSMesh::smUseTriangles = false;
    TSMesh::smUseOneStrip = false;
    ResManager::destroy();
  }
  static std::string discPath(const std::string& rel) { return ShapeDisc::disc->path(rel); }
  // The tool's dump and rewritten bytes of a fixture, made with the disc.
  static std::string dumpOf(const std::string& name) {
    return readFile(discPath("shapes/" + name + ".txt"));
  }
  static std::string rewrittenOf(const std::string& name) {
    return readFile(discPath("shapes/" + name + ".rewritten.dts"));
  }
  // A shape from an inline description (JSON text) at a version, through a memory stream.
  static TSShape* fromJson(const std::string& json, int version = 25) {
    const std::string bytes = bytesOf(json, version);
    return bytes.empty() ? nullptr : readBytes(bytes);
  }
  static std::string bytesOf(const std::string& json, int version = 25,
                             const std::string& extra = "") {
    ShapeDisc::disc->write("inline.json", json);
    const std::string out = discPath("inline.dts");
    if (run(tool() + " shape " + discPath("inline.json") + " " + out + " --version " +
            std::to_string(version) + extra) != 0)
      return "";
    return readFile(out);
  }
};

}  // namespace stest

#endif
