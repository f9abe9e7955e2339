// TerrainRender::renderBlock: the chunks that buildTextures emitted, square texture by square
// texture, in batches of at most ~100 vertices, each drawn in up to four passes (emboss bumps
// with their distance fade, the base pass with the square texture and fog, the detail texture),
// then the additive dynamic-light triangles. Texture units 0, 1 and 2 are the device's first
// three units; front faces are clockwise seen from above.
#include <math.h>
#include <string.h>

#include "core/frameAllocator.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "scene/sceneGraph.h"
#include "scene/sceneHooks.h"
#include "scene/sceneState.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainRender.h"

namespace {
// Planes that turn a position into square-texture coordinates. They are reset for each texture in
// the batch loop and again for each light triangle that has a texture, so a value lasts only until
// the next set().
Point4F qvTexGenS, qvTexGenT;
Point4F bumpTexGenS, bumpTexGenT;
// Shift applied to unit 1's texture matrix in the bump pass; it is zero when there is no sun to
// derive it from.
Point2F bumpTextureOffset;
// The bump pass's per-vertex fade colours (a batch's worth, frame memory).
U8* gFadeColors = nullptr;

// w is added unscaled, as if the point had a fourth coordinate of 1, so it acts as the plane's
// constant offset.
inline F32 custom_dot(const Point4F& plane, const Point3F& p) {
  return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

// Overwrites s and t of the batch's vertices in place. Until the first call for a batch, t still
// carries the vertex's distance, so whatever needs that distance has to be computed before this
// runs.
void doTexGens(const Point4F& s, const Point4F& t) {
  TerrainCacheVertex* v = TerrainRender::mXFVertices;
  const U32 count = TerrainRender::mXFPointCount;
  for (U32 i = 0; i < count; i++) {
    v[i].s = custom_dot(s, v[i].pos);
    v[i].t = custom_dot(t, v[i].pos);
  }
}

// The index buffer is a run of records: a mode word, a count, then that many indices. For example
// 6, 4, a, b, c, d draws one fan of two triangles and moves p on by 6 words. Any mode word but 6
// is drawn as separate triangles.
void renderXFCache() {
  const U16* p = TerrainRender::mXFIndexBuffer;
  const U16* end = p + TerrainRender::mXFIndexCount;
  while (p < end) {
    const GLenum mode = p[0] == 6 ? GL_TRIANGLE_FAN : GL_TRIANGLES;
    const U32 count = p[1];
    wiiglDrawElements(mode, GLsizei(count), GL_UNSIGNED_SHORT, p + 2);
    p += 2 + count;
  }
}

F32 clamp01(F32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

void bindUnit(U32 unit) {
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + unit);
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

// Points a unit at one coordinate pair inside the interleaved vertices, hence the whole-vertex
// stride. The unit is left active, and callers rely on that for the state calls that follow.
void setTexCoords(U32 unit, const F32* first) {
  bindUnit(unit);
  wiiglTexCoordPointer(2, GL_FLOAT, sizeof(TerrainCacheVertex), first);
  wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Draws the batch with the bump texture on unit 0 and adds the inverted one, shifted by the
// offset, from unit 1. Both units read the same s and t. Blending is left on at return, because
// the fade and base passes that follow are blended over this result.
void renderGLBumps(const TerrainBlock* block, Point2F offset, const TextureHandle& fogTexture,
                   U32 fogUnit) {
  TerrainCacheVertex* v = TerrainRender::mXFVertices;
  wiiglColor4f(1, 1, 1, 1);
  doTexGens(bumpTexGenS, bumpTexGenT);
  bindUnit(0);
  wiiglBindTexture(GL_TEXTURE_2D, block->getBumpTexture().getGLName());
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  setTexCoords(1, &v[0].s);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglBindTexture(GL_TEXTURE_2D, block->getInvertedBumpTexture().getGLName());
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_ADD);
  // The texture matrix belongs to the active unit, here unit 1, so only the inverted texture
  // moves. Modelview mode is put back afterwards because later matrix calls expect it.
  wiiglMatrixMode(GL_TEXTURE);
  wiiglPushMatrix();
  wiiglTranslatef(offset.x, offset.y, 0);
  renderXFCache();
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  // With fog on unit 1, the bump pass has borrowed that unit, so the fog texture, its mode and its
  // coordinate pointer are restored. Otherwise unit 1 is switched off until the base pass needs it
  // for the light map.
  if (fogUnit == 1) {
    wiiglBindTexture(GL_TEXTURE_2D, fogTexture.getGLName());
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    setTexCoords(1, &v[0].fogU);
  } else {
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    wiiglDisable(GL_TEXTURE_2D);
  }
  bindUnit(0);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  wiiglEnable(GL_BLEND);
}
}  // namespace

// Consumes one prepared frame: it empties the frame's texture list, drawing each texture's chunks
// in batches, then draws the light triangles and releases the frame memory. Every batch passes
// through the same vertex buffer, so its passes must finish before the next batch is filled.
void TerrainRender::renderBlock(TerrainBlock* block, SceneState* state) {
  // Without the traversal of this frame there is nothing to draw (and no water mark); another
  // block's traversal is put back, its memory given back.
  if (!mFramePrepared)
    return;
  if (block != mCurrentBlock || !state) {
    FrameAllocator::setWaterMark(mWaterMark);
    abandonFrame();
    return;
  }
  // Cleared before drawing, so a second call without a new traversal returns at once.
  mFramePrepared = false;

  // Cache housekeeping.
  const bool blended = LightingHooks::allowBlendedTerrainDynamicLighting();
  if (blended != mLastBlendedMode) {
    mLastBlendedMode = blended;
    block->dropLightMapSource();
    block->flushCache();
  }
  if (!qvTextureFreeListPrimed) {
    qvTextureFreeListPrimed = true;
    for (S32 i = 0; i < qvFreeListPrimeCount; i++)
      mTextureFreeList.push_back(newBlendTexture());
  }
  trimFreeList();

  dglSetRenderPrimType(1);
  mFrameIndex++;
  setupFrame(block, state);
  const TextureHandle fogTexture =
      gClientSceneGraph ? gClientSceneGraph->getFogTexture() : TextureHandle();

  // Detail texture planes.
  const TextureHandle& detail = block->getDetailTexture();
  // The width is tested because it is a divisor below.
  const bool haveDetail = mEnableTerrainDetails && detail.isValid() && detail.getWidth();
  Point4F detailS(1, 0, 0, 0), detailT(0, 1, 0, 0);
  if (haveDetail) {
    const F32 w = F32(detail.getWidth()), h = F32(detail.getHeight());
    // Subtracting the camera's whole repeats keeps coordinates small near the viewer without
    // moving the pattern. With a width of 256 and the camera at x = 1000, x * 62 / 256 is
    // 242.1875, so w is -242 and a vertex there gets s = 0.1875.
    detailS.set(62.0f / w, 0, 0, -F32(S32(mCamPos.x * 62.0f / w)));
    detailT.set(0, 62.0f / h, 0, -F32(S32(mCamPos.y * 62.0f / h)));
  }

  // Emboss offset from the sun (special light slot 0); none without it.
  const bool haveBumps = mEnableTerrainEmbossBumps && block->getBumpTexture().isValid() &&
                         block->getInvertedBumpTexture().isValid();
  bumpTextureOffset.set(0, 0);
  LightInfo sun;
  if (haveBumps && gClientSceneGraph &&
      LightingHooks::getSpecialLight(gClientSceneGraph->getLightManager(), 0, &sun)) {
    const Point3F L = -sun.mDirection;
    F32 h[4] = {0, 0, 0, 0};
    const Point2F at[4] = {Point2F(0, 255), Point2F(255, 0), Point2F(255, 0), Point2F(0, 255)};
    for (U32 i = 0; i < 4; i++)
      block->getHeight(at[i], &h[i]);
    Point3F a(F32(mSquareSize), h[3] - h[0], 0);
    Point3F b(0, h[1] - h[0], F32(mSquareSize));
    a.normalize();
    b.normalize();
    bumpTextureOffset.set(block->getBumpOffset() * mDot(a, L), block->getBumpOffset() * mDot(b, L));
  }
  const F32 P = dglProjectRadius(1.0f, 1.0f);
  // With squares of 8 units and P = 640 this gives 8 * 640 / 64 - 4 = 76. renderOneBlock uses the
  // same two formulas to flag its chunks, so change them together.
  const F32 detailDistance = F32(mSquareSize) * P / 64.0f - F32(mSquareSize / 2);
  const F32 bumpDistance =
      F32(mSquareSize) * P / F32(1 << block->getZeroBumpScale()) - F32(mSquareSize / 2);

  // Without the buffers the loop below still runs, so that the textures return to their free
  // lists, but nothing is drawn.
  const bool drawable = mXFVertices && mXFIndexBuffer;
  // In blended mode unit 1 carries the light map, which pushes fog to unit 2.
  const U32 fogUnit = blended ? 2 : 1;
  if (drawable) {
    TerrainCacheVertex* v = mXFVertices;
    wiiglFrontFace(GL_CW);
    wiiglEnable(GL_CULL_FACE);
    wiiglEnableClientState(GL_VERTEX_ARRAY);
    wiiglVertexPointer(3, GL_FLOAT, sizeof(TerrainCacheVertex), &v[0].pos);
    setTexCoords(fogUnit, &v[0].fogU);
    wiiglBindTexture(GL_TEXTURE_2D, fogTexture.getGLName());
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    if (blended)
      wiiglDisable(GL_TEXTURE_2D);
    else
      wiiglEnable(GL_TEXTURE_2D);
    // Set once for all batches: doTexGens rewrites the values behind this pointer, so the pointer
    // itself stays valid from pass to pass. Unit 0 comes last so that it is the active one on
    // entering the loop.
    setTexCoords(0, &v[0].s);
    wiiglEnable(GL_TEXTURE_2D);
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    wiiglDisable(GL_BLEND);
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  mXFIndex = 0;
  qvCurrLightTris = drawable ? qvCurrLightTris : nullptr;

  // Each turn unlinks the head, which is what ends the loop. The texture goes to the front of a
  // free list straight away, with level 6 kept on a list of its own, yet it is still drawn from
  // below.
  while (mTextureFrameListHead.next != &mTextureFrameListTail) {
    AllocatedTexture* slotTexture = mTextureFrameListHead.next;
    slotTexture->unlink();
    if (slotTexture->level == 6)
      slotTexture->linkAfter(&mTextureFreeBigListHead);
    else
      slotTexture->linkAfter(&mTextureFreeListHead);
    mStaticTextureCount++;
    // The linked entries have their own position and chunk list but are drawn with slotTexture's
    // GL texture, so the planes are rebuilt for each entry.
    for (AllocatedTexture* tex = slotTexture; tex; tex = tex->nextLink) {
      // With squares of 8 units, level 4 spans 128 units. A texture at x = 48 gets s = X / 128 -
      // 3, which runs from 0 at X = 384 to 1 at X = 512.
      const F32 span = F32(mSquareSize << tex->level);
      qvTexGenS.set(1.0f / span, 0, 0, -F32(tex->x >> tex->level));
      qvTexGenT.set(0, 1.0f / span, 0, -F32(tex->y >> tex->level));
      const F32 bumpScale = 32.0f / block->getBumpScale();
      bumpTexGenS.set(qvTexGenS.x * bumpScale, 0, 0, qvTexGenS.w * bumpScale);
      bumpTexGenT.set(0, qvTexGenT.y * bumpScale, 0, qvTexGenT.w * bumpScale);
      while (drawable && tex->list) {
        mXFIndex++;
        mXFPointCount = 0;
        mXFIndexCount = 0;
        bool batchDetails = false, batchBumps = false;
        // The limit is tested before a chunk is added, so a batch can exceed it by one chunk's
        // vertices; the buffers need room for that.
        while (tex->list && mXFPointCount < U32(BatchCloseVertices)) {
          EmitChunk* chunk = tex->list;
          tex->list = chunk->next;
          renderChunkOutline(chunk);
          // One flagged chunk turns the pass on for the whole batch. Vertices beyond the range are
          // neutralised by their fade value instead.
          batchDetails |= chunk->details && mEnableTerrainDetails;
          batchBumps |= chunk->bumps && mEnableTerrainEmbossBumps;
        }
        TerrainCacheVertex* v = mXFVertices;
        const bool details = batchDetails && haveDetail;
        if (details) {
          for (U32 i = 0; i < mXFPointCount; i++) {
            // t is still the distance here. With detailDistance 76, distance 19 and haze 0.5, the
            // value is 255 * 0.5 * 0.75 + 0.5, stored as 96.
            const F32 distance = v[i].t;
            const F32 haze = state->getHazeAndFog(distance, v[i].pos.z - mCamPos.z);
            const U8 c = U8(S32(255.0f * (1.0f - haze) *
                                    clamp01((detailDistance - distance) / detailDistance) +
                                0.5f));
            memset(v[i].color, c, 4);
          }
        }
        const bool bumps = batchBumps && haveBumps;
        if (bumps) {
          // Allocated at the first batch with bumps and reused by later ones. If it stays null,
          // the bump passes are skipped.
          if (!gFadeColors)
            gFadeColors = static_cast<U8*>(frameAlloc(4 * MaxBatchVertices));
          if (gFadeColors) {
            for (U32 i = 0; i < mXFPointCount; i++) {
              const F32 f = clamp01(v[i].t / bumpDistance);
              U8* c = gFadeColors + 4 * i;
              // Mid grey is the neutral value for the doubling blend of the base pass: 2 * 127 /
              // 255 is almost 1.
              c[0] = c[1] = c[2] = 127;
              // Alpha is 0 up to three quarters of bumpDistance, then climbs to 255. At distance
              // 350 of 400, f is 0.875 and alpha is 128.
              c[3] = f > 0.75f ? U8(S32(255.0f * 4.0f * (f - 0.75f) + 0.5f)) : 0;
            }
          }
        }

        // Bump and fade passes.
        wiiglDisable(GL_BLEND);
        if (bumps && gFadeColors) {
          renderGLBumps(block, bumpTextureOffset, fogTexture, fogUnit);
          wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
          // The fade pass draws plain vertex colours, so both units' textures go off; the relief
          // is blended towards grey by alpha.
          bindUnit(1);
          wiiglDisable(GL_TEXTURE_2D);
          bindUnit(0);
          wiiglDisable(GL_TEXTURE_2D);
          wiiglColorPointer(4, GL_UNSIGNED_BYTE, 4, gFadeColors);
          wiiglEnableClientState(GL_COLOR_ARRAY);
          renderXFCache();
          wiiglDisableClientState(GL_COLOR_ARRAY);
          wiiglEnable(GL_TEXTURE_2D);
          if (fogUnit == 1) {
            bindUnit(1);
            wiiglEnable(GL_TEXTURE_2D);
            bindUnit(0);
          }
          // Source times destination is added twice, giving 2 * texture * relief, so grey relief
          // leaves the base texture nearly unchanged. White is needed because unit 0 now modulates
          // by the current colour.
          wiiglBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
          wiiglColor4f(1, 1, 1, 1);
        }

        // Base pass.
        if (blended) {
          bindUnit(1);
          wiiglEnable(GL_TEXTURE_2D);
          wiiglBindTexture(GL_TEXTURE_2D, block->mLightMapTex.getGLName());
          LightingHooks::setupExposureRendering();
          // The light map covers 256 squares: with squares of 8 units, x = 1024 maps to 0.5.
          const F32 sPlane[4] = {1.0f / F32(mSquareSize * 256), 0, 0, 0};
          const F32 tPlane[4] = {0, 1.0f / F32(mSquareSize * 256), 0, 0};
          objectLinearTexGen(sPlane, tPlane);
          bindUnit(2);
          wiiglEnable(GL_TEXTURE_2D);
        }
        bindUnit(0);
        wiiglBindTexture(GL_TEXTURE_2D, slotTexture->handle.getGLName());
        doTexGens(qvTexGenS, qvTexGenT);
        renderXFCache();
        if (blended) {
          bindUnit(1);
          // Generated coordinates take precedence over the array, so leaving them on would
          // override the bump coordinates of the next batch on this unit.
          wiiglDisable(GL_TEXTURE_GEN_S);
          wiiglDisable(GL_TEXTURE_GEN_T);
          LightingHooks::resetExposureRendering();
          bindUnit(2);
          wiiglDisable(GL_TEXTURE_2D);
          bindUnit(0);
        }

        // Detail pass.
        if (details) {
          wiiglColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TerrainCacheVertex), v[0].color);
          wiiglEnableClientState(GL_COLOR_ARRAY);
          wiiglBindTexture(GL_TEXTURE_2D, detail.getGLName());
          doTexGens(detailS, detailT);
          wiiglEnable(GL_BLEND);
          const F32 half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
          wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
          // The result is texture * alpha + 0.5 * (1 - alpha), and the blend below doubles it.
          // Texture 0.7 at alpha 0.5 gives 0.6, brightening the base by 1.2; alpha 0 gives 0.5,
          // which changes nothing.
          wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
          wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
          wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
          wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB + 1, GL_CONSTANT);
          wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB + 1, GL_SRC_COLOR);
          wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB + 2, GL_PRIMARY_COLOR);
          wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB + 2, GL_SRC_ALPHA);
          wiiglTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, half);
          wiiglBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
          // Haze has already been taken out of the vertex alpha, so the fog texture must not be
          // applied a second time.
          bindUnit(fogUnit);
          wiiglDisable(GL_TEXTURE_2D);
          bindUnit(0);
          renderXFCache();
          if (fogUnit == 1) {
            bindUnit(1);
            wiiglEnable(GL_TEXTURE_2D);
            bindUnit(0);
          }
          // Returns unit 0 and the blend state to what the next batch's passes start from.
          wiiglDisable(GL_BLEND);
          wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
          wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
          wiiglDisableClientState(GL_COLOR_ARRAY);
        }
      }
      // When nothing is drawable the chunks were never taken off, so this keeps them from staying
      // on a texture that is already on a free list.
      tex->list = nullptr;
    }
    // Textures linked for repeated blocks live for this frame only.
    AllocatedTexture* link = slotTexture->nextLink;
    slotTexture->nextLink = nullptr;
    while (link) {
      AllocatedTexture* next = link->nextLink;
      delete link;
      link = next;
    }
  }

  bindUnit(2);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  bindUnit(1);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  bindUnit(0);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglDisableClientState(GL_VERTEX_ARRAY);

  // Dynamic-light triangles.
  if (drawable && mEnableTerrainDynLights && qvCurrLightTris) {
    // The light triangles only add colour over terrain already drawn, so they leave the depth
    // buffer as it is.
    wiiglDepthMask(0);
    wiiglEnable(GL_BLEND);
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE);
    bindUnit(0);
    wiiglEnable(GL_TEXTURE_2D);
    wiiglBindTexture(GL_TEXTURE_2D, block->getLightFalloff().getGLName());
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (blended) {
      bindUnit(1);
      wiiglEnable(GL_TEXTURE_2D);
      LightingHooks::setupExposureRendering();
      // Unit 1 passes on the alpha from unit 0, so the falloff still weights the additive blend
      // once the square texture is applied.
      wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
      wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
      wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
      bindUnit(0);
    } else {
      LightingHooks::setupExposureRendering();
    }
    for (LightTriangle* tri = qvCurrLightTris; tri; tri = tri->next) {
      // Only triangles with bit 0 set are drawn.
      if (!(tri->flags & 1))
        continue;
      if (blended && tri->texture) {
        bindUnit(1);
        wiiglBindTexture(GL_TEXTURE_2D, tri->texture->handle.getGLName());
        const F32 span = F32(mSquareSize << tri->texture->level);
        qvTexGenS.set(1.0f / span, 0, 0, -F32(tri->texture->x >> tri->texture->level));
        qvTexGenT.set(0, 1.0f / span, 0, -F32(tri->texture->y >> tri->texture->level));
        bindUnit(0);
      }
      wiiglBegin(GL_TRIANGLES);
      wiiglColor4fv(&tri->color.red);
      for (U32 i = 0; i < 3; i++) {
        // Coordinates come before the vertex call, because that call captures the current values.
        wiiglMultiTexCoord2fARB(GL_TEXTURE0_ARB, tri->s[i], tri->t[i]);
        if (blended)
          wiiglMultiTexCoord2fARB(GL_TEXTURE0_ARB + 1, custom_dot(qvTexGenS, tri->point[i]),
                                  custom_dot(qvTexGenT, tri->point[i]));
        wiiglVertex3fv(&tri->point[i].x);
      }
      wiiglEnd();
    }
    LightingHooks::resetExposureRendering();
    if (blended) {
      bindUnit(1);
      wiiglDisable(GL_TEXTURE_2D);
      wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      bindUnit(0);
    }
    wiiglDisable(GL_TEXTURE_2D);
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    wiiglDepthMask(1);
    wiiglDisable(GL_BLEND);
    wiiglBlendFunc(GL_ONE, GL_ZERO);
  }

  wiiglDisable(GL_CULL_FACE);
  wiiglDisable(GL_BLEND);
  dglSetRenderPrimType(0);
  // These pointers are cleared along with the frame: the next call must allocate its fade colours
  // anew and must not see this frame's buffers or triangles.
  qvCurrLightTris = nullptr;
  gFadeColors = nullptr;
  mXFVertices = nullptr;
  mXFIndexBuffer = nullptr;
  // Comes last, since the batches and light triangles above still use memory that this gives back.
  FrameAllocator::setWaterMark(mWaterMark);
}
