// thpplay DISC PATH OUT.wav SHOTDIR [--loop] [--track T] [--retraces N]: plays the movie PATH of
// the disc folder DISC through the real movie player, with the video interface, the audio
// interface and the GPU stand-ins, headless on the virtual clock (so a run repeats exactly). The
// console's mixed sound goes to OUT.wav (the whole run, from the audio interface's start); for
// every newly shown frame the screen (black, the frame centred at its native size, as the video
// control draws it) goes to SHOTDIR/r<retrace since play>_f<file index>.png.
//
// It plays until the movie has ended (state 3), or for N retraces. Exit status: 0 when it ended
// (or N retraces passed); 1 with one line on standard error when the movie cannot be opened or
// prepared, or ends in the error state, or a picture cannot be written; 2 for a bad command line.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <vector>

#include "kalvo/gui/thpPlayer.h"
#include "platform/memory.h"
#include "sdk/ai/ai.h"
#include "sdk/ax/ax.h"
#include "sdk/gx/gx.h"
#include "sdk/host/host.h"
#include "sdk/vi/vi.h"

namespace {

int usage() {
  fprintf(stderr, "usage: thpplay DISC PATH OUT.wav SHOTDIR [--loop] [--track T] [--retraces N]\n");
  return 2;
}

GXRenderModeObj* renderMode() {
  switch (VIGetTvFormat()) {
    case VI_PAL: return &GXPal528Int;
    case VI_EURGB60: return &GXEurgb60Hz480Int;
    default: return &GXNtsc480Int;
  }
}

bool writeScreen(const char* path, const GXRenderModeObj* rm) {
  const u32 w = rm->fbWidth, h = rm->efbHeight;
  std::vector<u8> rgb(w * h * 3);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      u32 argb;
      GXPeekARGB((u16)x, (u16)y, &argb);
      u8* p = &rgb[(y * w + x) * 3];
      p[0] = (u8)(argb >> 16);
      p[1] = (u8)(argb >> 8);
      p[2] = (u8)argb;
    }
  if (const char* error = hostWritePngRgb(path, rgb.data(), w, h)) {
    fprintf(stderr, "thpplay: %s not written: %s\n", path, error);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5)
    return usage();
  bool loop = false;
  long track = 0, retraces = -1;
  for (int i = 5; i < argc; ++i) {
    if (!strcmp(argv[i], "--loop")) {
      loop = true;
    } else if (!strcmp(argv[i], "--track") && i + 1 < argc) {
      track = strtol(argv[++i], nullptr, 10);
    } else if (!strcmp(argv[i], "--retraces") && i + 1 < argc) {
      retraces = strtol(argv[++i], nullptr, 10);
    } else {
      return usage();
    }
  }
  HostSettings s = *hostSettings();
  snprintf(s.disc, sizeof s.disc, "%s", argv[1]);
  snprintf(s.audioWav, sizeof s.audioWav, "%s", argv[3]);
  s.headless = TRUE;
  s.virtualClock = TRUE;
  s.audioDevice = FALSE;
  hostSetSettings(&s);
  hostSetVirtualClock(TRUE);
  if (mkdir(argv[4], 0777) != 0 && errno != EEXIST) {
    fprintf(stderr, "thpplay: %s cannot be made: %s\n", argv[4], strerror(errno));
    return 1;
  }
  GXRenderModeObj* rm = renderMode();
  VIConfigure(rm);
  VIInit();
  GXInit(wiiAllocDeviceMem2(256 * 1024), 256 * 1024);
  AIInit(nullptr);
  AXInit();
  if (!THPPlayerInit(1)) {
    fprintf(stderr, "thpplay: the movie player did not start\n");
    return 1;
  }
  if (!THPPlayerOpen(argv[2], 0)) {
    fprintf(stderr, "thpplay: %s cannot be opened as a movie\n", argv[2]);
    return 1;
  }
  void* memory = wiiAllocDeviceMem2(THPPlayerCalcNeedMemory());
  if (!THPPlayerSetBuffer(memory) || !THPPlayerPrepare(0, loop ? 1 : 0, (S32)track)) {
    fprintf(stderr, "thpplay: %s cannot be prepared (track %ld)\n", argv[2], track);
    THPPlayerClose();
    return 1;
  }
  THPVideoInfo info;
  THPPlayerGetVideoInfo(&info);
  const S32 x = ((S32)rm->fbWidth - (S32)info.xSize) / 2, y = ((S32)rm->efbHeight - (S32)info.ySize) / 2;
  THPPlayerPlay();
  int status = 0;
  S32 shown = THPPlayerGetCurrentFrame();
  for (long r = 0; retraces < 0 || r < retraces; ++r) {
    VIWaitForRetrace();
    const S32 state = THPPlayerGetState();
    if (state == 5) {
      fprintf(stderr, "thpplay: %s: a frame could not be read or decoded\n", argv[2]);
      status = 1;
      break;
    }
    if (state != 2)
      break;
    const S32 now = THPPlayerGetCurrentFrame();
    if (now != shown) {
      shown = now;
      GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
      GXSetDispCopySrc(0, 0, rm->fbWidth, rm->efbHeight);
      static void* clearOnly = wiiAllocDeviceMem2(32);
      GXSetDispCopyDst(0, 0);
      GXCopyDisp(clearOnly, GX_TRUE);
      const S32 index = THPPlayerDrawCurrentFrame(rm, x, y, (S32)info.xSize, (S32)info.ySize);
      GXDrawDone();
      char path[4096];
      snprintf(path, sizeof path, "%s/r%ld_f%d.png", argv[4], r, index);
      if (!writeScreen(path, rm)) {
        status = 1;
        break;
      }
    }
    THPPlayerDrawDone();
  }
  THPPlayerStop();
  THPPlayerClose();
  hostAudioClose();
  return status;
}
