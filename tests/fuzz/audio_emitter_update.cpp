// An audio emitter ghost's updates from the input's bits: the whole input is read by
// unpackUpdate into a fresh client copy; when it is an initial update the copy is then added
// (onAdd makes its sound and registers it with the ambient manager), and the input is read once
// more as a later update, so that update() acts on it. Oracles: every value the reader corrects
// lies in its range (gaps not below 0, type 0..31), ids are 0 or datablock ids (3..1026), a file
// name has at most 255 characters; the ghost leaves the ambient manager when deleted.
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "scene/sceneGraph.h"
#include "sound/world/ambientAudioManager.h"
#include "sound/world/audioEmitter.h"

namespace {

class FuzzGhost : public AudioEmitter {
public:
  FuzzGhost() { mNetworkFlags = GhostFlag; }
};

void fail(const char* what) {
  fprintf(stderr, "fuzz: audio_emitter_update: %s\n", what);
  abort();
}

void checkId(U32 id, const char* what) {
  if (id != 0 && (id < 3 || id > 1026))
    fail(what);
}

void check(const AudioEmitter& e) {
  const Audio::Description& d = e.getPlaySettings();
  if (d.minLoopGap < 0 || d.maxLoopGap < 0)
    fail("a loop gap below 0");
  if (d.type < 0 || d.type > 31)
    fail("a type outside 0..31");
  checkId(e.getProfileId(), "profile id");
  checkId(e.getDescriptionId(), "description id");
  if (e.getFileName() && strlen(e.getFileName()) > 255)
    fail("a file name over 255 characters");
}

void read(AudioEmitter* ghost, std::vector<U8>& bytes, size_t size) {
  BitStream in(bytes.data(), S32(size));
  ghost->unpackUpdate(nullptr, &in);
  check(*ghost);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  Sim::init();
  SceneGraph::createGraphs();
  std::vector<U8> bytes(data, data + size);
  bytes.resize(size + 1, 0);  // never empty; the stream's end stays at `size`
  const bool initial = size > 0 && (data[0] & 1);
  FuzzGhost* ghost = new FuzzGhost;
  read(ghost, bytes, size);
  if (initial && ghost->registerObject()) {
    read(ghost, bytes, size);
    ghost->deleteObject();
  } else {
    delete ghost;
  }
  if (gAmbientAudioManager.getEmitterCount() != 0)
    fail("a deleted ghost is still registered with the ambient manager");
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  return 0;
}
