// The video controls (guiVideoCtrl.h).
#include "kalvo/gui/guiVideoCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/stringTable.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "kalvo/gui/thpPlayer.h"
#include "kalvo/gui/videoPlayerTHP.h"
#include "kalvo/subtitles.h"
#include "platform/platform.h"

namespace {

// a / 2 rounded toward minus infinity.
S32 halfDown(S32 a) { return a >= 0 ? a / 2 : -((-a + 1) / 2); }

}  // namespace

// Runs a movie from file name to finished flag. A script call or waking the control leads to
// setFile, which builds the disc path, hands it to the player and starts playback; from then on
// each onRender pass adds the frame time to `elapsed`, checks the player, rebuilds the subtitle
// text and draws the picture. Scripts poll `done` and the subtitle text. setSubtitles has to
// follow setFile, because setFile clears loaded entries and the frame rate is read from the player
// at that moment.
GuiVideoCtrl::GuiVideoCtrl() : VideoFile(StringTable->insert("")) {}

void GuiVideoCtrl::onRender(Point2I offset, const RectI& updateRect) {
  renderChildControls(offset, updateRect);
}

bool GuiVideoCtrl::onWake() { return Parent::onWake(); }

void GuiVideoCtrl::onSleep() {
  Parent::onSleep();
  // stop is virtual, so a GuiTHPCtrl also halts its player and frees its subtitles here. With the
  // flag off, onWake can find the movie still playing.
  if (stopOnSleep)
    stop();
}

IMPLEMENT_CONOBJECT(GuiTHPCtrl);

GuiTHPCtrl::GuiTHPCtrl() : player(new CVideoPlayerTHP) {}

GuiTHPCtrl::~GuiTHPCtrl() {
  delete subtitles;
  delete player;
}

void GuiTHPCtrl::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Playback");
  addField("VideoFile", TypeFilename, Offset(VideoFile, GuiTHPCtrl));
  addField("done", TypeBool, Offset(done, GuiTHPCtrl));
  addField("stopOnSleep", TypeBool, Offset(stopOnSleep, GuiTHPCtrl));
  addField("backgroundColor", TypeColorI, Offset(backgroundColor, GuiTHPCtrl));
  addField("loop", TypeBool, Offset(loop, GuiTHPCtrl));
  endGroup("Playback");
}

void GuiTHPCtrl::buildPath(const char* name, char* path) {
  const char* dot = dStrrchr(name, '.');
  // The length counts the dot: "intro.thp" is kept, while "intro" and "intro.b" become "intro.thp"
  // and "intro.b.thp".
  if (dot && dStrlen(dot) == 4)
    dSprintf(path, PathSize, "%s", name);
  else
    dSprintf(path, PathSize, "%s.%s", name, "thp");
}

RectI GuiTHPCtrl::movieRect(S32 screenWidth, S32 screenHeight, S32 pictureWidth,
                            S32 pictureHeight) {
  // A 645 wide picture on a 640 wide screen gives halfDown(-5) = -3, where plain division would
  // give -2.
  return RectI(halfDown(screenWidth - pictureWidth), halfDown(screenHeight - pictureHeight),
               pictureWidth, pictureHeight);
}

void GuiTHPCtrl::setFile(const char* name) {
  if (!name || !name[0])
    return;
  char path[PathSize];
  buildPath(name, path);
  player->SetFile(path);
  if (subtitles)
    subtitles->clear();
  subtitleText.set("");
  done = true;
  play();
}

void GuiTHPCtrl::play() {
  elapsed = 0.0f;
  player->Play(loop);
  Parent::play();
}

void GuiTHPCtrl::stop() {
  if (subtitles) {
    subtitles->clear();
    delete subtitles;
    // Nulling the pointer lets a second stop or the destructor run without a double delete, and
    // makes setSubtitles allocate afresh.
    subtitles = nullptr;
  }
  subtitleText.set("");
  player->Stop();
  Parent::stop();
}

void GuiTHPCtrl::setSubtitles(const char* file) {
  if (subtitles)
    subtitles->clear();
  else
    subtitles = new Subtitles;
  subtitleText.set("");
  subtitles->load(file);
  subtitles->setFramerate(THPPlayerGetFrameRate());
}

bool GuiTHPCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  if (player->IsPlaying())
    return true;
  // An empty VideoFile makes setFile return at once, so waking then starts nothing.
  setFile(VideoFile);
  return true;
}

void GuiTHPCtrl::onRender(Point2I offset, const RectI& updateRect) {
  Parent::onRender(offset, updateRect);
  if (GuiControl* parent = getParent())
    dglDrawRectFill(parent->getBounds(), backgroundColor);
  elapsed += getDeltaTime();
  // With frames of 0.125 s, the passes at 0.125 and 0.25 return here and the one at 0.375 goes on.
  // Until then a player that is not yet playing is not mistaken for a finished one.
  if (!(elapsed > StartGrace))
    return;
  if (!player->IsPlaying()) {
    done = true;
    return;
  }
  // Emptied every pass, so the text vanishes once no entry covers the current frame.
  subtitleText.set("");
  Subtitle* entry = nullptr;
  if (subtitles && subtitles->seekSubtitle(player->getCurrentFrame(), &entry)) {
    // The entry's lines, joined by line feeds.
    for (U32 i = 0; i < entry->lineCount; ++i) {
      if (i)
        subtitleText.append("\n");
      subtitleText.append(entry->lines[i]);
    }
  }
  U32 screenWidth = 0, screenHeight = 0;
  wiiglGetVideoMode(&screenWidth, &screenHeight);
  THPVideoInfo info = {};
  THPPlayerGetVideoInfo(&info);
  player->Render(movieRect(S32(screenWidth), S32(screenHeight), S32(info.xSize), S32(info.ySize)));
}

ConsoleMethod(GuiTHPCtrl, setFile, void, 3, 3, "") { object->setFile(argv[2]); }
ConsoleMethod(GuiTHPCtrl, setSubtitles, void, 3, 3, "") { object->setSubtitles(argv[2]); }
ConsoleMethod(GuiTHPCtrl, getCurrentSubtitle, const char*, 2, 2, "") {
  const char* text = object->subtitleText.getPtr8();
  // Scripts get a copy, since the next render pass rewrites the control's own text.
  char* buffer = Con::getReturnBuffer(dStrlen(text) + 1);
  dStrcpy(buffer, text);
  return buffer;
}
ConsoleMethod(GuiTHPCtrl, stop, void, 2, 2, "") { object->stop(); }
ConsoleMethod(GuiTHPCtrl, isDone, bool, 2, 2, "") { return object->isDone(); }
