// Test support of the interior tests: the blocks and resources that tools/difWriter.py makes of
// every preset (bare blocks at every version 0 to 14, resources at 14), written once per test
// program into a temporary folder by one run of Debian's Python; reading and writing them through
// memory streams; and a tap on the engine's messages.
#ifndef KALVO_TESTS_INTERIOR_INTERIORFIXTURES_H
#define KALVO_TESTS_INTERIOR_INTERIORFIXTURES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memStream.h"
#include "core/resManager.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "interior/interior.h"
#include "interior/interiorRes.h"
#include "platform/consoleLink.h"
#include "platform/memory.h"
#include "../core/zip/zipFixture.h"

namespace itest {

inline const char* const kPresets[] = {"empty", "box", "two-rooms", "hulls"};

class ToolFiles : public ::testing::Environment {
public:
  static ztest::TempDisc* folder;
  void SetUp() override {
    ztest::startEngineBasics();
    folder = new ztest::TempDisc;
    const std::string program =
        "import sys\n"
        "sys.path.insert(0, '" + std::string(KALVO_SOURCE_DIR) + "/tools')\n"
        "import difWriter as d\n"
        "for p in ('empty', 'box', 'two-rooms', 'hulls'):\n"
        "    r = d.build(p)\n"
        "    open(p + '.dif', 'wb').write(r.write())\n"
        "    for v in range(15):\n"
        "        open('%s.v%d' % (p, v), 'wb').write(r.levels[0].block(v))\n"
        // Every record kind, with where each list starts.
        "r = d.build('two-rooms', mirror=True, static_mesh=True, force_field=True,\n"
        "            entities=True, preview=True)\n"
        "open('full.dif', 'wb').write(r.write())\n"
        "open('full.offsets', 'w').write(''.join('%s %d\\n' % kv for kv in r.offsets.items()))\n"
        "for k, m in enumerate(r.levels[0].static_meshes):\n"
        "    open('mesh%d.blk' % k, 'wb').write(m.block())\n"
        // The mirror alone, and twice on the same wall.
        "r = d.build('two-rooms', mirror=True)\n"
        "open('mirror.dif', 'wb').write(r.write())\n"
        "r.levels[0].mirrors.append(dict(r.levels[0].mirrors[0]))\n"
        "open('mirrors2.dif', 'wb').write(r.write())\n"
        // A placeholder name inside a longer one, the flag left to the engine.
        "r = d.build('box')\n"
        "r.levels[0].hide_placeholders = False\n"
        "r.levels[0].materials[0] = 'xWALL_STUCCO_128X128y'\n"
        "open('stucco.dif', 'wb').write(r.write())\n"
        // A dictionary entry one character longer than its field.
        "r = d.build('box', entities=True)\n"
        "r.entities[0]['properties'][0] = ('p' * 32, 'v')\n"
        "open('long.dif', 'wb').write(r.write())\n";
    folder->write("make.py", program);
    ASSERT_EQ(folder->run(std::string(KALVO_TEST_PYTHON) + " make.py"), 0);
    gDGLRender = false;  // static-mesh textures are recorded, not uploaded
  }
  void TearDown() override { delete folder; }
};
inline ztest::TempDisc* ToolFiles::folder = nullptr;
// One environment for the whole program, whichever of its files include this.
inline ::testing::Environment* const gToolFiles =
    ::testing::AddGlobalTestEnvironment(new ToolFiles);

// The tool's bare block of a preset at a version, and its resource.
inline std::string toolBlock(const std::string& preset, int version = 14) {
  return ToolFiles::folder->read(preset + ".v" + std::to_string(version));
}
inline std::string toolResource(const std::string& preset) {
  return ToolFiles::folder->read(preset + ".dif");
}
inline std::string toolFile(const std::string& name) { return ToolFiles::folder->read(name); }

inline std::vector<std::string>& printed() {
  static std::vector<std::string> lines;
  return lines;
}
inline void tapOn() {
  printed().clear();
  Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { printed().push_back(line); });
}
inline void tapOff() { Con::setPrintTap(nullptr); }
inline std::string printedText() {
  std::string all;
  for (const std::string& l : printed())
    all += l + "\n";
  return all;
}

// Reads bytes as one block; true when Interior::read accepts them.
inline bool readBlock(Interior& it, const std::string& bytes) {
  MemStream s(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
  return it.read(s);
}
// Interior::write into memory: the bytes, or "" when the write fails.
inline std::string writeBlock(const Interior& it) {
  std::string out(4 << 20, '\0');
  MemStream s(U32(out.size()), out.data(), false, true);
  if (!it.write(s))
    return "";
  out.resize(s.getPosition());
  return out;
}

// The vehicle-collision block inside a tool resource with one detail level and nothing between
// it and the vehicle flag (the presets but two-rooms): after the header, the block, five zero
// counts and the flag; before the final game-entity flag.
inline std::string vehicleBlockOf(const std::string& preset) {
  const std::string dif = toolResource(preset);
  const size_t start = 9 + toolBlock(preset).size() + 5 * 4 + 4;
  return dif.substr(start, dif.size() - 4 - start);
}

// The tool's files as the disc, read through a new resource manager that knows ".dif" and the
// bitmap formats, with a texture manager that makes GL textures.
inline void startToolDisc() {
  ToolFiles::folder->mount();
  ResManager::create();
  ResourceManager->registerExtension(".dif", constructInteriorDIF);
  registerBitmapResourceConstructors();
  TextureManager::create();
  gDGLRender = true;
}

class InteriorTest : public ::testing::Test {
protected:
  void SetUp() override { tapOn(); }
  void TearDown() override { tapOff(); }
};

}  // namespace itest

#endif
