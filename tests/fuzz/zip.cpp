// A zip volume through the resource manager: the input is written to the disc as fz/vol.zip and
// scanned; every member is then opened and read to its end, CRC-ed, exec-ed (with the run budget)
// and read by a FileObject line by line. The manager is made fresh for every input, so no record
// of an earlier volume survives.
//
// Oracle: a whole read that succeeds (getCrc; FileObject and exec read through the same reader)
// must hold exactly the member's first getSize bytes as the stream delivers them piece by piece;
// a whole read of bytes the member does not have is a fault even when nothing crashes.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "console/fileObject.h"
#include "core/crc.h"
#include "core/stream.h"
#include "fuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  fuzz::writeDiscFile("fz/vol.zip", data, size);
  ResManager::destroy();
  ResManager::create();
  ResourceManager->searchPath("fz");

  std::vector<std::string> members;
  for (ResourceObject* r = ResourceManager->firstResource(); r; r = r->nextResource)
    if (r->flags & ResourceObject::ZipMember)
      members.push_back(ResManager::buildPath(r->path, r->name));

  Sim::init();
  static U8 piece[4096];
  constexpr size_t kKeep = 16u << 20;  // bytes of a member kept for the oracle
  for (const std::string& name : members) {
    std::string delivered;
    bool ended = false;  // the stream delivered a short piece: its end
    if (Stream* s = ResourceManager->openStream(name.c_str(), true)) {
      // Read to the end or the first failure, in pieces, as a loader does.
      while (delivered.size() < kKeep) {
        const U32 before = s->getPosition();
        if (!s->read(sizeof(piece), piece))
          break;
        const U32 got = s->getPosition() - before;
        delivered.append(reinterpret_cast<const char*>(piece), got);
        if (got < sizeof(piece)) {
          ended = true;
          break;
        }
      }
      ResourceManager->closeStream(s);
    }
    const U32 memberSize = ResourceManager->getSize(name.c_str());
    // What a whole read may hold: known only when the piecewise read got that far.
    const bool known = delivered.size() >= memberSize || ended;
    U32 crc = 0;
    if (ResourceManager->getCrc(name.c_str(), crc) && known) {
      if (delivered.size() < memberSize ||
          crc != calculateCRC(delivered.data(), S32(memberSize), 0xFFFFFFFFu)) {
        fprintf(stderr, "zip: getCrc of %s read %u bytes, the member has %zu\n", name.c_str(),
                memberSize, delivered.size());
        abort();
      }
    }

    Interp::setRunBudget(fuzz::kRunBudget);
    const char* argv[] = {"exec", name.c_str()};
    Con::execute(2, argv);
    Interp::setRunBudget(0);

    FileObject* file = new FileObject;
    if (file->readMemory(name.c_str()))
      for (U32 lines = 0; !file->isEOF() && lines < 100000; lines++)
        file->readLine();
    delete file;
  }
  Sim::shutdown();
  fuzz::removeDiscFile("fz/vol.zip");
  return 0;
}
