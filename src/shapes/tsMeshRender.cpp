// Mesh drawing: the vertex arrays a mesh hands the device, its per-material display lists
// (compiled on first need, called afterwards), the texture and render-state set-up of one
// material, colour and fade, the billboard transforms, the merge blending between detail levels
// and the one-bit shadow mask.
//
// Display lists record only index draws: positions, normals, coordinates and colours come from
// the arrays bound at call time, so one list serves every vertex and texture-coordinate frame.
// Entry i + 1 of a header holds material i's list. Main thread only: the render data, the fade,
// the merge buffers and gShadowVerts are shared statics.
#include "core/bitRender.h"
#include "graphics/dgl.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "scene/sceneHooks.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsMesh.h"
#include "shapes/tsShapeInstance.h"

// Merge vertices keep their unblended positions here while a blend is in force. Each mesh writes
// the stretch that starts at its mergeSaveStart, so several meshes can be blended at once as long
// as their stretches do not overlap.
Vector<Point3F> TSMesh::smSaveVerts;
Vector<Point2F> TSMesh::smSaveTVerts;
// Sized to one mesh's merge count by saveMergeNormals, so it holds a single mesh at a time: the
// restore must run before another mesh saves.
Vector<Point3F> TSMesh::smSaveNorms;
U32 TSMesh::smListsCompiled = 0;
// Scratch pixel positions for the shadow mask, one for each vertex of the frame, overwritten by
// each renderShadow call that gets as far as drawing.
Vector<Point2I> gShadowVerts;

namespace {

using TSMat = TSMaterialList;
TSShapeInstance::RenderData& rd() { return TSShapeInstance::smRenderData; }

// The texture-environment names after the first source and operand.
constexpr GLenum kSource1Rgb = GL_SOURCE0_RGB + 1;
// OpenGL numbers the combiner sources and operands consecutively, so adding one to the first name
// gives the second.
constexpr GLenum kSource1Alpha = GL_SOURCE0_ALPHA + 1;
constexpr GLenum kOperand1Rgb = GL_OPERAND0_RGB + 1;
constexpr GLenum kOperand1Alpha = GL_OPERAND0_ALPHA + 1;
constexpr GLenum kListRecordMode = WIIGL_LIST_FLUSH_ONCE;

// The colour array bound by the mesh being drawn (null: the instance has no colour record, so
// no colour array may be switched on even while the render data says static lighting).
const ColorI* gBoundColours = nullptr;
// The last lighting switch asked for the colour array (static lighting with lighting on). Flags
// set once for a whole detail come before any mesh has bound its colours: each mesh then
// switches the array to what it bound.
bool gColoursWanted = false;

// OpenGL keeps two unit selectors: this one steers binds, enables and environment settings, while
// clientUnit steers which unit a coordinate pointer belongs to. Changing one leaves the other
// where it was.
void activeUnit(S32 unit) { wiiglActiveTextureARB(GL_TEXTURE0_ARB + GLenum(unit)); }
void clientUnit(S32 unit) { wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + GLenum(unit)); }

U32 glNameOf(const TextureHandle* handle) { return handle ? handle->getGLName() : 0; }

// With OpenGL lighting on, the surface's alpha comes from the diffuse material and not from the
// current colour, so the fade has to be written here as well as through wiiglColor4f.
void setMaterialColour() {
  const TSShapeInstance::RenderData& r = rd();
  const GLfloat colour[4] = {r.tintColor.red, r.tintColor.green, r.tintColor.blue,
                             r.vertexAlpha.current};
  wiiglMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
}

bool coloursOn() { return rd().staticLit && gBoundColours; }

}  // namespace

// ---- drawing -------------------------------------------------------------------------------------

void TSMesh::render(TSMeshInstance* instance, S32 frame, S32 matFrame, bool preload) {
  const S32 F = vertsInFrame;
  if (F <= 0 || !instance)
    return;
  TSMaterialList* materials = instance->builtWith;
  // Frames lie one after another in the array: with 100 vertices in a frame, frame 2 begins at
  // vertex 200.
  const U32 firstVert = U32(frame * F);
  const U32 firstCoord = U32(matFrame * F);
  ToolVector<Point2F> tverts;
  getUVs(1, tverts);
  if (firstVert + U32(F) > vertexArray.size())
    return;
  TSShapeInstance::RenderData& r = rd();

  // A preload only compiles lists, so it needs neither the billboard transform nor the blended
  // normals. The billboard helpers replace the current modelview matrix and nothing here puts it
  // back, so a caller that still needs the old one must save it.
  if (!preload) {
    if (getFlags(FaceCamera)) {
      if (getFlags(FaceCameraZ))
        forceFaceCameraZAxis();
      else
        forceFaceCamera();
    }
    // This must come before the draws, which read the normals straight from vertexArray, and it
    // pairs with restoreMergeNormals at the end.
    saveMergeNormals();
  }

  TSDisplayListHeader* header = &instance->displayLists;
  const U32 materialCount = materials ? materials->size() : 0;
  // The mesh's own lists serve an instance only if both agree on static lighting; otherwise the
  // instance's private header is used.
  if (instance->shareLists && instance->builtStaticLit == listHeader.compiledWithColours) {
    header = &listHeader;
    if (header->lists.empty())
      header->reset(materialCount);
  }
  // Material i is looked up at i + 1, so three materials need four entries; a shorter header would
  // be indexed past its end in the loop below.
  if (header->lists.size() < materialCount + 1)
    header->reset(materialCount);

  // Positions and normals sit inside TSVert, hence its size as the stride, while the coordinates
  // further down are tightly packed and use a stride of 0.
  wiiglVertexPointer(3, GL_FLOAT, sizeof(TSVert), &vertexArray[firstVert].vertPoint);
  wiiglNormalPointer(GL_FLOAT, sizeof(TSVert), &vertexArray[firstVert].vertNormal);
  const Point2F* coords =
      firstCoord + U32(F) <= tverts.size() ? tverts.address() + firstCoord : nullptr;
  if (coords) {
    wiiglTexCoordPointer(2, GL_FLOAT, 0, coords);
    // The detail unit reads the same coordinates as the base; setMaterialFlags sets the density of
    // the detail through that unit's texture matrix. The client unit goes back to the base so that
    // later pointer calls land there.
    if (r.detailMapMethod == 5 || r.detailMapMethod == 6) {
      clientUnit(r.detailMapTE);
      wiiglTexCoordPointer(2, GL_FLOAT, 0, coords);
      clientUnit(r.baseTE);
    }
  }
  // No reader makes coordinate set 2, so method 14 has nothing to bind.
  gBoundColours = nullptr;
  if (r.staticLit) {
    const TSMeshLightInstance* light = instance->lightInstance;
    // Colours are bound only when the record covers the whole frame, because the device would
    // otherwise read past its end.
    if (light && firstVert + U32(F) <= light->colors.size()) {
      gBoundColours = &light->colors[firstVert];
      wiiglColorPointer(4, GL_UNSIGNED_BYTE, 0, gBoundColours);
    } else {
      wiiglDisableClientState(GL_COLOR_ARRAY);
    }
  }
  // The sharing test above compares this mark on a later call, so it has to follow the lighting
  // mode in force now.
  header->compiledWithColours = r.staticLit != 0;
  if (gColoursWanted) {
    if (gBoundColours)
      wiiglEnableClientState(GL_COLOR_ARRAY);
    else
      wiiglDisableClientState(GL_COLOR_ARRAY);
  }

  // When the current render state has sameFlags set, the flags are not set again for a mesh whose
  // materials agree. A mesh whose materials differ still sets them for each material in the loop.
  const bool stateSetFlags =
      TSShapeInstance::smCurrentRenderState && TSShapeInstance::smCurrentRenderState->sameFlags;
  if (!instance->materialsDiffer && !stateSetFlags && instance->firstMaterial >= 0)
    setMaterialFlags(U32(instance->firstMaterial), materials);

  for (U32 i = 0; i < materialCount; i++) {
    if (!hasMaterial(i))
      continue;
    if (instance->materialsDiffer)
      setMaterialFlags(i, materials);
    // The texture is bound outside the list, since the list holds only index draws. It therefore
    // has to be bound on each pass, whether the list is new or old.
    setMaterialTexture(i, materials);
    U32& list = header->lists[i + 1];
    // Zero marks a list not yet compiled, as wiiglGenLists never hands out 0 for a list it has
    // made. The primitives of one material all go into a single list, in their stored order.
    if (list == 0) {
      list = wiiglGenLists(1);
      wiiglNewList(list, kListRecordMode);
      for (const TSDrawPrimitive& prim : drawPrims) {
        if ((prim.materialWord & TSDrawPrimitive::MaterialMask) != i)
          continue;
        // The top two bits of the word pick the primitive: 0 gives GL_TRIANGLES, 1
        // GL_TRIANGLE_STRIP and 2 GL_TRIANGLE_FAN, which OpenGL numbers in that order. The start
        // index is read as unsigned 16-bit, so a stored -25536 means index 40000.
        wiiglDrawElements(GLenum(prim.materialWord >> 30) + GL_TRIANGLES, prim.indexCount,
                          GL_UNSIGNED_SHORT, &indexArray[U32(U16(prim.firstIndex))]);
      }
      wiiglEndList();
      smListsCompiled++;
    }
    if (!preload)
      wiiglCallList(list);
  }

  // The blended merge normals go back for every mesh: left in the shared vertex array, they would
  // be blended again on the next draw and drift.
  if (!preload)
    restoreMergeNormals();
}

// Takes either a plain material index, as render passes, or a full primitive word, whose other
// bits are masked off. A word without a material, a null list or an index out of range binds
// texture 0, so no texture is left over from the previous draw.
void TSMesh::setMaterialTexture(U32 word, TSMaterialList* materials) {
  if ((word & TSDrawPrimitive::NoMaterial) || !materials) {
    wiiglBindTexture(GL_TEXTURE_2D, 0);
    return;
  }
  const U32 m = word & TSDrawPrimitive::MaterialMask;
  if (m >= materials->size()) {
    wiiglBindTexture(GL_TEXTURE_2D, 0);
    return;
  }
  TSShapeInstance::RenderData& r = rd();
  const U32 flags = materials->getFlags(m);
  // The override texture replaces the base of materials that are not translucent; translucent ones
  // keep their own.
  const U32 base = r.useOverride && !(flags & TSMat::MaterialTranslucent)
                       ? r.override.getGLName()
                       : materials->getMaterial(m).getGLName();
  wiiglBindTexture(GL_TEXTURE_2D, base);
  wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S,
                     (flags & TSMat::MaterialWrapS) ? GL_REPEAT : GL_CLAMP);
  wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T,
                     (flags & TSMat::MaterialWrapT) ? GL_REPEAT : GL_CLAMP);
  // Method 2 needs the base texture a second time, two units above the environment map. The active
  // unit must end on baseTE, because the code that follows sets state without selecting a unit
  // first.
  if (r.environmentMapMethod == 2) {
    activeUnit(r.environmentMapTE + 2);
    wiiglBindTexture(GL_TEXTURE_2D, base);
    if (const TextureHandle* refl = materials->getReflectionMap(m)) {
      activeUnit(r.environmentMapTE);
      wiiglBindTexture(GL_TEXTURE_2D, glNameOf(refl));
    }
    activeUnit(r.baseTE);
  }
  if (r.detailMapMethod == 5 || r.detailMapMethod == 6) {
    if (const TextureHandle* detail = materials->getDetailMap(m)) {
      activeUnit(r.detailMapTE);
      wiiglBindTexture(GL_TEXTURE_2D, glNameOf(detail));
    }
    activeUnit(r.baseTE);
  }
}

// Turns one material's flags into device state. A word that names no valid material counts as
// flags 0, which gives an opaque surface with no alpha test. The environment and fog branches only
// store their alpha factors; the product is formed at the end, so that step has to stay last.
void TSMesh::setMaterialFlags(U32 word, TSMaterialList* materials) {
  TSShapeInstance::RenderData& r = rd();
  const U32 m = word & TSDrawPrimitive::MaterialMask;
  const bool valid = materials && !(word & TSDrawPrimitive::NoMaterial) && m < materials->size();
  U32 flags = valid ? materials->getFlags(m) : 0;
  const bool fade = overrideFadeVal < 1.0f;
  // While fading, the texture alpha is replaced by the fade value, so an alpha test would pass or
  // reject the whole surface at once: at a fade of 0.4 nothing exceeds 0.5 and it would vanish.
  // Such a material is blended instead.
  if (fade && (flags & TSMat::MaterialAlphaTest))
    flags = (flags | TSMat::MaterialTranslucent) & ~U32(TSMat::MaterialAlphaTest);
  const bool translucent = (flags & TSMat::MaterialTranslucent) != 0;
  const bool selfIlluminating = (flags & TSMat::MaterialSelfIlluminating) != 0;

  wiiglEnable(GL_TEXTURE_2D);

  if (r.environmentMapMethod != 0) {
    activeUnit(r.environmentMapTE);
    // A material that opts out gets a factor of 1, which leaves the final alpha alone. Otherwise
    // the global strength is scaled by the material's: 0.5 with a reflection amount of 0.5 gives
    // 0.25.
    if (flags & TSMat::MaterialNoEnvironmentMap) {
      wiiglDisable(GL_TEXTURE_2D);
      r.vertexAlpha.emap = 1.0f;
    } else {
      wiiglEnable(GL_TEXTURE_2D);
      r.vertexAlpha.emap =
          r.environmentMapAlpha * (valid ? materials->getReflectionAmount(m) : 1.0f);
    }
    activeUnit(r.baseTE);
  }

  const F32 fogAmount = r.fogColor.alpha;
  // Alpha-tested and translucent surfaces lose alpha to fog, so a fog alpha of 0.3 leaves a factor
  // of 0.7, while opaque ones keep 1. Method 8 leaves the factor as it was.
  if (flags & TSMat::MaterialAlphaTest) {
    wiiglDepthMask(1);
    wiiglEnable(GL_ALPHA_TEST);
    wiiglAlphaFunc(GL_GREATER, 0.5f);
    if (r.fogMethod != 8)
      r.vertexAlpha.fog = 1.0f - fogAmount;
  } else if (translucent) {
    // A translucent surface leaves the depth buffer unwritten, so that something drawn later
    // behind it is not cut away.
    wiiglDepthMask(0);
    wiiglDisable(GL_ALPHA_TEST);
    if (r.fogMethod != 8)
      r.vertexAlpha.fog = 1.0f - fogAmount;
  } else {
    wiiglDepthMask(1);
    wiiglDisable(GL_ALPHA_TEST);
    if (r.fogMethod != 8)
      r.vertexAlpha.fog = 1.0f;
  }

  // An opaque material needs blending as well once it fades, as its alpha would otherwise have no
  // effect.
  if (translucent || fade)
    wiiglEnable(GL_BLEND);
  else
    wiiglDisable(GL_BLEND);

  // The order decides between overlapping flags: additive wins over subtractive, and a fading
  // translucent material is also added. The subtractive function does not look at source alpha and
  // so cannot show a fade; it is used only at a fade of exactly 1.
  if ((flags & TSMat::MaterialAdditive) || (fade && translucent))
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE);
  else if ((flags & TSMat::MaterialSubtractive) && overrideFadeVal == 1.0f)
    wiiglBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
  else
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  if (r.detailMapMethod == 6) {
    activeUnit(r.baseTE + 1);
    // For lit materials this unit multiplies the previous unit's result by the primary colour,
    // which brings the lighting in at this stage. A self-illuminating material takes plain
    // modulation instead.
    if (selfIlluminating) {
      wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    } else {
      wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
      wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
      wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
      wiiglTexEnvi(GL_TEXTURE_ENV, kSource1Rgb, GL_PRIMARY_COLOR);
      wiiglTexEnvi(GL_TEXTURE_ENV, kOperand1Rgb, GL_SRC_COLOR);
      wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
      wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
      wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
      wiiglTexEnvi(GL_TEXTURE_ENV, kSource1Alpha, GL_PRIMARY_COLOR);
      wiiglTexEnvi(GL_TEXTURE_ENV, kOperand1Alpha, GL_SRC_ALPHA);
    }
    activeUnit(r.baseTE);
  }

  // Self-illumination switches off both lighting and the colour array, so the single colour set by
  // setVertexColor applies to the whole surface.
  if (r.lightingOn && !selfIlluminating)
    enableLighting();
  else
    disableLighting();

  if ((r.detailMapMethod == 5 || r.detailMapMethod == 6) && !(r.useOverride && translucent)) {
    // The texture matrix belongs to the detail unit alone, so base coordinates are untouched: a
    // scale of 8 repeats the detail eight times across one base tile. The matrix mode must return
    // to modelview, or later transforms would change the texture matrix.
    activeUnit(r.detailMapTE);
    wiiglMatrixMode(GL_TEXTURE);
    wiiglLoadIdentity();
    const F32 scale = valid ? materials->getDetailMapScale(m) : 1.0f;
    wiiglScalef(scale, scale, scale);
    wiiglMatrixMode(GL_MODELVIEW);
    activeUnit(r.baseTE);
  }

  // The fade travels as the constant colour of the base unit, whose alpha replaces that of the
  // texture: at 0.25 each texel gets alpha 0.25. Only the alpha half of the combiner is set here.
  // Without a fade the lighting hooks set up the base unit instead.
  if (fade) {
    if (r.environmentMapMethod == 1) {
      activeUnit(r.environmentMapTE);
      wiiglDisable(GL_TEXTURE_2D);
    }
    GLfloat colour[4];
    wiiglGetFloatv(GL_CURRENT_COLOR, colour);
    colour[3] = overrideFadeVal;
    activeUnit(r.baseTE);
    wiiglTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_CONSTANT);
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  } else {
    activeUnit(r.baseTE);
    LightingHooks::setupExposureRendering();
  }

  TSShapeInstance::RenderData::VertexAlpha& va = r.vertexAlpha;
  // The factors multiply, so a single zero hides the surface: 1 for always, 0.7 for fog, 0.5 for
  // vis and 1 for emap give 0.35.
  va.current = va.always * va.fog * va.vis * va.emap;
  setMaterialColour();
  setVertexColor(selfIlluminating);
}

// The product is formed again here, so a direct call also picks up a changed factor. The colour
// set last counts for unlit drawing without a colour array; the material colour covers the lit
// case.
void TSMesh::setVertexColor(bool selfIlluminated) {
  TSShapeInstance::RenderData& r = rd();
  TSShapeInstance::RenderData::VertexAlpha& va = r.vertexAlpha;
  va.current = va.always * va.fog * va.vis * va.emap;
  setMaterialColour();
  const ColorF& tint = r.tintColor;
  if (selfIlluminated && LightingHooks::selfIlluminationOn()) {
    const ColorF c = LightingHooks::getSelfIlluminationColor(tint);
    wiiglColor4f(c.red, c.green, c.blue, va.current);
  } else if (r.lightingOn) {
    wiiglColor4f(tint.red, tint.green, tint.blue, va.current);
  } else {
    // Without lighting the tint goes in at half strength, so white becomes 0.5 in each channel;
    // the alpha is not halved.
    wiiglColor4f(0.5f * tint.red, 0.5f * tint.green, 0.5f * tint.blue, va.current);
  }
}

// Stores the fade as the vis factor and sends colours to the device only when set() returns true.
// The fading mark is raised whatever the value.
void TSMesh::setFade(F32 fade) {
  TSShapeInstance::RenderData& r = rd();
  TSShapeInstance::RenderData::VertexAlpha& va = r.vertexAlpha;
  va.vis = fade;
  if (va.set()) {
    const ColorF& tint = r.tintColor;
    wiiglColor4f(tint.red, tint.green, tint.blue, va.current);
    setMaterialColour();
  }
  r.fading = 1;
}

void TSMesh::clearFade() {
  // setFade raises the fading mark even for 1, so the mark has to be cleared after the call.
  setFade(1.0f);
  rd().fading = 0;
}

void TSMesh::enableLighting() {
  // The wish is noted even if no mesh has bound colours yet, so that render can switch the array
  // on once it has bound them.
  gColoursWanted = rd().staticLit != 0;
  if (rd().staticLit) {
    // Static lighting is already held in the vertex colours, so the device must not light the
    // surface a second time.
    wiiglDisable(GL_LIGHTING);
    if (coloursOn())
      wiiglEnableClientState(GL_COLOR_ARRAY);
    else
      wiiglDisableClientState(GL_COLOR_ARRAY);
  } else {
    wiiglEnable(GL_LIGHTING);
    wiiglDisableClientState(GL_COLOR_ARRAY);
  }
}

void TSMesh::disableLighting() {
  gColoursWanted = false;
  wiiglDisable(GL_LIGHTING);
  wiiglDisableClientState(GL_COLOR_ARRAY);
}

// ---- billboards ------------------------------------------------------------------------------------

namespace {
void scaleByObjectScale() {
  if (const Point3F* s = rd().objectScale)
    wiiglScalef(s->x, s->y, s->z);
}
}  // namespace

void forceFaceCamera() {
  MatrixF mv;
  dglGetModelview(&mv);
  MatrixF out(true);
  // The matrix is stored by rows, so elements 3, 7, 11 and 15 are the translation column. The
  // object stays in place while its rotation gives way to the identity. Any scale in the old axes
  // is lost too, hence the object scale applied afterwards.
  out[3] = mv[3];
  out[7] = mv[7];
  out[11] = mv[11];
  out[15] = mv[15];
  dglLoadMatrix(&out);
  scaleByObjectScale();
}

void forceFaceCameraZAxis() {
  MatrixF mv;
  dglGetModelview(&mv);
  // The object's own z axis is kept and the other two are rebuilt around it. The vector (0, z.z,
  // -z.y) is perpendicular to z and has no part along the eye's x axis. For z = (0, 0, 1) it is
  // (0, 1, 0), and the cross product gives (1, 0, 0).
  Point3F z;
  mv.getColumn(2, &z);
  Point3F x(0, z.z, -z.y);
  x.normalize();
  Point3F y;
  mCross(x, z, &y);
  // Starting from a copy keeps the translation, since only the first three columns are replaced.
  MatrixF out(mv);
  out.setColumn(0, y);
  out.setColumn(1, x);
  out.setColumn(2, z);
  dglLoadMatrix(&out);
  scaleByObjectScale();
}

// ---- merge blending --------------------------------------------------------------------------------

bool TSMesh::mergeSpan(U32* first, ToolVector<Point2F>* tverts, bool* hasCoords) const {
  // The merge vertices are the last n of the first frame: 100 vertices with 20 targets start at
  // 80. On false the outputs must not be used. The shared save buffers have to be large enough
  // beforehand, as nothing here grows them.
  const U32 n = mergeTargets.size();
  const S32 F = vertsInFrame;
  if (n == 0 || F <= 0 || U32(F) < n || U32(F) > vertexArray.size())
    return false;
  if (mergeSaveStart + n > smSaveVerts.size() || mergeSaveStart + n > smSaveTVerts.size())
    return false;
  getUVs(1, *tverts);
  *hasCoords = tverts->size() >= U32(F);
  *first = U32(F) - n;
  return true;
}

void TSMesh::saveMergeVerts() {
  U32 first = 0;
  ToolVector<Point2F> tverts;
  bool hasCoords = false;
  if (!mergeSpan(&first, &tverts, &hasCoords))
    return;
  const U32 n = mergeTargets.size();
  // The whole span is saved before the first vertex moves, because a merge vertex may have another
  // merge vertex as its target and must blend towards that one's original position.
  for (U32 k = 0; k < n; k++) {
    smSaveVerts[mergeSaveStart + k] = vertexArray[first + k].vertPoint;
    if (hasCoords)
      smSaveTVerts[mergeSaveStart + k] = tverts[first + k];
  }
  // At t = 1 a vertex keeps its own position and at 0 it sits on its target. With t = 0.25, an x
  // of 4 and a target x of 8 give 1 + 6 = 7.
  const F32 t = rd().intraDetailLevel;
  const F32 s = 1.0f - t;
  for (U32 k = 0; k < n; k++) {
    const U32 target = mergeTargets[k];
    if (target >= first + n)  // past the frame
      continue;
    // A target inside the span may already have been blended, so its saved copy is read: with
    // first at 80, target 85 comes from slot 5 of this mesh's stretch.
    const bool saved = target >= first;
    const Point3F src =
        saved ? smSaveVerts[mergeSaveStart + (target - first)] : vertexArray[target].vertPoint;
    Point3F& p = vertexArray[first + k].vertPoint;
    p.set(t * p.x + s * src.x, t * p.y + s * src.y, t * p.z + s * src.z);
    if (hasCoords) {
      const Point2F srcT =
          saved ? smSaveTVerts[mergeSaveStart + (target - first)] : tverts[target];
      Point2F& c = tverts[first + k];
      c.set(t * c.x + s * srcT.x, t * c.y + s * srcT.y);
    }
  }
}

// The span is worked out afresh, so vertsInFrame, mergeTargets and mergeSaveStart must be the same
// as at the save, or the wrong vertices are written.
void TSMesh::restoreMergeVerts() {
  U32 first = 0;
  ToolVector<Point2F> tverts;
  bool hasCoords = false;
  if (!mergeSpan(&first, &tverts, &hasCoords))
    return;
  const U32 n = mergeTargets.size();
  for (U32 k = 0; k < n; k++) {
    vertexArray[first + k].vertPoint = smSaveVerts[mergeSaveStart + k];
    if (hasCoords)
      tverts[first + k] = smSaveTVerts[mergeSaveStart + k];
  }
}

void TSMesh::saveMergeNormals() {
  const U32 n = mergeTargets.size();
  const S32 F = vertsInFrame;
  smSaveNorms.setSize(n);
  if (n == 0 || F <= 0 || U32(F) < n || U32(F) > vertexArray.size()) {
    // An empty buffer tells restoreMergeNormals that nothing was saved, so it leaves the array
    // alone.
    smSaveNorms.setSize(0);
    return;
  }
  const U32 first = U32(F) - n;
  for (U32 k = 0; k < n; k++)
    smSaveNorms[k] = vertexArray[first + k].vertNormal;
  const F32 t = rd().intraDetailLevel;
  const F32 s = 1.0f - t;
  for (U32 k = 0; k < n; k++) {
    const U32 target = mergeTargets[k];
    if (target >= U32(F))
      continue;
    const Point3F src = target >= first ? smSaveNorms[target - first] : vertexArray[target].vertNormal;
    Point3F& v = vertexArray[first + k].vertNormal;
    // The blended normal is not brought back to unit length, so it can be shorter than 1 when the
    // two directions differ.
    v.set(t * v.x + s * src.x, t * v.y + s * src.y, t * v.z + s * src.z);
  }
}

void TSMesh::restoreMergeNormals() {
  const U32 n = mergeTargets.size();
  const S32 F = vertsInFrame;
  // A saved count that differs from this mesh's merge count is not this mesh's save, and nothing
  // is copied back.
  if (n == 0 || smSaveNorms.size() != n || F <= 0 || U32(F) < n ||
      U32(F) > vertexArray.size())
    return;
  const U32 first = U32(F) - n;
  for (U32 k = 0; k < n; k++)
    vertexArray[first + k].vertNormal = smSaveNorms[k];
}

// ---- shadows -------------------------------------------------------------------------------------

void shadowTransform(const MatrixF& mat, const TSVert* first, const TSVert* end, S32 max) {
  // Rows 0 and 2 of the matrix give the pixel's x and y; row 1 is not used, which flattens the
  // mesh along that axis. The caller must have sized gShadowVerts for the range, since the writes
  // are not checked.
  const F32* m = mat;
  Point2I* out = gShadowVerts.address();
  // Pixels are held between 1 and max - 1: with max 64, an x of 70 becomes 63 and -3 becomes 1.
  // Points off the mask thus land on its border and not outside the bit array. For max of 2 or
  // less the only value is 1.
  const S32 hi = max - 1 < 1 ? 1 : max - 1;
  for (const TSVert* v = first; v != end; ++v, ++out) {
    const Point3F& p = v->vertPoint;
    S32 x = S32(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3]);
    S32 y = S32(m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
    out->x = x < 1 ? 1 : (x > hi ? hi : x);
    out->y = y < 1 ? 1 : (y > hi ? hi : y);
  }
}

void TSMesh::renderShadow(TSMeshInstance* instance, S32 frame, const MatrixF& mat, S32 dim,
                          U32* bits, TSMaterialList* materials) {
  const S32 F = vertsInFrame;
  if (F <= 0 || drawPrims.size() == 0 || !bits || dim <= 0)
    return;
  // The first primitive speaks for the whole mesh, both for its material and for its type. If that
  // material is translucent, the mesh casts no shadow.
  const U32 word = drawPrims[0].materialWord;
  if (!(word & TSDrawPrimitive::NoMaterial) && materials &&
      (word & TSDrawPrimitive::MaterialMask) < materials->size() &&
      (materials->getFlags(word & TSDrawPrimitive::MaterialMask) & TSMat::MaterialTranslucent))
    return;
  const U32 firstVert = U32(frame * F);
  if (frame < 0 || firstVert + U32(F) > vertexArray.size())
    return;
  // Every index must name a vertex of the frame before the rasteriser follows it.
  for (U32 i = 0; i < indexArray.size(); i++)
    if (indexArray[i] >= U32(F))
      return;
  gShadowVerts.setSize(U32(F));
  shadowTransform(mat, &vertexArray[firstVert], &vertexArray[firstVert] + F, dim);
  // Only strips and triangle lists reach the rasteriser; a mesh whose first primitive has another
  // type leaves the mask unchanged.
  const U32 type = word & TSDrawPrimitive::TypeMask;
  if (type == TSDrawPrimitive::Strip)
    BitRender::render_strips(drawPrims.address(), S32(drawPrims.size()), sizeof(TSDrawPrimitive),
                             indexArray.address(), gShadowVerts.address(), dim, bits);
  else if (type == TSDrawPrimitive::Triangles)
    BitRender::render_tris(drawPrims.address(), S32(drawPrims.size()), sizeof(TSDrawPrimitive),
                           indexArray.address(), gShadowVerts.address(), dim, bits);
}
