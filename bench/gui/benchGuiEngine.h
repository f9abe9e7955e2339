// The engine start-up both GUI benches share: the string table and frame allocator, the demo disc
// (KALVO_BENCH_DISC) as the drive's folder, the GL-like device, the console and object model,
// the resource manager with the bitmap and font readers, the texture manager, and drawing on.
// The bench then evaluates its own screen script.
#pragma once

#include <stdio.h>

#include "../../tests/src/graphics/deviceStart.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/gFont.h"
#include "graphics/textureManager.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"

inline void benchGuiStartEngine() {
  if (StringTable == nullptr) _StringTable::create();
  if (FrameAllocator::getHighWaterMark() == 0) FrameAllocator::startUp(FrameAllocator::DefaultSize);
  HostSettings settings = *hostSettings();
  snprintf(settings.disc, sizeof settings.disc, "%s", KALVO_BENCH_DISC);
  hostSetSettings(&settings);
  hostDvdRescan();
  deviceStart();
  Con::init();
  Sim::init();
  ResManager::create();
  registerBitmapResourceConstructors();
  registerFontResourceConstructors();
  if (!TextureManager::smTextureManagerActive) TextureManager::create();
  gDGLRender = true;
}
