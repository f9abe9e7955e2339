// The game's 3D view and the pointer-transparent control.
//
// `GameTSCtrl` shows the world through the control camera of the connection to the server: its
// camera query advances the field-of-view zoom and asks gameProcess for the camera, its world is
// the client scene graph, and the full-screen colour filters (damage flash, white-out,
// black-out, invincibility) lie over it. The world is skipped without a connection, while the
// connection's white-out, damage flash or black-out is at least 1, or while the control is
// hidden; the filters are still drawn then. Children render before the filters (and are tinted
// by them) with "applyFilterToChildren", else after them.
//
// `GuiNoMouseCtrl` is never hit by the pointer: hit tests pass over it and its children to what
// lies behind, while they still render.
//
// `gSnapLine` (flipped by the script function "snapToggle"): while set, the game views ignore
// pointer movement. Main thread only.
#ifndef KALVO_GAME_GAMETSCTRL_H
#define KALVO_GAME_GAMETSCTRL_H

#include "gui/guiTSControl.h"

class GameConnection;

extern bool gSnapLine;

class GameTSCtrl : public GuiTSCtrl {
  typedef GuiTSCtrl Parent;

public:
  GameTSCtrl();
  ~GameTSCtrl() override;
  DECLARE_CONOBJECT(GameTSCtrl);

  void onRender(Point2I offset, const RectI& updateRect) override;
  void onMouseMove(const GuiEvent& event) override;
  bool processCameraQuery(CameraQuery* query) override;
  void renderWorld(const RectI& updateRect) override;

  // Whether a view draws no world this frame: no connection, its white-out, damage flash or
  // black-out at least 1, or the view hidden.
  static bool skipsWorld(GameConnection* connection, bool visible);
};

class GuiNoMouseCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiNoMouseCtrl();
  ~GuiNoMouseCtrl() override;
  DECLARE_CONOBJECT(GuiNoMouseCtrl);

  bool pointInControl(const Point2I&) override { return false; }
};

#endif
