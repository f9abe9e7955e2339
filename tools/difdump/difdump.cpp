// difdump: interior files through the engine's reader and writer, for tests and for looking.
//
//   difdump FILE.dif         one line per detail level of the resource
//   difdump --block FILE     the same for a bare detail-level block
//   difdump --rewrite [--block] IN OUT
//                            IN read and written again with Interior::write (a bare block) or as
//                            the resource container around the rewritten detail levels
//
// Summary line: "level %d: version %d planes %d points %d surfaces %d zones %d portals %d hulls
// %d lightmaps %d". The container is walked here only as far as its detail levels (version 44,
// the preview flag and image, the detail-level blocks); the rest of it is copied unchanged.
// Exit status 0, or 1 with the reason on standard error.
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "graphics/gBitmap.h"
#include "interior/interior.h"
#include "platform/consoleLink.h"

namespace {

void printTap(ConsoleLogEntry::Level, const char* line) { fprintf(stderr, "%s\n", line); }

bool readFile(const char* path, std::vector<U8>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  out->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

void summary(int index, const Interior& it) {
  printf("level %d: version %u planes %u points %u surfaces %u zones %u portals %u hulls %u "
         "lightmaps %u\n",
         index, it.fileVersion, it.planes.size(), it.points.size(), it.surfaces.size(),
         it.zones.size(), it.portals.size(), it.convexHulls.size(), it.lightMaps.size());
}

// The detail levels of a resource (or the one block), with the stream left right after them.
bool readLevels(MemStream& s, bool block, std::vector<Interior*>* levels) {
  U32 count = 1;
  if (!block) {
    U32 version = 0;
    bool preview = false;
    if (!s.read(&version) || version != 44) {
      fprintf(stderr, "difdump: not a version-44 interior resource\n");
      return false;
    }
    if (!s.read(&preview) || (preview && !GBitmap().readPNG(s)) || !s.read(&count)) {
      fprintf(stderr, "difdump: the resource's header cannot be read\n");
      return false;
    }
  }
  for (U32 i = 0; i < count; i++) {
    Interior* it = new Interior;
    levels->push_back(it);
    if (!it->read(s)) {
      fprintf(stderr, "difdump: detail level %u cannot be read\n", i);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool block = false, rewrite = false;
  std::vector<const char*> files;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--block"))
      block = true;
    else if (!strcmp(argv[i], "--rewrite"))
      rewrite = true;
    else
      files.push_back(argv[i]);
  }
  if (files.size() != (rewrite ? 2u : 1u)) {
    fprintf(stderr, "usage: difdump [--block] FILE | difdump --rewrite [--block] IN OUT\n");
    return 1;
  }
  _StringTable::create();
  FrameAllocator::startUp(FrameAllocator::DefaultSize);
  Con::setPrintTap(printTap);

  std::vector<U8> bytes;
  if (!readFile(files[0], &bytes)) {
    fprintf(stderr, "difdump: cannot read %s\n", files[0]);
    return 1;
  }
  MemStream in(U32(bytes.size()), bytes.data(), true, false);
  std::vector<Interior*> levels;
  bool ok = readLevels(in, block, &levels);
  if (ok && !rewrite)
    for (size_t i = 0; i < levels.size(); i++)
      summary(int(i), *levels[i]);
  if (ok && rewrite) {
    std::vector<U8> out(bytes.size() * 2 + (1 << 20));
    MemStream s(U32(out.size()), out.data(), false, true);
    if (!block) {
      // The header as read (no preview is written), then the rewritten levels and the rest.
      s.write(U32(44));
      s.write(U8(0));
      s.write(U32(levels.size()));
    }
    for (Interior* it : levels)
      ok = ok && it->write(s);
    if (!block)
      s.write(U32(bytes.size() - in.getPosition()), bytes.data() + in.getPosition());
    std::ofstream f(files[1], std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), s.getPosition());
    if (!ok || !f)
      fprintf(stderr, "difdump: %s cannot be written\n", files[1]);
    ok = ok && bool(f);
  }
  for (Interior* it : levels)
    delete it;
  return ok ? 0 : 1;
}
