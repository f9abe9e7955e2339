// Drawing the particles of one emitter (particleEmitter.h): one translucent render image per
// emitter (sort type 6, drawn far to near with the other end-sorted images), every particle one
// textured quad, newest first, with no depth sort. Blending starts additive (source alpha, one)
// and switches only where `useInvAlpha` changes from one particle to the next. Lit particles go
// through the client scene graph's light manager: unit 0 modulates the particle texture by the
// particle colour (the texture environment's constant colour), unit 1 the result by the vertex
// colour (the lights, or 0.5 grey for an unlit kind) with the manager's exposure scale of 2.
#include <cmath>

#include "fx/particleEmitter.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "lighting/lightManager.h"
#include "math/mMathFn.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"

namespace {

const char* const kLightingTexture = "common/lighting/whiteNoAlpha";

// Camera space (x right, y into the view, z up) corners and their texture coordinates.
const Point3F kCorners[4] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
const F32 kCornerTex[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

LightManager* clientLights() {
  return gClientSceneGraph ? gClientSceneGraph->getLightManager() : nullptr;
}

void quad(const Point3F (&v)[4], const F32 (&tex)[4][2]) {
  wiiglBegin(GL_QUADS);
  for (U32 i = 0; i < 4; i++) {
    wiiglTexCoord2f(tex[i][0], tex[i][1]);
    wiiglVertex3fv(&v[i].x);
  }
  wiiglEnd();
}

// The device texture of a particle: that of its slot, or none.
U32 textureOf(const Particle& p) {
  const S32 slot = particleTextureSlot(*p.dataBlock, p.currentAge);
  return slot >= 0 && slot < ParticleData::PDC_MAX_TEX ? p.dataBlock->textureList[slot].getGLName()
                                                       : 0;
}

void renderBillboard(const Particle& p, const MatrixF& cameraRotation) {
  const F32 angle = particleSpinAngle(p.spinSpeed, p.currentAge);
  const F32 s = std::sin(angle);
  const F32 c = std::cos(angle);
  const F32 h = p.size * 0.5f;
  Point3F v[4];
  for (U32 i = 0; i < 4; i++) {
    const Point3F& k = kCorners[i];
    Point3F turned(c * k.x - s * k.z, 0.0f, s * k.x + c * k.z);
    cameraRotation.mulV(turned);
    v[i] = p.pos + turned * h;
  }
  quad(v, kCornerTex);
}

void renderCameraOriented(const Particle& p, const Point3F& cameraPosition, bool onVelocity) {
  Point3F d = p.orientDir;
  if (onVelocity) {
    const Point3F& vel = p.vel;
    if ((vel.x * vel.x <= 0.0001f && vel.y * vel.y <= 0.0001f && vel.z * vel.z <= 0.0001f) ||
        vel.len() == 0.0f)
      return;  // at rest: nothing to follow
    d = vel;
  }
  const F32 h = p.size * 0.5f;
  Point3F w = mCross(p.pos - cameraPosition, d);
  w.normalizeSafe();
  d.normalizeSafe();
  w *= h;
  d *= h;
  const Point3F a = p.pos - d;
  const Point3F b = p.pos + d;
  const Point3F v[4] = {a + w, a - w, b - w, b + w};
  static const F32 tex[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  quad(v, tex);
}

void renderWorldOriented(const Particle& p, const MatrixF& owner) {
  const F32 h = p.size * 0.5f;
  Point3F x, y;
  owner.getColumn(0, &x);
  owner.getColumn(1, &y);
  x *= h;
  y *= h;
  const Point3F l = p.pos - x;
  const Point3F r = p.pos + x;
  const Point3F v[4] = {l + y, l - y, r - y, r + y};
  static const F32 tex[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  quad(v, tex);
}

}  // namespace

S32 particleTextureSlot(const ParticleData& d, U32 ageMs) {
  if (!d.animateTexture)
    return 0;
  if (d.numFrames == 0)
    return -1;
  return S32(U32(0.001f * F32(ageMs) * F32(d.framesPerSec)) % d.numFrames);
}

F32 particleSpinAngle(F32 spinSpeed, U32 ageMs) {
  return spinSpeed * F32(ageMs) * F32(M_PI) / 180000.0f;
}

namespace {

// The active unit combines: RGB = rgb(c0, c1) of the sources' colours, alpha = alpha(a0, a1) of
// their alphas (a REPLACE reads only its first source).
void combine(GLenum rgb, GLenum c0, GLenum c1, GLenum alpha, GLenum a0, GLenum a1) {
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, rgb);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, c0);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  wiiglTexEnvi(GL_TEXTURE_ENV, GLenum(GL_SOURCE0_RGB + 1), c1);
  wiiglTexEnvi(GL_TEXTURE_ENV, GLenum(GL_OPERAND0_RGB + 1), GL_SRC_COLOR);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, alpha);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, a0);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  wiiglTexEnvi(GL_TEXTURE_ENV, GLenum(GL_SOURCE0_ALPHA + 1), a1);
  wiiglTexEnvi(GL_TEXTURE_ENV, GLenum(GL_OPERAND0_ALPHA + 1), GL_SRC_ALPHA);
}

}  // namespace

bool ParticleEmitter::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  if (isLastState(state, stateKey))
    return false;
  setLastState(state, stateKey);
  if (!state->isObjectRendered(this))
    return false;
  SceneRenderImage* image = new SceneRenderImage;
  image->obj = this;
  image->isTranslucent = true;
  image->sortType = SceneRenderImage::EndSort;
  state->setImageRefPoint(this, image);
  state->insertRenderImage(image);
  return false;
}

void ParticleEmitter::setupParticleLighting(bool allowLighting) {
  LightManager* lights = clientLights();
  mParticleLighting = mLightingState =
      allowLighting && lights && LightManager::qvAllowDynamicParticleSystemLighting();
  if (!mParticleLighting)
    return;
  if (!mLightingTexture.isValid())
    mLightingTexture = TextureHandle(kLightingTexture, ParticleData::TextureKind, false);
  lights->qvSetupLights(this);
  wiiglNormal3f(0.0f, 0.0f, 1.0f);

  wiiglEnable(GL_TEXTURE_2D);
  wiiglBindTexture(GL_TEXTURE_2D, mLightingTexture.getGLName());
  // Unit 0: texture x constant colour, texture alpha x constant alpha.
  combine(GL_MODULATE, GL_TEXTURE, GL_CONSTANT, GL_MODULATE, GL_TEXTURE, GL_CONSTANT);

  wiiglActiveTextureARB(GLenum(GL_TEXTURE0_ARB + 1));
  wiiglEnable(GL_TEXTURE_2D);
  wiiglBindTexture(GL_TEXTURE_2D, mLightingTexture.getGLName());
  LightManager::qvSetupExposureRendering();
  // Unit 1: previous x vertex colour (scaled by the exposure stage), previous alpha.
  combine(GL_MODULATE, GL_PREVIOUS, GL_PRIMARY_COLOR, GL_REPLACE, GL_PREVIOUS, GL_PREVIOUS);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
}

void ParticleEmitter::resetParticleLighting() {
  if (!mParticleLighting)
    return;
  if (LightManager* lights = clientLights())
    lights->qvResetLights();
  wiiglActiveTextureARB(GLenum(GL_TEXTURE0_ARB + 1));
  LightManager::qvResetExposureRendering();
  wiiglDisable(GL_TEXTURE_2D);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

void ParticleEmitter::renderObject(SceneState* state, SceneRenderImage*) {
  if (!mDataBlock)
    return;
  RectI viewport;
  dglGetViewport(&viewport);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  state->setupObjectProjection(this);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  dglMultMatrix(&getTransform());
  MatrixF cameraRotation;
  dglGetModelview(&cameraRotation);
  cameraRotation.setPosition(Point3F(0.0f, 0.0f, 0.0f));
  cameraRotation.transpose();

  wiiglEnable(GL_BLEND);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE);
  wiiglDepthMask(0);

  bool anyLit = false;
  for (const Particle* p = mParticleListHead; p && !anyLit; p = p->next)
    anyLit = p->dataBlock->allowLighting;
  setupParticleLighting(anyLit);

  // World-oriented quads lie in the plane of the owner's axes, looked up once per frame.
  const SceneObject* owner = nullptr;
  if (mDataBlock->worldOrientedParticles)
    owner = dynamic_cast<SceneObject*>(Sim::findObject(mOwnerId));
  const Point3F& cameraPosition = state->getCameraPosition();
  bool invAlpha = false;
  for (const Particle* p = mParticleListHead; p; p = p->next) {
    const ParticleData* d = p->dataBlock;
    if (d->useInvAlpha != invAlpha) {
      invAlpha = d->useInvAlpha;
      wiiglBlendFunc(GL_SRC_ALPHA, invAlpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
    }
    wiiglBindTexture(GL_TEXTURE_2D, textureOf(*p));
    if (!mParticleLighting) {
      wiiglColor4fv(&p->color.red);
    } else {
      wiiglTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, &p->color.red);
      if (d->allowLighting != mLightingState) {
        mLightingState = d->allowLighting;
        if (mLightingState) {
          wiiglEnable(GL_LIGHTING);
        } else {
          wiiglDisable(GL_LIGHTING);
          wiiglColor4f(0.5f, 0.5f, 0.5f, 1.0f);
        }
      }
    }
    if (mDataBlock->worldOrientedParticles) {
      if (owner)
        renderWorldOriented(*p, owner->getTransform());
    } else if (mDataBlock->cameraOrientedParticles) {
      renderCameraOriented(*p, cameraPosition, mDataBlock->orientOnVelocity);
    } else {
      renderBillboard(*p, cameraRotation);
    }
  }

  resetParticleLighting();
  if (mParticleLighting)
    wiiglDisable(GL_LIGHTING);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglDisable(GL_BLEND);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglDepthMask(1);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
  dglSetViewport(viewport);
}
