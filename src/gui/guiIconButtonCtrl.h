// A framed push button with an icon and a label. The frame is the profile's bitmap array when it
// has one (frame 1 normal, 2 under the pointer, 3 pressed or on, 4 inactive; nine-part when
// "border" is -2, else three-part), otherwise a raised, lowered or inactive-filled box. The icon
// sits at the button margin from the top-left ("Left") or the bottom-right ("Right") corner, or
// fills the control less the margin ("sizeIconToButton"). Only the text locations "Right" and
// "Center" draw a label; "Left" (the default), "Top" and "Bottom" draw none.
//
// The icon is a clamped kind 0 texture held only while awake. Main thread only.
#ifndef KALVO_GUI_GUIICONBUTTONCTRL_H
#define KALVO_GUI_GUIICONBUTTONCTRL_H

#include "graphics/textureHandle.h"
#include "gui/guiButtonCtrl.h"

class GuiIconButtonCtrl : public GuiButtonCtrl {
  typedef GuiButtonCtrl Parent;

public:
  enum IconLocation { IconLeft = 0, IconRight = 1, IconNone = 2 };
  enum TextLocation { TextNone = 0, TextBottom = 1, TextRight = 2, TextTop = 3, TextLeft = 4,
                      TextCenter = 5 };

  GuiIconButtonCtrl();
  ~GuiIconButtonCtrl() override;
  DECLARE_CONOBJECT(GuiIconButtonCtrl);
  static void initPersistFields();

  void inspectPostApply() override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;

  void setBitmap(const char* name);
  const TextureHandle& getIcon() const { return mIcon; }
  // The icon's rectangle relative to the control (size 0 x 0 when no icon is drawn).
  RectI iconRect() const;
  // The label's position relative to the control; false when no label is drawn.
  bool textPosition(Point2I* at) const;

private:
  bool iconShown() const { return mIconLocation != IconNone && mIcon.isValid(); }
  void renderBackground(const RectI& box);

  StringTableEntry mIconBitmapName;
  TextureHandle mIcon;
  S32 mIconLocation = IconLeft;
  S32 mTextLocation = TextLeft;
  S32 mTextMargin = 4;
  Point2I mButtonMargin = Point2I(4, 4);
  bool mFitBitmapToButton = false;
};

#endif
