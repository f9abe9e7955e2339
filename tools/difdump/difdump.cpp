// difdump: interior files through the engine's reader and writer, for tests and for looking.
//
//   difdump FILE.dif         one line per detail level of the resource
//   difdump --block FILE     the same for a bare detail-level block
//   difdump --rewrite [--block] IN OUT
//                            IN read and written again with Interior::write (a bare block) or
//                            InteriorResource::write (a resource)
//
// Summary lines: "level %d: version %d planes %d points %d surfaces %d zones %d portals %d hulls
// %d lightmaps %d" per detail level, then for a resource "triggers %d pathFollowers %d
// forceFields %d aiNodes %d gameEntities %d subObjectInteriors %d staticMeshes %d mirrors %d"
// (static meshes and mirrors of the first detail level). Exit status 0, or 1 with the reason on
// standard error.
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "graphics/textureManager.h"
#include "interior/interior.h"
#include "interior/interiorRes.h"
#include "interior/interiorSubObject.h"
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

void records(InteriorResource& r) {
  U32 meshes = 0, mirrors = 0;
  if (r.getNumDetailLevels() != 0) {
    Interior* first = r.getDetailLevel(0);
    meshes = first->getStaticMeshCount();
    for (InteriorSubObject* o : first->subObjects)
      mirrors += o->getSubObjectKey() == InteriorSubObject::MirrorSubObjectKey;
  }
  printf("triggers %u pathFollowers %u forceFields %u aiNodes %u gameEntities %u "
         "subObjectInteriors %u staticMeshes %u mirrors %u\n",
         r.getNumTriggers(), r.getNumInteriorPathFollowers(), r.getNumForceFields(),
         r.getNumSpecialNodes(), r.getNumGameEntities(), r.getNumSubObjects(), meshes, mirrors);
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
  gDGLRender = false;  // textures of static meshes are recorded, not uploaded

  std::vector<U8> bytes;
  if (!readFile(files[0], &bytes)) {
    fprintf(stderr, "difdump: cannot read %s\n", files[0]);
    return 1;
  }
  MemStream in(U32(bytes.size()), bytes.data(), true, false);
  Interior level;
  InteriorResource resource;
  bool ok = block ? level.read(in) : resource.read(in);
  if (!ok)
    fprintf(stderr, "difdump: %s cannot be read\n", files[0]);
  if (ok && !rewrite) {
    if (block) {
      summary(0, level);
    } else {
      for (U32 i = 0; i < resource.getNumDetailLevels(); i++)
        summary(int(i), *resource.getDetailLevel(i));
      records(resource);
    }
  }
  if (ok && rewrite) {
    std::vector<U8> out(bytes.size() * 2 + (1 << 20));
    MemStream s(U32(out.size()), out.data(), false, true);
    // The reader drops the preview; the rewrite keeps it.
    if (!block) {
      MemStream again(U32(bytes.size()), bytes.data(), true, false);
      resource.previewBitmap = InteriorResource::extractPreview(again);
    }
    ok = block ? level.write(s) : resource.write(s);
    std::ofstream f(files[1], std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), s.getPosition());
    if (!ok || !f)
      fprintf(stderr, "difdump: %s cannot be written\n", files[1]);
    ok = ok && bool(f);
  }
  return ok ? 0 : 1;
}
