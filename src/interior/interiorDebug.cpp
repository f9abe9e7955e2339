// The debug views of one interior level (Interior::debugRender), chosen by Interior::smRenderMode:
// surface flags, light maps, textures, zones and portals, collision fans, strips, null surfaces,
// texture sizes, hulls, vehicle null surfaces, the detail level and vertex normals.
//
// Shared rules: a surface fills as a triangle strip over its winding run (the vertex array over
// the points), or in immediate mode in the same order when it carries texture coordinates or
// colours per vertex; its outline is a line loop in collision-fan order without the mask (0, 1,
// 3, 5, ..., then the even positions down to 2). Flat-colour views draw with texturing off and
// opaque blending, and turn texturing on again at the end. Indices read from the level are
// checked, so a view of a damaged level skips what it cannot reach.
#include "console/console.h"
#include "graphics/materialList.h"
#include "graphics/textureHandle.h"
#include "graphics/wiigl.h"
#include "interior/interior.h"
#include "interior/interiorLMManager.h"

// Draws one level in a diagnostic style picked by a mode number. debugRender points the vertex
// array at the level's points, wraps the level in a short-lived InteriorDebugDraw and hands over
// to one of its views. The surface views walk qvActivePolyList, a global list of surface numbers
// that must be filled beforehand, while the zone and hull views walk the level's own tables. Views
// pass a surface number through validSurface before a helper touches the winding table, because
// the helpers index that table unchecked. getPointNormal is a bounds-checked lookup that supplies
// the colours of the vertex-normal view.
U32 Interior::smRenderMode = 0;
// When set, flagView and detailLevelView leave out the black outlines, and flagView also drops the
// surfaces that lack its flag.
bool Interior::smFocusedDebug = false;
// Surface numbers are held in 16 bits, so a surface past 65,535 cannot be listed. An entry beyond
// the current level's surfaces is skipped by validSurface.
Vector<U16> qvActivePolyList;

namespace {

// The colour table of the zone, strip, hull and detail-level views.
constexpr U8 kDebugColors[14][3] = {
    {255, 255, 255}, {0, 0, 255},     {0, 255, 0},     {255, 0, 0},     {255, 255, 0},
    {255, 0, 255},   {0, 255, 255},   {128, 128, 128}, {255, 128, 128}, {128, 255, 128},
    {128, 128, 255}, {128, 255, 255}, {255, 128, 255}, {255, 128, 128}};

// The modulo accepts raw surface or level numbers: 15 picks entry 1, blue. Entry 0 is white, so
// views that keep white apart map their numbers to 1 to 13 first.
void debugColor(U32 entry) {
  const U8* c = kDebugColors[entry % 14];
  wiiglColor3ub(c[0], c[1], c[2]);
}

// The ONE, ZERO blend function makes the new colour replace the old one even while blending is
// enabled.
void beginFlat() {
  wiiglDisable(GL_TEXTURE_2D);
  wiiglBlendFunc(GL_ONE, GL_ZERO);
}
// Restores texturing but not the blend function, which stays as beginFlat set it.
void endFlat() { wiiglEnable(GL_TEXTURE_2D); }

F32 planeValue(const PlaneF& plane, const Point3F& p) { return mDot(plane, p) + plane.d; }

// A missing list or an index outside it yields 0, OpenGL's default texture name, so the result can
// be bound without a further test.
U32 textureName(MaterialList* materials, U32 index) {
  return materials && index < materials->size() ? materials->getMaterial(index).getGLName() : 0;
}

}  // namespace

// File-local drawing helpers over one level; a class so they reach the level's tables.
class InteriorDebugDraw {
public:
  // Keeps a reference and copies nothing, so the level must outlive this object.
  explicit InteriorDebugDraw(Interior& it) : it(it) {}

  // Must hold before fill, outline, strip or fillTextured is called for a surface, as they index
  // the tables without checking.
  bool validSurface(U32 s) const {
    if (s >= it.surfaces.size())
      return false;
    const Interior::Surface& surface = it.surfaces[s];
    // Comparing the count first keeps the subtraction from wrapping. With 100 windings, a run of 4
    // may start at 96 at the latest; start + count could overflow 32 bits and pass by mistake.
    return surface.windingCount <= it.windings.size() &&
           surface.windingStart <= it.windings.size() - surface.windingCount;
  }
  // Needs start + i inside the winding table. A point index outside the point table gives the
  // origin, which keeps the vertex count, and so the strip's alternation, intact.
  const Point3F& windingPoint(U32 start, U32 i) const {
    // Static because the function returns a reference that must stay valid after the call.
    static const Point3F kOrigin(0, 0, 0);
    const U32 index = it.windings[start + i];
    return index < it.points.size() ? it.points[index].point : kOrigin;
  }

  void fill(U32 s) const {
    const Interior::Surface& surface = it.surfaces[s];
    // An empty run may start right at the end of the table, where there is no element to take the
    // address of.
    if (surface.windingCount)
      wiiglDrawElements(GL_TRIANGLE_STRIP, GLsizei(surface.windingCount), GL_UNSIGNED_INT,
                        &it.windings[surface.windingStart]);
  }
  // Collision-fan order without the mask.
  void outlineRun(U32 start, U32 count) const {
    // Also keeps count - 1 below from wrapping when the run is empty.
    if (count < 2)
      return;
    wiiglBegin(GL_LINE_LOOP);
    wiiglVertex3fv(&windingPoint(start, 0).x);
    for (U32 i = 1; i < count; i += 2)
      wiiglVertex3fv(&windingPoint(start, i).x);
    // Clearing the low bit finds the highest even position. A run of 6 gives 0, 1, 3, 5, 4, 2 and
    // a run of 5 gives 0, 1, 3, 4, 2, which walks round the edge of the strip instead of
    // zigzagging across it.
    for (U32 i = (count - 1) & ~1u; i >= 2; i -= 2)
      wiiglVertex3fv(&windingPoint(start, i).x);
    wiiglEnd();
  }
  void outline(U32 s) const {
    outlineRun(it.surfaces[s].windingStart, it.surfaces[s].windingCount);
  }
  void outlineActive() const {
    // The outlines are drawn after all fills, so a neighbour's fill drawn later cannot cover them.
    wiiglColor3f(0, 0, 0);
    for (U16 s : qvActivePolyList)
      if (validSurface(s))
        outline(s);
  }
  void strip(U32 s) const {
    const U32 start = it.surfaces[s].windingStart, count = it.surfaces[s].windingCount;
    // Each pass outlines two strip triangles, the second with its first two corners swapped to
    // keep the facing. A run of 5 gives (0, 1, 2), (2, 1, 3) and then (2, 3, 4), where the test on
    // i + 1 ends it.
    for (U32 i = 2; i < count; i += 2) {
      triangleLoop(start, i - 2, i - 1, i);
      if (i + 1 < count)
        triangleLoop(start, i, i - 1, i + 1);
    }
  }
  void triangleLoop(U32 start, U32 a, U32 b, U32 c) const {
    wiiglBegin(GL_LINE_LOOP);
    wiiglVertex3fv(&windingPoint(start, a).x);
    wiiglVertex3fv(&windingPoint(start, b).x);
    wiiglVertex3fv(&windingPoint(start, c).x);
    wiiglEnd();
  }
  // A run of point indices (a fan or a null surface) as a triangle fan or a line loop.
  void fanRun(GLenum mode, const U32* indices, U32 count, const Vector<ItrPaddedPoint>& points)
      const {
    wiiglBegin(mode);
    // Unlike windingPoint, a bad index is left out here, so the polygon closes over the remaining
    // points.
    for (U32 i = 0; i < count; i++)
      if (indices[i] < points.size())
        wiiglVertex3fv(&points[indices[i]].point.x);
    wiiglEnd();
  }
  // The surface in immediate mode with coordinates from a plane pair.
  void fillTextured(U32 s, const Interior::TexGenPlanes& eq) const {
    const U32 start = it.surfaces[s].windingStart, count = it.surfaces[s].windingCount;
    wiiglBegin(GL_TRIANGLE_STRIP);
    // Strip order matches fill, so a surface covers the same triangles in textured and flat views.
    for (U32 i = 0; i < count; i++) {
      const Point3F& p = windingPoint(start, i);
      wiiglTexCoord2f(planeValue(eq.planeX, p), planeValue(eq.planeY, p));
      wiiglVertex3fv(&p.x);
    }
    wiiglEnd();
  }

  // Views 0-4, 8: the flagged surfaces in the view's colour, the others white (or skipped when
  // focused), then black outlines unless focused.
  void flagView(U8 bit, F32 r, F32 g, F32 b) const {
    beginFlat();
    for (U16 s : qvActivePolyList) {
      if (!validSurface(s))
        continue;
      // The caller passes one surface flag as bit.
      if (it.surfaces[s].surfaceFlags & bit)
        wiiglColor3f(r, g, b);
      else if (Interior::smFocusedDebug)
        continue;
      else
        wiiglColor3f(1, 1, 1);
      fill(s);
    }
    if (!Interior::smFocusedDebug)
      outlineActive();
    endFlat();
  }

  // Views 6, 11, 12, 14: the active surfaces with their material textures, bound on change; with
  // sizeColours the colour follows the bound texture's size.
  void texturedView(MaterialList* materials, bool sizeColours) const {
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, sizeColours ? GL_MODULATE : GL_REPLACE);
    // No real name is expected to equal this start value, so the first surface binds its texture
    // and, with sizeColours, sets its colour.
    U32 bound = 0xFFFFFFFFu;
    for (U16 s : qvActivePolyList) {
      if (!validSurface(s))
        continue;
      const Interior::Surface& surface = it.surfaces[s];
      // The plane pair is checked here because fillTextured receives it by reference.
      if (surface.texGenIndex >= it.texGenEQs.size())
        continue;
      const U32 name = textureName(materials, surface.textureIndex);
      if (name != bound) {
        wiiglBindTexture(GL_TEXTURE_2D, name);
        bound = name;
        if (sizeColours) {
          // Sizes stay 0 when the material is missing, which lands in the grey case below.
          U32 w = 0, h = 0;
          if (materials && surface.textureIndex < materials->size()) {
            w = materials->getMaterial(surface.textureIndex).getWidth();
            h = materials->getMaterial(surface.textureIndex).getHeight();
          }
          // Grey means both sides are under 256, blue exactly 256 by 256, red exactly 512 by 512,
          // and green everything else, such as 256 by 128. Modulation then tints the texture with
          // that colour.
          if (w < 256 && h < 256)
            wiiglColor3f(0.35f, 0.35f, 0.35f);
          else if (w == 256 && h == 256)
            wiiglColor3f(0.25f, 0.25f, 1);
          else if (w == 512 && h == 512)
            wiiglColor3f(1, 0.25f, 0.25f);
          else
            wiiglColor3f(0.25f, 1, 0.25f);
        }
      }
      fillTextured(s, it.texGenEQs[surface.texGenIndex]);
    }
  }

  void lightMapView(U32 instanceLMHandle) const {
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    U32 bound = 0xFFFFFFFFu;
    for (U16 s : qvActivePolyList) {
      // Light-map plane pairs are stored one per surface, so the surface number itself indexes
      // them.
      if (!validSurface(s) || s >= it.lmTexGenEQs.size())
        continue;
      const U32 lmap = s < it.normalLMapIndices.size() ? it.normalLMapIndices[s] : 0;
      if (lmap != bound) {
        // The level's handle and the instance's handle together select the light map, so two
        // instances of one level can show different lighting. A null result binds texture 0.
        const TextureHandle* h = gInteriorLMManager.getHandle(it.lmHandle, instanceLMHandle, lmap);
        wiiglBindTexture(GL_TEXTURE_2D, h ? h->getGLName() : 0);
        bound = lmap;
      }
      fillTextured(s, it.lmTexGenEQs[s]);
    }
    // Outlines must be untextured, or the last light map would replace their black.
    wiiglDisable(GL_TEXTURE_2D);
    outlineActive();
    wiiglEnable(GL_TEXTURE_2D);
    // Runs after texturing is back on; the static meshes belong to the level but are not in the
    // surface list.
    it.renderStaticMeshesSimple(false, true, instanceLMHandle);
  }

  void zoneView() const {
    beginFlat();
    // Walks every zone of the level, not the active list, so surfaces outside the current view are
    // drawn too.
    for (U32 z = 0; z < it.zones.size(); z++) {
      const Interior::Zone& zone = it.zones[z];
      for (U32 k = zone.surfaceStart; k < zone.surfaceStart + zone.surfaceCount; k++) {
        if (k >= it.zoneSurfaces.size() || !validSurface(it.zoneSurfaces[k]))
          continue;
        // Zone 0 alone is white. Others cycle through entries 1 to 13: zone 1 takes entry 2, zone
        // 12 entry 13 and zone 13 entry 1.
        debugColor(z == 0 ? 0 : (z % 13) + 1);
        fill(it.zoneSurfaces[k]);
        wiiglColor3f(0, 0, 0);
        outline(it.zoneSurfaces[k]);
      }
    }
    endFlat();
    // The portals over them, translucent; blending stays on.
    wiiglDisable(GL_TEXTURE_2D);
    wiiglEnable(GL_BLEND);
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const Interior::Portal& portal : it.portals)
      for (U32 f = portal.triFanStart; f < portal.triFanStart + portal.triFanCount; f++) {
        // Bad fans are skipped one at a time, so the rest of the portal still shows.
        if (f >= it.windingIndices.size())
          continue;
        const Interior::TriFan& fan = it.windingIndices[f];
        if (fan.windingCount > it.windings.size() ||
            fan.windingStart > it.windings.size() - fan.windingCount)
          continue;
        const U32* run = &it.windings[fan.windingStart];
        wiiglColor4f(0.75f, 0.5f, 0.75f, 0.45f);
        fanRun(GL_TRIANGLE_FAN, run, fan.windingCount, it.points);
        // With alpha 1 the outline stays solid blue under the same blend function that makes the
        // fill see-through.
        wiiglColor4f(0, 0, 1, 1);
        fanRun(GL_LINE_LOOP, run, fan.windingCount, it.points);
      }
  }

  void collisionFanView() const {
    beginFlat();
    // collisionFan keeps at most the first 32 visited positions of a winding, which bounds what it
    // writes here.
    U32 fan[Interior::kMaxWindingPoints];
    U32 count = 0;
    wiiglColor3f(1, 1, 1);
    for (U16 s : qvActivePolyList)
      if (validSurface(s)) {
        // Unlike outline, this honours the surface's fan mask, so the polygon shown is the one
        // collision uses.
        it.collisionFanFromSurface(it.surfaces[s], fan, &count);
        fanRun(GL_TRIANGLE_FAN, fan, count, it.points);
      }
    wiiglColor3f(0, 0, 0);
    for (U16 s : qvActivePolyList)
      if (validSurface(s)) {
        it.collisionFanFromSurface(it.surfaces[s], fan, &count);
        fanRun(GL_LINE_LOOP, fan, count, it.points);
      }
    wiiglColor3f(1, 0, 0);
    for (U16 s : qvActivePolyList) {
      // The low 15 bits number the plane; the full index goes to getFlippedPlane, which needs the
      // top bit as well.
      if (!validSurface(s) || (it.surfaces[s].planeIndex & 0x7FFF) >= it.planes.size())
        continue;
      const PlaneF plane = it.getFlippedPlane(it.surfaces[s].planeIndex);
      // One offset serves the whole surface: with a unit normal, each spike is 0.4 units long.
      const Point3F n = Point3F(plane.x, plane.y, plane.z) * 0.4f;
      it.collisionFanFromSurface(it.surfaces[s], fan, &count);
      wiiglBegin(GL_LINES);
      for (U32 i = 0; i < count; i++) {
        if (fan[i] >= it.points.size())
          continue;
        const Point3F& p = it.points[fan[i]].point;
        const Point3F q = p + n;
        wiiglVertex3fv(&p.x);
        wiiglVertex3fv(&q.x);
      }
      wiiglEnd();
    }
    endFlat();
  }

  void stripView() const {
    beginFlat();
    for (U16 s : qvActivePolyList)
      if (validSurface(s)) {
        // Neighbouring surface numbers get different colours, and the pattern repeats every 14
        // surfaces.
        debugColor(s);
        fill(s);
      }
    wiiglColor3f(0, 0, 0);
    for (U16 s : qvActivePolyList)
      if (validSurface(s))
        strip(s);
    endFlat();
  }

  // Takes its tables as parameters so that the level's null surfaces and the vehicle ones share
  // it; the windings must index the points passed with them.
  void nullSurfaceFill(const Vector<Interior::NullSurface>& list, const Vector<U32>& windings,
                       const Vector<ItrPaddedPoint>& points) const {
    wiiglColor3f(1, 0, 0);
    for (const Interior::NullSurface& ns : list) {
      if (ns.windingCount > windings.size() || ns.windingStart > windings.size() - ns.windingCount)
        continue;
      fanRun(GL_TRIANGLE_FAN, &windings[ns.windingStart], ns.windingCount, points);
    }
  }

  void hullView() const {
    beginFlat();
    U32 fan[Interior::kMaxWindingPoints];
    U32 count = 0;
    for (U32 h = 0; h < it.convexHulls.size(); h++) {
      const Interior::ConvexHull& hull = it.convexHulls[h];
      for (U32 k = hull.surfaceStart; k < hull.surfaceStart + hull.surfaceCount; k++) {
        if (k >= it.hullSurfaceIndices.size())
          continue;
        const U32 ref = it.hullSurfaceIndices[k];
        // Null surfaces are excluded first, since their references number another table and would
        // be misread as surface numbers.
        if (Interior::isNullSurfaceIndex(ref) || !validSurface(ref))
          continue;
        it.collisionFanFromSurface(it.surfaces[ref], fan, &count);
        // Hull 0 starts at entry 1, so no hull is drawn in white.
        debugColor((h % 13) + 1);
        fanRun(GL_TRIANGLE_FAN, fan, count, it.points);
        wiiglColor3f(0, 0, 0);
        fanRun(GL_LINE_LOOP, fan, count, it.points);
        // The normal needs three usable points. The polygon is already drawn by now, so a short
        // one loses just its spike.
        if (count < 3 || fan[0] >= it.points.size() || fan[1] >= it.points.size() ||
            fan[2] >= it.points.size())
          continue;
        Point3F centre(0, 0, 0);
        U32 n = 0;
        for (U32 i = 0; i < count; i++)
          if (fan[i] < it.points.size()) {
            centre += it.points[fan[i]].point;
            n++;
          }
        // n is at least 3, because the test above found the first three points in range.
        centre /= F32(n);
        const Point3F& p0 = it.points[fan[0]].point;
        const Point3F& p1 = it.points[fan[1]].point;
        const Point3F& p2 = it.points[fan[2]].point;
        Point3F normal;
        // The cross product is taken at the second fan point: p1 at the origin, p0 at (1, 0, 0)
        // and p2 at (0, 1, 0) give (0, 0, 1).
        mCross(p0 - p1, p2 - p1, &normal);
        // Three points on one line give a zero vector, which cannot be normalized, so the spike
        // points up instead.
        if (normal.isZero())
          normal.set(0, 0, 1);
        else
          normal.normalize();
        const Point3F tip = centre + normal * 0.25f;
        wiiglBegin(GL_LINES);
        wiiglVertex3fv(&centre.x);
        wiiglVertex3fv(&tip.x);
        wiiglEnd();
      }
    }
    endFlat();
  }

  void detailLevelView() const {
    beginFlat();
    // The table has 14 entries: deeper levels wrap round it.
    debugColor(it.detailLevel % 14);
    for (U16 s : qvActivePolyList)
      if (validSurface(s))
        fill(s);
    if (!Interior::smFocusedDebug)
      outlineActive();
    endFlat();
  }

  void vertexNormalView() const {
    beginFlat();
    for (U16 s : qvActivePolyList) {
      if (!validSurface(s))
        continue;
      const U32 start = it.surfaces[s].windingStart, count = it.surfaces[s].windingCount;
      wiiglBegin(GL_TRIANGLE_STRIP);
      for (U32 i = 0; i < count; i++) {
        const Point3F n = it.getPointNormal(s, i);
        // Maps each component from -1..1 to 0..1: (0, 0, 1) becomes (0.5, 0.5, 1), and a missing
        // normal, which is zero, shows mid-grey.
        wiiglColor3f(n.x * 0.5f + 0.5f, n.y * 0.5f + 0.5f, n.z * 0.5f + 0.5f);
        wiiglVertex3fv(&windingPoint(start, i).x);
      }
      wiiglEnd();
    }
    outlineActive();
    endFlat();
  }

private:
  // Borrowed from debugRender, which creates this helper on its stack for one call.
  Interior& it;
};

void Interior::debugRender(MaterialList* materials, U32 instanceLMHandle) {
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  // fill draws through this pointer using indices from the winding table. The stride is the size
  // of the padded point, so the padding is stepped over.
  wiiglVertexPointer(3, GL_FLOAT, sizeof(ItrPaddedPoint), points.address());
  InteriorDebugDraw d(*this);
  switch (smRenderMode) {
    case 1:
      beginFlat();
      wiiglColor3f(1, 0, 1);
      for (U16 s : qvActivePolyList)
        if (d.validSurface(s))
          d.outline(s);
      endFlat();
      break;
    case 3: d.flagView(SurfaceAmbiguous, 0, 1, 0); break;
    case 4: d.flagView(SurfaceOrphan, 0, 0, 1); break;
    case 5: d.lightMapView(instanceLMHandle); break;
    case 6: d.texturedView(materials, false); break;
    case 7: d.zoneView(); break;
    case 8: d.flagView(SurfaceOutsideVisible, 1, 0, 0); break;
    case 9: d.collisionFanView(); break;
    case 10: d.stripView(); break;
    case 11:
      // The textured surfaces go first, so the red null surfaces land on top of them.
      d.texturedView(materials, false);
      beginFlat();
      d.nullSurfaceFill(nullSurfaces, windings, points);
      endFlat();
      break;
    case 12: d.texturedView(materials, true); break;
    case 13: d.hullView(); break;
    case 14:
      d.texturedView(materials, false);
      beginFlat();
      // Vehicle windings number the vehicle points, so the array is moved to match the tables
      // passed on the next line. It must follow texturedView, which draws the level's own points.
      wiiglVertexPointer(3, GL_FLOAT, sizeof(ItrPaddedPoint), vehiclePoints.address());
      d.nullSurfaceFill(vehicleNullSurfaces, vehicleWindings, vehiclePoints);
      endFlat();
      break;
    // Accepted but draws nothing, which keeps 15 out of the default view.
    case 15: break;
    case 16: d.detailLevelView(); break;
    case 17: d.vertexNormalView(); break;
    default: d.flagView(SurfaceDetail, 1, 0, 0); break;  // 0, 2 and above 17
  }
  wiiglDisableClientState(GL_VERTEX_ARRAY);
}

// position counts from the start of the surface's winding run. A zero vector means that no normal
// could be found.
Point3F Interior::getPointNormal(U32 surface, U32 position) const {
  if (surface >= surfaces.size())
    return Point3F(0, 0, 0);
  const Surface& s = surfaces[surface];
  // From version 11 a normal belongs to a winding position, so it can vary across a surface:
  // position to matrix, matrix to normal. Older levels give every position the surface's plane
  // normal.
  if (fileVersion >= 11) {
    const U32 at = s.windingStart + position;
    if (at >= texMatIndices.size() || texMatIndices[at] >= texMatrices.size())
      return Point3F(0, 0, 0);
    const S32 n = texMatrices[texMatIndices[at]].N;
    // A negative N means no normal, and testing the sign first keeps the cast from turning it into
    // a huge index.
    return n >= 0 && U32(n) < normals.size() ? normals[n] : Point3F(0, 0, 0);
  }
  if ((s.planeIndex & 0x7FFF) >= planes.size())
    return Point3F(0, 0, 0);
  const PlaneF p = getFlippedPlane(s.planeIndex);
  return Point3F(p.x, p.y, p.z);
}
