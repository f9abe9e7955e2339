// Cache lookup of the texture manager against a hash map: 10,000 textures registered under names
// like those of a level's world textures, then every name asked for in turn as the engine asks,
// a TextureHandle made from the name and dropped (the record stays: one handle per texture is
// kept), against std::unordered_map<std::string, int>::find of the same names (keys built once).
// Each side runs interleaved with the other and the fastest of the repetitions counts; a
// repetition is one pass over the names (about half a millisecond), so on a busy machine many of
// them run without being preempted and the minimum is the undisturbed cost. Rendering
// is off, so no device texture is made: only the lookup is measured. Prints each time, the time of
// the string table lookup alone (the interning every request by name starts with) and
// `ratio lookup/unordered_map: R` (target: at most 1.2).
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"

namespace {

constexpr U32 kTextures = 10000;
constexpr int kRepetitions = 300;
constexpr int kPasses = 1;  // every name this many times per repetition

template <class Fn>
double seconds(Fn fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  FrameAllocator::startUp(FrameAllocator::DefaultSize);
  _StringTable::create();
  TextureManager::create();
  gDGLRender = false;

  std::vector<std::string> names;
  for (U32 i = 0; i < kTextures; i++) {
    char name[64];
    snprintf(name, sizeof(name), "game/data/interiors/set%02u/tex_%05u", i % 37, i);
    names.push_back(name);
  }
  std::vector<TextureHandle> kept;
  std::unordered_map<std::string, int> map;
  for (U32 i = 0; i < kTextures; i++) {
    kept.emplace_back(names[i].c_str(), new GBitmap(4, 4), 0, false);
    map.emplace(names[i], int(i));
  }

  U64 hits = 0, interned = 0;
  double ours = 1e9, theirs = 1e9, interning = 1e9;
  for (int r = 0; r < kRepetitions; r++) {
    ours = std::min(ours, seconds([&] {
      for (int p = 0; p < kPasses; p++)
        for (const std::string& n : names) {
          TextureHandle h(n.c_str(), 0, false);
          hits += h.isValid();
        }
    }));
    interning = std::min(interning, seconds([&] {
      for (int p = 0; p < kPasses; p++)
        for (const std::string& n : names)
          interned += StringTable->lookup(n.c_str()) != nullptr;
    }));
    theirs = std::min(theirs, seconds([&] {
      for (int p = 0; p < kPasses; p++)
        for (const std::string& n : names) {
          auto it = map.find(n);
          hits += it != map.end();
        }
    }));
  }
  const double lookups = double(kPasses) * kTextures;
  if (hits != U64(2) * kRepetitions * U64(lookups)) {
    printf("a lookup missed\n");
    return 1;
  }
  printf("lookup: %.1f ns, unordered_map: %.1f ns (%u textures)\n", ours / lookups * 1e9,
         theirs / lookups * 1e9, kTextures);
  // The share of a lookup that is interning the name in the string table.
  printf("of which string table lookup: %.1f ns (%llu)\n", interning / lookups * 1e9,
         (unsigned long long)interned / kRepetitions / kPasses);
  printf("ratio lookup/unordered_map: %.3f\n", ours / theirs);
  kept.clear();
  TextureManager::destroy();
  return 0;
}
