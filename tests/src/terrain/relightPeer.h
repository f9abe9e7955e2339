// The terrain light map's peer for tests and the bench: the block's home squares as Embree
// triangles (Debian's libembree-dev), split as the grid map splits them, and an occlusion ray
// from every level-0 lexel centre towards a directional light. Test-side only.
#ifndef KALVO_TESTS_TERRAIN_RELIGHTPEER_H
#define KALVO_TESTS_TERRAIN_RELIGHTPEER_H

#include <vector>

#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"
#include "tests/embreeTriangles.h"

namespace relightPeer {

inline EmbreeTriangles* triangles(TerrainFile* f, F32 square) {
  std::vector<float> points;
  std::vector<unsigned> tris;
  points.reserve(3 * 257 * 257);
  tris.reserve(6 * 65536);
  for (S32 y = 0; y <= 256; y++)
    for (S32 x = 0; x <= 256; x++)
      points.insert(points.end(), {x * square, y * square, f->getHeight(x, y) / 32.0f});
  for (U32 y = 0; y < 256; y++)
    for (U32 x = 0; x < 256; x++) {
      const unsigned c0 = x + 257 * y, c1 = x + 257 * (y + 1), c2 = c1 + 1, c3 = c0 + 1;
      if (f->mGridMap[0][x + (y << 8)].flags & GridSquare::Split)
        tris.insert(tris.end(), {c0, c1, c2, c0, c2, c3});
      else
        tris.insert(tris.end(), {c1, c2, c3, c1, c3, c0});
    }
  return new EmbreeTriangles(points, tris);
}

// The lexel centres of the 512 x 512 light map, lifted a hundredth of a unit off the surface.
inline std::vector<Point3F> lexelCentres(const TerrainBlock* block) {
  std::vector<Point3F> out(512 * 512);
  const F32 lexel = F32(block->getSquareSize()) / 2.0f;
  for (S32 y = 0; y < 512; y++)
    for (S32 x = 0; x < 512; x++) {
      const Point2F p((F32(x) + 0.5f) * lexel, (F32(y) + 0.5f) * lexel);
      F32 h = 0.0f;
      block->getHeight(p, &h);
      out[size_t(x + 512 * y)].set(p.x, p.y, h + 0.01f);
    }
  return out;
}

// 1 for a lexel from which nothing lies between it and the light (travelling along `direction`),
// x + 512 y.
inline void litLexels(const EmbreeTriangles& peer, const std::vector<Point3F>& centres,
                      const Point3F& direction, std::vector<U8>* lit) {
  Point3F towardsLight = -direction;
  towardsLight.normalize();
  towardsLight *= 10000.0f;  // beyond the field
  lit->resize(centres.size());
  for (size_t i = 0; i < centres.size(); i++)
    (*lit)[i] = peer.occluded(centres[i], centres[i] + towardsLight) ? 0 : 1;
}

}  // namespace relightPeer

#endif
