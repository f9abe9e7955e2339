// The movie wrapper (videoPlayerTHP.h).
#include "kalvo/gui/videoPlayerTHP.h"

#include "console/console.h"
#include "kalvo/gui/thpPlayer.h"
#include "platform/memory.h"
#include "sdk/sc/sc.h"
#include "sdk/vi/vi.h"

namespace {

enum { TvFormatPal = 1, TvFormatEuRgb60 = 5 };

// True when the MEM2 heap has a block of `bytes` (rounded to 32, with the arena's header), which
// the MEM2 allocation below would otherwise halt the console for.
bool mem2CanGive(U32 bytes) {
  MEMHeapHandle heap = wiiGetMem2Heap();
  if (!heap || bytes > U32_MAX - 31 - WII_HEAP_HEADER_SIZE)
    return false;
  const U32 free = MEMGetAllocatableSizeForExpHeapEx(heap, 32);
  return ((bytes + 31) & ~31u) + WII_HEAP_HEADER_SIZE <= free;
}

}  // namespace

CVideoPlayerTHP::~CVideoPlayerTHP() { Stop(); }

bool CVideoPlayerTHP::Play(bool loopFlag) {
  if (active)
    Stop();
  loop = loopFlag;
  // Opening fails while another wrapper's movie is open; then nothing of it is touched.
  if (!THPPlayerOpen(fileName.getPtr8(), 0))
    return false;
  active = true;
  errorSaid = false;
  const U32 need = THPPlayerCalcNeedMemory();
  if (need == 0 || !mem2CanGive(need)) {
    Con::warnf("CVideoPlayerTHP::Play - %s needs %u bytes of MEM2, which are not free",
               fileName.getPtr8(), need);
    Stop();
    return false;
  }
  // A MEM2 arena block in every build: the GPU and the disc read the player's memory, and they
  // see arena memory only (a host-heap build's engine blocks come from the host).
  buffer = wiiAllocDeviceMem2(need);
  if (!buffer || !THPPlayerSetBuffer(buffer) || !THPPlayerPrepare(0, loop ? 1 : 0, 0) ||
      !THPPlayerPlay()) {
    Con::warnf("CVideoPlayerTHP::Play - %s: the first frame cannot be read or decoded",
               fileName.getPtr8());
    Stop();
    return false;
  }
  return true;
}

void CVideoPlayerTHP::Stop() {
  if (!active)
    return;
  active = false;
  // The player refuses to close a movie that is not stopped.
  THPPlayerStop();
  THPPlayerClose();
  if (buffer) {
    wiiFreeDeviceMem2(buffer);
    buffer = nullptr;
  }
}

bool CVideoPlayerTHP::IsPlaying() {
  if (!active)
    return false;
  const S32 state = THPPlayerGetState();
  if (state == 5 && !errorSaid) {
    errorSaid = true;
    Con::warnf("CVideoPlayerTHP - %s stopped: a frame cannot be read or decoded",
               fileName.getPtr8());
  }
  return state == 2;
}

void CVideoPlayerTHP::Render(const RectI& rect) {
  if (!IsPlaying())
    return;
  currentFrame = U32(THPPlayerGetCurrentFrame());
  THPPlayerDrawCurrentFrame(GetRenderMode(), rect.point.x, rect.point.y, rect.extent.x,
                            rect.extent.y);
  THPPlayerDrawDone();
}

GXRenderModeObj* CVideoPlayerTHP::GetRenderMode() {
  const U32 format = VIGetTvFormat();
  const bool pal = format == TvFormatPal;
  const bool euRgb60 = format == TvFormatEuRgb60;
  if (SCGetProgressiveMode() == 1 && VIGetDTVStatus() == 1)
    return (pal || euRgb60) ? &GXEurgb60Hz480Prog : &GXNtsc480Prog;
  if (pal)
    return SCGetEuRgb60Mode() == 1 ? &GXEurgb60Hz480Int : &GXPal528Int;
  if (euRgb60)
    return &GXEurgb60Hz480Int;
  return &GXNtsc480Int;
}
