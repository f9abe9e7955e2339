// Debug reports of the graphics layer and the colour and power-of-two helpers.
#include "graphics/wiiglReport.h"

#include "console/console.h"
#include "core/resManager.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl_local.h"
#include "platform/memory.h"
#include "sdk/os/os.h"

namespace {

// GX texture format numbers that have a name in the report; other formats are counted in the
// totals only.
const char* const kFormatNames[16] = {
    "GX_TF_I4", "GX_TF_I8", "GX_TF_IA4", "GX_TF_IA8", "GX_TF_RGB565", "GX_TF_RGB5A3",
    "GX_TF_RGBA8", nullptr, "GX_TF_C4", "GX_TF_C8", nullptr, nullptr, nullptr, nullptr,
    "GX_TF_CMPR", nullptr};

U8 saturate(F32 v) {
  F32 s = v * 255.0f;
  if (!(s > 0.0f)) return 0;  // negative and NaN
  if (s >= 255.0f) return 255;
  return static_cast<U8>(s);
}

}  // namespace

void wiiglDumpMemory() {
  OSReport("*** Wiigl Report ***\n");
  OSReport("\tMemory: \n");
  OSReport("\t\tTotal Display List Memory: %d (%d lists)\n", S32(g_displayListMemoryUsage),
           S32(g_displayListCount));
  OSReport("\t\tLargest List: %d\n", S32(g_displayListMaxSize));
  OSReport("\t\tTotal Texture Memory: %d (%d textures)\n", S32(g_textureMemoryUsage),
           S32(g_textureCount));
  U32 counts[16] = {};
  for (const TWiiglTexture* t = g_pTextureList; t; t = t->next)
    if (t->gxFormat < 16) ++counts[t->gxFormat];
  for (U32 f = 0; f < 16; ++f)
    if (kFormatNames[f])
      OSReport("\t\tTexture Memory %s: %d (%d textures)\n", kFormatNames[f],
               S32(g_texFormatMemoryUsage[f]), S32(counts[f]));
}

void wiiglInstallHeapReport() { wiiSetHeapGraphicsReportHook(wiiglDumpMemory); }

void wiiDumpLoadedResources() {
  OSReport("\n\n*** Loaded Resources:\n\n");
  if (ResourceManager) ResourceManager->dumpLoadedResources();
  OSReport("\n*** Loaded Textures:\n\n");
  textureManagerDump();
}

ConsoleFunction(wiiDumpLoadedResources, void, 1, 1, "() the loaded resources and textures") {
  (void)argc;
  (void)argv;
  wiiDumpLoadedResources();
}

bool GXColorEqual(const GXColor& a, const GXColor& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
bool Colorf32Equal(const Colorf32& a, const Colorf32& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
bool Vec4Equal(const Vec4& a, const Vec4& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
bool VecEqual(const Vec& a, const Vec& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

void GXColorSetf(GXColor* color, const Colorf32& rgba) {
  color->r = saturate(rgba.r);
  color->g = saturate(rgba.g);
  color->b = saturate(rgba.b);
  color->a = saturate(rgba.a);
}

void GXColorGetf(const GXColor& color, Colorf32* rgba) {
  const F32 k = 1.0f / 255.0f;
  rgba->r = color.r * k;
  rgba->g = color.g * k;
  rgba->b = color.b * k;
  rgba->a = color.a * k;
}

GXColor GXColorMultiply(const GXColor& a, const GXColor& b) {
  GXColor c;
  c.r = U8((a.r * b.r) >> 8);
  c.g = U8((a.g * b.g) >> 8);
  c.b = U8((a.b * b.b) >> 8);
  c.a = U8((a.a * b.a) >> 8);
  return c;
}

U32 getNextPower2(U32 v) {
  // Fill every bit below the highest set bit of v - 1, then step to the next power. 0 wraps to
  // 0 through the same arithmetic, as does anything above 2^31.
  v--;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v + 1;
}

bool isPower2(U32 v) { return getNextPower2(v) == v; }
