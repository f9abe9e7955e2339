// The register encoders shared by the GX calls and their GD twins. A GX call encodes; its GD
// twin encodes the same bytes while counting them into __writeSize.
#include <math.h>
#include <string.h>

#include "sdk/gx/gx_local.h"

// Packs graphics state into the bit layouts of the GPU's CP, XF and BP registers and sends each
// word through emitCP, emitXF or emitBP into the pipe. Where several calls share one register,
// either the write is masked so that the other fields survive, or the whole word is kept in
// gShadow, changed there and sent again. Most GD functions open a Counted scope and then call the
// GX function or an encoder both sides share; inside it gxPipeWrite adds every byte to this
// counter. The vertex and matrix-index calls depend on the shadow matching what was last sent, so
// it must be updated before the word goes out.
u32 __writeSize = 0;

namespace gx {
namespace {

// Maps an attribute to its slot among the sixteen CP array registers: position to texture 7 give 0
// to 11, and the matrix and light arrays 12 to 15. NBT shares slot 1 with the normal. The result
// 0xFF means the attribute has no array, and callers then send nothing.
u32 attrArray(GXAttr a) {
  if (a >= GX_VA_POS && a <= GX_VA_TEX7) return (u32)a - GX_VA_POS;
  if (a == GX_VA_NBT) return 1;
  if (a >= GX_POS_MTX_ARRAY && a <= GX_LIGHT_ARRAY) return 12 + (u32)a - GX_POS_MTX_ARRAY;
  return 0xFF;
}


// The colour, the alpha and the combined form of a channel give the same number, so a caller that
// needs to tell them apart must look at the original id. Results above 1 are meaningful only in a
// TEV order; the channel register calls reject them.
u32 chanId(GXChannelID c) {
  switch (c) {
    case GX_COLOR0: case GX_ALPHA0: case GX_COLOR0A0: return 0;
    case GX_COLOR1: case GX_ALPHA1: case GX_COLOR1A1: return 1;
    case GX_ALPHA_BUMP: return 5;
    case GX_ALPHA_BUMPN: return 6;
    default: return 7;
  }
}

// One stage's half of a TREF word: map, coordinate, enable, colour channel.
u32 tevOrderHalf(GXTexCoordID c, GXTexMapID m, GXChannelID ch) {
  // A null map or one carrying the disable flag clears the enable bit, yet its low three bits are
  // still stored. Map 2 with coordinate 1 and colour 0 gives 2 | 8 | 0x40 = 0x4A.
  bool on = m != GX_TEXMAP_NULL && !(m & GX_TEX_DISABLE);
  return ((u32)m & 7) | (((u32)c & 7) << 3) | ((on ? 1u : 0u) << 6) | (chanId(ch) << 7);
}

// The registers of maps 0 to 3 and of maps 4 to 7 lie in two separate runs, so both bases are
// needed. With bases 0x80 and 0xA0, map 3 gives 0x83 and map 5 gives 0xA1.
u32 mapReg(u32 base, u32 base4, GXTexMapID map) {
  u32 m = (u32)map & 7;
  return m < 4 ? base + m : base4 + m - 4;
}

// Edits lo and hi in place up to the GX_VA_NULL entry. Each entry clears its own field before
// setting it, so a repeated attribute takes the last type and an unlisted one keeps its old type.
// A null list changes nothing.
void vcdFromList(const GXVtxDescList* list, u32& lo, u32& hi) {
  for (; list && list->attr != GX_VA_NULL; ++list) {
    u32 a = list->attr, t = list->type & 3;
    // Matrix indices have a single present bit each, so any type other than none sets it; the
    // other attributes store the two-bit type itself.
    if (a == GX_VA_PNMTXIDX) lo = (lo & ~1u) | (t ? 1u : 0u);
    else if (a <= GX_VA_TEX7MTXIDX) lo = (lo & ~(1u << a)) | ((t ? 1u : 0u) << a);
    else if (a == GX_VA_POS) lo = (lo & ~(3u << 9)) | (t << 9);
    else if (a == GX_VA_NRM || a == GX_VA_NBT) lo = (lo & ~(3u << 11)) | (t << 11);
    else if (a == GX_VA_CLR0) lo = (lo & ~(3u << 13)) | (t << 13);
    else if (a == GX_VA_CLR1) lo = (lo & ~(3u << 15)) | (t << 15);
    else if (a >= GX_VA_TEX0 && a <= GX_VA_TEX7) {
      // Texture coordinates take two bits each in the high word: texture 3 sits at bits 6 and 7.
      u32 s = 2 * (a - GX_VA_TEX0);
      hi = (hi & ~(3u << s)) | (t << s);
    }
  }
}

// Sends both descriptor words from the shadow, then tells XF how many colours, normals and texture
// coordinates each vertex carries. The counts are derived from the same words so that CP and XF
// agree on the vertex. One colour and one texture coordinate, without a normal, give 1 | (1 << 4)
// = 0x11.
void sendVcd() {
  u32 lo = gShadow.vcdLo, hi = gShadow.vcdHi;
  emitCP(0x50, lo);
  emitCP(0x60, hi);
  u32 colors = ((lo >> 13) & 3 ? 1 : 0) + ((lo >> 15) & 3 ? 1 : 0);
  u32 normal = (lo >> 11) & 3 ? 1 : 0;
  u32 tex = 0;
  for (int t = 0; t < 8; ++t) tex += (hi >> (2 * t)) & 3 ? 1 : 0;
  emitXF1(0x1008, colors | (normal << 2) | (tex << 4));
}

// Changes only the shadow; the caller must follow with sendVat. The fraction is ignored for
// normals and colours, and an attribute without a format leaves the words as they were.
void setAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, u8 frac) {
  u32* v = gShadow.vat[fmt & 7];
  // Replaces n bits of w starting at bit lo and cuts x to that width, so an oversized value cannot
  // spill into the neighbouring field.
  auto set = [](u32& w, u32 lo, u32 n, u32 x) { w = (w & ~(((1u << n) - 1) << lo)) | ((x & ((1u << n) - 1)) << lo); };
  u32 c = cnt, t = type, f = frac;
  switch (attr) {
    case GX_VA_POS: set(v[0], 0, 1, c); set(v[0], 1, 3, t); set(v[0], 4, 5, f); break;
    case GX_VA_NRM: case GX_VA_NBT: set(v[0], 9, 1, c); set(v[0], 10, 3, t); break;
    case GX_VA_CLR0: set(v[0], 13, 1, c); set(v[0], 14, 3, t); break;
    case GX_VA_CLR1: set(v[0], 17, 1, c); set(v[0], 18, 3, t); break;
    case GX_VA_TEX0: set(v[0], 21, 1, c); set(v[0], 22, 3, t); set(v[0], 25, 5, f); break;
    case GX_VA_TEX1: set(v[1], 0, 1, c); set(v[1], 1, 3, t); set(v[1], 4, 5, f); break;
    case GX_VA_TEX2: set(v[1], 9, 1, c); set(v[1], 10, 3, t); set(v[1], 13, 5, f); break;
    case GX_VA_TEX3: set(v[1], 18, 1, c); set(v[1], 19, 3, t); set(v[1], 22, 5, f); break;
    // This coordinate straddles two words: count and type end up in the second, the fraction in
    // the third.
    case GX_VA_TEX4: set(v[1], 27, 1, c); set(v[1], 28, 3, t); set(v[2], 0, 5, f); break;
    case GX_VA_TEX5: set(v[2], 5, 1, c); set(v[2], 6, 3, t); set(v[2], 9, 5, f); break;
    case GX_VA_TEX6: set(v[2], 14, 1, c); set(v[2], 15, 3, t); set(v[2], 18, 5, f); break;
    case GX_VA_TEX7: set(v[2], 23, 1, c); set(v[2], 24, 3, t); set(v[2], 27, 5, f); break;
    default: return;
  }
}

// Sends all three words of a format, since one attribute can touch two of them. Here fmt indexes
// the shadow directly, so callers mask it to 0..7 first.
void sendVat(u32 fmt) {
  emitCP(0x70 + fmt, gShadow.vat[fmt][0]);
  emitCP(0x80 + fmt, gShadow.vat[fmt][1]);
  emitCP(0x90 + fmt, gShadow.vat[fmt][2]);
}

}  // namespace

// Light ids are single bits, so the position of the lowest set bit is the light's index; each
// light owns 16 XF words. Id 0x04 gives index 2 and address 0x620. Zero is tested first because
// __builtin_ctz(0) is undefined, and it falls back to light 0.
u32 lightBase(GXLightID light) {
  u32 m = (u32)light & 0xFF;
  u32 i = m ? (u32)__builtin_ctz(m) : 0;
  return 0x600 + 16 * i;
}

// Fills a[0..2] with the terms of a0 + a1*c + a2*c*c, where c is the cosine of the angle off the
// light's axis and cr is that cosine at the cone's edge.
void spotCoefficients(f32 cutoff, GXSpotFn fn, f32* a) {
  // The constant 1 means no angular falloff. It is stored first so that an out-of-range cutoff and
  // an unhandled function both leave the spot turned off.
  a[0] = 1.0f; a[1] = 0.0f; a[2] = 0.0f;
  if (cutoff <= 0.0f || cutoff > 90.0f) return;
  f32 cr = cosf(cutoff * 3.14159265f / 180.0f);
  f32 d = (1.0f - cr) * (1.0f - cr);
  switch (fn) {
    case GX_SP_FLAT: a[0] = -1000.0f * cr; a[1] = 1000.0f; a[2] = 0.0f; break;
    // Rises linearly from 0 at the edge to 1 on the axis. A cutoff of 60 degrees has cr = 0.5,
    // giving a0 = -1 and a1 = 2, so c = 0.5 yields 0 and c = 1 yields 1.
    case GX_SP_COS: a[0] = -cr / (1.0f - cr); a[1] = 1.0f / (1.0f - cr); a[2] = 0.0f; break;
    case GX_SP_COS2: a[0] = 0.0f; a[1] = -cr / (1.0f - cr); a[2] = 1.0f / (1.0f - cr); break;
    case GX_SP_SHARP: a[0] = cr * (cr - 2.0f) / d; a[1] = 2.0f / d; a[2] = -1.0f / d; break;
    // Zero both at the edge and on the axis, with the peak of 1 halfway between: for cr = 0.5 the
    // terms are -8, 24 and -16, which give 1 at c = 0.75.
    case GX_SP_RING1: a[0] = -4.0f * cr / d; a[1] = 4.0f * (1.0f + cr) / d; a[2] = -4.0f / d; break;
    case GX_SP_RING2: a[0] = 1.0f - 2.0f * cr * cr / d; a[1] = 4.0f * cr / d; a[2] = -2.0f / d; break;
    default: break;
  }
}
namespace {

// The inputs are packed in reverse, d in the lowest four bits and a in the highest, followed by
// the operation fields from bit 16 up.
u32 tevColorWord(u32 a, u32 b, u32 c, u32 d, u32 op, u32 bias, u32 scale, u32 clamp, u32 out) {
  return (d & 15) | ((c & 15) << 4) | ((b & 15) << 8) | ((a & 15) << 12) | ((bias & 3) << 16) |
         ((op & 1) << 18) | ((clamp & 1) << 19) | ((scale & 3) << 20) | ((out & 3) << 22);
}
// Alpha inputs are three bits wide and start at bit 4, because the low four bits of this register
// hold the stage's swap selections.
u32 tevAlphaWord(u32 a, u32 b, u32 c, u32 d, u32 op, u32 bias, u32 scale, u32 clamp, u32 out, u32 ras, u32 tex) {
  return (ras & 3) | ((tex & 3) << 2) | ((d & 7) << 4) | ((c & 7) << 7) | ((b & 7) << 10) | ((a & 7) << 13) |
         ((bias & 3) << 16) | ((op & 1) << 18) | ((clamp & 1) << 19) | ((scale & 3) << 20) | ((out & 3) << 22);
}

// Keeps the four bits the image register has room for; a format value of 0x16 becomes 6.
u32 texFormatBits(u32 fmt) { return fmt & 15; }

}  // namespace
}  // namespace gx

using namespace gx;

// ---- GX calls with GD twins ----

void GXSetVtxDescv(const GXVtxDescList* list) {
  // Starts from the current shadow, so attributes missing from the list stay enabled. GDSetVtxDesc
  // clears the shadow first to get a complete replacement.
  vcdFromList(list, gShadow.vcdLo, gShadow.vcdHi);
  sendVcd();
}
void GXSetVtxDesc(GXAttr attr, GXAttrType type) {
  // The second entry is the terminator that ends the loop in vcdFromList.
  GXVtxDescList l[2] = {{attr, type}, {GX_VA_NULL, GX_NONE}};
  GXSetVtxDescv(l);
}
void GXClearVtxDesc(void) {
  gShadow.vcdLo = gShadow.vcdHi = 0;
  sendVcd();
}
void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, u8 frac) {
  setAttrFmt(fmt, attr, cnt, type, frac);
  sendVat(fmt & 7);
}
void GXSetVtxAttrFmtv(GXVtxFmt fmt, const GXVtxAttrFmtList* list) {
  // Collects every entry in the shadow first, so that the three format words are sent once rather
  // than once per attribute.
  for (; list && list->attr != GX_VA_NULL; ++list) setAttrFmt(fmt, list->attr, list->cnt, list->type, list->frac);
  sendVat(fmt & 7);
}
void GXSetArray(GXAttr attr, const void* base, u8 stride) {
  u32 a = attrArray(attr);
  if (a == 0xFF) return;
  emitCP(0xA0 + a, physOf(base));
  emitCP(0xB0 + a, stride);
}
// Matrix ids count rows of four words, hence the factor 4: id 3, the second position matrix,
// starts at XF word 12.
void GXLoadPosMtxImm(const f32 mtx[3][4], u32 id) { emitXFf(id * 4, &mtx[0][0], 12); }
void GXLoadNrmMtxImm(const f32 mtx[3][4], u32 id) {
  // Normal memory holds 3x3 matrices, so the fourth column is dropped before the load; id 3 lands
  // at 0x409.
  f32 n[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) n[r * 3 + c] = mtx[r][c];
  emitXFf(0x400 + id * 3, n, 9);
}
void GXLoadTexMtxImm(const f32 mtx[][4], u32 id, GXTexMtxType type) {
  // Post-transform matrices live in their own block at 0x500 and are addressed relative to the
  // first of them; other ids share the position matrices' memory.
  u32 addr = id >= GX_PTTEXMTX0 ? 0x500 + (id - GX_PTTEXMTX0) * 4 : id * 4;
  emitXFf(addr, &mtx[0][0], type == GX_MTX2x4 ? 8 : 12);
}
void GXSetProjection(const f32 m[4][4], GXProjectionType type) {
  f32 p[6];
  p[0] = m[0][0];
  p[2] = m[1][1];
  p[4] = m[2][2];
  p[5] = m[2][3];
  // Only six matrix elements are sent. The x and y offsets come from column 3 for an orthographic
  // projection and from column 2 for a perspective one; the seventh word tells the GPU which form
  // it received.
  if (type == GX_ORTHOGRAPHIC) {
    p[1] = m[0][3];
    p[3] = m[1][3];
  } else {
    p[1] = m[0][2];
    p[3] = m[1][2];
  }
  u32 w[7];
  memcpy(w, p, sizeof p);
  w[6] = type == GX_ORTHOGRAPHIC ? 1u : 0u;
  emitXF(0x1020, w, 7);
}
// Register 0 also holds the texture-generator, channel and stage counts, so only the two cull bits
// may change.
void GXSetCullMode(GXCullMode mode) { emitBPMasked(0x00, 3u << 14, (u32)mode << 14); }
void GXSetZMode(GXBool enable, GXCompare func, GXBool update) {
  // Enable with function 3 and update gives 1 | 6 | 16 = 0x17.
  emitBP(0x40, (enable ? 1u : 0u) | (((u32)func & 7) << 1) | ((update ? 1u : 0u) << 4));
}
void GXSetAlphaCompare(GXCompare comp0, u8 ref0, GXAlphaOp op, GXCompare comp1, u8 ref1) {
  emitBP(0xF3, ref0 | ((u32)ref1 << 8) | (((u32)comp0 & 7) << 16) | (((u32)comp1 & 7) << 19) | (((u32)op & 3) << 22));
}
void GXSetChanCtrl(GXChannelID chan, GXBool enable, GXColorSrc ambSrc, GXColorSrc matSrc, u32 lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn) {
  // The light mask is split: lights 0 to 3 go to bits 2 to 5 and lights 4 to 7 to bits 11 to 14,
  // so mask 0x21 becomes 0x1004. Specular attenuation forces the diffuse function to 0 whatever
  // the caller passed.
  u32 w = ((u32)matSrc & 1) | ((enable ? 1u : 0u) << 1) | ((lightMask & 15) << 2) | (((u32)ambSrc & 1) << 6) |
          ((attnFn == GX_AF_SPEC ? 0u : (u32)diffFn & 3) << 7) | (((u32)attnFn & 3) << 9) |
          (((lightMask >> 4) & 15) << 11);
  u32 c = chanId(chan);
  if (c > 1) return;
  // A combined channel passes both this test and the next, so its colour and alpha control
  // registers receive the same word.
  if (chan == GX_COLOR0 || chan == GX_COLOR1 || chan == GX_COLOR0A0 || chan == GX_COLOR1A1) emitXF1(0x100E + c, w);
  if (chan == GX_ALPHA0 || chan == GX_ALPHA1 || chan == GX_COLOR0A0 || chan == GX_COLOR1A1) emitXF1(0x1010 + c, w);
}
void GXSetChanAmbColor(GXChannelID chan, GXColor color) {
  u32 c = chanId(chan);
  if (c <= 1) emitXF1(0x100A + c, packRGBA(color));
}
void GXSetChanMatColor(GXChannelID chan, GXColor color) {
  u32 c = chanId(chan);
  if (c <= 1) emitXF1(0x100C + c, packRGBA(color));
}
void GXSetTevOp(GXTevStageID stage, GXTevMode mode) {
  u32 s = stage & 15;
  // Stage 0 has no earlier stage to read from, so it takes the rasterised colour and alpha in
  // place of the previous result.
  u32 cprev = s ? GX_CC_CPREV : GX_CC_RASC, aprev = s ? GX_CA_APREV : GX_CA_RASA;
  u32 ca = GX_CC_ZERO, cb = GX_CC_ZERO, cc = GX_CC_ZERO, cd = cprev;
  u32 aa = GX_CA_ZERO, ab = GX_CA_ZERO, ac = GX_CA_ZERO, ad = aprev;
  switch (mode) {
    // A stage computes d + (1 - c) * a + c * b. With a and d zero this leaves texture times
    // previous; decal and blend also use a, to mix from the previous colour.
    case GX_MODULATE: cb = GX_CC_TEXC; cc = cprev; cd = GX_CC_ZERO; ab = GX_CA_TEXA; ac = aprev; ad = GX_CA_ZERO; break;
    case GX_DECAL: ca = cprev; cb = GX_CC_TEXC; cc = GX_CC_TEXA; cd = GX_CC_ZERO; break;
    case GX_BLEND: ca = cprev; cb = GX_CC_ONE; cc = GX_CC_TEXC; cd = GX_CC_ZERO; ab = GX_CA_TEXA; ac = aprev; ad = GX_CA_ZERO; break;
    case GX_REPLACE: cd = GX_CC_TEXC; ad = GX_CA_TEXA; break;
    default: break;  // GX_PASSCLR
  }
  emitBP(0xC0 + s, tevColorWord(ca, cb, cc, cd, 0, 0, 0, 1, 0));
  // The mask spares the low four bits, so the swap selections made by GXSetTevSwapMode survive a
  // change of mode.
  emitBPMasked(0xD0 + s, 0xFFFFF0u, tevAlphaWord(aa, ab, ac, ad, 0, 0, 0, 1, 0, 0, 0));
}
void GXSetFog(GXFogType type, f32 startz, f32 endz, f32 nearz, f32 farz, GXColor color) {
  // Raw parameters for the fog stage: the four distances as floats cut to 24 bits, the type.
  f32 p[4] = {startz, endz, nearz, farz};
  for (int i = 0; i < 4; ++i) {
    u32 w;
    memcpy(&w, &p[i], 4);
    // Dropping the low eight bits shortens the mantissa only: 1.0f is 0x3F800000 and is sent as
    // 0x3F8000.
    emitBP(0xEE + i, w >> 8);
  }
  emitBP(0xE8, (u32)type & 15);
  emitBP(0xF2, ((u32)color.r << 16) | ((u32)color.g << 8) | color.b);
}
void GXSetLineWidth(u8 width, u32 texOffsets) {
  // Line width and point size share register 0x22; this mask and the one in GXSetPointSize do not
  // overlap, so either can be set without disturbing the other.
  emitBPMasked(0x22, 0xFFu | (7u << 16), width | ((texOffsets & 7) << 16));
}
void GXSetPointSize(u8 size, u32 texOffsets) {
  emitBPMasked(0x22, (0xFFu << 8) | (7u << 19), ((u32)size << 8) | ((texOffsets & 7) << 19));
}
void GXSetCopyClear(GXColor c, u32 z) {
  emitBP(0x4F, c.r | ((u32)c.a << 8));
  emitBP(0x50, c.b | ((u32)c.g << 8));
  emitBP(0x51, z & 0xFFFFFF);
}

// ---- GD encoders ----

void GDSetVtxDesc(const GXVtxDescList* list) {
  Counted k;
  // Makes the list the whole descriptor: an attribute it does not name ends up absent instead of
  // keeping an earlier type.
  gShadow.vcdLo = gShadow.vcdHi = 0;
  GXSetVtxDescv(list);
}
void GDSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, u8 frac) {
  Counted k;
  GXSetVtxAttrFmt(fmt, attr, cnt, type, frac);
}
void GDSetArray(GXAttr attr, const void* base, u8 stride) { Counted k; GXSetArray(attr, base, stride); }
// Takes an address that is already physical, so it skips the physOf translation that GXSetArray
// performs.
void GDSetArrayRaw(GXAttr attr, u32 physBase, u8 stride) {
  Counted k;
  u32 a = attrArray(attr);
  if (a == 0xFF) return;
  emitCP(0xA0 + a, physBase);
  emitCP(0xB0 + a, stride);
}
void GDLoadPosMtxImm(const f32 mtx[3][4], u32 id) { Counted k; GXLoadPosMtxImm(mtx, id); }
void GDLoadNrmMtxImm(const f32 mtx[3][4], u32 id) { Counted k; GXLoadNrmMtxImm(mtx, id); }
void GDLoadTexMtxImm(const f32 mtx[][4], u32 id, GXTexMtxType type) { Counted k; GXLoadTexMtxImm(mtx, id, type); }
void GDSetCurrentMtx(u32 pn, u32 t0, u32 t1, u32 t2, u32 t3, u32 t4, u32 t5, u32 t6, u32 t7) {
  Counted k;
  // Each index takes six bits, five in the first word and four in the second; t0 = 60 contributes
  // 0xF00.
  u32 a = (pn & 63) | ((t0 & 63) << 6) | ((t1 & 63) << 12) | ((t2 & 63) << 18) | ((t3 & 63) << 24);
  u32 b = (t4 & 63) | ((t5 & 63) << 6) | ((t6 & 63) << 12) | ((t7 & 63) << 18);
  // GXSetCurrentMtx and GXSetTexCoordGen2 change six bits of these words and resend the whole, so
  // the shadow must hold every index set here.
  gShadow.matIndexA = a;
  gShadow.matIndexB = b;
  // CP and XF each keep a copy of the matrix indices, and both must receive the same values.
  emitCP(0x30, a);
  emitCP(0x40, b);
  u32 w[2] = {a, b};
  emitXF(0x1018, w, 2);
}
void GDSetProjection(const f32 mtx[4][4], GXProjectionType type) { Counted k; GXSetProjection(mtx, type); }
void GDSetGenMode(u8 nTexGens, u8 nChans, u8 nTevs) {
  Counted k;
  // The register stores the stage count less one; zero is treated as one stage, so the subtraction
  // cannot wrap.
  u32 tevs = nTevs ? nTevs - 1u : 0u;
  // The mask leaves out bits 14 and 15, which keeps the cull mode. Bits 16 to 18 are in the mask
  // but not in the value, so they are cleared.
  emitBPMasked(0x00, 0xFu | (7u << 4) | (0xFu << 10) | (7u << 16),
               (nTexGens & 15u) | ((nChans & 7u) << 4) | ((tevs & 15u) << 10));
  emitXF1(0x1009, nChans & 3u);
  emitXF1(0x103F, nTexGens & 15u);
}
void GDSetCullMode(GXCullMode mode) { Counted k; GXSetCullMode(mode); }
void GDSetZMode(GXBool e, GXCompare f, GXBool u) { Counted k; GXSetZMode(e, f, u); }
void GDSetBlendModeEtc(GXBlendMode type, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op,
                       GXBool colorUpdate, GXBool alphaUpdate, GXBool dither) {
  Counted k;
  u32 w = (type == GX_BM_BLEND || type == GX_BM_SUBTRACT ? 1u : 0u) | ((type == GX_BM_LOGIC ? 1u : 0u) << 1) |
          ((dither ? 1u : 0u) << 2) | ((colorUpdate ? 1u : 0u) << 3) | ((alphaUpdate ? 1u : 0u) << 4) |
          (((u32)dst & 7) << 5) | (((u32)src & 7) << 8) | ((type == GX_BM_SUBTRACT ? 1u : 0u) << 11) |
          (((u32)op & 15) << 12);
  // Writes the whole register, so the dither and update flags are replaced too; GXSetBlendMode
  // masks those three bits out instead.
  emitBP(0x41, w);
}
void GDSetAlphaCompare(GXCompare c0, u8 r0, GXAlphaOp op, GXCompare c1, u8 r1) {
  Counted k;
  GXSetAlphaCompare(c0, r0, op, c1, r1);
}
void GDSetChanCtrl(GXChannelID chan, GXBool enable, GXColorSrc ambSrc, GXColorSrc matSrc, u32 lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn) {
  Counted k;
  GXSetChanCtrl(chan, enable, ambSrc, matSrc, lightMask, diffFn, attnFn);
}
void GDSetChanAmbColor(GXChannelID chan, GXColor color) { Counted k; GXSetChanAmbColor(chan, color); }
void GDSetChanMatColor(GXChannelID chan, GXColor color) { Counted k; GXSetChanMatColor(chan, color); }
namespace gx {
namespace {
// Three words of a light's XF block: +4 angle terms, +7 distance terms, +10 position,
// +13 direction.
void lightTriple(GXLightID light, u32 offset, f32 a, f32 b, f32 c) {
  // Counting starts here, which is why the position, direction and attenuation functions built on
  // this need no scope of their own.
  Counted k;
  f32 v[3] = {a, b, c};
  emitXFf(lightBase(light) + offset, v, 3);
}
}  // namespace
}  // namespace gx

void GDSetLightPos(GXLightID light, f32 x, f32 y, f32 z) { lightTriple(light, 10, x, y, z); }
void GDSetLightDir(GXLightID light, f32 nx, f32 ny, f32 nz) { lightTriple(light, 13, nx, ny, nz); }
void GDSetLightColor(GXLightID light, GXColor color) {
  Counted k;
  emitXF1(lightBase(light) + 3, packRGBA(color));
}
void GDSetLightAttn(GXLightID light, f32 a0, f32 a1, f32 a2, f32 k0, f32 k1, f32 k2) {
  lightTriple(light, 4, a0, a1, a2);
  lightTriple(light, 7, k0, k1, k2);
}
void GDSetLightAttnA(GXLightID light, f32 a0, f32 a1, f32 a2) { lightTriple(light, 4, a0, a1, a2); }
void GDSetLightAttnK(GXLightID light, f32 k0, f32 k1, f32 k2) { lightTriple(light, 7, k0, k1, k2); }
void GDSetLightSpot(GXLightID light, f32 cutoff, GXSpotFn fn) {
  Counted k;
  f32 a[3];
  // Only the three angle terms are replaced; the light's distance terms stay as they were.
  spotCoefficients(cutoff, fn, a);
  emitXFf(lightBase(light) + 4, a, 3);
}
void gx::encTexCoordGen(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, GXBool normalize, u32 postMtx) {
  // Input rows follow the source order but skip row 2: position and normal give 0 and 1, binormal
  // and tangent 3 and 4, texture 0 to 7 give 5 to 12. Any other source falls back to row 5.
  u32 row = src <= GX_TG_NRM ? (u32)src : (src <= GX_TG_TANGENT ? (u32)src + 1 : (src <= GX_TG_TEX7 ? 5 + (u32)src - GX_TG_TEX0 : 5));
  // A colour source decides the type by itself, before the function is looked at; only then do the
  // bump functions select type 1.
  u32 type = src == GX_TG_COLOR0 ? 2u : (src == GX_TG_COLOR1 ? 3u : (func >= GX_TG_BUMP0 && func < GX_TG_SRTG ? 1u : 0u));
  u32 w = ((func == GX_TG_MTX3x4 ? 1u : 0u) << 1) | ((src <= GX_TG_TANGENT ? 1u : 0u) << 2) | (type << 4) | (row << 7);
  emitXF1(0x1040 + (dst & 7), w);
  // The register holds an offset from the first post matrix. An id below that range selects 61,
  // the slot of GX_PTIDENTITY, so the post step leaves the coordinate unchanged.
  u32 post = postMtx >= GX_PTTEXMTX0 ? (postMtx - GX_PTTEXMTX0) : 61;
  emitXF1(0x1050 + (dst & 7), (post & 63) | ((normalize ? 1u : 0u) << 8));
}
void GDSetTexCoordScale2(GXTexCoordID coord, u16 sScale, GXBool sBias, GXBool sWrap, u16 tScale, GXBool tBias,
                         GXBool tWrap) {
  Counted k;
  u32 c = coord & 7;
  // Sizes are stored less one, so 256 is sent as 255. The write is unmasked and therefore replaces
  // the bias and wrap flags together with the size.
  emitBP(0x30 + 2 * c, ((sScale - 1u) & 0xFFFF) | ((sBias ? 1u : 0u) << 16) | ((sWrap ? 1u : 0u) << 17));
  emitBP(0x31 + 2 * c, ((tScale - 1u) & 0xFFFF) | ((tBias ? 1u : 0u) << 16) | ((tWrap ? 1u : 0u) << 17));
}
void GDSetTevOrder(GXTevStageID evenStage, GXTexCoordID coord0, GXTexMapID map0, GXChannelID color0,
                   GXTexCoordID coord1, GXTexMapID map1, GXChannelID color1) {
  Counted k;
  // One register serves an even stage and the odd one after it, the latter 12 bits higher; stages
  // 2 and 3 share 0x29.
  emitBP(0x28 + ((evenStage & 15) >> 1), tevOrderHalf(coord0, map0, color0) | (tevOrderHalf(coord1, map1, color1) << 12));
}
void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, GXTexMapID map, GXChannelID color) {
  u32 s = stage & 15, shift = (s & 1) ? 12 : 0;
  // Records the pairing so that the next GXBegin can send a texture-coordinate scale matching the
  // map's size.
  noteTevOrder(s, coord, map);
  emitBPMasked(0x28 + (s >> 1), 0xFFFu << shift, tevOrderHalf(coord, map, color) << shift);
}
void GDSetTevOp(GXTevStageID stage, GXTevMode mode) { Counted k; GXSetTevOp(stage, mode); }
void GDSetTevColorCalc(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d,
                       GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out) {
  Counted k;
  emitBP(0xC0 + (stage & 15), tevColorWord(a, b, c, d, op, bias, scale, clamp, out));
}
void GDSetTevAlphaCalcAndSwap(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c,
                              GXTevAlphaArg d, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                              GXTevRegID out, GXTevSwapSel rasSel, GXTevSwapSel texSel) {
  Counted k;
  emitBP(0xD0 + (stage & 15), tevAlphaWord(a, b, c, d, op, bias, scale, clamp, out, rasSel, texSel));
}
// A TEV colour register pair (red/alpha, blue/green); konst marks the constant colours.
static void tevRegister(u32 r, GXColor c, bool konst) {
  // Colour registers and constant colours use the same register numbers; bit 23 alone tells the
  // GPU which set is meant.
  u32 kbit = konst ? 1u << 23 : 0u;
  emitBP(0xE0 + 2 * (r & 3), c.r | ((u32)c.a << 12) | kbit);
  emitBP(0xE1 + 2 * (r & 3), c.b | ((u32)c.g << 12) | kbit);
}
void GXSetTevColor(GXTevRegID reg, GXColor c) { tevRegister(reg, c, false); }
void GXSetTevKColor(GXTevKColorID id, GXColor c) { tevRegister(id, c, true); }
void GXSetTevColorS10(GXTevRegID reg, GXColorS10 c) {
  u32 r = reg & 3;
  // Components are signed, and masking to 11 bits keeps their two's complement form: -1 becomes
  // 0x7FF.
  emitBP(0xE0 + 2 * r, ((u32)c.r & 0x7FF) | (((u32)c.a & 0x7FF) << 12));
  emitBP(0xE1 + 2 * r, ((u32)c.b & 0x7FF) | (((u32)c.g & 0x7FF) << 12));
}
void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel) {
  // Each register holds the selections of two stages, with the odd stage ten bits above the even
  // one. Stage 3 uses register 0xF7 at bit 14.
  u32 s = stage & 15, shift = (s & 1) ? 14 : 4;
  emitBPMasked(0xF6 + (s >> 1), 31u << shift, ((u32)sel & 31) << shift);
}
void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel) {
  u32 s = stage & 15, shift = (s & 1) ? 19 : 9;
  emitBPMasked(0xF6 + (s >> 1), 31u << shift, ((u32)sel & 31) << shift);
}
void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel) {
  emitBPMasked(0xD0 + (stage & 15), 0xFu, ((u32)rasSel & 3) | (((u32)texSel & 3) << 2));
}
void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green, GXTevColorChan blue,
                           GXTevColorChan alpha) {
  u32 t = table & 3;
  // A swap table spans two registers, red and green in the first, blue and alpha in the second, so
  // table 1 uses 0xF8 and 0xF9. The mask protects the konstant selections stored above them.
  emitBPMasked(0xF6 + 2 * t, 0xFu, ((u32)red & 3) | (((u32)green & 3) << 2));
  emitBPMasked(0xF7 + 2 * t, 0xFu, ((u32)blue & 3) | (((u32)alpha & 3) << 2));
}
void GDSetTevColor(GXTevRegID reg, GXColor c) { Counted k; GXSetTevColor(reg, c); }
void GDSetTevKColor(GXTevKColorID id, GXColor c) { Counted k; GXSetTevKColor(id, c); }
void GDSetTevKonstantSel(GXTevStageID evenStage, GXTevKColorSel kc0, GXTevKAlphaSel ka0, GXTevKColorSel kc1,
                         GXTevKAlphaSel ka1) {
  Counted k;
  // Sets both stages' selections in one write, while the mask keeps the swap-table bits below bit
  // 4.
  emitBPMasked(0xF6 + ((evenStage & 15) >> 1), 0xFFFFF0u,
               (((u32)kc0 & 31) << 4) | (((u32)ka0 & 31) << 9) | (((u32)kc1 & 31) << 14) | (((u32)ka1 & 31) << 19));
}
void GDSetFog(GXFogType type, f32 startz, f32 endz, f32 nearz, f32 farz, GXColor color) {
  Counted k;
  GXSetFog(type, startz, endz, nearz, farz, color);
}
void gx::encTexLookupMode(GXTexMapID map, GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXTexFilter minFilt,
                        GXTexFilter magFilt, f32 minLod, f32 maxLod, f32 lodBias, GXBool biasClamp,
                        GXBool doEdgeLod, GXAnisotropy maxAniso) {
  // Converts to fixed point, rounding first and then clamping, so an extreme value saturates
  // rather than wrapping into other fields. A bias of -1 at scale 32 becomes -32, stored as 0xE0;
  // a maximum LOD of 10 at scale 16 becomes 160.
  auto fix = [](f32 v, f32 scale, s32 lo, s32 hi) {
    s32 x = (s32)lrintf(v * scale);
    return x < lo ? lo : (x > hi ? hi : x);
  };
  u32 m0 = ((u32)wrapS & 3) | (((u32)wrapT & 3) << 2) | (((u32)magFilt & 1) << 4) | (((u32)minFilt & 7) << 5) |
           ((doEdgeLod ? 1u : 0u) << 8) | (((u32)fix(lodBias, 32.0f, -128, 127) & 0xFF) << 9) |
           (((u32)maxAniso & 3) << 19) | ((biasClamp ? 1u : 0u) << 21);
  u32 m1 = (u32)fix(minLod, 16.0f, 0, 255) | ((u32)fix(maxLod, 16.0f, 0, 255) << 8);
  emitBP(mapReg(0x80, 0xA0, map), m0);
  emitBP(mapReg(0x84, 0xA4, map), m1);
}
void gx::encTexImgAttr(GXTexMapID map, u16 width, u16 height, GXTexFmt format) {
  // Width and height are stored less one in ten bits each, which makes 1024 the largest size that
  // fits.
  emitBP(mapReg(0x88, 0xA8, map), ((width - 1u) & 0x3FF) | (((height - 1u) & 0x3FF) << 10) | (texFormatBits(format) << 20));
}
void GDSetTexImgPtr(GXTexMapID map, const void* image) {
  Counted k;
  // The address is sent in units of 32 bytes and its low five bits are lost, so the image must be
  // 32-byte aligned.
  emitBP(mapReg(0x94, 0xB4, map), (physOf(image) >> 5) & 0xFFFFFF);
}
void GDSetTexCached(GXTexMapID map, u32 tmemEven, GXTexCacheSize sizeEven, u32 tmemOdd, GXTexCacheSize sizeOdd) {
  Counted k;
  emitBP(mapReg(0x8C, 0xAC, map), ((tmemEven >> 5) & 0x7FFF) | (((u32)sizeEven & 7) << 15));
  emitBP(mapReg(0x90, 0xB0, map), ((tmemOdd >> 5) & 0x7FFF) | (((u32)sizeOdd & 7) << 15));
}
void GDSetTexTlut(GXTexMapID map, u32 tmemAddr, GXTlutFmt format) {
  Counted k;
  // Palette addresses in texture memory count 512-byte steps: 0x40000 becomes 0x200.
  emitBP(mapReg(0x98, 0xB8, map), ((tmemAddr >> 9) & 0x3FF) | (((u32)format & 3) << 10));
}
void GDLoadTlut(const void* tlut, u32 tmemAddr, GXTlutSize size) {
  Counted k;
  // The source address must be in place before the second write, which starts the load. That write
  // carries the destination and a size counted in groups of 16 entries.
  emitBP(0x64, (physOf(tlut) >> 5) & 0xFFFFFF);
  emitBP(0x65, ((tmemAddr >> 9) & 0x3FF) | (((u32)size & 0x7FF) << 10));
}
void GDSetLineWidth(u8 width, u32 texOffsets) { Counted k; GXSetLineWidth(width, texOffsets); }
void GDSetPointSize(u8 size, u32 texOffsets) { Counted k; GXSetPointSize(size, texOffsets); }
void GDSetCopyClear(GXColor color, u32 z) { Counted k; GXSetCopyClear(color, z); }

void GDSetTexCoordGen(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, GXBool normalize, u32 postMtx) {
  Counted k;
  // Sets the generator only; unlike GXSetTexCoordGen2 it leaves the coordinate's matrix index
  // alone, which GDSetCurrentMtx can set.
  encTexCoordGen(dst, func, src, normalize, postMtx);
}
void GDSetTexLookupMode(GXTexMapID map, GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXTexFilter minFilt,
                        GXTexFilter magFilt, f32 minLod, f32 maxLod, f32 lodBias, GXBool biasClamp,
                        GXBool doEdgeLod, GXAnisotropy maxAniso) {
  Counted k;
  encTexLookupMode(map, wrapS, wrapT, minFilt, magFilt, minLod, maxLod, lodBias, biasClamp, doEdgeLod, maxAniso);
}
void GDSetTexImgAttr(GXTexMapID map, u16 width, u16 height, GXTexFmt format) {
  Counted k;
  encTexImgAttr(map, width, height, format);
}
// Depth scale and viewport are combined in the same XF words, so this resends the whole viewport
// from the shadow.
void GDSetZScaleOffset(f32 scale, f32 offset) { Counted k; GXSetZScaleOffset(scale, offset); }
void GDSetZCompLoc(GXBool beforeTex) { Counted k; GXSetZCompLoc(beforeTex); }
void GDSetViewport(f32 left, f32 top, f32 wd, f32 ht, f32 nearz, f32 farz) {
  Counted k;
  GXSetViewport(left, top, wd, ht, nearz, farz);
}
void GDSetScissor(u32 left, u32 top, u32 wd, u32 ht) { Counted k; GXSetScissor(left, top, wd, ht); }
void GDSetScissorBoxOffset(s32 x, s32 y) { Counted k; GXSetScissorBoxOffset(x, y); }
