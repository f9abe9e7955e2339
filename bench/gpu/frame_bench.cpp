// Frames per second of the software GPU on a GUI frame and a 3D frame (frameScenes.h), against
// Mesa's llvmpipe drawing the same (client arrays, one draw per texture, glReadPixels). The
// process is pinned to one CPU (KALVO_BENCH_CPU, else the one it starts on) and llvmpipe runs in
// child processes with LP_NUM_THREADS 0 and 1 (its rasterizer threads share that CPU); the faster
// counts. Each measurement runs whole frames for KALVO_BENCH_SECONDS (default 2) of the process's
// CPU time after a warm-up.
// KALVO_BENCH_SCENE=gui or 3d measures only that frame; KALVO_BENCH_WIDE=0 keeps the GPU's span
// kernels on the SSE2 baseline where the CPU has AVX2. Prints
//   gui fps <ours> llvmpipe <peer> ratio <ours / peer>
//   3d fps <ours> llvmpipe <peer> ratio <ours / peer>
// and, in builds that count them, the GPU's per-frame counters of the last frame of each.
#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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

// Frames per second of frame(): a warm-up of 5 frames, then whole frames for the bench time.
// KALVO_BENCH_FRAMES=n runs exactly n frames instead (for instruction counts under a profiler).
template <typename F>
double fps(F frame) {
  for (int i = 0; i < 5; ++i) frame();
  double t0 = now(), t = t0, limit = seconds();
  const char* fixed = getenv("KALVO_BENCH_FRAMES");
  long n = 0, frames = fixed ? atol(fixed) : 0;
  while (frames > 0 ? n < frames : (t - t0 < limit || n < 10)) {
    frame();
    ++n;
    t = now();
  }
  return (double)n / (t - t0);
}

void pin() {
  int cpu = sched_getcpu();
  if (const char* s = getenv("KALVO_BENCH_CPU")) cpu = atoi(s);
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu < 0 ? 0 : cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) fprintf(stderr, "bench_gpu: cannot pin to CPU %d\n", cpu);
}

// The child: llvmpipe's frames per second of one scene on stdout.
int llvmpipeChild(const char* scene) {
  if (!mesaInit()) return 1;
  const FrameAssets& a = makeFrameAssets(false);
  glFrameSetup(a, 528);  // mesaRef's frame buffer is 640 x 528
  std::vector<uint8_t> px;
  bool gui = strcmp(scene, "gui") == 0;
  double f = gui ? fps([&] { glFrameGui(a, px); }) : fps([&] { glFrame3d(a, px); });
  printf("%.3f\n", f);
  return 0;
}

// llvmpipe's frames per second for a scene with LP_NUM_THREADS = threads; 0 when it cannot run.
double llvmpipeFps(const char* self, const char* scene, int threads) {
  int fd[2];
  if (pipe(fd) != 0) return 0;
  pid_t pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    dup2(fd[1], 1);
    close(fd[0]);
    close(fd[1]);
    setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    execl(self, self, "--llvmpipe", scene, (char*)nullptr);
    _exit(127);
  }
  close(fd[1]);
  std::string out;
  char buf[64];
  ssize_t n;
  while ((n = read(fd[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) out.append(buf, (size_t)n);
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return atof(out.c_str());
}

void printStats(const char* scene) {
  GdFrameStats st;
  if (!gdGetFrameStats(hostGxGpu(), &st, nullptr)) return;
  printf("%s frame: triangles in %llu culled %llu clipped %llu; pixels shaded %llu written %llu; "
         "texture decodes %llu cache hits %llu; drains %llu\n",
         scene, (unsigned long long)st.trianglesIn, (unsigned long long)st.trianglesCulled,
         (unsigned long long)st.trianglesClipped, (unsigned long long)st.pixelsShaded,
         (unsigned long long)st.pixelsWritten, (unsigned long long)st.texDecodes,
         (unsigned long long)st.texCacheHits, (unsigned long long)st.drains);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--llvmpipe") == 0) return llvmpipeChild(argv[2]);
  pin();
  const FrameAssets& a = makeFrameAssets(true);
  struct Scene {
    const char* name;
    void (*frame)(const FrameAssets&);
  } scenes[2] = {{"gui", gxFrameGui}, {"3d", gxFrame3d}};
  // KALVO_BENCH_SCENE=gui or 3d runs only that one (for profiling).
  const char* only = getenv("KALVO_BENCH_SCENE");
  double ours[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    if (only && strcmp(only, scenes[i].name) != 0) continue;
    const char* wide = getenv("KALVO_BENCH_WIDE");
    if (wide && strcmp(wide, "0") == 0) {
      scenes[i].frame(a);  // the first frame makes the GPU
      gdSetWideVectors(hostGxGpu(), FALSE);
    }
    ours[i] = fps([&] { scenes[i].frame(a); });
    printStats(scenes[i].name);
  }
  for (int i = 0; i < 2; ++i) {
    if (only && strcmp(only, scenes[i].name) != 0) continue;
    double peer = 0;
    for (int threads = 0; threads <= 1; ++threads) {
      double f = llvmpipeFps("/proc/self/exe", scenes[i].name, threads);
      peer = f > peer ? f : peer;
    }
    if (peer > 0) printf("%s fps %.1f llvmpipe %.1f ratio %.2f\n", scenes[i].name, ours[i], peer, ours[i] / peer);
    else printf("%s fps %.1f llvmpipe unavailable ratio 0\n", scenes[i].name, ours[i]);
  }
  fflush(stdout);
  return 0;
}
