// The save banner: "banner.bin" (NANDBanner, 61,600 bytes, big-endian) built from the title, the
// comment, the 192 x 64 banner picture and up to eight 48 x 48 icons, all RGB5A3 tiles.
//
// Layout written here on top of NANDInitBanner's signature, flags, title and comment: the icon
// speeds at offset 8 (2 bits per icon, icon 0 lowest, 0 after the last icon), the banner picture
// at 160, icon i at 24,736 + 4,608 i (slots after the last icon stay zero).
#include <string.h>

#include "core/frameAllocator.h"
#include "shell/flashStream.h"

namespace {

constexpr U32 kFormatRGB5A3 = 5;

// ISO 8859-1 text to UTF-16 code units: at most 31, each byte its own unit; an empty text is one
// space. `out` holds NAND_BANNER_TITLE_MAX units and is always terminated.
void toUnits(const char* text, U16* out) {
  memset(out, 0, NAND_BANNER_TITLE_MAX * sizeof(U16));
  if (!text || !text[0]) {
    out[0] = ' ';
    return;
  }
  const U8* p = reinterpret_cast<const U8*>(text);
  for (S32 i = 0; i < NAND_BANNER_TITLE_MAX - 1 && p[i]; i++)
    out[i] = p[i];
}

bool fits(const FlashPicture& picture, U32 width, U32 height) {
  return picture.texels && picture.width == width && picture.height == height &&
         picture.format == kFormatRGB5A3 && picture.texelBytes >= width * height * 2;
}

U32 speedCode(FlashStream::AnimationSpeed speed) {
  switch (speed) {
    case FlashStream::AnimSlow: return 3;
    case FlashStream::AnimNormal: return 2;
    case FlashStream::AnimFast: return 1;
    default: return 2;
  }
}

// The frame allocator's mark, put back on every exit.
struct FrameMark {
  U32 mark = FrameAllocator::getWaterMark();
  ~FrameMark() { FrameAllocator::setWaterMark(mark); }
};

}  // namespace

bool FlashStream::writeBanner(const char* title, const char* comment, const FlashPicture& banner,
                              const FlashPicture* icons, const AnimationSpeed* speeds,
                              AnimationMode mode) {
  FrameMark frame;
  NANDBanner* record = static_cast<NANDBanner*>(FrameAllocator::alloc(sizeof(NANDBanner)));
  U16 title16[NAND_BANNER_TITLE_MAX], comment16[NAND_BANNER_TITLE_MAX];
  toUnits(title, title16);
  toUnits(comment, comment16);
  NANDInitBanner(record, mode == AnimBounce ? NAND_BANNER_FLAG_ANIM_BOUNCE : 0, title16,
                 comment16);

  if (!fits(banner, 192, 64))
    return false;
  memcpy(record->bannerTexture, banner.texels, NAND_BANNER_TEXTURE_SIZE);

  U32 speedBits = 0;
  for (S32 i = 0; i < NAND_BANNER_ICON_MAX; i++) {
    if (!icons[i].texels && icons[i].width == 0)
      break;  // the icon sequence ends before it; its speed bits and those after stay 0
    if (!fits(icons[i], 48, 48))
      return false;
    memcpy(record->iconTexture[i], icons[i].texels, NAND_BANNER_ICON_SIZE);
    speedBits |= speedCode(speeds[i]) << (2 * i);
  }
  record->iconSpeed[0] = U8(speedBits >> 8);
  record->iconSpeed[1] = U8(speedBits);

  FlashStream stream;
  if (!stream.open("banner.bin", Write))
    return false;
  bool written = stream.write(sizeof(NANDBanner), record);
  stream.close();
  return written;
}
