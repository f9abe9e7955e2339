// The error screen over the sdk's ROM font and GX.
#include "shell/wiiErrorScreen.h"

#include "graphics/wiigl.h"
#include "platform/memory.h"
#include "sdk/gx/gx.h"
#include "sdk/mtx/mtx.h"
#include "sdk/os/osFont.h"

namespace {

OSFontHeader* sFont = nullptr;  // the font buffer, allocated once and kept
bool sFontReady = false;        // set by the first successful OSInitFont; never cleared

void frameBufferSize(U32& width, U32& height) {
  width = height = 0;
  wiiglGetVideoMode(&width, &height);
}

// The flat-text set-up: screen-space orthographic projection (left 0, right width, top 0, bottom
// height, near 0, far -100), identity position matrix, depth always passing and written, no
// colour channels, one stage replacing with texture map 0 through texture matrix 0, additive
// blending, vertex format 0 of direct s16 positions (x, y, z) and s16 texture coordinates, and a
// black clear with the farthest depth.
void setUpGx(U32 width, U32 height) {
  Mtx44 proj;
  C_MTXOrtho(proj, 0.0f, f32(height), 0.0f, f32(width), 0.0f, -100.0f);
  GXSetProjection(proj, GX_ORTHOGRAPHIC);
  const f32 identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
  GXSetNumChans(0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_S16, 0);
  GXSetCopyClear(GXColor{0, 0, 0, 0}, 0xFFFFFF);
  GXFlush();
}

// Binds a glyph sheet as texture map 0, with texture matrix 0 turning texel coordinates into
// the sheet's 0..1 range.
void bindSheet(void* image) {
  GXTexObj sheet;
  GXInitTexObj(&sheet, image, sFont->sheetWidth, sFont->sheetHeight, GXTexFmt(sFont->sheetFormat),
               GX_CLAMP, GX_CLAMP, GX_FALSE);
  GXInitTexObjLOD(&sheet, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&sheet, GX_TEXMAP0);
  const f32 scale[3][4] = {{1.0f / sFont->sheetWidth, 0, 0, 0},
                           {0, 1.0f / sFont->sheetHeight, 0, 0},
                           {0, 0, 1.0f, 0}};
  GXLoadTexMtxImm(scale, GX_TEXMTX0, GX_MTX2x4);
}

}  // namespace

void wiiErrorInit() {
  if (sFontReady)
    return;
  U32 size = 0;
  switch (OSGetFontEncode()) {
    case OS_FONT_ENCODE_ANSI: size = OS_FONT_SIZE_ANSI; break;
    case OS_FONT_ENCODE_SJIS: size = OS_FONT_SIZE_SJIS; break;
    default: return;
  }
  // Always a block of its own: the top of MEM2 holds live blocks, so nothing is laid over it.
  if (!sFont)
    sFont = static_cast<OSFontHeader*>(wiiAllocDeviceMem2(size));
  sFontReady = OSInitFont(sFont);
}

const void* wiiErrorFontBuffer() { return sFont; }

void wiiErrorStringWidth(const char* text, U32& width, U32& height) {
  width = height = 0;
  wiiErrorInit();
  if (!sFontReady || !text)
    return;
  U32 fbWidth, fbHeight;
  frameBufferSize(fbWidth, fbHeight);
  U32 rows = 1, line = 0, widest = 0;
  for (const char* p = text; *p;) {
    if (*p == '\n') {
      if (line > widest)
        widest = line;
      if (fbWidth)
        rows += (line + fbWidth - 1) / fbWidth;
      line = 0;
      ++p;
      continue;
    }
    s32 advance;
    p = OSGetFontWidth(p, &advance);
    line += U32(advance);
  }
  width = line > widest ? line : widest;
  height = rows * sFont->cellHeight;
}

void wiiErrorMsgDraw(const char* text) {
  wiiglInit();
  wiiErrorInit();
  if (!sFontReady)
    return;
  if (!text)
    text = "";
  U32 fbWidth, fbHeight;
  frameBufferSize(fbWidth, fbHeight);
  setUpGx(fbWidth, fbHeight);

  U32 textWidth, textHeight;
  wiiErrorStringWidth(text, textWidth, textHeight);
  S32 x0 = (S32(fbWidth) - S32(textWidth)) / 2, y = (S32(fbHeight) - S32(textHeight)) / 2;
  if (x0 < 0)
    x0 = 0;
  if (y < 0)
    y = 0;
  const S32 cellW = sFont->cellWidth, cellH = sFont->cellHeight;
  S32 x = x0;
  void* bound = nullptr;
  for (const char* p = text; *p;) {
    if (*p == '\n') {
      x = x0;
      y += cellH;
      ++p;
      continue;
    }
    void* image;
    s32 s, t, advance;
    p = OSGetFontTexture(p, &image, &s, &t, &advance);
    if (!image)
      continue;
    if (x + advance >= S32(fbWidth)) {
      x = x0;
      y += cellH;
    }
    if (image != bound) {
      bindSheet(image);
      bound = image;
    }
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition3s16(s16(x), s16(y), 0);
    GXTexCoord2s16(s16(s), s16(t));
    GXPosition3s16(s16(x + cellW), s16(y), 0);
    GXTexCoord2s16(s16(s + cellW), s16(t));
    GXPosition3s16(s16(x + cellW), s16(y + cellH), 0);
    GXTexCoord2s16(s16(s + cellW), s16(t + cellH));
    GXPosition3s16(s16(x), s16(y + cellH), 0);
    GXTexCoord2s16(s16(s), s16(t + cellH));
    GXEnd();
    x += advance;
  }
  wiiglSwapBuffers();
  wiiglDirtyAll();
}
