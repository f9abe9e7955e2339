// The terrain tests' disc and helpers: a temporary disc with files written by tools/terWriter.py
// (Debian's Python with numpy) and by the engine's writer, the resource manager over it with the
// ".ter" and bitmap loaders, a fresh sim with both scene graphs for every test, and a console tap.
#ifndef KALVO_TESTS_TERRAIN_TERRAINTESTENV_H
#define KALVO_TESTS_TERRAIN_TERRAINTESTENV_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"

namespace ttest {

// The disc folder (set up once per program).
std::string discPath(const std::string& rel);
// Writes a file and rescans the disc and the resource manager's "terrain" folder.
void writeDiscFile(const std::string& rel, const std::string& data);
void rescanDisc();
std::string readHostFile(const std::string& path);
// Runs tools/terWriter.py with the arguments; the file's bytes ("" when it failed).
std::string terWriter(const std::string& args);

// The engine's reader over bytes (null when refused).
TerrainFile* readTerrain(const std::string& bytes);
// The engine's writer into bytes.
std::string writeTerrain(TerrainFile& file);

// Lines printed through the console since tapOn.
std::vector<std::string>& printed();
void tapOn();
void tapOff();
size_t countPrinted(const std::string& line);

// A server block over a disc file; null when it does not add. `fields` are extra name/value pairs.
TerrainBlock* addBlock(const std::string& file, S32 squareSize = 8, bool tile = true,
                       const std::vector<std::pair<std::string, std::string>>& fields = {});

class TerrainTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
};

// The same with the GL-like device (started once per program) and a texture manager per test.
class TerrainDeviceTest : public TerrainTest {
protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace ttest

#endif
