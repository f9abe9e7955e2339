// Drawing the particles of one emitter (particleEmitter.h): one translucent render image per
// emitter, drawn far to near with the other translucent point images.
#include "fx/particleEmitter.h"

bool ParticleEmitter::prepRenderImage(SceneState*, U32, U32, bool) { return false; }

void ParticleEmitter::renderObject(SceneState*, SceneRenderImage*) {}

void ParticleEmitter::setupParticleLighting(bool) {}

void ParticleEmitter::resetParticleLighting() {}
