// A zip volume through the resource manager: the input is written to the disc as fz/vol.zip and
// scanned; every member is then opened and read to its end, CRC-ed, exec-ed (with the run budget)
// and read by a FileObject line by line. The manager is made fresh for every input, so no record
// of an earlier volume survives.
#include <string>
#include <vector>

#include "console/fileObject.h"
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
  for (const std::string& name : members) {
    if (Stream* s = ResourceManager->openStream(name.c_str(), true)) {
      // Read to the end or the first failure, in pieces, as a loader does.
      for (U32 guard = 0; guard < 4096; guard++) {
        const U32 before = s->getPosition();
        if (!s->read(sizeof(piece), piece) || s->getPosition() - before < sizeof(piece))
          break;
      }
      ResourceManager->closeStream(s);
    }
    U32 crc = 0;
    ResourceManager->getCrc(name.c_str(), crc);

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
