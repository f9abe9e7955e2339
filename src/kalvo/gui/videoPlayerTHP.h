// CVideoPlayerTHP: one movie through the movie player (thpPlayer.h): open streamed from the disc,
// working memory from MEM2, prepare from frame 0, play, draw each frame, and the stop sequence
// (stop, close, free). `active` is true exactly while this wrapper holds an open movie in the
// player, so a wrapper whose open failed (the player holds another wrapper's movie) never stops
// or closes that other movie. Main thread only.
#ifndef KALVO_KALVO_GUI_VIDEOPLAYERTHP_H
#define KALVO_KALVO_GUI_VIDEOPLAYERTHP_H

#include "core/stringBuffer.h"
#include "math/mRect.h"
#include "platform/types.h"
#include "sdk/gx/gx.h"

class CVideoPlayerTHP {
public:
  StringBuffer fileName;
  bool active = false;
  bool loop = false;
  void* buffer = nullptr;  // the player's working memory, a MEM2 block
  U32 currentFrame = 0;    // movie frame recorded at the last Render
  bool errorSaid = false;  // the movie's read or decode error was warned about

  CVideoPlayerTHP() = default;
  virtual ~CVideoPlayerTHP();
  CVideoPlayerTHP(const CVideoPlayerTHP&) = delete;
  CVideoPlayerTHP& operator=(const CVideoPlayerTHP&) = delete;

  void SetFile(const char* path) { fileName.set(path); }
  // Starts the movie of fileName (stopping this wrapper's own movie first); false, with the stop
  // sequence run, when it cannot be opened, its memory cannot be had from MEM2, or it cannot be
  // prepared or started; a refused file or missing memory is warned about, naming the file.
  bool Play(bool loop);
  void Stop();
  // Active and the player in state 2 (playing). The first time it finds the player in state 5
  // (a frame could not be read or decoded) it warns, naming the file.
  bool IsPlaying();
  // Records the current frame, draws it into the rectangle and hands the shown textures back.
  void Render(const RectI& rect);
  U32 getCurrentFrame() const { return currentFrame; }
  // The console's standard render mode for the TV format and the system settings.
  static GXRenderModeObj* GetRenderMode();
};

#endif
