// The GPU steps of drawing a movie frame: the three 8-bit planes are sampled as intensity
// textures and turned into RGB by four texture stages, so no picture data is converted by the
// processor. With Y, U (Cb) and V (Cr) as 0..255 and the constants in 1/256 (a stage's multiply
// takes c + (c >> 7) of 256), the stages compute the JFIF equations
//   R = Y + 1.402 (V - 128), G = Y - 0.344 (U - 128) - 0.714 (V - 128), B = Y + 1.772 (U - 128):
//   stage 0: colour = C0 + K0 U      (C0 = (-90, 0, -114), K0 = (0, 0, 226): blue's chroma part)
//            alpha  = A0 - K0a U     (A0 = 135, K0a = 88: green's U part, carried in alpha)
//   stage 1: colour = 2 (prev + K1 V) (K1 = (179, 0, 0): red's chroma part, doubled)
//            alpha  = prev - K1a V   (K1a = 182: green's V part)
//   stage 2: colour, alpha = prev + Y, clamped to 0..255
//   stage 3: colour = K2 picks per channel prev colour (red, blue) or prev alpha (green)
#include "kalvo/gui/thpPlayer.h"

#include "graphics/wiigl.h"
#include "sdk/mtx/mtx.h"

namespace {

void setStage(GXTevStageID st, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d,
              GXTevAlphaArg aa, GXTevAlphaArg ab, GXTevAlphaArg ac, GXTevAlphaArg ad,
              GXTevOp colourOp, GXTevOp alphaOp, GXTevScale scale, GXBool clamp) {
  GXSetTevColorIn(st, a, b, c, d);
  GXSetTevAlphaIn(st, aa, ab, ac, ad);
  GXSetTevColorOp(st, colourOp, GX_TB_ZERO, scale, clamp, GX_TEVPREV);
  GXSetTevAlphaOp(st, alphaOp, GX_TB_ZERO, scale == GX_CS_SCALE_2 ? GX_CS_SCALE_1 : scale, clamp,
                  GX_TEVPREV);
}

void loadPlane(void* image, S16 width, S16 height, GXTexMapID map) {
  GXTexObj t;
  GXInitTexObj(&t, image, (U16)width, (U16)height, GX_TF_I8, GX_CLAMP, GX_CLAMP, GX_FALSE);
  GXInitTexObjLOD(&t, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&t, map);
}

}  // namespace

void THPGXYuv2RgbSetup(const GXRenderModeObj* rmode) {
  const F32 w = rmode->fbWidth, h = rmode->efbHeight;
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  Mtx44 projection;
  C_MTXOrtho(projection, 0.0f, h, 0.0f, w, 0.0f, -1.0f);
  GXSetProjection(projection, GX_ORTHOGRAPHIC);
  GXSetViewport(0.0f, 0.0f, w, h, 0.0f, 1.0f);
  GXSetScissor(0, 0, (U32)w, (U32)h);
  Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXSetZMode(GX_TRUE, GX_ALWAYS, GX_FALSE);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
  GXSetColorUpdate(GX_TRUE);
  GXSetAlphaUpdate(GX_FALSE);
  GXSetDispCopyGamma(GX_GM_1_0);

  GXSetNumChans(0);
  GXSetNumTexGens(2);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  // The graphics device writes texture-coordinate scales into the GPU's registers itself, behind
  // GX's record of what it last sent; forgetting that record makes GX send the planes' scales
  // again (else coordinate 0 keeps the scale of the device's last texture).
  GXSetTexCoordScaleManually(GX_TEXCOORD0, GX_FALSE, 0, 0);
  GXSetTexCoordScaleManually(GX_TEXCOORD1, GX_FALSE, 0, 0);
  GXInvalidateTexAll();
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_TEX0, GX_TEX_ST, GX_U16, 0);

  GXSetNumTevStages(4);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR_NULL);
  GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP2, GX_COLOR_NULL);
  GXSetTevOrder(GX_TEVSTAGE2, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  GXSetTevOrder(GX_TEVSTAGE3, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
  setStage(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_KONST, GX_CC_TEXC, GX_CC_C0, GX_CA_ZERO, GX_CA_KONST,
           GX_CA_TEXA, GX_CA_A0, GX_TEV_ADD, GX_TEV_SUB, GX_CS_SCALE_1, GX_FALSE);
  setStage(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_KONST, GX_CC_TEXC, GX_CC_CPREV, GX_CA_ZERO, GX_CA_KONST,
           GX_CA_TEXA, GX_CA_APREV, GX_TEV_ADD, GX_TEV_SUB, GX_CS_SCALE_2, GX_FALSE);
  setStage(GX_TEVSTAGE2, GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV, GX_CA_TEXA, GX_CA_ZERO,
           GX_CA_ZERO, GX_CA_APREV, GX_TEV_ADD, GX_TEV_ADD, GX_CS_SCALE_1, GX_TRUE);
  setStage(GX_TEVSTAGE3, GX_CC_APREV, GX_CC_CPREV, GX_CC_KONST, GX_CC_ZERO, GX_CA_ZERO, GX_CA_ZERO,
           GX_CA_ZERO, GX_CA_ZERO, GX_TEV_ADD, GX_TEV_ADD, GX_CS_SCALE_1, GX_TRUE);
  GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
  GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_K0_A);
  GXSetTevKColorSel(GX_TEVSTAGE1, GX_TEV_KCSEL_K1);
  GXSetTevKAlphaSel(GX_TEVSTAGE1, GX_TEV_KASEL_K1_A);
  GXSetTevKColorSel(GX_TEVSTAGE3, GX_TEV_KCSEL_K2);
  GXSetTevColorS10(GX_TEVREG0, GXColorS10{-90, 0, -114, 135});
  GXSetTevKColor(GX_KCOLOR0, GXColor{0, 0, 226, 88});
  GXSetTevKColor(GX_KCOLOR1, GXColor{179, 0, 0, 182});
  GXSetTevKColor(GX_KCOLOR2, GXColor{255, 0, 255, 128});
  for (int st = 0; st < 4; ++st)
    GXSetTevSwapMode((GXTevStageID)st, GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
}

void THPGXYuv2RgbDraw(void* yTexture, void* uTexture, void* vTexture, S16 x, S16 y,
                      S16 textureWidth, S16 textureHeight, S16 polygonWidth, S16 polygonHeight) {
  loadPlane(yTexture, textureWidth, textureHeight, GX_TEXMAP0);
  loadPlane(uTexture, (S16)(textureWidth / 2), (S16)(textureHeight / 2), GX_TEXMAP1);
  loadPlane(vTexture, (S16)(textureWidth / 2), (S16)(textureHeight / 2), GX_TEXMAP2);
  const S16 x1 = (S16)(x + polygonWidth), y1 = (S16)(y + polygonHeight);
  GXBegin(GX_QUADS, GX_VTXFMT7, 4);
  GXPosition3s16(x, y, 0);
  GXTexCoord2u16(0, 0);
  GXPosition3s16(x1, y, 0);
  GXTexCoord2u16(1, 0);
  GXPosition3s16(x1, y1, 0);
  GXTexCoord2u16(1, 1);
  GXPosition3s16(x, y1, 0);
  GXTexCoord2u16(0, 1);
  GXEnd();
}

void THPGXRestore() {
  GXSetZMode(GX_TRUE, GX_ALWAYS, GX_FALSE);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
  GXSetNumTexGens(1);
  GXSetNumChans(0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  for (int st = 0; st < 4; ++st)
    GXSetTevSwapMode((GXTevStageID)st, GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
  GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_ALPHA);
  GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_ALPHA);
  GXSetTevSwapModeTable(GX_TEV_SWAP3, GX_CH_BLUE, GX_CH_BLUE, GX_CH_BLUE, GX_CH_ALPHA);
  wiiglDirtyAll();
}
