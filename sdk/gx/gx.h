// GX: the graphics processor's API, as the engine calls it.
//
// Every call encodes register writes or draws into the command stream; the software GPU of
// sdk/gd executes the stream on the calling thread at its drain points: GXFlush, a redirect of
// the write-gather pipe, the FIFO three-quarters full, copies, syncs (GXDrawDone, GXPixModeSync)
// and EFB peeks. Between drain points nothing is drawn. Commands and vertex data are in host byte
// order; addresses inside commands are physical (OSCachedToPhysical). Calls are made from one
// thread at a time (the engine's main thread); none blocks.
//
// The write-gather pipe GXWGFifo takes raw values (GXWGFifo.u8 = x ...) and writes them where
// the pipe points: the FIFO ring given to GXInit, or the memory of a redirect. The GD encoders
// (sdk/gx/gd.h) write through the same pipe.
#ifndef SDK_GX_GX_H
#define SDK_GX_GX_H

#include "sdk/gd/gpu.h"
#include "sdk/os/sdk_types.h"

typedef u8 GXBool;
#define GX_TRUE 1
#define GX_FALSE 0
#define GX_ENABLE 1
#define GX_DISABLE 0

typedef struct GXColor { u8 r, g, b, a; } GXColor;
typedef struct GXColorS10 { s16 r, g, b, a; } GXColorS10;

typedef enum GXAttr {
  GX_VA_PNMTXIDX = 0, GX_VA_TEX0MTXIDX, GX_VA_TEX1MTXIDX, GX_VA_TEX2MTXIDX, GX_VA_TEX3MTXIDX,
  GX_VA_TEX4MTXIDX, GX_VA_TEX5MTXIDX, GX_VA_TEX6MTXIDX, GX_VA_TEX7MTXIDX,
  GX_VA_POS = 9, GX_VA_NRM, GX_VA_CLR0, GX_VA_CLR1,
  GX_VA_TEX0, GX_VA_TEX1, GX_VA_TEX2, GX_VA_TEX3, GX_VA_TEX4, GX_VA_TEX5, GX_VA_TEX6, GX_VA_TEX7,
  GX_POS_MTX_ARRAY, GX_NRM_MTX_ARRAY, GX_TEX_MTX_ARRAY, GX_LIGHT_ARRAY,
  GX_VA_NBT, GX_VA_MAX_ATTR, GX_VA_NULL = 0xFF
} GXAttr;
typedef enum GXAttrType { GX_NONE = 0, GX_DIRECT, GX_INDEX8, GX_INDEX16 } GXAttrType;
typedef enum GXCompCnt {
  GX_POS_XY = 0, GX_POS_XYZ = 1, GX_NRM_XYZ = 0, GX_NRM_NBT = 1, GX_NRM_NBT3 = 2,
  GX_CLR_RGB = 0, GX_CLR_RGBA = 1, GX_TEX_S = 0, GX_TEX_ST = 1
} GXCompCnt;
typedef enum GXCompType {
  GX_U8 = 0, GX_S8, GX_U16, GX_S16, GX_F32,
  GX_RGB565 = 0, GX_RGB8, GX_RGBX8, GX_RGBA4, GX_RGBA6, GX_RGBA8
} GXCompType;
typedef enum GXVtxFmt {
  GX_VTXFMT0 = 0, GX_VTXFMT1, GX_VTXFMT2, GX_VTXFMT3, GX_VTXFMT4, GX_VTXFMT5, GX_VTXFMT6,
  GX_VTXFMT7, GX_MAX_VTXFMT
} GXVtxFmt;
typedef struct GXVtxDescList { GXAttr attr; GXAttrType type; } GXVtxDescList;
typedef struct GXVtxAttrFmtList { GXAttr attr; GXCompCnt cnt; GXCompType type; u8 frac; } GXVtxAttrFmtList;

typedef enum GXPrimitive {
  GX_QUADS = 0x80, GX_TRIANGLES = 0x90, GX_TRIANGLESTRIP = 0x98, GX_TRIANGLEFAN = 0xA0,
  GX_LINES = 0xA8, GX_LINESTRIP = 0xB0, GX_POINTS = 0xB8
} GXPrimitive;

typedef enum GXCullMode { GX_CULL_NONE = 0, GX_CULL_FRONT, GX_CULL_BACK, GX_CULL_ALL } GXCullMode;
typedef enum GXCompare {
  GX_NEVER = 0, GX_LESS, GX_EQUAL, GX_LEQUAL, GX_GREATER, GX_NEQUAL, GX_GEQUAL, GX_ALWAYS
} GXCompare;
typedef enum GXPixelFmt {
  GX_PF_RGB8_Z24 = 0, GX_PF_RGBA6_Z24, GX_PF_RGB565_Z16, GX_PF_Z24, GX_PF_Y8, GX_PF_U8, GX_PF_V8,
  GX_PF_YUV420
} GXPixelFmt;
typedef enum GXZFmt16 { GX_ZC_LINEAR = 0, GX_ZC_NEAR, GX_ZC_MID, GX_ZC_FAR } GXZFmt16;
typedef enum GXProjectionType { GX_PERSPECTIVE = 0, GX_ORTHOGRAPHIC } GXProjectionType;

// Matrix ids are rows of matrix memory (a matrix takes three rows).
enum {
  GX_PNMTX0 = 0, GX_PNMTX1 = 3, GX_PNMTX2 = 6, GX_PNMTX3 = 9, GX_PNMTX4 = 12, GX_PNMTX5 = 15,
  GX_PNMTX6 = 18, GX_PNMTX7 = 21, GX_PNMTX8 = 24, GX_PNMTX9 = 27,
  GX_TEXMTX0 = 30, GX_TEXMTX1 = 33, GX_TEXMTX2 = 36, GX_TEXMTX3 = 39, GX_TEXMTX4 = 42,
  GX_TEXMTX5 = 45, GX_TEXMTX6 = 48, GX_TEXMTX7 = 51, GX_TEXMTX8 = 54, GX_TEXMTX9 = 57,
  GX_IDENTITY = 60,
  GX_PTTEXMTX0 = 64, GX_PTIDENTITY = 125
};
typedef enum GXTexMtxType { GX_MTX3x4 = 0, GX_MTX2x4 } GXTexMtxType;

typedef enum GXChannelID {
  GX_COLOR0 = 0, GX_COLOR1, GX_ALPHA0, GX_ALPHA1, GX_COLOR0A0, GX_COLOR1A1, GX_COLOR_ZERO,
  GX_ALPHA_BUMP, GX_ALPHA_BUMPN, GX_COLOR_NULL = 0xFF
} GXChannelID;
typedef enum GXColorSrc { GX_SRC_REG = 0, GX_SRC_VTX } GXColorSrc;
typedef enum GXLightID {
  GX_LIGHT0 = 0x01, GX_LIGHT1 = 0x02, GX_LIGHT2 = 0x04, GX_LIGHT3 = 0x08, GX_LIGHT4 = 0x10,
  GX_LIGHT5 = 0x20, GX_LIGHT6 = 0x40, GX_LIGHT7 = 0x80, GX_MAX_LIGHT = 0x100, GX_LIGHT_NULL = 0
} GXLightID;
typedef enum GXDiffuseFn { GX_DF_NONE = 0, GX_DF_SIGN, GX_DF_CLAMP } GXDiffuseFn;
typedef enum GXAttnFn { GX_AF_SPEC = 0, GX_AF_SPOT, GX_AF_NONE } GXAttnFn;
typedef enum GXSpotFn { GX_SP_OFF = 0, GX_SP_FLAT, GX_SP_COS, GX_SP_COS2, GX_SP_SHARP, GX_SP_RING1, GX_SP_RING2 } GXSpotFn;
typedef enum GXDistAttnFn { GX_DA_OFF = 0, GX_DA_GENTLE, GX_DA_MEDIUM, GX_DA_STEEP } GXDistAttnFn;
// A light as GXInit* builds it and GXLoadLightObjImm loads it.
typedef struct GXLightObj {
  GXColor color;
  f32 a[3], k[3];
  f32 pos[3], dir[3];
} GXLightObj;

typedef enum GXTexCoordID {
  GX_TEXCOORD0 = 0, GX_TEXCOORD1, GX_TEXCOORD2, GX_TEXCOORD3, GX_TEXCOORD4, GX_TEXCOORD5,
  GX_TEXCOORD6, GX_TEXCOORD7, GX_MAX_TEXCOORD, GX_TEXCOORD_NULL = 0xFF
} GXTexCoordID;
typedef enum GXTexMapID {
  GX_TEXMAP0 = 0, GX_TEXMAP1, GX_TEXMAP2, GX_TEXMAP3, GX_TEXMAP4, GX_TEXMAP5, GX_TEXMAP6,
  GX_TEXMAP7, GX_MAX_TEXMAP, GX_TEXMAP_NULL = 0xFF, GX_TEX_DISABLE = 0x100
} GXTexMapID;
typedef enum GXTexGenType { GX_TG_MTX3x4 = 0, GX_TG_MTX2x4, GX_TG_BUMP0, GX_TG_SRTG = 10 } GXTexGenType;
typedef enum GXTexGenSrc {
  GX_TG_POS = 0, GX_TG_NRM, GX_TG_BINRM, GX_TG_TANGENT, GX_TG_TEX0, GX_TG_TEX1, GX_TG_TEX2,
  GX_TG_TEX3, GX_TG_TEX4, GX_TG_TEX5, GX_TG_TEX6, GX_TG_TEX7, GX_TG_TEXCOORD0, GX_TG_COLOR0 = 19,
  GX_TG_COLOR1
} GXTexGenSrc;

typedef enum GXTevStageID {
  GX_TEVSTAGE0 = 0, GX_TEVSTAGE1, GX_TEVSTAGE2, GX_TEVSTAGE3, GX_TEVSTAGE4, GX_TEVSTAGE5,
  GX_TEVSTAGE6, GX_TEVSTAGE7, GX_TEVSTAGE8, GX_TEVSTAGE9, GX_TEVSTAGE10, GX_TEVSTAGE11,
  GX_TEVSTAGE12, GX_TEVSTAGE13, GX_TEVSTAGE14, GX_TEVSTAGE15, GX_MAX_TEVSTAGE
} GXTevStageID;
typedef enum GXTevMode { GX_MODULATE = 0, GX_DECAL, GX_BLEND, GX_REPLACE, GX_PASSCLR } GXTevMode;
typedef enum GXTevColorArg {
  GX_CC_CPREV = 0, GX_CC_APREV, GX_CC_C0, GX_CC_A0, GX_CC_C1, GX_CC_A1, GX_CC_C2, GX_CC_A2,
  GX_CC_TEXC, GX_CC_TEXA, GX_CC_RASC, GX_CC_RASA, GX_CC_ONE, GX_CC_HALF, GX_CC_KONST, GX_CC_ZERO
} GXTevColorArg;
typedef enum GXTevAlphaArg {
  GX_CA_APREV = 0, GX_CA_A0, GX_CA_A1, GX_CA_A2, GX_CA_TEXA, GX_CA_RASA, GX_CA_KONST, GX_CA_ZERO
} GXTevAlphaArg;
typedef enum GXTevOp { GX_TEV_ADD = 0, GX_TEV_SUB } GXTevOp;
typedef enum GXTevBias { GX_TB_ZERO = 0, GX_TB_ADDHALF, GX_TB_SUBHALF } GXTevBias;
typedef enum GXTevScale { GX_CS_SCALE_1 = 0, GX_CS_SCALE_2, GX_CS_SCALE_4, GX_CS_DIVIDE_2 } GXTevScale;
typedef enum GXTevRegID { GX_TEVPREV = 0, GX_TEVREG0, GX_TEVREG1, GX_TEVREG2 } GXTevRegID;
typedef enum GXTevKColorID { GX_KCOLOR0 = 0, GX_KCOLOR1, GX_KCOLOR2, GX_KCOLOR3 } GXTevKColorID;
// Constant selectors: fractions of 255 (8/8 .. 1/8), a whole constant colour (colour only), or
// one component of K0-K3 replicated.
typedef enum GXTevKColorSel {
  GX_TEV_KCSEL_8_8 = 0, GX_TEV_KCSEL_7_8, GX_TEV_KCSEL_6_8, GX_TEV_KCSEL_5_8, GX_TEV_KCSEL_4_8,
  GX_TEV_KCSEL_3_8, GX_TEV_KCSEL_2_8, GX_TEV_KCSEL_1_8,
  GX_TEV_KCSEL_1 = GX_TEV_KCSEL_8_8, GX_TEV_KCSEL_3_4 = GX_TEV_KCSEL_6_8,
  GX_TEV_KCSEL_1_2 = GX_TEV_KCSEL_4_8, GX_TEV_KCSEL_1_4 = GX_TEV_KCSEL_2_8,
  GX_TEV_KCSEL_K0 = 0x0C, GX_TEV_KCSEL_K1, GX_TEV_KCSEL_K2, GX_TEV_KCSEL_K3,
  GX_TEV_KCSEL_K0_R = 0x10, GX_TEV_KCSEL_K1_R, GX_TEV_KCSEL_K2_R, GX_TEV_KCSEL_K3_R,
  GX_TEV_KCSEL_K0_G, GX_TEV_KCSEL_K1_G, GX_TEV_KCSEL_K2_G, GX_TEV_KCSEL_K3_G,
  GX_TEV_KCSEL_K0_B, GX_TEV_KCSEL_K1_B, GX_TEV_KCSEL_K2_B, GX_TEV_KCSEL_K3_B,
  GX_TEV_KCSEL_K0_A, GX_TEV_KCSEL_K1_A, GX_TEV_KCSEL_K2_A, GX_TEV_KCSEL_K3_A
} GXTevKColorSel;
typedef enum GXTevKAlphaSel {
  GX_TEV_KASEL_8_8 = 0, GX_TEV_KASEL_7_8, GX_TEV_KASEL_6_8, GX_TEV_KASEL_5_8, GX_TEV_KASEL_4_8,
  GX_TEV_KASEL_3_8, GX_TEV_KASEL_2_8, GX_TEV_KASEL_1_8,
  GX_TEV_KASEL_1 = GX_TEV_KASEL_8_8, GX_TEV_KASEL_3_4 = GX_TEV_KASEL_6_8,
  GX_TEV_KASEL_1_2 = GX_TEV_KASEL_4_8, GX_TEV_KASEL_1_4 = GX_TEV_KASEL_2_8,
  GX_TEV_KASEL_K0_R = 0x10, GX_TEV_KASEL_K1_R, GX_TEV_KASEL_K2_R, GX_TEV_KASEL_K3_R,
  GX_TEV_KASEL_K0_G, GX_TEV_KASEL_K1_G, GX_TEV_KASEL_K2_G, GX_TEV_KASEL_K3_G,
  GX_TEV_KASEL_K0_B, GX_TEV_KASEL_K1_B, GX_TEV_KASEL_K2_B, GX_TEV_KASEL_K3_B,
  GX_TEV_KASEL_K0_A, GX_TEV_KASEL_K1_A, GX_TEV_KASEL_K2_A, GX_TEV_KASEL_K3_A
} GXTevKAlphaSel;
typedef enum GXTevSwapSel { GX_TEV_SWAP0 = 0, GX_TEV_SWAP1, GX_TEV_SWAP2, GX_TEV_SWAP3 } GXTevSwapSel;
typedef enum GXTevColorChan { GX_CH_RED = 0, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA } GXTevColorChan;

typedef enum GXBlendMode { GX_BM_NONE = 0, GX_BM_BLEND, GX_BM_LOGIC, GX_BM_SUBTRACT } GXBlendMode;
typedef enum GXBlendFactor {
  GX_BL_ZERO = 0, GX_BL_ONE, GX_BL_SRCCLR, GX_BL_INVSRCCLR, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA,
  GX_BL_DSTALPHA, GX_BL_INVDSTALPHA, GX_BL_DSTCLR = GX_BL_SRCCLR, GX_BL_INVDSTCLR = GX_BL_INVSRCCLR
} GXBlendFactor;
typedef enum GXLogicOp {
  GX_LO_CLEAR = 0, GX_LO_AND, GX_LO_REVAND, GX_LO_COPY, GX_LO_INVAND, GX_LO_NOOP, GX_LO_XOR,
  GX_LO_OR, GX_LO_NOR, GX_LO_EQUIV, GX_LO_INV, GX_LO_REVOR, GX_LO_INVCOPY, GX_LO_INVOR,
  GX_LO_NAND, GX_LO_SET
} GXLogicOp;
typedef enum GXAlphaOp { GX_AOP_AND = 0, GX_AOP_OR, GX_AOP_XOR, GX_AOP_XNOR } GXAlphaOp;
typedef enum GXFogType {
  GX_FOG_NONE = 0, GX_FOG_PERSP_LIN = 2, GX_FOG_PERSP_EXP = 4, GX_FOG_PERSP_EXP2 = 5,
  GX_FOG_PERSP_REVEXP = 6, GX_FOG_PERSP_REVEXP2 = 7, GX_FOG_ORTHO_LIN = 10, GX_FOG_ORTHO_EXP = 12,
  GX_FOG_ORTHO_EXP2 = 13, GX_FOG_ORTHO_REVEXP = 14, GX_FOG_ORTHO_REVEXP2 = 15
} GXFogType;

// Texture formats, from the one list in gxTexFormats.def (GX_TF_I4 = 0 ... GX_TF_CMPR = 14).
typedef enum GXTexFmt {
#define GX_TEX_FORMAT(id, name, tileWidth, tileHeight, tileBytes, bitsPerTexel, paletted) GX_TF_##name = id,
#include "sdk/gx/gxTexFormats.def"
#undef GX_TEX_FORMAT
} GXTexFmt;
typedef enum GXTlutFmt { GX_TL_IA8 = 0, GX_TL_RGB565, GX_TL_RGB5A3 } GXTlutFmt;
typedef enum GXTlutSize {
  GX_TLUT_16 = 1, GX_TLUT_32 = 2, GX_TLUT_64 = 4, GX_TLUT_128 = 8, GX_TLUT_256 = 16
} GXTlutSize;
typedef enum GXTexWrapMode { GX_CLAMP = 0, GX_REPEAT, GX_MIRROR } GXTexWrapMode;
typedef enum GXTexFilter {
  GX_NEAR = 0, GX_LINEAR, GX_NEAR_MIP_NEAR, GX_LIN_MIP_NEAR, GX_NEAR_MIP_LIN, GX_LIN_MIP_LIN
} GXTexFilter;
typedef enum GXAnisotropy { GX_ANISO_1 = 0, GX_ANISO_2, GX_ANISO_4 } GXAnisotropy;
typedef enum GXTexCacheSize { GX_TEXCACHE_32K = 0, GX_TEXCACHE_128K, GX_TEXCACHE_512K, GX_TEXCACHE_NONE } GXTexCacheSize;

// Palette slots in texture memory: GX_TLUT0..15 hold up to 4096 entries each, GX_BIGTLUT0..3
// up to 16384 (a C14X2 palette).
typedef enum GXTlut {
  GX_TLUT0 = 0, GX_TLUT1, GX_TLUT2, GX_TLUT3, GX_TLUT4, GX_TLUT5, GX_TLUT6, GX_TLUT7, GX_TLUT8,
  GX_TLUT9, GX_TLUT10, GX_TLUT11, GX_TLUT12, GX_TLUT13, GX_TLUT14, GX_TLUT15, GX_BIGTLUT0,
  GX_BIGTLUT1, GX_BIGTLUT2, GX_BIGTLUT3
} GXTlut;
typedef enum GXCITexFmt { GX_TF_C4_CI = 8, GX_TF_C8_CI, GX_TF_C14X2_CI } GXCITexFmt;

// A texture or palette as the GX library keeps it before loading (GXInitTexObj ...). A texture
// of size 0 or above 1024 is kept refused (valid false): loaded, its map samples zero.
typedef struct GXTexObj {
  u32 image;  // physical address
  u16 width, height;
  u32 format;
  u32 wrapS, wrapT;
  GXBool mipmap;
  GXBool valid;
  u32 minFilt, magFilt;
  f32 minLod, maxLod, lodBias;  // levels
  GXBool biasClamp, edgeLod;
  u32 maxAniso;
  u32 tlut;  // GXTlut of a colour-index texture
} GXTexObj;
typedef struct GXTlutObj {
  u32 data;  // physical address
  u32 format;
  u16 entries;
} GXTlutObj;

typedef struct GXRenderModeObj {
  u32 viTVmode;
  u16 fbWidth, efbHeight, xfbHeight;
  u16 viXOrigin, viYOrigin, viWidth, viHeight;
  u32 xFBmode;  // 0 single field, 1 double field
  u8 field_rendering, aa;
  u8 sample_pattern[12][2];
  u8 vfilter[7];
} GXRenderModeObj;
// The predefined render modes: fbWidth 640, efbHeight and xfbHeight 480 (528 for PAL 528), the
// VI picture centred on the format's lines, the identity vertical filter, no anti-aliasing.
// viTVmode is the VI mode number (format << 2 | 0 interlaced, 2 progressive; sdk/vi).
extern GXRenderModeObj GXNtsc480IntDf, GXNtsc480Int, GXNtsc480Prog, GXPal528IntDf, GXPal528Int,
    GXEurgb60Hz480IntDf, GXEurgb60Hz480Int, GXEurgb60Hz480Prog, GXMpal480IntDf, GXMpal480Prog;

typedef enum GXGamma { GX_GM_1_0 = 0, GX_GM_1_7 = 1, GX_GM_2_2 = 2 } GXGamma;

// The FIFO ring the pipe writes into.
typedef struct GXFifoObj {
  u8* base;
  u32 size;
  u32 readOffset;   // next byte the GPU reads
  u32 writeOffset;  // next byte the pipe writes
  u32 pending;      // bytes written, not yet executed
} GXFifoObj;

// Writes raw bytes through the pipe: where it points now (the FIFO ring, or a redirect's
// memory), with the limit tests, the FIFO drain and the write counting of the GD encoders.
void gxPipeWrite(const void* bytes, u32 n);

// The pipe's window for writes that need none of those tests: bytes may be stored at
// fifo->base + fifo->writeOffset, advancing writeOffset and pending, while writeOffset stays at
// most `end` (before the ring's end and its drain mark). The library keeps it (closed, end 0,
// while redirected, counting, or a command larger than the ring is gathered; fifo is never
// null); gxPipePut and gxPipePutValues are the writers that use it.
typedef struct GXPipeWindow {
  GXFifoObj* fifo;
  u32 end;
} GXPipeWindow;
extern GXPipeWindow gxPipeWindow;

// A write through the pipe: a few stores while the window has room, else gxPipeWrite.
inline void gxPipePut(const void* bytes, u32 n) {
  GXFifoObj* f = gxPipeWindow.fifo;
  u32 at = f->writeOffset;
  if (at + n <= gxPipeWindow.end) {
    __builtin_memcpy(f->base + at, bytes, n);
    f->writeOffset = at + n;
    f->pending += n;
    return;
  }
  gxPipeWrite(bytes, n);
}
#ifdef __cplusplus
// gxPipePut of the values a... as T each (host order), stored straight from their registers.
template <typename T>
inline void gxPipeStore_(u8* p, T v) { __builtin_memcpy(p, &v, sizeof v); }
template <typename T, typename... A>
inline void gxPipePutValues(A... a) {
  constexpr u32 n = (u32)(sizeof(T) * sizeof...(A));
  GXFifoObj* f = gxPipeWindow.fifo;
  u32 at = f->writeOffset;
  if (at + n <= gxPipeWindow.end) {
    u8* p = f->base + at;
    u32 i = 0;
    (gxPipeStore_<T>(p + sizeof(T) * i++, static_cast<T>(a)), ...);
    f->writeOffset = at + n;
    f->pending += n;
    return;
  }
  const T v[] = {static_cast<T>(a)...};
  gxPipeWrite(v, n);
}
#endif

typedef void (*GXBreakPtCallback)(void);
typedef void (*GXDrawSyncCallback)(u16 token);

#ifdef __cplusplus
extern "C" {
#endif

// ---- Start-up and the FIFO ----
// Starts the GPU on the FIFO ring [base, base + size) (size at least 64 KiB, a multiple of 32)
// and sets the default state (docs/gpu.md). Returns the FIFO; null when base is null or size
// too small.
GXFifoObj* GXInit(void* base, u32 size);
GXFifoObj* GXGetCPUFifo(void);
void GXGetFifoPtrs(GXFifoObj* fifo, void** readPtr, void** writePtr);
// Executes every whole command written so far.
void GXFlush(void);
// Points the pipe at ptr (inside an arena) until GXRestoreWriteGatherPipe; the FIFO is drained
// first. A redirect while redirected is refused (null result); the pipe keeps its target.
volatile void* GXRedirectWriteGatherPipe(void* ptr);
// Nothing is buffered in this pipe: kept for the calling sequence.
void GXResetWriteGatherPipe(void);
// Pads the redirected bytes with zero NOPs to a 32-byte boundary and points the pipe back at the
// FIFO.
void GXRestoreWriteGatherPipe(void);
// Runs the list of `size` bytes at list (host address; converted to physical in the command).
void GXCallDisplayList(const void* list, u32 size);

// ---- Vertex formats, arrays, drawing ----
void GXClearVtxDesc(void);
void GXSetVtxDesc(GXAttr attr, GXAttrType type);
void GXSetVtxDescv(const GXVtxDescList* list);
void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, u8 frac);
void GXSetVtxAttrFmtv(GXVtxFmt fmt, const GXVtxAttrFmtList* list);
void GXSetArray(GXAttr attr, const void* base, u8 stride);
void GXInvalidateVtxCache(void);
// Starts a primitive of nverts vertices; the vertices follow through GXPosition* etc.
void GXBegin(GXPrimitive type, GXVtxFmt fmt, u16 nverts);
inline void GXEnd(void) {}

// The attribute calls below are inline: each is one write of its bytes through gxPipePut.
// Colours: u32 as 0xRRGGBBAA (written as the bytes R G B A), u16 for RGB565 / RGBA4.
#define GX_PUT_(T, ...) gxPipePutValues<T>(__VA_ARGS__)
inline void GXPosition3f32(f32 x, f32 y, f32 z) { GX_PUT_(f32, x, y, z); }
inline void GXPosition2f32(f32 x, f32 y) { GX_PUT_(f32, x, y); }
inline void GXPosition3u16(u16 x, u16 y, u16 z) { GX_PUT_(u16, x, y, z); }
inline void GXPosition3s16(s16 x, s16 y, s16 z) { GX_PUT_(s16, x, y, z); }
inline void GXPosition2u16(u16 x, u16 y) { GX_PUT_(u16, x, y); }
inline void GXPosition2s16(s16 x, s16 y) { GX_PUT_(s16, x, y); }
inline void GXPosition3u8(u8 x, u8 y, u8 z) { GX_PUT_(u8, x, y, z); }
inline void GXPosition3s8(s8 x, s8 y, s8 z) { GX_PUT_(s8, x, y, z); }
inline void GXPosition2u8(u8 x, u8 y) { GX_PUT_(u8, x, y); }
inline void GXPosition2s8(s8 x, s8 y) { GX_PUT_(s8, x, y); }
inline void GXPosition1x16(u16 index) { GX_PUT_(u16, index); }
inline void GXPosition1x8(u8 index) { GX_PUT_(u8, index); }
inline void GXNormal3f32(f32 x, f32 y, f32 z) { GX_PUT_(f32, x, y, z); }
inline void GXNormal3s16(s16 x, s16 y, s16 z) { GX_PUT_(s16, x, y, z); }
inline void GXNormal3s8(s8 x, s8 y, s8 z) { GX_PUT_(s8, x, y, z); }
inline void GXNormal3u16(u16 x, u16 y, u16 z) { GX_PUT_(u16, x, y, z); }
inline void GXNormal3u8(u8 x, u8 y, u8 z) { GX_PUT_(u8, x, y, z); }
inline void GXNormal1x16(u16 index) { GX_PUT_(u16, index); }
inline void GXNormal1x8(u8 index) { GX_PUT_(u8, index); }
inline void GXColor4u8(u8 r, u8 g, u8 b, u8 a) { GX_PUT_(u8, r, g, b, a); }
inline void GXColor3u8(u8 r, u8 g, u8 b) { GX_PUT_(u8, r, g, b); }
inline void GXColor1u32(u32 rgba) { GX_PUT_(u8, (u8)(rgba >> 24), (u8)(rgba >> 16), (u8)(rgba >> 8), (u8)rgba); }
inline void GXColor1u16(u16 c) { GX_PUT_(u16, c); }
inline f32 gxClamp01_(f32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
// Each clamped to 0..1, written as RGBA8 (RGB8) bytes.
inline void GXColor4f32(f32 r, f32 g, f32 b, f32 a) {
  GX_PUT_(u8, (u8)(gxClamp01_(r) * 255.0f), (u8)(gxClamp01_(g) * 255.0f), (u8)(gxClamp01_(b) * 255.0f),
          (u8)(gxClamp01_(a) * 255.0f));
}
inline void GXColor3f32(f32 r, f32 g, f32 b) {
  GX_PUT_(u8, (u8)(gxClamp01_(r) * 255.0f), (u8)(gxClamp01_(g) * 255.0f), (u8)(gxClamp01_(b) * 255.0f));
}
inline void GXColor1x16(u16 index) { GX_PUT_(u16, index); }
inline void GXColor1x8(u8 index) { GX_PUT_(u8, index); }
inline void GXTexCoord2f32(f32 s, f32 t) { GX_PUT_(f32, s, t); }
inline void GXTexCoord2u16(u16 s, u16 t) { GX_PUT_(u16, s, t); }
inline void GXTexCoord2s16(s16 s, s16 t) { GX_PUT_(s16, s, t); }
inline void GXTexCoord2u8(u8 s, u8 t) { GX_PUT_(u8, s, t); }
inline void GXTexCoord2s8(s8 s, s8 t) { GX_PUT_(s8, s, t); }
inline void GXTexCoord1f32(f32 s) { GX_PUT_(f32, s); }
inline void GXTexCoord1u16(u16 s) { GX_PUT_(u16, s); }
inline void GXTexCoord1s16(s16 s) { GX_PUT_(s16, s); }
inline void GXTexCoord1u8(u8 s) { GX_PUT_(u8, s); }
inline void GXTexCoord1s8(s8 s) { GX_PUT_(s8, s); }
inline void GXTexCoord1x16(u16 index) { GX_PUT_(u16, index); }
inline void GXTexCoord1x8(u8 index) { GX_PUT_(u8, index); }
inline void GXMatrixIndex1u8(u8 index) { GX_PUT_(u8, index); }
#undef GX_PUT_

// ---- Transform ----
void GXLoadPosMtxImm(const f32 mtx[3][4], u32 id);
void GXLoadNrmMtxImm(const f32 mtx[3][4], u32 id);
void GXLoadTexMtxImm(const f32 mtx[][4], u32 id, GXTexMtxType type);
// Loads from the matrix arrays (GXSetArray with GX_POS_MTX_ARRAY, GX_NRM_MTX_ARRAY,
// GX_TEX_MTX_ARRAY): element `index` of the array, read by the GPU when the command runs.
void GXLoadPosMtxIndx(u16 index, u32 id);
void GXLoadNrmMtxIndx3x3(u16 index, u32 id);
void GXLoadTexMtxIndx(u16 index, u32 id, GXTexMtxType type);
void GXSetCurrentMtx(u32 id);
void GXSetProjection(const f32 mtx[4][4], GXProjectionType type);
// Viewport in EFB pixels (top-left origin); depth range near..far in 0..1.
void GXSetViewport(f32 left, f32 top, f32 wd, f32 ht, f32 nearz, f32 farz);
void GXSetScissor(u32 left, u32 top, u32 wd, u32 ht);
void GXSetScissorBoxOffset(s32 xOffset, s32 yOffset);
// depth' = depth * scale + offset * 0xFFFFFF (applied through the viewport's z terms).
void GXSetZScaleOffset(f32 scale, f32 offset);

// ---- Raster and pixel engine ----
void GXSetCullMode(GXCullMode mode);
void GXSetZMode(GXBool compareEnable, GXCompare func, GXBool updateEnable);
// Depth compared before texturing (GX_TRUE) or after the alpha test (GX_FALSE): a pixel that
// fails the alpha test still writes depth in the first case.
void GXSetZCompLoc(GXBool beforeTex);
void GXSetColorUpdate(GXBool update);
void GXSetAlphaUpdate(GXBool update);
void GXSetPixelFmt(GXPixelFmt pixFmt, GXZFmt16 zFmt);
void GXSetLineWidth(u8 width, u32 texOffsets);  // width in 1/6 pixel
void GXSetPointSize(u8 size, u32 texOffsets);   // size in 1/6 pixel
// Blend (src * srcFactor + dst * dstFactor), subtract (dst - src, factors unused) or a logic op
// on the EFB colour; GX_BM_NONE writes the pixel as it is.
void GXSetBlendMode(GXBlendMode type, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op);
// A pixel is kept when (alpha comp0 ref0) op (alpha comp1 ref1) holds.
void GXSetAlphaCompare(GXCompare comp0, u8 ref0, GXAlphaOp op, GXCompare comp1, u8 ref1);
// Ordered dither before the colour is cut to RGBA6 or RGB565 (no effect on RGB8).
void GXSetDither(GXBool dither);
// The alpha written to the EFB replaced by `alpha` while enabled.
void GXSetDstAlpha(GXBool enable, u8 alpha);
// Fog by depth before blending: startz..endz is the fogged range in eye distance, nearz/farz the
// projection's planes. A range that cannot be divided (endz = startz, farz = nearz, anything not
// finite) gives no fog.
void GXSetFog(GXFogType type, f32 startz, f32 endz, f32 nearz, f32 farz, GXColor color);

// ---- Lighting ----
void GXSetNumChans(u8 n);
void GXSetChanCtrl(GXChannelID chan, GXBool enable, GXColorSrc ambSrc, GXColorSrc matSrc,
                   u32 lightMask, GXDiffuseFn diffFn, GXAttnFn attnFn);
void GXSetChanAmbColor(GXChannelID chan, GXColor color);
void GXSetChanMatColor(GXChannelID chan, GXColor color);
void GXInitLightPos(GXLightObj* light, f32 x, f32 y, f32 z);
void GXInitLightDir(GXLightObj* light, f32 nx, f32 ny, f32 nz);
void GXInitLightColor(GXLightObj* light, GXColor color);
void GXInitLightAttn(GXLightObj* light, f32 a0, f32 a1, f32 a2, f32 k0, f32 k1, f32 k2);
void GXInitLightAttnA(GXLightObj* light, f32 a0, f32 a1, f32 a2);
void GXInitLightAttnK(GXLightObj* light, f32 k0, f32 k1, f32 k2);
void GXInitLightSpot(GXLightObj* light, f32 cutoff, GXSpotFn fn);
void GXLoadLightObjImm(const GXLightObj* light, GXLightID id);

// ---- Texture coordinates and stages ----
void GXSetNumTexGens(u8 n);
void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, u32 mtx,
                       GXBool normalize, u32 postMtx);
void GXSetTexCoordGen(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, u32 mtx);
void GXSetNumTevStages(u8 n);
void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, GXTexMapID map, GXChannelID color);
void GXSetTevOp(GXTevStageID stage, GXTevMode mode);
void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d);
void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d);
void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out);
void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out);
// Stage registers PREV, REG0-2 hold signed 11-bit components; every pixel starts with the values
// set here (GXSetTevColorS10 keeps the low 11 bits of each component).
void GXSetTevColor(GXTevRegID reg, GXColor color);
void GXSetTevColorS10(GXTevRegID reg, GXColorS10 color);
void GXSetTevKColor(GXTevKColorID id, GXColor color);
void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel);
void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel);
// The swap tables a stage applies to its rasterised colour and its texel.
void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel);
// Table `table` takes its red, green, blue and alpha from the components named.
void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green, GXTevColorChan blue,
                           GXTevColorChan alpha);

// ---- Textures (decoded by the GPU, sampled by the stages that name them) ----
// GXInitTexObj sets linear filtering (trilinear with mipmap) over LOD 0..10 (levels past the
// chain's 1 x 1 are not used); GXInitTexObjLOD replaces the filters and the LOD terms.
void GXInitTexObj(GXTexObj* obj, void* image, u16 width, u16 height, GXTexFmt format,
                  GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXBool mipmap);
// Bytes of a texture image: level 0, or with mipmap the levels 0..maxLod (at most the chain to
// 1 x 1). 0 for a format without tiles.
u32 GXGetTexBufferSize(u16 width, u16 height, u32 format, GXBool mipmap, u8 maxLod);
// A texture format's tile geometry, from gxTexFormats.def: texels of a tile across and down,
// bytes of a tile, bits of a texel, whether texels are palette indices, and the name without
// its GX_TF_ prefix ("RGB5A3"). Null for a number that is no texture format. Any thread; the
// record lives for the whole run.
typedef struct GXTexFormatInfo {
  u32 format;
  const char* name;
  u8 tileWidth, tileHeight, tileBytes, bitsPerTexel;
  GXBool paletted;
} GXTexFormatInfo;
const GXTexFormatInfo* hostGxTexFormat(u32 format);
void GXInitTexObjCI(GXTexObj* obj, void* image, u16 width, u16 height, GXCITexFmt format,
                    GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXBool mipmap, u32 tlutName);
void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilt, GXTexFilter magFilt, f32 minLod, f32 maxLod,
                     f32 lodBias, GXBool biasClamp, GXBool doEdgeLod, GXAnisotropy maxAniso);
void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map);
// Coordinates are scaled (setup registers 0x30 + 2n, 0x31 + 2n) by the size of the map that the
// first active stage reading them names, sent at GXBegin; enabled here, coord n keeps ss x ts.
void GXSetTexCoordScaleManually(GXTexCoordID coord, GXBool enable, u16 ss, u16 ts);
void GXInitTlutObj(GXTlutObj* obj, void* lut, GXTlutFmt format, u16 entries);
// Copies the palette into the slot tlutName (GX_TLUT0 ...) of texture memory.
void GXLoadTlut(const GXTlutObj* obj, u32 tlutName);
void GXInvalidateTexAll(void);

// ---- Copies and syncs ----
void GXSetCopyClear(GXColor color, u32 z);
void GXSetDispCopySrc(u16 left, u16 top, u16 wd, u16 ht);
void GXSetDispCopyDst(u16 wd, u16 ht);
// The vertical scale that makes efbHeight lines into at most xfbHeight lines (the scale register
// has 8 fraction bits, so 528 -> 574 gives 573 lines); 1.0 for a zero height.
f32 GXGetYScaleFactor(u16 efbHeight, u16 xfbHeight);
// Sets the display copy's vertical scale and returns the lines a copy of the current source
// height writes. Never more than source height x yScale lines.
u32 GXSetDispCopyYScale(f32 yScale);
// The display copy's 7-tap vertical filter (weights in 1/64, line -3..+3) when vf is GX_TRUE;
// the identity {0, 0, 0, 64, 0, 0, 0} and vf GX_FALSE copy unfiltered. Anti-aliasing and the
// sample pattern are not modelled (no multisampled pixel format).
void GXSetCopyFilter(GXBool aa, const u8 samplePattern[12][2], GXBool vf, const u8 vfilter[7]);
void GXSetDispCopyGamma(GXGamma gamma);
// Adjusts a render mode for overscan: hor pixels off each side, ver lines off top and bottom.
void GXAdjustForOverscan(const GXRenderModeObj* in, GXRenderModeObj* out, u16 hor, u16 ver);
// Copies the display source rectangle into the video frame buffer dest as YUV 4:2:2 (see
// sdk/gd/gdCopy.cpp: width rounded up to 16, GXSetDispCopyDst's width a line, the vertical
// scale, filter and gamma); with clear, the rectangle is then cleared to the copy clear colour
// and depth within the colour, alpha and depth update masks. Runs at this drain point. A
// destination not wholly inside one arena refuses the picture and the clear (counted in the
// GPU's badAddress, reported once). Before GXSetDispCopyDst no picture is written (clear only).
void GXCopyDisp(void* dest, GXBool clear);
// Texture copy: the EFB rectangle (left, top, wd x ht; odd sizes round up to even, clamped to
// the EFB) is encoded as one texture level in `format` (GX_TF_I4 ... GX_TF_RGBA8; intensity is
// BT.601 luma) at dest (32-byte aligned, in an arena), halved by a 2x2 box filter when mipmap
// is GX_TRUE, then the rectangle is cleared to the copy-clear colour and depth when clear is
// GX_TRUE. The copy runs when GXCopyTex drains the FIFO; texture-cache entries of the range are
// dropped. A destination outside the arenas, or another format, refuses the copy (counted,
// reported once). The source and the display copy share their rectangle registers.
void GXSetTexCopySrc(u16 left, u16 top, u16 wd, u16 ht);
void GXSetTexCopyDst(u16 wd, u16 ht, GXTexFmt format, GXBool mipmap);
void GXCopyTex(void* dest, GXBool clear);
// Draw done: GXSetDrawDone puts the mark into the stream and drains; GXWaitDrawDone returns once
// the GPU has run past it. While the GPU is halted at a breakpoint before it, the wait sleeps with
// the interrupt lock released until the breakpoint moves or is disarmed (by an interrupt
// callback on another thread), then drains again. GXDrawDone is both.
void GXSetDrawDone(void);
void GXWaitDrawDone(void);
void GXDrawDone(void);
void GXPixModeSync(void);
// Puts the token into the stream and drains. When the GPU reaches it, GXReadDrawSync (any
// thread) returns it and the draw-sync callback runs with it in interrupt context.
void GXSetDrawSync(u16 token);
u16 GXReadDrawSync(void);
// Breakpoint: the GPU stops before the command at the FIFO address breakPt (also when it is
// there already when armed) and calls the breakpoint callback once, in interrupt context; it
// stays halted until the breakpoint is moved (GXEnableBreakPt again) or disarmed, and resumes at
// the next drain or wait. An address outside the FIFO (base to base + size) is refused (reported
// once; the breakpoint stays as it was). A pipe writer that would overrun a halted GPU's FIFO
// sleeps with the interrupt lock released until the breakpoint moves.
GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback callback);
void GXEnableBreakPt(void* breakPt);
void GXDisableBreakPt(void);
GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback callback);
// EFB reads (after the stream so far has run): colour 0xAARRGGBB, depth 24-bit.
void GXPeekARGB(u16 x, u16 y, u32* color);
void GXPeekZ(u16 x, u16 y, u32* z);

// ---- Host controls and queries (tests, the graphics layer's tests) ----
typedef GdTraceRecord HostGxCommand;
typedef GdTraceFn HostGxTraceFn;
// Reports every command the GPU executes (lists included) to fn; null stops the trace.
void hostGxSetTrace(HostGxTraceFn fn, void* user);
// Decodes [bytes, bytes + size) without drawing (vertex formats as the GPU has them now) and
// reports each command.
void hostGxDecode(const void* bytes, u32 size, HostGxTraceFn fn, void* user);
// The context GXInit made (null before).
GdGpu* hostGxGpu(void);
// Pipe writes refused: outside the redirect's arena, or the FIFO ring overrun by one command.
u64 hostGxPipeFaults(void);
// Display copies whose picture was written into the frame buffer the video interface shows at
// that moment (the frame swap must never do that).
u64 hostGxCopiesIntoShownXfb(void);

// Command recordings (KALVO_GX_RECORD; the format is in docs/gpu.md). Writes what the recorder
// holds to its file now (it also does at each frame and at exit).
void hostGxRecordFlush(void);
// Replays a recording on a fresh GPU context of this process: memory records are written into
// this process's arenas at their physical addresses (so only a process that keeps nothing there,
// such as tools/gxplay, should replay), command records run, and each frame record calls fn with
// that video frame buffer as 8-bit RGB, width x height, 3 bytes a pixel (valid until fn
// returns). Every length and address is checked before use. Returns HOST_GX_REPLAY_WHOLE, CUT
// (the file ends inside a record: everything before it was replayed) or BAD (a record refused;
// the replay stopped there); message (cut to messageSize) says why, or how many frames.
enum { HOST_GX_REPLAY_WHOLE = 0, HOST_GX_REPLAY_CUT = 1, HOST_GX_REPLAY_BAD = 2 };
typedef void (*HostGxFrameFn)(u32 index, const u8* rgb, u32 width, u32 height, void* user);
u32 hostGxReplay(const u8* bytes, u64 size, HostGxFrameFn fn, void* user, char* message,
                 u32 messageSize);

#ifdef __cplusplus
}

// The write-gather pipe: assigning to a member writes that many bytes (host order).
template <typename T>
struct GXWGPipePort {
  void operator=(T v) volatile;
};
struct GXWGPipe {
  GXWGPipePort<::u8> u8;
  GXWGPipePort<::s8> s8;
  GXWGPipePort<::u16> u16;
  GXWGPipePort<::s16> s16;
  GXWGPipePort<::u32> u32;
  GXWGPipePort<::s32> s32;
  GXWGPipePort<::f32> f32;
};
extern volatile GXWGPipe GXWGFifo;

template <typename T>
inline void GXWGPipePort<T>::operator=(T v) volatile { gxPipePut(&v, sizeof v); }
#endif

#endif
