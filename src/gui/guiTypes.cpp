// Control profiles, cursors and the profile console type.
#include "gui/guiTypes.h"

#include "gui/guiControl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/gBitmap.h"
#include "graphics/gFont.h"
#include "graphics/textureManager.h"
#include "math/mathTypes.h"
#include "platform/platform.h"
#include "sound/audio.h"

// Keeps the shared look of controls and the pointer images as script objects, and defines the
// field type that points a control at a profile. A field write goes through setData to
// guiAssignProfile, which releases the old profile and takes a reference on the new one. That
// count drives loading: the first reference brings in the font and the bitmap and may cut the
// bitmap into pieces, and the last release drops the font and the texture. Profiles and cursors
// join the GUI data group when added, and a profile being removed is first taken away from the
// controls.
IMPLEMENT_CONOBJECT(GuiControlProfile);
IMPLEMENT_CONOBJECT(GuiCursor);

StringTableEntry GuiControlProfile::sFontCacheDirectory = nullptr;

namespace {

// The count passed to the table must match the rows. The numbers are what mAlignment stores, so
// right is 1 and center is 2 whatever the order here.
const EnumTable::Enums kAlignEnums[] = {{0, "left"}, {2, "center"}, {1, "right"}};
const EnumTable gProfileAlignTable(3, kAlignEnums);

const EnumTable::Enums kCharsetEnums[] = {
    {0, "ANSI"},        {1, "SYMBOL"},   {2, "SHIFTJIS"},    {3, "HANGEUL"},  {4, "HANGUL"},
    {5, "GB2312"},      {6, "CHINESEBIG5"}, {7, "OEM"},      {8, "JOHAB"},    {9, "HEBREW"},
    {10, "ARABIC"},     {11, "GREEK"},   {12, "TURKISH"},    {13, "VIETNAMESE"}, {14, "THAI"},
    {15, "EASTEUROPE"}, {16, "RUSSIAN"}, {17, "MAC"},        {18, "BALTIC"}};
const EnumTable gCharsetTable(19, kCharsetEnums);

// Alpha counts too, so a pixel with the separator's red, green and blue but another alpha belongs
// to a piece.
bool sameColour(const ColorI& a, const ColorI& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

GuiControlProfile* findDefaultProfile() {
  GuiControlProfile* def = nullptr;
  Sim::findObject("GuiDefaultProfile", def);
  return def;
}

}  // namespace

// ---- GuiControlProfile ---------------------------------------------------------------------------

GuiControlProfile::GuiControlProfile() {
  mFontType = StringTable->insert("");
  mBitmapName = StringTable->insert("");
  // Without a default profile the values from the class declaration stay. The copy goes field by
  // field, so a field added to the class needs its own line here to be inherited.
  GuiControlProfile* def = findDefaultProfile();
  if (!def)
    return;
  mTabable = def->mTabable;
  mCanKeyFocus = def->mCanKeyFocus;
  mModal = def->mModal;
  mOpaque = def->mOpaque;
  mFillColor = def->mFillColor;
  mFillColorHL = def->mFillColorHL;
  mFillColorNA = def->mFillColorNA;
  mBorder = def->mBorder;
  mBorderThickness = def->mBorderThickness;
  mBorderColor = def->mBorderColor;
  mBorderColorHL = def->mBorderColorHL;
  mBorderColorNA = def->mBorderColorNA;
  mBevelColorHL = def->mBevelColorHL;
  mBevelColorLL = def->mBevelColorLL;
  mFontType = def->mFontType;
  mFontSize = def->mFontSize;
  mFontCharset = def->mFontCharset;
  for (U32 i = 0; i < 10; i++)
    mFontColors[i] = def->mFontColors[i];
  mAlignment = def->mAlignment;
  mTextOffset = def->mTextOffset;
  mAutoSizeWidth = def->mAutoSizeWidth;
  mAutoSizeHeight = def->mAutoSizeHeight;
  mReturnTab = def->mReturnTab;
  mNumbersOnly = def->mNumbersOnly;
  mCursorColor = def->mCursorColor;
  mBitmapName = def->mBitmapName;
  mSoundButtonDown = def->mSoundButtonDown;
  mSoundButtonOver = def->mSoundButtonOver;
  mSoundEaseIn = def->mSoundEaseIn;
  mSoundEaseOut = def->mSoundEaseOut;
  mProfileForChildren = def->mProfileForChildren.getObject();
}

GuiControlProfile::~GuiControlProfile() = default;

void GuiControlProfile::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiControlProfile P;
  addField("tab", TypeBool, Offset(mTabable, P));
  addField("canKeyFocus", TypeBool, Offset(mCanKeyFocus, P));
  addField("mouseOverSelected", TypeBool, Offset(mMouseOverSelected, P));
  addField("modal", TypeBool, Offset(mModal, P));
  addField("opaque", TypeBool, Offset(mOpaque, P));
  addField("fillColor", TypeColorI, Offset(mFillColor, P));
  addField("fillColorHL", TypeColorI, Offset(mFillColorHL, P));
  addField("fillColorNA", TypeColorI, Offset(mFillColorNA, P));
  addField("border", TypeS32, Offset(mBorder, P));
  addField("borderThickness", TypeS32, Offset(mBorderThickness, P));
  addField("borderColor", TypeColorI, Offset(mBorderColor, P));
  addField("borderColorHL", TypeColorI, Offset(mBorderColorHL, P));
  addField("borderColorNA", TypeColorI, Offset(mBorderColorNA, P));
  addField("bevelColorHL", TypeColorI, Offset(mBevelColorHL, P));
  addField("bevelColorLL", TypeColorI, Offset(mBevelColorLL, P));
  addField("fontType", TypeString, Offset(mFontType, P));
  addField("fontSize", TypeS32, Offset(mFontSize, P));
  addField("fontCharset", TypeEnum, Offset(mFontCharset, P), 1, &gCharsetTable);
  addField("fontColors", TypeColorI, Offset(mFontColors, P), 10, nullptr);
  // The six named colours are the first entries of the fontColors array under other names, so
  // writing fontColorHL changes the same value as writing entry 1 of fontColors. Entries 6 to 9
  // have no such name and are reached through the array.
  addField("fontColor", TypeColorI, Offset(mFontColors[0], P));
  addField("fontColorHL", TypeColorI, Offset(mFontColors[1], P));
  addField("fontColorNA", TypeColorI, Offset(mFontColors[2], P));
  addField("fontColorSEL", TypeColorI, Offset(mFontColors[3], P));
  addField("fontColorLink", TypeColorI, Offset(mFontColors[4], P));
  addField("fontColorLinkHL", TypeColorI, Offset(mFontColors[5], P));
  addField("justify", TypeEnum, Offset(mAlignment, P), 1, &gProfileAlignTable);
  addField("textOffset", TypePoint2I, Offset(mTextOffset, P));
  addField("autoSizeWidth", TypeBool, Offset(mAutoSizeWidth, P));
  addField("autoSizeHeight", TypeBool, Offset(mAutoSizeHeight, P));
  addField("returnTab", TypeBool, Offset(mReturnTab, P));
  addField("numbersOnly", TypeBool, Offset(mNumbersOnly, P));
  addField("cursorColor", TypeColorI, Offset(mCursorColor, P));
  addField("bitmap", TypeFilename, Offset(mBitmapName, P));
  addField("soundButtonDown", TypeAudioProfilePtr, Offset(mSoundButtonDown, P));
  addField("soundButtonOver", TypeAudioProfilePtr, Offset(mSoundButtonOver, P));
  addField("soundEaseIn", TypeAudioProfilePtr, Offset(mSoundEaseIn, P));
  addField("soundEaseOut", TypeAudioProfilePtr, Offset(mSoundEaseOut, P));
  addField("profileForChildren", TypeSimObjectPtr, Offset(mProfileForChildren, P));
}

// Profiles and cursors belong to the GUI data group once registered.
static void joinGuiDataGroup(SimObject* obj) {
  // Without the group the object is still added successfully, just not grouped.
  if (Sim::gGuiDataGroup)
    Sim::gGuiDataGroup->addObject(obj);
}

bool GuiControlProfile::onAdd() {
  if (!Parent::onAdd())
    return false;
  joinGuiDataGroup(this);
  return true;
}

void GuiControlProfile::onRemove() {
  // Controls let go of the profile before the parent's part of the removal runs.
  GuiControl::forgetProfile(this);
  Parent::onRemove();
}

void GuiControlProfile::incRefCount() {
  // Only the step from 0 to 1 loads; later calls just count. A font or bitmap that fails to load
  // is reported, but the reference stands and must still be released.
  if (mRefCount++ != 0)
    return;
  // Read again at each first reference, so a changed variable affects profiles loaded after that.
  // The directory is one value shared by all profiles.
  sFontCacheDirectory = StringTable->insert(Con::getVariable("$GUI::fontCacheDirectory"));
  const char* face = mFontType ? mFontType : "";
  mFont = GFont::create(face, U32(mFontSize), sFontCacheDirectory, 0);
  if (mFont.isNull())
    Con::errorf("Failed to load/create profile font (%s/%d)", face, mFontSize);
  // A profile without a bitmap name has no bitmap, which is no fault; a named one that does
  // not load is.
  const char* bitmap = mBitmapName ? mBitmapName : "";
  if (bitmap[0] && !mTextureHandle.set(bitmap, 1, false))
    Con::errorf("Failed to load profile bitmap (%s)", bitmap);
  // These two border values have the pieces cut right away; with others the cut waits for a call
  // of constructBitmapArray. The texture has to be set first, since the cut reads its bitmap.
  if (mBorder == -1 || mBorder == -2)
    constructBitmapArray();
}

void GuiControlProfile::decRefCount() {
  // A release without a reference is ignored, so the count does not go below 0 and the next
  // incRefCount still loads.
  if (mRefCount == 0)
    return;
  if (--mRefCount == 0) {
    mFont = Resource<GFont>();
    mTextureHandle = TextureHandle();
  }
}

S32 GuiControlProfile::constructBitmapArray() {
  // Pieces cut earlier are returned without looking at the bitmap, so they are still available
  // after the texture is dropped. An empty result is not remembered: the next call tries the cut
  // again.
  if (mBitmapArrayRects.size())
    return S32(mBitmapArrayRects.size());
  GBitmap* bmp = mTextureHandle.getBitmap();
  if (!bmp)
    return 0;
  if (guiCutBitmapArray(bmp, mBitmapArrayRects) < 0) {
    Con::errorf("Failed to create bitmap array from %s for profile %s - couldn't ascertain "
                "seperator color!",
                mBitmapName ? mBitmapName : "", getName() ? getName() : "");
    return 0;
  }
  return S32(mBitmapArrayRects.size());
}

S32 guiCutBitmapArray(const GBitmap* bmp, Vector<RectI>& rects) {
  rects.clear();
  ColorI sep;
  if (!bmp || !bmp->getColor(0, 0, sep))
    return -1;
  const U32 width = bmp->getWidth() ? bmp->getWidth() : 1;
  const U32 height = bmp->getHeight() ? bmp->getHeight() : 1;
  // A pixel outside the bitmap cannot be read; it counts as separator so every walk ends.
  auto isSep = [&](U32 x, U32 y) {
    ColorI c;
    return !bmp->getColor(x, y, c) || sameColour(c, sep);
  };
  // Example: 5 x 4 pixels, rows 0 and 3 all separator, rows 1 and 2 with the separator in column 2
  // alone. Row 0 is skipped; row 1 gives (0, 1, 2, 2) and (3, 1, 2, 2) as x, y, width and height.
  // Then y moves to 3, another separator row, and the walk ends with 2 pieces.
  U32 y = 0;
  while (y < height) {
    if (isSep(0, y)) {
      y++;
      continue;
    }
    U32 x = 0;
    while (x < width) {
      if (isSep(x, y)) {
        x++;
        continue;
      }
      const U32 startX = x;
      while (x < width && !isSep(x, y))
        x++;
      // Height is measured down the piece's left column alone, so pieces in one row may differ in
      // height.
      U32 stepY = y;
      while (stepY < height && !isSep(startX, stepY))
        stepY++;
      rects.push_back(RectI(S32(startX), S32(y), S32(x - startX), S32(stepY - y)));
    }
    // Column 0 alone decides where the row ends. If the first piece is shorter than its
    // neighbours, their lower parts may be cut again as pieces of the next row.
    while (y < height && !isSep(0, y))
      y++;
  }
  return S32(rects.size());
}

// ---- GuiCursor -----------------------------------------------------------------------------------

GuiCursor::GuiCursor() { mBitmapName = StringTable->insert(""); }
GuiCursor::~GuiCursor() = default;

void GuiCursor::initPersistFields() {
  Parent::initPersistFields();
  addField("hotSpot", TypePoint2I, Offset(mHotSpot, GuiCursor));
  addField("renderOffset", TypePoint2F, Offset(mRenderOffset, GuiCursor));
  addField("bitmapName", TypeFilename, Offset(mBitmapName, GuiCursor));
}

bool GuiCursor::onAdd() {
  if (!Parent::onAdd())
    return false;
  joinGuiDataGroup(this);
  return true;
}

void GuiCursor::onRemove() { Parent::onRemove(); }

// ---- TypeGuiProfile ------------------------------------------------------------------------------

void guiAssignProfile(GuiControlProfile** slot, GuiControlProfile* profile) {
  // Assigning the same profile must do nothing: releasing it first could take the count from 1 to
  // 0 and drop the font and texture just to load them again.
  if (*slot == profile)
    return;
  if (*slot)
    (*slot)->decRefCount();
  *slot = profile;
  if (profile)
    profile->incRefCount();
}

namespace {

class TypeGuiProfileType final : public ConsoleBaseType {
public:
  TypeGuiProfileType()
      : ConsoleBaseType(S32(sizeof(GuiControlProfile*)), &TypeGuiProfile, "TypeGuiProfile") {}
  void setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) override {
    if (argc != 1) {
      Con::printf("(TypeGuiProfile) Cannot set multiple args to a single profile.");
      return;
    }
    GuiControlProfile* profile = nullptr;
    Sim::findObject(argv[0], profile);
    if (!profile)
      profile = findDefaultProfile();
    // With neither profile the field is left empty and holds no reference.
    guiAssignProfile(static_cast<GuiControlProfile**>(data), profile);
  }
  const char* getData(void* data, const EnumTable*, BitSet32) override {
    GuiControlProfile* profile = *static_cast<GuiControlProfile**>(data);
    // An empty field gives an empty string, and a profile without a name gives its id as text.
    char* ret = Con::getReturnBuffer(256);
    ret[0] = 0;
    if (profile)
      dSprintf(ret, 256, "%s", profile->getName() ? profile->getName() : profile->getIdString());
    return ret;
  }
  const char* getTypeClassName() override { return "GuiProfile"; }
};

}  // namespace

// The constant -1 is in place before any constructor runs, so this initialiser cannot overwrite
// what happens when the static type object below hands the variable's address to its base.
S32 TypeGuiProfile = -1;
static TypeGuiProfileType sTypeGuiProfile;
