// The child of the kill-safety test (flashKill.py beside it): saves profile 1 through FlashStream in the
// flash folder KALVO_NAND. Every save writes a whole profile file of one generation g: the version
// 2 (little-endian), 8,104 bytes of g, zeros to 32,768 bytes; "saved g" is printed once committed.
//   flash_kill_child init          make the save files
//   flash_kill_child crash STEP G  save generation G with a crash (status 42) at commit step STEP
//   flash_kill_child loop G        save generations G, G+1, ... until killed
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "sdk/nand/nand.h"
#include "shell/flashStream.h"

namespace {

bool declare() {
  Vector<FlashStreamEntry> entries;
  for (const char* n : {"prof01.dat", "prof02.dat", "prof03.dat"})
    entries.push_back(FlashStreamEntry{n, 32768});
  return FlashStream::init(entries);
}

bool save(unsigned generation) {
  static U8 bytes[32768];
  memset(bytes, 0, sizeof(bytes));
  bytes[0] = 2;
  memset(bytes + 4, (int)(generation & 255), 8104);
  FlashStream stream;
  if (!stream.open("prof01.dat", Stream::Write) || !stream.write(sizeof(bytes), bytes))
    return false;
  stream.close();
  if (stream.getStatus() != Stream::Ok)
    return false;
  printf("saved %u\n", generation);
  fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !declare())
    return 2;
  if (strcmp(argv[1], "init") == 0)
    return 0;
  if (strcmp(argv[1], "crash") == 0 && argc == 4) {
    hostNandCrashAtCommitStep((NANDHostCommitStep)atoi(argv[2]), 42);
    return save((unsigned)atoi(argv[3])) ? 0 : 3;
  }
  if (strcmp(argv[1], "loop") == 0 && argc == 3) {
    for (unsigned g = (unsigned)atoi(argv[2]);; g++)
      if (!save(g))
        return 3;
  }
  return 2;
}
