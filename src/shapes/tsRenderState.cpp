// Shape render states: per detail level the shared record of what its materials have in common,
// the 1013-bucket table that shares the records between instances, the sort key, and
// loadRenderState, which picks the texture units of the detail and environment maps and sets
// only the texture environments that differ from the shape drawn before.
#include "graphics/textureHandle.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "scene/sceneHooks.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsShapeInstance.h"

// Keeps track of the device state used for shapes and changes it by difference.
// calculateRenderStates gathers, per detail, what the used materials have in common into a record
// that hashRenderState shares through a table, so equal states of different instances compare by
// pointer. loadRenderState assigns texture units to the detail map, base texture and environment
// map, clears units of a method no longer in use, and compares with smCurrentRenderState and the
// methods left in smRenderData to decide what to set. resetRenderState ends such a run by
// returning both to neutral values.
TSShapeRenderState* TSShapeInstance::smRenderStateTable[kRenderStateBuckets];
TSShapeRenderState* TSShapeInstance::smRenderStateList = nullptr;
TSShapeRenderState* TSShapeInstance::smCurrentRenderState = nullptr;

namespace {

// Keys start at 1 because getRenderSortKey returns 0 for a shape without a usable key.
U32 gNextSortKey = 1;

constexpr GLenum kTextureSource = 0x1702;  // GL_TEXTURE as a combine source
constexpr U32 kSelfIlluminating = 0x20;

// GL keeps two separate unit selections: this one directs environments, bindings and texture
// matrices, clientUnit directs coordinate arrays, so a set-up that needs both must switch both.
void activeUnit(S32 unit) { wiiglActiveTextureARB(GL_TEXTURE0_ARB + GLenum(unit)); }
void clientUnit(S32 unit) { wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + GLenum(unit)); }

void env(GLenum name, GLint value) { wiiglTexEnvi(GL_TEXTURE_ENV, name, value); }

// One combine function of the active unit: RGB (or alpha) = fn of up to three sources.
struct Arg {
  GLenum source, operand;
};
// An argument with source 0 is left out, and the unit keeps its former setting for that slot. The
// GL names for sources and operands are consecutive, hence the + i.
void combineRgb(GLenum fn, Arg a, Arg b = {0, 0}, Arg c = {0, 0}) {
  env(GL_COMBINE_RGB, GLint(fn));
  const Arg args[3] = {a, b, c};
  for (GLenum i = 0; i < 3; i++)
    if (args[i].source) {
      env(GL_SOURCE0_RGB + i, GLint(args[i].source));
      env(GL_OPERAND0_RGB + i, GLint(args[i].operand));
    }
}
void combineAlpha(GLenum fn, Arg a, Arg b = {0, 0}, Arg c = {0, 0}) {
  env(GL_COMBINE_ALPHA, GLint(fn));
  const Arg args[3] = {a, b, c};
  for (GLenum i = 0; i < 3; i++)
    if (args[i].source) {
      env(GL_SOURCE0_ALPHA + i, GLint(args[i].source));
      env(GL_OPERAND0_ALPHA + i, GLint(args[i].operand));
    }
}

constexpr Arg kPrevColour = {GL_PREVIOUS, GL_SRC_COLOR};
constexpr Arg kPrevAlpha = {GL_PREVIOUS, GL_SRC_ALPHA};
constexpr Arg kTexColour = {kTextureSource, GL_SRC_COLOR};
constexpr Arg kTexAlpha = {kTextureSource, GL_SRC_ALPHA};
constexpr Arg kPrimColour = {GL_PRIMARY_COLOR, GL_SRC_COLOR};
constexpr Arg kPrimAlpha = {GL_PRIMARY_COLOR, GL_SRC_ALPHA};
constexpr Arg kConstColour = {GL_CONSTANT, GL_SRC_COLOR};
constexpr Arg kConstAlpha = {GL_CONSTANT, GL_SRC_ALPHA};

void sphereMap() {
  wiiglTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  wiiglTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  wiiglEnable(GL_TEXTURE_GEN_S);
  wiiglEnable(GL_TEXTURE_GEN_T);
}

void identityTextureMatrix() {
  wiiglMatrixMode(GL_TEXTURE);
  wiiglLoadIdentity();
  // The mode goes back to modelview, where the object walk pushes and multiplies without selecting
  // a mode itself.
  wiiglMatrixMode(GL_MODELVIEW);
}

// The environment-map set-up: the interpolation of the sphere-mapped texture into the colour by
// the previous alpha, the alpha passed on.
void reflectionStage() {
  wiiglEnable(GL_TEXTURE_2D);
  sphereMap();
  env(GL_TEXTURE_ENV_MODE, GL_COMBINE);
  // With a texture colour of 1.0, a previous colour of 0.2 and a previous alpha of 0.25 the result
  // is 0.25 + 0.15 = 0.4.
  combineRgb(GL_INTERPOLATE, kTexColour, kPrevColour, kPrevAlpha);
  combineAlpha(GL_REPLACE, kPrevAlpha);
}

}  // namespace

// ---- records ---------------------------------------------------------------------------------------

TSShapeRenderState* TSShapeInstance::hashRenderState(TSShapeRenderState& state) {
  state.generateHash();
  const U32 bucket = state.hash % kRenderStateBuckets;
  // Different states can land in one bucket, so candidates are checked with equal; a match returns
  // the shared record and the caller's state can be a local.
  for (TSShapeRenderState* r = smRenderStateTable[bucket]; r; r = r->hashNext)
    if (r->equal(state))
      return r;
  // The table keeps this heap copy; instances hold plain pointers to it and must not delete it.
  TSShapeRenderState* r = new TSShapeRenderState(state);
  r->sortKey = gNextSortKey++;
  r->listNext = smRenderStateList;
  smRenderStateList = r;
  r->hashNext = smRenderStateTable[bucket];
  smRenderStateTable[bucket] = r;
  return r;
}

void TSShapeInstance::calculateRenderStates() {
  if (!mInstanceDataBuilt || !mShape)
    return;
  const U32 details = mShape->details.size();
  mFirstMaterials.setSize(details);
  mRenderStates.setSize(details);
  for (U32 dl = 0; dl < details; dl++)
    mFirstMaterials[dl] = -1;
  const bool none = !mMaterialList || mMaterialList->size() == 0;
  for (U32 dl = 0; dl < details; dl++)
    mRenderStates[dl] = none ? nullptr : calculateRenderState(S32(dl));
}

TSShapeRenderState* TSShapeInstance::calculateRenderState(S32 dl) {
  if (dl < 0 || U32(dl) >= mRenderStates.size() || !mMaterialList)
    return nullptr;
  // A state kept for this detail is only valid for the list it was computed with.
  if (TSShapeRenderState* kept = mRenderStates[U32(dl)])
    if (kept->materialList == mMaterialList)
      return kept;

  const U32 count = mMaterialList->size();
  Vector<U8> used;
  used.setSize(count);
  for (U32 i = 0; i < count; i++)
    used[i] = 0;
  const TSShape::Detail& detail = mShape->details[U32(dl)];
  if (detail.subShape >= 0) {
    const U32 ss = U32(detail.subShape);
    const S32 first = mShape->subShapeFirstObject[ss];
    const S32 end = first + mShape->subShapeNumObjects[ss];
    // Meshes of each object detail are counted, so details of one sub-shape find the same
    // materials and their states differ at most in the map flags.
    for (S32 o = first; o < end; o++)
      for (const TSMeshInstance& mi : mMeshObjects[U32(o)].meshList)
        if (mi.mesh)
          for (U32 i = 0; i < count; i++)
            if (mi.mesh->hasMaterial(i))
              used[i] = 1;
  }

  bool sameFlags = true;
  // With no used material sameFlags stays true, the flags stay 0xFFFFFFFF and the first material
  // stays -1, which loadRenderState checks before it touches material flags.
  U32 lastFlags = 0xFFFFFFFF;
  S32 firstMaterial = -1;
  bool any = false;
  for (U32 i = 0; i < count; i++) {
    if (!used[i])
      continue;
    const U32 flags = mMaterialList->getFlags(i);
    if (any && flags != lastFlags)
      sameFlags = false;
    if (!any)
      firstMaterial = S32(i);
    any = true;
    lastFlags = flags;
  }

  TSShapeRenderState state;
  state.sameFlags = sameFlags;
  state.materialFlags = sameFlags ? lastFlags : 0;
  mFirstMaterials[U32(dl)] = sameFlags ? firstMaterial : 0;
  // The limit detail itself still takes the map; loadRenderState fades it there by the intra
  // value, and higher detail numbers go without.
  state.environmentMap = dl <= mMaxEnvironmentMapDL && mMaterialList->hasEnvironmentMaps();
  state.detailMap = dl <= mMaxDetailMapDL;
  state.materialList = mMaterialList;
  TSShapeRenderState* shared = hashRenderState(state);
  mRenderStates[U32(dl)] = shared;
  return shared;
}

U32 TSShapeInstance::getRenderSortKey() const {
  const S32 dl = mCurrentDetailLevel;
  TSShapeRenderState* state = getRenderState(dl);
  if (!state || !mShape)
    return 0;
  const F32 alphaIn = U32(dl) < mShape->alphaIn.size() ? mShape->alphaIn[U32(dl)] : 0.0f;
  const F32 alphaOut = U32(dl) < mShape->alphaOut.size() ? mShape->alphaOut[U32(dl)] : 0.0f;
  // During a cross-fade two details are drawn, so a key is given just when the next detail shares
  // the record; otherwise the result is 0.
  if (mCurrentIntraDetailLevel > alphaIn + alphaOut || getRenderState(dl + 1) == state)
    return state->sortKey;
  return 0;
}

// ---- loading a state -------------------------------------------------------------------------------

void TSShapeInstance::loadRenderState(S32 dl, F32 intraDL) {
  TSShapeRenderState* state = getRenderState(dl);
  if (!state)
    return;
  RenderData& rd = smRenderData;
  TSShapeRenderState* previous = smCurrentRenderState;
  // The old methods and units are copied before they are overwritten below: the clean-up must know
  // which units the previous shape occupied.
  const S32 oldDetailMethod = rd.detailMapMethod;
  const S32 oldDetailTE = rd.detailMapTE;
  const S32 oldEnvMethod = rd.environmentMapMethod;
  const S32 oldEnvTE = rd.environmentMapTE;
  smCurrentRenderState = state;

  const S32 units = dglDoesSupportARBMultitexture() && !gOpenGLDisableARBMT
                        ? S32(gGLState.maxTextureUnits)
                        : 1;
  rd.baseTE = 0;
  rd.fogMethod = 8;
  S32 nextUnit = 1;

  // Details below the limit use the map in full. At the limit an intra value of 0.3 gives 0.6, and
  // full strength is reached from 0.5 up.
  rd.detailMapAlpha = dl < mMaxDetailMapDL || intraDL > 0.5f ? 1.0f : 2.0f * intraDL;
  rd.detailMapMethod = 4;
  if (state->detailMap) {
    if (rd.detailMapAlpha > 0.99f && units >= 2) {
      rd.detailMapMethod = 5;
      rd.detailMapTE = 1;
      nextUnit = 2;
    } else if (rd.detailMapAlpha <= 0.9f && units >= 3) {
      // Method 6 fades the detail map before the base texture is applied, so the detail map takes
      // unit 0 and the base unit 1, and the next free unit is 3.
      rd.detailMapMethod = 6;
      rd.detailMapTE = 0;
      rd.baseTE = 1;
      nextUnit = 3;
    }
  }

  // Without a map there is nothing to reflect: the device would blend in its white default
  // texture instead.
  const U32 envTexture = mEnvironmentMap.getGLName();
  rd.environmentMapMethod = 0;
  if (state->environmentMap && mEnvironmentMapOn && envTexture != 0) {
    const S32 method = mAlphaIsReflectance ? 1 : 2;
    // Method 1 takes one unit beyond the last used, method 2 three: without them, none.
    const S32 needed = method == 1 ? 1 : 3;
    // Behind detail method 5 nextUnit is 2, so method 1 fits from 3 units and method 2 from 5.
    if (nextUnit + needed <= units) {
      rd.environmentMapMethod = method;
      rd.environmentMapTE = nextUnit;
    }
  }
  rd.environmentMapAlpha =
      mEnvironmentMapAlpha *
      (dl < mMaxEnvironmentMapDL || intraDL > 0.5f ? 1.0f : 2.0f * intraDL);

  rd.vertexAlpha.vis = rd.vertexAlpha.fog = rd.vertexAlpha.current = 1.0f;
  rd.vertexAlpha.always = rd.alwaysAlphaValue;
  rd.vertexAlpha.emap = rd.environmentMapMethod ? rd.environmentMapAlpha : 1.0f;

  if (rd.environmentMapMethod == 1) {
    activeUnit(rd.environmentMapTE);
    wiiglBindTexture(GL_TEXTURE_2D, envTexture);
  } else if (rd.environmentMapMethod == 2) {
    // Method 2 reflects in its middle stage, hence the map on the second of its three units.
    activeUnit(rd.environmentMapTE + 1);
    wiiglBindTexture(GL_TEXTURE_2D, envTexture);
  }
  activeUnit(0);

  // Clean-up comes before the new set-up because the two may use the same units, and a later reset
  // would wipe the new environment.
  if (rd.detailMapMethod != oldDetailMethod && oldDetailMethod != 4) {
    resetTextureUnit(U32(oldDetailTE));
    // Acts on the unit that resetTextureUnit has just left active, as GL keeps a texture matrix
    // per unit.
    identityTextureMatrix();
    if (oldDetailMethod == 6) {
      resetTextureUnit(U32(oldDetailTE + 1));
      resetTextureUnit(U32(oldDetailTE + 2));
    }
  }
  if (rd.environmentMapMethod != oldEnvMethod && oldEnvMethod != 0) {
    resetTextureUnit(U32(oldEnvTE));
    if (oldEnvMethod == 2) {
      resetTextureUnit(U32(oldEnvTE + 1));
      resetTextureUnit(U32(oldEnvTE + 2));
    }
  }
  activeUnit(rd.baseTE);
  clientUnit(rd.baseTE);

  // Without a previous state the arrays are still off, by resetRenderState or because no shape was
  // drawn yet, so they are enabled here.
  if (!previous) {
    wiiglEnableClientState(GL_VERTEX_ARRAY);
    wiiglEnableClientState(GL_NORMAL_ARRAY);
    wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
    wiiglEnable(GL_CULL_FACE);
    wiiglFrontFace(GL_CW);
    LightingHooks::setupExposureRendering();
  }

  if (rd.detailMapMethod != oldDetailMethod) {
    if (rd.detailMapMethod == 5) {
      clientUnit(rd.detailMapTE);
      wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
      activeUnit(rd.detailMapTE);
      wiiglEnable(GL_TEXTURE_2D);
      env(GL_TEXTURE_ENV_MODE, GL_COMBINE);
      combineRgb(GL_MODULATE, kPrevColour, kTexColour);
      combineAlpha(GL_REPLACE, kPrevAlpha);
      // Doubling makes mid grey neutral: a colour of 0.6 times a detail texel of 0.5 times 2 is
      // 0.6 again, and brighter texels lighten.
      wiiglTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
      clientUnit(rd.baseTE);
      activeUnit(rd.baseTE);
    } else if (rd.detailMapMethod == 6) {
      const S32 te = rd.detailMapTE;
      clientUnit(te);
      wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
      activeUnit(te);
      wiiglEnable(GL_TEXTURE_2D);
      // With detailMapAlpha 0.6, k is 0.2 and the constant alpha 0.8; the stage yields 0.8 * texel
      // + 0.2 * (1 - texel), which is 0.2 + 0.6 * texel. A texel of 0.5 stays 0.5, so the fade
      // moves towards the neutral grey of the doubling stage.
      const F32 k = 0.5f * (1.0f - rd.detailMapAlpha);
      const GLfloat constant[4] = {k, k, k, 1.0f - k};
      wiiglTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
      env(GL_TEXTURE_ENV_MODE, GL_COMBINE);
      combineRgb(GL_INTERPOLATE, kConstAlpha, kConstColour, kTexColour);
      combineAlpha(GL_REPLACE, kConstAlpha);

      activeUnit(te + 1);
      wiiglEnable(GL_TEXTURE_2D);
      env(GL_TEXTURE_ENV_MODE, GL_COMBINE);
      combineRgb(GL_MODULATE, kPrevColour, kTexColour);
      combineAlpha(GL_REPLACE, kTexAlpha);
      wiiglTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);

      activeUnit(te + 2);
      env(GL_TEXTURE_ENV_MODE, GL_COMBINE);
      combineRgb(GL_MODULATE, kPrevColour, kPrimColour);
      combineAlpha(GL_MODULATE, kPrevAlpha, kPrimAlpha);
      clientUnit(rd.baseTE);
      activeUnit(rd.baseTE);
    }
  }
  if (rd.environmentMapMethod != oldEnvMethod) {
    const S32 te = rd.environmentMapTE;
    if (rd.environmentMapMethod == 1) {
      activeUnit(te);
      reflectionStage();
      activeUnit(rd.baseTE);
    } else if (rd.environmentMapMethod == 2) {
      activeUnit(te);
      wiiglEnable(GL_TEXTURE_2D);
      env(GL_TEXTURE_ENV_MODE, GL_COMBINE);
      combineRgb(GL_REPLACE, kPrevColour);
      combineAlpha(GL_MODULATE, kPrevAlpha, kPrimAlpha);

      activeUnit(te + 1);
      reflectionStage();

      activeUnit(te + 2);
      wiiglEnable(GL_TEXTURE_2D);
      env(GL_TEXTURE_ENV_MODE, GL_COMBINE);
      combineRgb(GL_REPLACE, kPrevColour);
      const GLfloat white[4] = {1, 1, 1, 1};
      wiiglTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, white);
      // The constant alpha is 1, so the result is previous + texture * (1 - previous): 0.25 and
      // 0.5 give 0.625.
      combineAlpha(GL_INTERPOLATE, kConstAlpha, kTexAlpha, kPrevAlpha);
      activeUnit(rd.baseTE);
    }
  }

  const S32 first = getFirstMaterial(dl);
  if (state->sameFlags && first >= 0 && mMaterialList) {
    // An unchanged state needs no new material flags, but lightingOn may differ from the draw
    // before, so lighting and vertex colour are set again.
    if (state != previous) {
      TSMesh::setMaterialFlags(U32(first), mMaterialList);
    } else {
      const U32 index = U32(first) & 0x0FFFFFFF;
      const bool self =
          index < mMaterialList->size() && (mMaterialList->getFlags(index) & kSelfIlluminating);
      if (rd.lightingOn && !self)
        TSMesh::enableLighting();
      else
        TSMesh::disableLighting();
      TSMesh::setVertexColor(self);
    }
  }
}

// ---- resets ----------------------------------------------------------------------------------------

void TSShapeInstance::resetTextureUnit(U32 unit) {
  activeUnit(S32(unit));
  clientUnit(S32(unit));
  wiiglDisable(GL_TEXTURE_2D);
  wiiglDisable(GL_TEXTURE_GEN_S);
  wiiglDisable(GL_TEXTURE_GEN_T);
  env(GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void TSShapeInstance::resetRenderState() {
  if (!smCurrentRenderState)
    return;
  RenderData& rd = smRenderData;
  if (rd.detailMapMethod != 4) {
    resetTextureUnit(U32(rd.detailMapTE));
    identityTextureMatrix();
    if (rd.detailMapMethod == 6)
      resetTextureUnit(U32(rd.detailMapTE + 1));
  }
  if (rd.environmentMapMethod != 0) {
    resetTextureUnit(U32(rd.environmentMapTE));
    if (rd.environmentMapMethod == 2) {
      resetTextureUnit(U32(rd.environmentMapTE + 1));
      resetTextureUnit(U32(rd.environmentMapTE + 2));
    }
  }
  if (rd.fogMethod != 8)
    resetTextureUnit(U32(rd.fogTE));
  resetTextureUnit(U32(rd.baseTE));
  wiiglDisableClientState(GL_VERTEX_ARRAY);
  wiiglDisableClientState(GL_COLOR_ARRAY);
  wiiglDisableClientState(GL_NORMAL_ARRAY);
  wiiglDisable(GL_BLEND);
  wiiglDisable(GL_ALPHA_TEST);
  wiiglDisable(GL_CULL_FACE);
  wiiglDisable(GL_LIGHTING);
  wiiglDepthMask(1);
  const GLfloat ambient[4] = {0, 0, 0, 0};
  const GLfloat diffuse[4] = {1, 1, 1, 1};
  wiiglMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  wiiglMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  wiiglColor4f(0, 0, 0, 0);
  // 4 and 0 stand for no detail map and no environment map, so the next loadRenderState finds no
  // old method to clean up.
  rd.detailMapMethod = 4;
  rd.environmentMapMethod = 0;
  rd.fogMethod = 8;
  rd.detailMapTE = rd.environmentMapTE = rd.baseTE = rd.fogTE = 0;
  rd.lightingOn = smLightingStatus;
  rd.staticLit = smLightingStatus;
  // A null record makes the next loadRenderState enable the arrays again and set shared material
  // flags afresh.
  smCurrentRenderState = nullptr;
  activeUnit(0);
  clientUnit(0);
}
