// Frames per second of the software GPU on a GUI frame, a 3D frame and a multistage frame
// (frameScenes.h), against
// Mesa's llvmpipe drawing the same (client arrays, one draw per texture, glReadPixels). The
// process is pinned to one CPU (KALVO_BENCH_CPU, else the one it starts on) and llvmpipe runs in
// child processes with LP_NUM_THREADS 0 and 1 (its rasterizer threads share that CPU); the faster
// counts.
// Method: after a warm-up of 5 frames, each side's KALVO_BENCH_SECONDS (default 2) of the
// process's CPU time is cut into KALVO_BENCH_SLICES slices (default 9, at least 3) of whole
// frames. The slices are interleaved, ours then each child's in turn (a child runs one slice
// when the parent asks on its pipe, and sleeps otherwise), so every side sees the machine's load
// of the same moments. A side's fps is that of its best slice (least CPU time per frame): the
// host's other load only ever adds time, so the least is the estimate of the cost without
// interference. Each side's median slice goes to standard error.
// KALVO_BENCH_FRAMES=n runs one slice of exactly n frames on each side instead (for instruction
// counts under a profiler). KALVO_BENCH_SCENE=gui, 3d or multistage measures only that frame;
// KALVO_BENCH_WIDE=0 keeps the GPU's span kernels on the SSE2 baseline where the CPU has AVX2.
// Prints
//   gui fps <ours> llvmpipe <peer> ratio <ours / peer>
//   3d fps <ours> llvmpipe <peer> ratio <ours / peer>
//   multistage fps <ours> llvmpipe <peer> ratio <ours / peer>
//   ratio multistage kalvo/mesa: <our time per frame / peer's>
// KALVO_BENCH_DUMP=dir writes each measured frame as dir/<scene>-kalvo.ppm (from the XFB) and
// dir/<scene>-mesa.ppm, to look at.
// and, in builds that count them, the GPU's per-frame counters of the last frame of each.
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../tests/sdk/gx/mesaRef.h"
#include "frameScenes.h"
#include "sdk/gd/gpu.h"
#include "sdk/gx/gx.h"

namespace {

// The process's CPU time: pinned to one CPU, the same as wall time on an otherwise idle machine,
// and not counting the time other processes take that CPU.
double now() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

double seconds() {
  const char* s = getenv("KALVO_BENCH_SECONDS");
  double v = s ? atof(s) : 2.0;
  return v > 0.05 ? v : 2.0;
}

// Slices per side; with KALVO_BENCH_FRAMES there is one.
int sliceCount() {
  if (getenv("KALVO_BENCH_FRAMES")) return 1;
  const char* s = getenv("KALVO_BENCH_SLICES");
  int v = s ? atoi(s) : 9;
  return v >= 3 ? (v <= 1000 ? v : 1000) : 9;
}

// One slice: whole frames until the slice's share of the bench time has passed (at least 2
// frames), or exactly KALVO_BENCH_FRAMES frames. Returns CPU seconds per frame.
template <typename F>
double slice(F& frame) {
  const char* fixed = getenv("KALVO_BENCH_FRAMES");
  long n = 0, frames = fixed ? atol(fixed) : 0;
  if (fixed && frames < 1) frames = 1;
  double t0 = now(), t = t0, limit = seconds() / sliceCount();
  while (frames > 0 ? n < frames : (t - t0 < limit || n < 2)) {
    frame();
    ++n;
    t = now();
  }
  return (t - t0) / (double)n;
}

// A side's seconds per frame of each slice, in the order run.
struct Side {
  std::vector<double> spf;
  double best() const { return spf.empty() ? 0 : *std::min_element(spf.begin(), spf.end()); }
  double median() const {
    if (spf.empty()) return 0;
    std::vector<double> v = spf;
    std::nth_element(v.begin(), v.begin() + (long)v.size() / 2, v.end());
    return v[v.size() / 2];
  }
};

double fpsOf(double spf) { return spf > 0 ? 1.0 / spf : 0; }

void pin() {
  int cpu = sched_getcpu();
  if (const char* s = getenv("KALVO_BENCH_CPU")) cpu = atoi(s);
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu < 0 ? 0 : cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) fprintf(stderr, "bench_gpu: cannot pin to CPU %d\n", cpu);
}

// A frame as a binary PPM in KALVO_BENCH_DUMP's folder: rgb rows top-down, or bottom-up.
void dumpFrame(const char* scene, const char* side, const uint8_t* px, int channels, bool bottomUp) {
  const char* dir = getenv("KALVO_BENCH_DUMP");
  if (!dir) return;
  std::string path = std::string(dir) + "/" + scene + "-" + side + ".ppm";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fprintf(f, "P6\n%d %d\n255\n", kFrameW, kFrameH);
  for (int y = 0; y < kFrameH; ++y) {
    const uint8_t* row = px + (size_t)(bottomUp ? kFrameH - 1 - y : y) * kFrameW * channels;
    for (int x = 0; x < kFrameW; ++x) fwrite(row + x * channels, 1, 3, f);
  }
  fclose(f);
}

// The child: sets llvmpipe up for one scene and warms it up, then runs one slice for every byte
// read on standard input and answers with its seconds per frame on standard output; ends at end
// of input.
int llvmpipeChild(const char* scene) {
  if (!mesaInit()) return 1;
  const FrameAssets& a = makeFrameAssets(false);
  glFrameSetup(a, 528);  // mesaRef's frame buffer is 640 x 528
  std::vector<uint8_t> px;
  void (*draw)(const FrameAssets&, std::vector<uint8_t>&) =
      strcmp(scene, "gui") == 0 ? glFrameGui : (strcmp(scene, "3d") == 0 ? glFrame3d : glFrameMultistage);
  auto frame = [&] { draw(a, px); };
  for (int i = 0; i < 5; ++i) frame();
  if (getenv("LP_NUM_THREADS") && strcmp(getenv("LP_NUM_THREADS"), "0") == 0) dumpFrame(scene, "mesa", px.data(), 4, true);
  char c;
  for (;;) {
    ssize_t n = read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    char line[64];
    int len = snprintf(line, sizeof line, "%.9e\n", slice(frame));
    if (write(1, line, (size_t)len) != len) return 1;
  }
}

// A child process running llvmpipe's slices of one scene with LP_NUM_THREADS = threads.
struct Peer {
  pid_t pid = -1;
  int toChild = -1, fromChild = -1;
  Side side;

  bool start(const char* self, const char* scene, int threads) {
    // Close-on-exec, so that a later child does not hold this one's pipe open (its end of input
    // would never come); dup2 clears the flag on the child's own standard input and output.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return false;
    }
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
      execl(self, self, "--llvmpipe", scene, (char*)nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toChild = in[1];
    fromChild = out[0];
    if (pid < 0) {
      stop();
      return false;
    }
    return true;
  }

  // Asks for one slice and waits for it; a child that fails is stopped and counts no more.
  void runSlice() {
    if (pid <= 0) return;
    char c = 's', buf[64];
    size_t len = 0;
    bool ok = write(toChild, &c, 1) == 1;
    while (ok && len < sizeof buf - 1) {
      ssize_t n = read(fromChild, buf + len, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      if (buf[len] == '\n') break;
      ++len;
    }
    buf[len] = 0;
    double spf = ok ? atof(buf) : 0;
    if (spf > 0) side.spf.push_back(spf);
    else stop();
  }

  void stop() {
    if (toChild >= 0) close(toChild);
    if (fromChild >= 0) close(fromChild);
    toChild = fromChild = -1;
    if (pid > 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) side.spf.clear();  // a failed run counts nothing
    }
    pid = -1;
  }
};

constexpr int kScenes = 3;

bool frameStats(GdFrameStats* st) { return gdGetFrameStats(hostGxGpu(), st, nullptr) != FALSE; }

void printStats(const char* scene, const GdFrameStats& st) {
  printf("%s frame: triangles in %llu culled %llu clipped %llu; pixels shaded %llu written %llu; "
         "texture decodes %llu cache hits %llu; drains %llu; stages run %llu, texture samples %llu, "
         "fast-path pixels %llu\n",
         scene, (unsigned long long)st.trianglesIn, (unsigned long long)st.trianglesCulled,
         (unsigned long long)st.trianglesClipped, (unsigned long long)st.pixelsShaded,
         (unsigned long long)st.pixelsWritten, (unsigned long long)st.texDecodes,
         (unsigned long long)st.texCacheHits, (unsigned long long)st.drains, (unsigned long long)st.tevStages,
         (unsigned long long)st.texSamples, (unsigned long long)st.fastShaded);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--llvmpipe") == 0) return llvmpipeChild(argv[2]);
  signal(SIGPIPE, SIG_IGN);  // a child that died shows as a failed write, not as our end
  pin();
  const FrameAssets& a = makeFrameAssets(true);
  struct Scene {
    const char* name;
    void (*frame)(const FrameAssets&);
  } scenes[kScenes] = {{"gui", gxFrameGui}, {"3d", gxFrame3d}, {"multistage", gxFrameMultistage}};
  // KALVO_BENCH_SCENE=gui, 3d or multistage runs only that one (for profiling).
  const char* only = getenv("KALVO_BENCH_SCENE");
  Side ours[kScenes], peer[kScenes];
  GdFrameStats stats[kScenes];
  bool haveStats[kScenes] = {};
  for (int i = 0; i < kScenes; ++i) {
    if (only && strcmp(only, scenes[i].name) != 0) continue;
    auto frame = [&] { scenes[i].frame(a); };
    const char* wide = getenv("KALVO_BENCH_WIDE");
    if (wide && strcmp(wide, "0") == 0) {
      frame();  // the first frame makes the GPU
      gdSetWideVectors(hostGxGpu(), FALSE);
    }
    Peer peers[2];
    for (int threads = 0; threads <= 1; ++threads) peers[threads].start("/proc/self/exe", scenes[i].name, threads);
    for (int k = 0; k < 5; ++k) frame();
    if (getenv("KALVO_BENCH_DUMP")) {
      std::vector<uint8_t> rgb((size_t)kFrameW * kFrameH * 3);
      gdXfbToRgb((const u8*)gxFrameXfb(), kFrameW * 2, kFrameW, kFrameH, rgb.data());
      dumpFrame(scenes[i].name, "kalvo", rgb.data(), 3, false);
    }
    for (int s = 0, n = sliceCount(); s < n; ++s) {
      ours[i].spf.push_back(slice(frame));
      for (Peer& p : peers) p.runSlice();
    }
    haveStats[i] = frameStats(&stats[i]);
    for (Peer& p : peers) {
      p.stop();
      if (p.side.best() > 0 && (peer[i].best() == 0 || p.side.best() < peer[i].best())) peer[i] = p.side;
    }
  }
  for (int i = 0; i < kScenes; ++i)
    if (haveStats[i]) printStats(scenes[i].name, stats[i]);
  for (int i = 0; i < kScenes; ++i) {
    if (only && strcmp(only, scenes[i].name) != 0) continue;
    double f = fpsOf(ours[i].best()), pf = fpsOf(peer[i].best());
    if (pf > 0) printf("%s fps %.1f llvmpipe %.1f ratio %.2f\n", scenes[i].name, f, pf, f / pf);
    else printf("%s fps %.1f llvmpipe unavailable ratio 0\n", scenes[i].name, f);
    // The multistage frame's target in the graphics benches' form: our time per frame over
    // llvmpipe's (at most 1.0: at least as fast).
    if (pf > 0 && strcmp(scenes[i].name, "multistage") == 0)
      printf("ratio multistage kalvo/mesa: %.3f\n", ours[i].best() / peer[i].best());
    fflush(stdout);
    fprintf(stderr, "%s median slice fps %.1f llvmpipe %.1f (%zu and %zu slices)\n", scenes[i].name,
            fpsOf(ours[i].median()), fpsOf(peer[i].median()), ours[i].spf.size(), peer[i].spf.size());
  }
  fflush(stdout);
  return 0;
}
