// Video back ends of the host: the null back end (headless) and an SDL2 window, chosen once at
// the first use. The window shows the picture scaled to its size with the picture's aspect
// (black bars), its close box presses the power button, and the mouse and keys fill the window
// input record that the remote stand-in reads. Every call comes from one thread (the video
// interface's retrace thread in the running program), as SDL's video calls require.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "sdk/host/host.h"
#include "sdk/host/hostInput.h"
#include "sdk/host/host_local.h"

namespace {

std::atomic<bool> gReadback{false};

class VideoBackEnd {
public:
  virtual ~VideoBackEnd() = default;
  virtual const char* name() const = 0;
  virtual void present(const u8* rgb, u32 width, u32 height) = 0;
  virtual void poll() = 0;
  virtual BOOL readPixels(u8* rgb, u32 width, u32 height) = 0;
  virtual void close() = 0;
};

class NullVideo final : public VideoBackEnd {
public:
  const char* name() const override { return "headless"; }
  void present(const u8*, u32, u32) override {}
  void poll() override {}
  BOOL readPixels(u8*, u32, u32) override { return FALSE; }
  void close() override {}
};

class SdlVideo final : public VideoBackEnd {
public:
  // False (with the reason in `why`) when SDL has no display.
  bool open(char* why, size_t size) {
    std::unique_lock<std::mutex> sdl(hostSdlInitLock());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      snprintf(why, size, "%s", SDL_GetError());
      return false;
    }
    // SDL falls back to a driver without a screen; only a test asks for one by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = getenv("SDL_VIDEODRIVER");
    if (driver && (!strcmp(driver, "offscreen") || !strcmp(driver, "dummy")) && !(asked && *asked)) {
      snprintf(why, size, "no display");
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
    sdl.unlock();
    window_ = SDL_CreateWindow("Kalvo Party", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                               SDL_WINDOW_RESIZABLE);
    if (window_)
      renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
      snprintf(why, size, "%s", SDL_GetError());
      close();
      return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // The game draws its own cursor where the mouse points: the host's would sit on top of it.
    SDL_ShowCursor(SDL_DISABLE);
    return true;
  }
  const char* name() const override { return "window"; }
  void present(const u8* rgb, u32 width, u32 height) override {
    if (!renderer_)
      return;
    if (!texture_ || width != texW_ || height != texH_) {
      if (texture_)
        SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, (int)width,
                                   (int)height);
      texW_ = width;
      texH_ = height;
      // The picture keeps its aspect inside any window size; mouse positions come back in it.
      SDL_RenderSetLogicalSize(renderer_, (int)width, (int)height);
    }
    if (!texture_)
      return;
    SDL_UpdateTexture(texture_, nullptr, rgb, (int)(width * 3));
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    if (gReadback.load()) {
      // Read on this thread, before the present: the renderer's context belongs to it, and the
      // back buffer's contents are undefined after a present.
      int w = 0, h = 0;
      SDL_GetRendererOutputSize(renderer_, &w, &h);
      std::lock_guard<std::mutex> lk(readbackLock_);
      readback_.assign((size_t)w * h * 3, 0);
      readW_ = (u32)w;
      readH_ = (u32)h;
      if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, readback_.data(), w * 3) != 0)
        readback_.clear();
    }
    SDL_RenderPresent(renderer_);
  }
  void poll() override {
    if (!renderer_)
      return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT: hostPressPowerFromHost(); break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_LEAVE)
            input_.pointerInWindow = FALSE;
          break;
        case SDL_MOUSEMOTION: pointer(e.motion.x, e.motion.y); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          BOOL down = e.type == SDL_MOUSEBUTTONDOWN;
          if (e.button.button == SDL_BUTTON_LEFT)
            input_.leftButton = down;
          else if (e.button.button == SDL_BUTTON_RIGHT)
            input_.rightButton = down;
          break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          // A key's meaning is fixed when it goes down (Shift+= is PLUS) and ends when that
          // key comes up, whatever Shift does in between.
          const int code = int(e.key.keysym.scancode);
          if (code < 0 || code >= int(SDL_NUM_SCANCODES))
            break;
          held_[code] = e.type == SDL_KEYDOWN ? key(e.key.keysym.sym, e.key.keysym.mod) : 0;
          input_.keys = 0;
          for (u32 k : held_)
            input_.keys |= k;
          break;
        }
        default: break;
      }
    }
    hostSetWindowInput(&input_);
  }
  BOOL readPixels(u8* rgb, u32 width, u32 height) override {
    std::lock_guard<std::mutex> lk(readbackLock_);
    if (readback_.empty() || width != readW_ || height != readH_)
      return FALSE;
    memcpy(rgb, readback_.data(), readback_.size());
    return TRUE;
  }
  void close() override {
    if (texture_)
      SDL_DestroyTexture(texture_);
    if (renderer_)
      SDL_DestroyRenderer(renderer_);
    if (window_)
      SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    std::lock_guard<std::mutex> sdl(hostSdlInitLock());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

private:
  void pointer(int x, int y) {
    if (!texW_ || !texH_)
      return;
    input_.pointerInWindow = x >= 0 && y >= 0 && (u32)x < texW_ && (u32)y < texH_;
    input_.pointerX = (f32)x / (f32)texW_ * 2.0f - 1.0f;
    input_.pointerY = (f32)y / (f32)texH_ * 2.0f - 1.0f;
  }
  // The window's key for a remote button: `+` is PLUS wherever it is typed (the keypad, or
  // Shift with the = key on a US layout).
  static u32 key(SDL_Keycode k, u16 mod) {
    switch (k) {
      case SDLK_EQUALS: return (mod & KMOD_SHIFT) ? HOST_KEY_PLUS : 0;
      case SDLK_LEFT: return HOST_KEY_LEFT;
      case SDLK_RIGHT: return HOST_KEY_RIGHT;
      case SDLK_UP: return HOST_KEY_UP;
      case SDLK_DOWN: return HOST_KEY_DOWN;
      case SDLK_1: return HOST_KEY_1;
      case SDLK_2: return HOST_KEY_2;
      case SDLK_PLUS:
      case SDLK_KP_PLUS: return HOST_KEY_PLUS;
      case SDLK_MINUS:
      case SDLK_KP_MINUS: return HOST_KEY_MINUS;
      case SDLK_z: return HOST_KEY_Z;
      case SDLK_c: return HOST_KEY_C;
      case SDLK_h: return HOST_KEY_H;
      case SDLK_n: return HOST_KEY_N;
      case SDLK_F5: return HOST_KEY_F5;
      default: return 0;
    }
  }
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  u32 texW_ = 0, texH_ = 0;
  HostWindowInput input_{};
  u32 held_[SDL_NUM_SCANCODES] = {};  // HOST_KEY_* of each key held, as it went down
  std::mutex readbackLock_;
  std::vector<u8> readback_;
  u32 readW_ = 0, readH_ = 0;
};

// The back ends live in storage that is never destroyed: a thread that still calls in while the
// process ends (after the exit hooks, during static destruction) meets a whole object.
template <class T>
T& undying() {
  alignas(T) static unsigned char storage[sizeof(T)];
  static T* object = new (storage) T();
  return *object;
}

std::once_flag gVideoChosen;
std::atomic<VideoBackEnd*> gVideo{nullptr};

VideoBackEnd& video() {
  std::call_once(gVideoChosen, [] {
    VideoBackEnd* chosen = &undying<NullVideo>();
    if (!hostSettings()->headless) {
      char why[256];
      SdlVideo& sdl = undying<SdlVideo>();
      if (sdl.open(why, sizeof why))
        chosen = &sdl;
      else
        fprintf(stderr, "kalvo: no window (%s): running headless\n", why);
    }
    gVideo.store(chosen);
  });
  return *gVideo.load();
}

}  // namespace

extern "C" {

void hostVideoPresent(const u8* rgb, u32 width, u32 height) { video().present(rgb, width, height); }
void hostVideoPoll(void) { video().poll(); }
const char* hostVideoBackEnd(void) { return video().name(); }
BOOL hostVideoReadPixels(u8* rgb, u32 width, u32 height) { return video().readPixels(rgb, width, height); }
void hostVideoKeepReadback(BOOL on) { gReadback.store(on != 0); }

void hostVideoClose(void) {
  VideoBackEnd& current = video();
  VideoBackEnd& none = undying<NullVideo>();
  if (&current == &none)
    return;
  gVideo.store(&none);
  current.close();
}

}  // extern "C"
