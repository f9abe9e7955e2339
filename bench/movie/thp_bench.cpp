// bench_thp: the 120 frames of a 640 x 480 movie decoded by THPVideoDecode and by libavcodec's
// MJPEG decoder, one thread each, best of three passes: "thp decode 640x480: ours A fps, ffmpeg B
// fps, ratio B/A" (the ratio of our time to libavcodec's; target <= 1.25); then one frame drawn
// through the GPU stand-in (set-up, the quad, the restore, until the GPU is done), best of ten:
// "thp draw 640x480: T ms" (target <= 8 ms); then one audio period's mix of 96 stereo pairs
// of movie sound over AX's output through the player's mixing loop (THPPlayerMixForBench), best
// of five passes of 100,000: "thp mix 96 pairs: N ns" (target <= 2,000).
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "kalvo/gui/thpPlayer.h"
#include "platform/memory.h"
#include "sdk/gx/gx.h"
#include "sdk/thp/thp.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

u32 be32(const u8* p) { return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3]; }

struct Picture {
  const u8* data;
  u32 size;
};

}  // namespace

int main() {
  FILE* f = fopen(BENCH_MOVIE, "rb");
  if (!f) {
    fprintf(stderr, "bench_thp: %s cannot be read\n", BENCH_MOVIE);
    return 1;
  }
  std::vector<u8> file;
  u8 buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
    file.insert(file.end(), buf, buf + n);
  fclose(f);
  // The frames' pictures (one component: the video), walked through the next-size words.
  std::vector<Picture> pictures;
  u32 at = be32(&file[40]), size = be32(&file[24]);
  for (u32 k = 0, n = be32(&file[20]); k < n; ++k) {
    pictures.push_back({&file[at + 12], be32(&file[at + 8])});
    const u32 next = be32(&file[at]);
    at += size;
    size = next;
  }
  const u32 W = 640, H = 480;
  std::vector<u8> y(W * H), u(W * H / 4), v(W * H / 4), work(THP_WORK_SIZE);

  double ours = 1e9;
  for (int pass = 0; pass < 3; ++pass) {
    const double t0 = now();
    for (const Picture& p : pictures)
      if (THPVideoDecode(p.data, p.size, y.data(), u.data(), v.data(), work.data(), W, H) != THP_OK) {
        fprintf(stderr, "bench_thp: a picture did not decode\n");
        return 1;
      }
    ours = std::min(ours, now() - t0);
  }

  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->thread_count = 1;
  if (!codec || avcodec_open2(ctx, codec, nullptr) < 0) {
    fprintf(stderr, "bench_thp: libavcodec's MJPEG decoder did not open\n");
    return 1;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  double theirs = 1e9;
  for (int pass = 0; pass < 3; ++pass) {
    const double t0 = now();
    for (const Picture& p : pictures) {
      packet->data = const_cast<u8*>(p.data);
      packet->size = (int)p.size;
      if (avcodec_send_packet(ctx, packet) < 0 || avcodec_receive_frame(ctx, frame) < 0) {
        fprintf(stderr, "bench_thp: libavcodec did not decode a picture\n");
        return 1;
      }
    }
    theirs = std::min(theirs, now() - t0);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
  const double n = (double)pictures.size();
  printf("thp decode 640x480: ours %.1f fps, ffmpeg %.1f fps, ratio %.2f\n", n / ours, n / theirs,
         ours / theirs);

  // The planes in arena memory, where the GPU reads textures.
  u8* planes = static_cast<u8*>(wiiAllocDeviceMem2(W * H * 3 / 2));
  THPVideoDecode(pictures[0].data, pictures[0].size, planes, planes + W * H, planes + W * H * 5 / 4,
                 work.data(), W, H);
  GXInit(wiiAllocDeviceMem2(1 << 20), 1 << 20);
  double draw = 1e9;
  for (int pass = 0; pass < 10; ++pass) {
    const double t0 = now();
    THPGXYuv2RgbSetup(&GXNtsc480Int);
    THPGXYuv2RgbDraw(planes, planes + W * H, planes + W * H * 5 / 4, 0, 0, W, H, W, H);
    THPGXRestore();
    GXDrawDone();
    draw = std::min(draw, now() - t0);
  }
  printf("thp draw 640x480: %.2f ms\n", draw * 1000.0);

  // Movie sound and AX's output: full-scale values of both signs, so the saturation acts.
  const U32 kPairs = 96, kMixes = 100000;
  S16 movie[2 * kPairs], ax[2 * kPairs], mixed[2 * kPairs];
  for (U32 i = 0; i < 2 * kPairs; ++i) {
    movie[i] = (S16)((i * 7919u) % 65536u - 32768);
    ax[i] = (S16)((i * 104729u) % 65536u - 32768);
  }
  double mix = 1e9;
  u32 sum = 0;
  for (int pass = 0; pass < 5; ++pass) {
    const double t0 = now();
    for (U32 k = 0; k < kMixes; ++k) {
      THPPlayerMixForBench(mixed, movie, ax, kPairs, 127, 1);
      sum += (u16)mixed[k % (2 * kPairs)];
    }
    mix = std::min(mix, (now() - t0) / kMixes);
  }
  printf("thp mix 96 pairs: %.0f ns\n", mix * 1e9);
  return sum == 0x7FFFFFFFu ? 2 : 0;  // the sum keeps the mixes from being left out
}
