// The start-up that the terrain benchmarks share: the string table, the frame allocator, the
// console, the network string table, the sim, the scene graphs and the resource manager, then
// the test hills in the resource manager as "bench/hills.ter" and a block over them.
#ifndef KALVO_BENCH_TERRAIN_HILLSBENCH_H
#define KALVO_BENCH_TERRAIN_HILLSBENCH_H

#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "net/netStringTable.h"
#include "scene/sceneGraph.h"
#include "terrain/terrainBlock.h"

// Starts the engine and adds the hills (material "Default"); the hills' file, which the
// resource manager owns.
inline TerrainFile* startHillsBench() {
  _StringTable::create();
  FrameAllocator::startUp(3 * 1024 * 1024);
  Con::init();
  NetStringTable::create();
  Sim::init();
  SceneGraph::createGraphs();
  ResManager::create();
  TerrainFile* file = new TerrainFile;
  const StringTableEntry name = StringTable->insert("Default", true);
  file->makeTestHills(1, &name);
  ResourceManager->add("bench/hills.ter", file, true);
  return file;
}

// A block over the hills, its fields still to be set and not added yet.
inline TerrainBlock* newHillsBlock() {
  TerrainBlock* block = new TerrainBlock;
  block->setDataField(StringTable->insert("terrainFile"), nullptr, "bench/hills.ter");
  return block;
}

#endif
