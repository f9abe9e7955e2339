// The terrain renderer's square-texture cache (terrainRender.h): finding or making the texture
// of an area during the traversal, building its image with the block's blender, recycling
// texture objects and dropping textures when the block's materials change.
#include <string.h>

#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "scene/sceneHooks.h"
#include "terrain/blender.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainRender.h"

// Keeps blended terrain images in a grid of slots, one per aligned block of 4 to 64 squares a
// side, on a terrain that repeats every 256 squares. A request from the traversal looks up its
// slot, moves the texture to the frame list and blends an image only when the texture has no
// handle yet. Trimming and flushing by rectangle delete the record but save its handle in
// mTextureFreeList, which the next blend draws on first; a full flush drops those handles too. A
// record must leave its list and its slot before it is deleted.
GBitmap* TerrainRender::mBlendBitmap = nullptr;
AllocatedTexture* TerrainRender::mTextureGrid[TextureSlots];
AllocatedTexture** TerrainRender::mTextureGridPtr[5];
AllocatedTexture TerrainRender::mTextureFrameListHead;
AllocatedTexture TerrainRender::mTextureFrameListTail;
AllocatedTexture TerrainRender::mTextureFreeListHead;
AllocatedTexture TerrainRender::mTextureFreeListTail;
AllocatedTexture TerrainRender::mTextureFreeBigListHead;
AllocatedTexture TerrainRender::mTextureFreeBigListTail;
std::vector<TextureHandle> TerrainRender::mTextureFreeList;
S32 TerrainRender::mTextureSlopSize = 20;
S32 TerrainRender::qvFreeListPrimeCount = 32;
bool TerrainRender::qvTextureFreeListPrimed = false;
AllocatedTexture* TerrainRender::mCurrentTexture = nullptr;
S32 TerrainRender::mDynamicTextureCount = 0;
S32 TerrainRender::mStaticTextureCount = 0;
bool TerrainRender::mLastBlendedMode = false;

namespace {
// Square images: every level of the blend bitmap, which stays the renderer's.
constexpr TextureHandleType kBlendKind = 5;

// Masking with 255 folds repeated and negative coordinates onto one terrain. At level 4, x = -16
// and y = 32 give column 15 and row 2 of 16 columns, so slot 47. Valid levels are 2 to 6.
AllocatedTexture** slotOf(U32 level, S32 x, S32 y) {
  return TerrainRender::mTextureGridPtr[level - 2] + (((x & 255) >> level) +
                                                      (((y & 255) >> level) << (8 - level)));
}

// Whether [a, a + n) and [b, b + m) meet on the 256-square ring.
bool rangesMeet(S32 a, S32 n, S32 b, S32 m) {
  // Trying b against a moved by one whole turn each way catches ranges that cross the edge: [252,
  // 256) meets [-1, 5) because the first also lies at [-4, 0).
  for (S32 shift = -256; shift <= 256; shift += 256)
    if (a + shift < b + m && b < a + shift + n)
      return true;
  return false;
}
}  // namespace

TextureHandle TerrainRender::newBlendTexture() {
  if (!mBlendBitmap)
    return TextureHandle();
  return TextureHandle(TextureManager::registerTexture(nullptr, mBlendBitmap, kBlendKind, true));
}

void TerrainRender::allocTerrTexture(Point2I pos, U32 level, U32 sizeExponent, bool,
                                     F32 distance) {
  if (level < 2 || level > 6)
    return;
  AllocatedTexture** slot = slotOf(level, pos.x, pos.y);
  const S32 gx = mTerrainOffset.x + pos.x + mBlockOffset.x;
  const S32 gy = mTerrainOffset.y + pos.y + mBlockOffset.y;
  AllocatedTexture* tex = *slot;
  if (!tex) {
    tex = new AllocatedTexture;
    tex->level = level;
    tex->x = gx;
    tex->y = gy;
    tex->sizeExponent = sizeExponent;
    *slot = tex;
  } else if (tex->list && (tex->x != gx || tex->y != gy)) {
    // Used this frame by another repeated block: a linked texture with the slot's image.
    AllocatedTexture* link = tex->nextLink;
    // A slot can serve several repeats of the terrain in one frame; each further position gets one
    // link, found again here if it is asked for twice.
    while (link && (link->x != gx || link->y != gy))
      link = link->nextLink;
    if (!link) {
      link = new AllocatedTexture;
      link->level = level;
      link->x = gx;
      link->y = gy;
      link->sizeExponent = sizeExponent;
      link->nextLink = tex->nextLink;
      tex->nextLink = link;
    }
    link->distance = distance;
    mCurrentTexture = link;
    return;
  } else {
    tex->x = gx;
    tex->y = gy;
    // The texture may still sit on a list from earlier use, and has to leave it before it joins
    // the frame list.
    tex->unlink();
  }
  tex->linkAfter(&mTextureFrameListHead);
  tex->distance = distance;
  mCurrentTexture = tex;
  // A handle that is still valid already holds this slot's image, so a repeat of the terrain or a
  // later frame costs no new blend.
  if (!tex->handle.isValid())
    buildBlendMap(tex);
}

void TerrainRender::buildBlendMap(AllocatedTexture* tex) {
  TerrainBlock* block = mCurrentBlock;
  const U16* lightMap = nullptr;
  if (LightingHooks::allowBlendedTerrainDynamicLighting()) {
    block->makeLightMapSource();
    lightMap = block->mLightMapBitmap
                   ? reinterpret_cast<const U16*>(block->mLightMapBitmap->getBits(0))
                   : nullptr;
  } else if (block->lightMap) {
    lightMap = reinterpret_cast<const U16*>(block->lightMap->getBits(0));
  }
  mDynamicTextureCount++;
  if (mTextureFreeList.size()) {
    // A recycled handle still shows its former area until the blend below overwrites it.
    tex->handle = mTextureFreeList.back();
    mTextureFreeList.pop_back();
  } else {
    tex->handle = newBlendTexture();
  }
  if (Blender* blender = block->getBlender())
    blender->blend(tex->handle, tex->x, tex->y, S32(tex->level), lightMap);
}

// Saves the handle for buildBlendMap and deletes only the record. Callers unlink it and clear its
// slot first, as neither is done here.
void TerrainRender::freeTerrTexture(AllocatedTexture* tex) {
  if (tex->handle.isValid())
    mTextureFreeList.push_back(tex->handle);
  delete tex;
}

void TerrainRender::trimFreeList() {
  if (!mTextureFreeListHead.next)
    return;
  S32 kept = 0;
  AllocatedTexture* tex = mTextureFreeListHead.next;
  while (tex != &mTextureFreeListTail) {
    // Read before the record can be deleted below.
    AllocatedTexture* next = tex->next;
    if (kept < mTextureSlopSize) {
      kept++;
    } else {
      tex->unlink();
      AllocatedTexture** slot = slotOf(tex->level, tex->x, tex->y);
      // After a flush the slot may be empty or belong to a newer texture, which must keep it.
      if (*slot == tex)
        *slot = nullptr;
      freeTerrTexture(tex);
    }
    tex = next;
  }
}

void TerrainRender::flushCache() {
  memset(mTextureGrid, 0, sizeof(mTextureGrid));
  mTextureFreeList.clear();
  AllocatedTexture* lists[2][2] = {{&mTextureFreeListHead, &mTextureFreeListTail},
                                   {&mTextureFreeBigListHead, &mTextureFreeBigListTail}};
  for (auto& list : lists) {
    if (!list[0]->next)
      continue;
    while (list[0]->next != list[1]) {
      AllocatedTexture* tex = list[0]->next;
      tex->unlink();
      delete tex;
    }
  }
  // Between frames the frame list is empty; within one its textures stay until drawn, then go
  // to the free lists without a slot.
}

void TerrainRender::flushCacheRect(RectI rect) {
  // One extra square on each side also drops blocks that only border the change: a change starting
  // at square 16 reaches back to 15 and so hits the level 4 block covering 0 to 15.
  rect.point.x -= 1;
  rect.point.y -= 1;
  rect.extent.x += 2;
  rect.extent.y += 2;
  for (U32 level = 2; level <= 6; level++) {
    const S32 side = 256 >> level;
    AllocatedTexture** grid = mTextureGridPtr[level - 2];
    for (S32 i = 0; i < side * side; i++) {
      AllocatedTexture* tex = grid[i];
      if (!tex)
        continue;
      const S32 lx = (i % side) << level, ly = (i / side) << level;
      const S32 n = 1 << level;
      if (!rangesMeet(lx, n, rect.point.x, rect.extent.x) ||
          !rangesMeet(ly, n, rect.point.y, rect.extent.y))
        continue;
      if (tex->list)
        continue;  // in use by the frame under way
      grid[i] = nullptr;
      tex->unlink();
      freeTerrTexture(tex);
    }
  }
}
