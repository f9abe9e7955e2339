// Dynamic textures: textures whose pixels are copied from the frame buffer.
//
// A `DynamicTexture` keeps a capture rectangle (given in top-down screen coordinates, stored with
// rows counted from the bottom of the frame, as the frame-buffer copy takes it) and an unnamed,
// clamped RGBA texture of exactly the rectangle's size, owned through the texture manager.
// `update` copies the rectangle from the frame just drawn into the texture. A device loss drops
// the texture (texture event 0) and the resurrect recreates it empty at the same size (event 1);
// the next capture fills it.
//
// Passes: owners ask for a capture of a GUI control rendered on its own on every GUI pass
// (`registerForGuiUpdates`), a capture on every screen pass (`registerForScreenUpdates`) or once
// at the end of the current frame (`updateAtEndOfFrame`). The end-of-frame pass,
// `updateEndOfFrameTextures`, runs once per frame after the frame is drawn and before it is
// swapped; the GUI and screen passes are the canvas's to call. Controls are reached through a
// hook table (`DynamicTextureHooks`) that the GUI layer installs.
//
// Render-to-texture (`setEnableRTT`): a second dynamic texture, the companion, saves the pixels
// under a control before it is rendered for capture, and `restorePixels` draws them back
// exactly over the control's screen rectangle, upright. The lists do not own their entries: the
// owner removes an object from them before destroying it (the destructor removes it as well).
//
// The remembered control is not owned either, and controls are deleted by scripts at any time:
// it is held through a safe sim-object reference that the control's deletion clears, after
// which the texture renders no control (its GUI-list entry stays, doing nothing).
//
// Main thread only.
#ifndef KALVO_GRAPHICS_DYNAMICTEXTURE_H
#define KALVO_GRAPHICS_DYNAMICTEXTURE_H

#include "console/simBase.h"
#include "core/tVector.h"
#include "graphics/textureHandle.h"
#include "math/mRect.h"
#include "platform/types.h"

class GuiControl;

// How dynamic textures reach GUI controls (installed by the GUI layer's canvas; unset, controls
// are neither remembered, measured nor rendered). A control is a sim object, but this layer sees
// only the declaration of its class, so the GUI layer gives the conversion.
namespace DynamicTextureHooks {
struct Table {
  // The control as the sim object it is (the same object).
  SimObject* (*object)(GuiControl* control);
  // The control's bounds: position and extent in screen coordinates, top-down.
  RectI (*bounds)(GuiControl* control);
  // The control renders itself at `offset` with `updateRect` as the area to draw.
  void (*render)(GuiControl* control, const Point2I& offset, const RectI& updateRect);
};
extern const Table* gTable;  // installed by the GUI, or null
// The table must outlive its installation; null removes it.
inline void install(const Table* table) { gTable = table; }

// Null without the entry.
inline SimObject* object(GuiControl* control) {
  return gTable && gTable->object ? gTable->object(control) : nullptr;
}
// The control's bounds into `out`; false when no table can both measure and render controls.
inline bool bounds(GuiControl* control, RectI* out) {
  if (!gTable || !gTable->bounds || !gTable->render)
    return false;
  *out = gTable->bounds(control);
  return true;
}
inline void render(GuiControl* control, const Point2I& offset, const RectI& updateRect) {
  if (gTable && gTable->render)
    gTable->render(control, offset, updateRect);
}
}  // namespace DynamicTextureHooks

class DynamicTexture {
public:
  DynamicTexture();
  // The first, then registerForGuiUpdates(control) when the control is not null.
  explicit DynamicTexture(GuiControl* control);
  explicit DynamicTexture(const RectI& rect);
  ~DynamicTexture();
  DynamicTexture(const DynamicTexture&) = delete;
  DynamicTexture& operator=(const DynamicTexture&) = delete;

  // Sets the capture rectangle (top-down screen coordinates) and sizes the texture: a move keeps
  // the texture and its pixels; another size makes a new texture of exactly that size, since a
  // copy is laid out for the width it is made with. An empty rectangle is refused.
  void setUpdateRect(const RectI& rect);
  // Copies the capture rectangle of the frame into the texture; nothing without a rectangle or
  // while the texture is gone during a device loss.
  void update();
  // A counted copy of the texture's handle; empty while there is no texture.
  TextureHandle getTextureHandle() const;
  // The stored capture rectangle (rows counted from the bottom).
  const RectI& getUpdateRect() const { return mUpdateRect; }
  bool hasUpdateRect() const { return mHasUpdateRect; }

  // Render-to-texture: on creates the companion for the same screen rectangle when missing; off
  // keeps it.
  void setEnableRTT(bool on);
  bool isRTTEnabled() const { return mRttEnabled; }
  // Renders one control into the texture: null means the remembered control (none: nothing);
  // with rtt the pixels under the control are saved first and drawn back afterwards.
  void renderGuiControl(GuiControl* control = nullptr, bool rtt = false);
  // Saves the frame under the capture rectangle into the companion (nothing without one).
  void storePixels();
  // Draws the companion's pixels back over the capture rectangle (nothing without one).
  void restorePixels();

  // With a non-null control: moves this object to the end of the GUI list and remembers it.
  void registerForGuiUpdates(GuiControl* control);
  // The remembered control; null when none was remembered or it has been deleted since.
  GuiControl* getControl() const { return mControlObject.isNull() ? nullptr : mControl; }
  bool unregisterForGuiUpdates();
  void registerForScreenUpdates();
  bool unregisterForScreenUpdates();
  // Asks for one capture at the end of this frame (asking twice captures twice).
  void updateAtEndOfFrame();

  static void updateGuiTextures();
  static void updateScreenTextures();
  // Serves the end-of-frame requests in order, then empties the list.
  static void updateEndOfFrameTextures();

private:
  static void textureEvent(U32 eventCode, void* userData);
  void createTexture(S32 width, S32 height);
  void rememberControl(GuiControl* control);

  TextureHandle* mTexture = nullptr;
  S32 mTextureWidth = 0, mTextureHeight = 0;
  U32 mCallbackKey = 0;
  RectI mUpdateRect;
  RectI mScreenRect;  // the capture rectangle as given, top-down
  bool mHasUpdateRect = false;
  bool mRttEnabled = false;
  // mControl is read only while mControlObject, the same object, is not null.
  GuiControl* mControl = nullptr;
  SimObjectPtr<SimObject> mControlObject;
  DynamicTexture* mCompanion = nullptr;

  static Vector<DynamicTexture*> smRegisteredGuiUpdaters;
  static Vector<DynamicTexture*> smRegisteredScreenUpdaters;
  static Vector<DynamicTexture*> smUpdateAtEndOfFrame;
};

#endif
