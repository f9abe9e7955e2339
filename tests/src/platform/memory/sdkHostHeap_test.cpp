// The sdk keeps its own records on the host heap: working the disc (scans, opens, reads, listings)
// leaves the engine's arenas exactly as they were.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "platform/memory.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"

#if !KALVO_HOST_HEAP
namespace {

struct ArenaUse {
  U32 total;
  U32 unitFree[WII_UNIT_HEAP_COUNT];
  bool operator==(const ArenaUse& o) const {
    for (int i = 0; i < WII_UNIT_HEAP_COUNT; i++)
      if (unitFree[i] != o.unitFree[i])
        return false;
    return total == o.total;
  }
};

ArenaUse arenaUse() {
  ArenaUse u;
  u.total = wiiGetAllocTotal();
  for (int i = 0; i < WII_UNIT_HEAP_COUNT; i++)
    u.unitFree[i] = MEMCountFreeBlockForUnitHeap(wiiGetUnitHeap(i));
  return u;
}

void writeFile(const std::string& path, const char* text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fputs(text, f);
  fclose(f);
}

TEST(SdkHostHeap, DiscWorkLeavesTheEngineArenasUnchanged) {
  char folder[] = "/tmp/kalvo-sdkheap-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string disc = folder;
  mkdir((disc + "/data").c_str(), 0755);
  writeFile(disc + "/main.cs", "// a script\n");
  // Names longer than a short string's inline buffer, so each entry allocates.
  const std::string tail = "-with-a-name-longer-than-small-strings.txt";
  for (int i = 0; i < 40; i++)
    writeFile(disc + "/data/file" + std::to_string(i) + tail, "some bytes");

  wiiAllocInit();
  unitHeapInit();
  HostSettings s = *hostSettings();
  snprintf(s.disc, sizeof(s.disc), "%s", folder);
  const ArenaUse before = arenaUse();
  hostSetSettings(&s);

  hostDvdRescan();
  DVDFileInfo file;
  ASSERT_TRUE(DVDOpen("/data/file7-with-a-name-longer-than-small-strings.txt", &file));
  alignas(32) static char buffer[32];
  EXPECT_EQ(DVDRead(&file, buffer, 32, 0), 32);  // starts the drive and its queues
  DVDClose(&file);
  DVDDir dir;
  ASSERT_TRUE(DVDOpenDir("/data", &dir));
  DVDDirEntry entry;
  int listed = 0;
  while (DVDReadDir(&dir, &entry))
    listed++;
  DVDCloseDir(&dir);
  EXPECT_EQ(listed, 40);
  // A second scan of a grown disc.
  writeFile(disc + "/data/late.txt", "x");
  hostDvdRescan();
  EXPECT_GE(DVDConvertPathToEntrynum("/data/late.txt"), 0);

  const ArenaUse after = arenaUse();
  EXPECT_TRUE(after == before) << "arena bytes in use: expected " << before.total << ", got "
                               << after.total;
  std::string rm = "rm -rf " + disc;
  EXPECT_EQ(system(rm.c_str()), 0);
}

}  // namespace
#endif
