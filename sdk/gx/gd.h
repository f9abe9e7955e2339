// GD: the display-list command encoders. Each writes its commands through the write-gather pipe
// (GXWGFifo: into the FIFO, or into the memory of a redirect while a list is being recorded) and
// adds the bytes it wrote to __writeSize, which list recording uses to find overflow; raw
// GXWGFifo writes do not count. Arguments and encodings are the GX calls' of the same name.
#ifndef SDK_GX_GD_H
#define SDK_GX_GD_H

#include "sdk/gx/gx.h"

#ifdef __cplusplus
extern "C" {
#endif

// Bytes written by the GD encoders since the caller last set it (the caller resets it).
extern u32 __writeSize;

void GDSetVtxDesc(const GXVtxDescList* list);
void GDSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, u8 frac);
void GDSetArray(GXAttr attr, const void* base, u8 stride);
void GDSetArrayRaw(GXAttr attr, u32 physBase, u8 stride);
void GDLoadPosMtxImm(const f32 mtx[3][4], u32 id);
void GDLoadNrmMtxImm(const f32 mtx[3][4], u32 id);
void GDLoadTexMtxImm(const f32 mtx[][4], u32 id, GXTexMtxType type);
void GDSetCurrentMtx(u32 pn, u32 t0, u32 t1, u32 t2, u32 t3, u32 t4, u32 t5, u32 t6, u32 t7);
void GDSetProjection(const f32 mtx[4][4], GXProjectionType type);
void GDSetGenMode(u8 nTexGens, u8 nChans, u8 nTevs);
void GDSetCullMode(GXCullMode mode);
void GDSetZMode(GXBool compareEnable, GXCompare func, GXBool updateEnable);
void GDSetBlendModeEtc(GXBlendMode type, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op,
                       GXBool colorUpdate, GXBool alphaUpdate, GXBool dither);
void GDSetAlphaCompare(GXCompare comp0, u8 ref0, GXAlphaOp op, GXCompare comp1, u8 ref1);
void GDSetChanCtrl(GXChannelID chan, GXBool enable, GXColorSrc ambSrc, GXColorSrc matSrc,
                   u32 lightMask, GXDiffuseFn diffFn, GXAttnFn attnFn);
void GDSetChanAmbColor(GXChannelID chan, GXColor color);
void GDSetChanMatColor(GXChannelID chan, GXColor color);
void GDSetLightPos(GXLightID light, f32 x, f32 y, f32 z);
void GDSetLightDir(GXLightID light, f32 nx, f32 ny, f32 nz);
void GDSetLightColor(GXLightID light, GXColor color);
void GDSetLightAttn(GXLightID light, f32 a0, f32 a1, f32 a2, f32 k0, f32 k1, f32 k2);
void GDSetLightAttnA(GXLightID light, f32 a0, f32 a1, f32 a2);
void GDSetLightAttnK(GXLightID light, f32 k0, f32 k1, f32 k2);
// Spot cone of `cutoff` degrees (0 < cutoff <= 90; anything else, or GX_SP_OFF, turns it off).
void GDSetLightSpot(GXLightID light, f32 cutoff, GXSpotFn fn);
void GDSetTexCoordGen(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, GXBool normalize, u32 postMtx);
void GDSetTexCoordScale2(GXTexCoordID coord, u16 sScale, GXBool sBias, GXBool sWrap, u16 tScale,
                         GXBool tBias, GXBool tWrap);
void GDSetTevOrder(GXTevStageID evenStage, GXTexCoordID coord0, GXTexMapID map0, GXChannelID color0,
                   GXTexCoordID coord1, GXTexMapID map1, GXChannelID color1);
void GDSetTevOp(GXTevStageID stage, GXTevMode mode);
void GDSetTevColorCalc(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c,
                       GXTevColorArg d, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                       GXTevRegID out);
void GDSetTevAlphaCalcAndSwap(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c,
                              GXTevAlphaArg d, GXTevOp op, GXTevBias bias, GXTevScale scale,
                              GXBool clamp, GXTevRegID out, GXTevSwapSel rasSel, GXTevSwapSel texSel);
void GDSetTevColor(GXTevRegID reg, GXColor color);
void GDSetTevKColor(GXTevKColorID id, GXColor color);
void GDSetTevKonstantSel(GXTevStageID evenStage, GXTevKColorSel kcsel0, GXTevKAlphaSel kasel0,
                         GXTevKColorSel kcsel1, GXTevKAlphaSel kasel1);
void GDSetFog(GXFogType type, f32 startz, f32 endz, f32 nearz, f32 farz, GXColor color);
void GDSetTexLookupMode(GXTexMapID map, GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXTexFilter minFilt,
                        GXTexFilter magFilt, f32 minLod, f32 maxLod, f32 lodBias, GXBool biasClamp,
                        GXBool doEdgeLod, GXAnisotropy maxAniso);
void GDSetTexImgAttr(GXTexMapID map, u16 width, u16 height, GXTexFmt format);
void GDSetTexImgPtr(GXTexMapID map, const void* image);
void GDSetTexCached(GXTexMapID map, u32 tmemEven, GXTexCacheSize sizeEven, u32 tmemOdd, GXTexCacheSize sizeOdd);
void GDSetTexTlut(GXTexMapID map, u32 tmemAddr, GXTlutFmt format);
void GDLoadTlut(const void* tlut, u32 tmemAddr, GXTlutSize size);
void GDSetLineWidth(u8 width, u32 texOffsets);
void GDSetPointSize(u8 size, u32 texOffsets);
void GDSetCopyClear(GXColor color, u32 z);
// Twins of GX calls that write registers the GPU keeps outside the GD set, so that a recording
// counts every byte it holds.
void GDSetZScaleOffset(f32 scale, f32 offset);
void GDSetZCompLoc(GXBool beforeTex);
void GDSetViewport(f32 left, f32 top, f32 wd, f32 ht, f32 nearz, f32 farz);
void GDSetScissor(u32 left, u32 top, u32 wd, u32 ht);
void GDSetScissorBoxOffset(s32 x, s32 y);

#ifdef __cplusplus
}
#endif

#endif
