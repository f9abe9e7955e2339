// Shared set-up of the GL-like device's tests: the device started once (its black start-up
// frames let through), then put back into its
// state right after start-up before each test (records, dirty bits, stacks, arrays, lists), with
// GX brought in line; and two ways to watch what a call sends: the GPU's command trace and the
// raw bytes the call wrote into the FIFO.
#ifndef TESTS_SRC_GRAPHICS_DEVICETESTUTIL_H
#define TESTS_SRC_GRAPHICS_DEVICETESTUTIL_H

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "deviceStart.h"
#include "graphics/wiigl_local.h"
#include "platform/memory.h"
#include "sdk/gx/gx.h"
#include "sdk/host/host.h"
#include "sdk/vi/vi.h"

struct DeviceSnapshot {
  TWiiglState state, last;
  TWiiglDirty dirty, touch;
  std::vector<TWiiglMatrixStack> stacks;
  TWiiglArray vertex, normal, color[2], tex[8];
};

inline DeviceSnapshot& deviceSnapshot() {
  static DeviceSnapshot s;
  return s;
}

// The device as wiiglInit leaves it, with everything sent; the list store empty.
inline void deviceReset() {
  static bool started = false;
  DeviceSnapshot& s = deviceSnapshot();
  if (!started) {
    started = true;
    deviceStart();
    s.state = g_state;
    s.last = g_lastState;
    s.dirty = g_dirty;
    s.touch = g_touch;
    s.stacks.assign(g_matrixStack, g_matrixStack + WIIGL_STACK_COUNT);
    s.vertex = g_vertexPointer;
    s.normal = g_normalPointer;
    memcpy(s.color, g_colorPointer, sizeof s.color);
    memcpy(s.tex, g_texturePointer, sizeof s.tex);
  }
  if (g_inBegin) wiiglEnd();
  if (g_pCurrentList) wiiglEndList();
  g_state = s.state;
  g_lastState = s.last;
  g_touch = s.touch;
  std::copy(s.stacks.begin(), s.stacks.end(), g_matrixStack);
  g_vertexPointer = s.vertex;
  g_normalPointer = s.normal;
  memcpy(g_colorPointer, s.color, sizeof s.color);
  memcpy(g_texturePointer, s.tex, sizeof s.tex);
  g_activeTextureARB = g_clientTextureARB = g_activeColor = 0;
  for (TWiiglTexture*& b : g_pActiveTexture) b = g_pZeroTexture;
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglUnlockArraysEXT();
  wiiglDeleteLists(1, WIIGL_DISPLAYLIST_MAX);
  wiiglPurgeLists();
  g_displayListCount = 0;
  wiiglDirtyAll();
  wiiglUpdateState(nullptr);
  g_dirty.clear();
  g_touch.clear();
  GXFlush();
}

// Every command the GPU runs while fn runs (lists included), as trace text.
inline std::vector<std::string> traceOf(const std::function<void()>& fn) {
  static std::vector<std::string>* sink;
  std::vector<std::string> out;
  GXFlush();
  sink = &out;
  hostGxSetTrace([](const HostGxCommand* c, void*) { sink->push_back(c->text); }, nullptr);
  fn();
  GXFlush();
  hostGxSetTrace(nullptr, nullptr);
  return out;
}

// How many trace lines start with prefix.
inline int countOf(const std::vector<std::string>& trace, const char* prefix) {
  int n = 0;
  for (const std::string& t : trace) n += t.rfind(prefix, 0) == 0;
  return n;
}
inline int firstOf(const std::vector<std::string>& trace, const char* prefix) {
  for (size_t i = 0; i < trace.size(); ++i)
    if (trace[i].rfind(prefix, 0) == 0) return (int)i;
  return -1;
}
inline std::string lineOf(const std::vector<std::string>& trace, const char* prefix) {
  int i = firstOf(trace, prefix);
  return i < 0 ? std::string("(none)") : trace[i];
}

// The bytes fn writes into the FIFO (not what it writes into the vertex buffer).
inline std::vector<u8> fifoBytesOf(const std::function<void()>& fn) {
  GXFlush();
  GXFifoObj* f = GXGetCPUFifo();
  u32 start = f->writeOffset;
  fn();
  u32 end = f->writeOffset;
  std::vector<u8> out;
  for (u32 i = start; i != end; i = (i + 1) % f->size) out.push_back(f->base[i]);
  GXFlush();
  return out;
}

// The last n bytes of b (all of it when shorter).
inline std::vector<u8> tail(const std::vector<u8>& b, size_t n) {
  return n <= b.size() ? std::vector<u8>(b.end() - n, b.end()) : b;
}

// Arena memory for client arrays (a host-heap build puts `new` outside the arenas); kept.
template <typename T>
T* arena(size_t n) {
  return static_cast<T*>(wiiglGpuAlloc((U32)(n * sizeof(T))));
}

inline u32 xf(u32 addr) {
  GXFlush();
  return gdReadXF(hostGxGpu(), addr);
}
inline f32 xfFloat(u32 addr) {
  u32 w = xf(addr);
  f32 f;
  memcpy(&f, &w, 4);
  return f;
}

// One lit-off triangle through immediate mode: the draw that makes the device send its state.
inline void drawTriangle() {
  wiiglBegin(GL_TRIANGLES);
  wiiglVertex3f(0, 0, 0);
  wiiglVertex3f(1, 0, 0);
  wiiglVertex3f(0, 1, 0);
  wiiglEnd();
}

// Runs the death tests in a fresh process (the sdk has threads of its own).
inline void deathTestsThreadsafe() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

class Device : public ::testing::Test {
protected:
  void SetUp() override { deviceReset(); }
};

#endif
