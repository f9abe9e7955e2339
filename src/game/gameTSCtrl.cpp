// GameTSCtrl, GuiNoMouseCtrl and snapToggle (gameTSCtrl.h).
#include "game/gameTSCtrl.h"

#include "console/console.h"
#include "graphics/dgl.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"

// Shows the world seen by the control camera and lays the full-screen filters over it. onRender
// asks skipsWorld whether the parent should draw at all, then makes a camera query of its own for
// the filters, so they do not depend on the world having been drawn. The mouse handler and
// snapToggle share gSnapLine.
IMPLEMENT_CONOBJECT(GameTSCtrl);
IMPLEMENT_CONOBJECT(GuiNoMouseCtrl);

bool gSnapLine = false;

GameTSCtrl::GameTSCtrl() = default;
GameTSCtrl::~GameTSCtrl() = default;

bool GameTSCtrl::processCameraQuery(CameraQuery* query) {
  GameUpdateCameraFov();
  return GameProcessCameraQuery(query);
}

void GameTSCtrl::renderWorld(const RectI& updateRect) {
  GameRenderWorld();
  dglSetClipRect(updateRect);
}

void GameTSCtrl::onMouseMove(const GuiEvent& event) {
  if (gSnapLine)
    return;
  Parent::onMouseMove(event);
}

bool GameTSCtrl::skipsWorld(GameConnection* connection, bool visible) {
  return !connection || connection->getWhiteOut() >= 1.0f ||
         connection->getDamageFlash() >= 1.0f || connection->getBlackOut() >= 1.0f || !visible;
}

void GameTSCtrl::onRender(Point2I offset, const RectI& updateRect) {
  const bool skipWorld = skipsWorld(GameConnection::getConnectionToServer(), isVisible());
  SimObjectPtr<GameTSCtrl> self(this);
  if (!skipWorld)
    Parent::onRender(offset, updateRect);
  // The world's drawing may run script that deletes the control.
  if (self.isNull())
    return;
  dglSetViewport(updateRect);
  // Works on a copy and calls GameProcessCameraQuery directly, because processCameraQuery would
  // also step the field-of-view zoom from here.
  CameraQuery query = mLastCameraQuery;
  if (GameProcessCameraQuery(&query))
    GameRenderFilters(query);
  if (!skipWorld && !mApplyFilterToChildren)
    renderChildControls(offset, updateRect);
}

GuiNoMouseCtrl::GuiNoMouseCtrl() = default;
GuiNoMouseCtrl::~GuiNoMouseCtrl() = default;

ConsoleFunction(snapToggle, void, 1, 1, "") { gSnapLine = !gSnapLine; }
