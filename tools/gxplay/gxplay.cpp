// gxplay FILE OUTDIR: replays a GPU command recording (KALVO_GX_RECORD; format in docs/gpu.md) on
// the software GPU, without a window, and writes each frame it marks as OUTDIR/frameNNNN.png
// (8-bit RGB, numbered from 0000). The arenas are this process's own, sized by KALVO_MEM1_MB and
// KALVO_MEM2_MB as in the program that recorded.
//
// Exit status: 0 when the recording was replayed to its end, or to the record a cut file ends in
// (one line on standard error says where); 1 when a record is refused or a PNG cannot be written;
// 2 for a bad command line or a file that cannot be read.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "sdk/gx/gx.h"
#include "sdk/host/host.h"

namespace {

struct Out {
  const char* dir;
  bool failed = false;
  u32 written = 0;
};

void writeFrame(u32 index, const u8* rgb, u32 w, u32 h, void* user) {
  Out& out = *static_cast<Out*>(user);
  if (out.failed) return;
  char path[4096];
  snprintf(path, sizeof path, "%s/frame%04u.png", out.dir, index);
  if (const char* error = hostWritePngRgb(path, rgb, w, h)) {
    fprintf(stderr, "gxplay: %s not written: %s\n", path, error);
    out.failed = true;
    return;
  }
  ++out.written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: gxplay FILE OUTDIR\n");
    return 2;
  }
  FILE* f = fopen(argv[1], "rb");
  if (!f) {
    fprintf(stderr, "gxplay: %s cannot be read: %s\n", argv[1], strerror(errno));
    return 2;
  }
  size_t cap = 1 << 20, size = 0;
  u8* bytes = static_cast<u8*>(malloc(cap));
  for (;;) {
    if (!bytes) {
      fprintf(stderr, "gxplay: %s: out of memory\n", argv[1]);
      fclose(f);
      return 2;
    }
    size += fread(bytes + size, 1, cap - size, f);
    if (size < cap) break;
    u8* grown = static_cast<u8*>(realloc(bytes, cap * 2));
    if (!grown) free(bytes);
    bytes = grown;
    cap *= 2;
  }
  bool readError = ferror(f) != 0;
  fclose(f);
  if (readError) {
    fprintf(stderr, "gxplay: %s cannot be read\n", argv[1]);
    free(bytes);
    return 2;
  }
  if (mkdir(argv[2], 0777) != 0 && errno != EEXIST) {
    fprintf(stderr, "gxplay: %s cannot be made: %s\n", argv[2], strerror(errno));
    free(bytes);
    return 2;
  }
  Out out{argv[2]};
  char message[256];
  u32 r = hostGxReplay(bytes, size, writeFrame, &out, message, sizeof message);
  free(bytes);
  if (r == HOST_GX_REPLAY_CUT) fprintf(stderr, "gxplay: %s: %s\n", argv[1], message);
  if (r == HOST_GX_REPLAY_BAD) {
    fprintf(stderr, "gxplay: %s: %s\n", argv[1], message);
    return 1;
  }
  return out.failed ? 1 : 0;
}
