// Full-screen movie controls. GuiVideoCtrl is the abstract base (file name, loop, done and
// stop-on-sleep flags, a background colour; play and stop that only set `done`); GuiTHPCtrl plays
// a THP movie through a CVideoPlayerTHP, draws its current frame centred at its native size on
// the screen, sets `done` once nothing plays, and tracks the subtitle of the frame shown so that a
// script can print it. For the first 0.3 s rendered after a start only the background is drawn
// and `done` is left as it is. Main thread only (the canvas's render pass).
#ifndef KALVO_KALVO_GUI_GUIVIDEOCTRL_H
#define KALVO_KALVO_GUI_GUIVIDEOCTRL_H

#include "core/stream.h"
#include "core/stringBuffer.h"
#include "gui/guiControl.h"

class CVideoPlayerTHP;
class Subtitles;

class GuiVideoCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  bool stopOnSleep = false;
  bool done = false;
  ColorI backgroundColor = ColorI{0, 0, 0, 255};
  const char* VideoFile;  // interned
  bool loop = false;

  GuiVideoCtrl();

  virtual void setFile(const char* name) {}
  virtual void setLoop(bool value) { loop = value; }
  virtual bool getLoop() const { return loop; }
  virtual void play() { done = false; }
  virtual void stop() { done = true; }
  virtual bool isDone() const { return done; }

  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;
};

class GuiTHPCtrl : public GuiVideoCtrl {
  typedef GuiVideoCtrl Parent;

public:
  // Seconds rendered after a start during which only the background is drawn.
  static constexpr F32 StartGrace = 0.3f;
  enum { PathSize = 128 };

  Subtitles* subtitles = nullptr;  // owned; none until setSubtitles
  StringBuffer subtitleText;
  CVideoPlayerTHP* player;  // owned
  F32 elapsed = 0.0f;       // seconds rendered since the last play

  GuiTHPCtrl();
  ~GuiTHPCtrl() override;
  DECLARE_CONOBJECT(GuiTHPCtrl);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void setFile(const char* name) override;
  void play() override;
  void stop() override;

  // Loads a subtitle file for the movie open now (its frame rate; with none every entry covers
  // frame 0 only). An error in the file ends the program.
  void setSubtitles(const char* file);
  // The rectangle of a picture of the given size centred on a screen, halves rounded down (also
  // when negative: a picture larger than the screen is cut by it).
  static RectI movieRect(S32 screenWidth, S32 screenHeight, S32 pictureWidth, S32 pictureHeight);
  // The disc path setFile plays: the name itself when it ends in a dot and three characters,
  // else name + ".thp"; cut to PathSize - 1 characters.
  static void buildPath(const char* name, char* path);
};

#endif
