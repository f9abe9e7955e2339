// InteriorInstance's animated lights and the LightUpdateGrouper (interiorInstance.h): the light
// state built at onAdd, switching by name and by index, the loop, ramp and flicker steps and the
// installation of a light's current state into the per-surface entries. Times in milliseconds.
#include "console/console.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "math/mRandom.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"

namespace {

// The flicker lights' one generator, made on the first flicker step.
MRandomLCG& flickerRandom() {
  static MRandomLCG generator;
  return generator;
}

ColorI stateColor(const Interior::LightState& s) { return ColorI{s.red, s.green, s.blue, 255}; }

U32 lightType(const Interior::AnimatedLight& light) { return light.flags & 0x7; }

// The colour of the light's first state; black for a light without states, which the reader
// lets through (an empty run) and which then never installs or animates.
ColorI firstColor(const Interior* it, const Interior::AnimatedLight& light) {
  return light.stateCount != 0 ? stateColor(it->lightStates[light.stateIndex])
                               : ColorI{0, 0, 0, 255};
}

// The colour between two states at t in 0..1, each component rounded.
ColorI blend(const Interior::LightState& a, const Interior::LightState& b, F32 t) {
  const auto mix = [t](U8 x, U8 y) { return U8(F32(x) * (1.0f - t) + F32(y) * t + 0.5f); };
  return ColorI{mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue), 255};
}

// The last state i >= 1 whose activeTime is at most `time`; 0 when state 1 is already later.
U32 stateAt(const Interior* it, const Interior::AnimatedLight& light, U32 time) {
  U32 state = 0;
  for (U32 i = 1; i < light.stateCount; i++) {
    if (it->lightStates[light.stateIndex + i].activeTime > time)
      break;
    state = i;
  }
  return state;
}

// Whether the light's states can animate: loops and ramps need a duration and strictly
// increasing state times inside it, flickers at least two states. Other types never animate.
bool canAnimate(const Interior* it, const Interior::AnimatedLight& light) {
  if (light.stateCount == 0)
    return false;
  switch (lightType(light)) {
  case Interior::TriggerableLoop:
  case Interior::AmbientLooping:
  case Interior::TriggerableRamp: {
    if (light.duration == 0)
      return false;
    for (U32 i = 1; i < light.stateCount; i++)
      if (it->lightStates[light.stateIndex + i].activeTime <=
          it->lightStates[light.stateIndex + i - 1].activeTime)
        return false;
    // A loop blends its last state back to the first over the rest of the duration.
    return lightType(light) == Interior::TriggerableRamp ||
           it->lightStates[light.stateIndex + light.stateCount - 1].activeTime < light.duration;
  }
  case Interior::TriggerableFlicker:
  case Interior::AmbientFlicker:
    return light.stateCount >= 2;
  default:
    return true;  // keeps its colour: nothing to refuse
  }
}

}  // namespace

U32 LightUpdateGrouper::getKeyMask(U32 key) const {
  const U32 span = mBitEnd - mBitStart + 1;
  for (U32 k = 0; k < mKeys.size(); k++)
    if (mKeys[k] == key)
      return 1u << (mBitStart + k % span);
  return 0;
}

LightUpdateGrouper::BitIterator::BitIterator(const LightUpdateGrouper* grouper)
    : mCurrBit(grouper->mBitStart), mGrouper(grouper) {
  resetKeyArray();
}

void LightUpdateGrouper::BitIterator::resetKeyArray() {
  mKeyArray.clear();
  if (!valid())
    return;
  const U32 span = mGrouper->mBitEnd - mGrouper->mBitStart + 1;
  for (U32 k = mCurrBit - mGrouper->mBitStart; k < mGrouper->mKeys.size(); k += span)
    mKeyArray.push_back(mGrouper->mKeys[k]);
}

void InteriorInstance::buildLightState() {
  const U32 levels = getNumDetailLevels();
  for (U32 d = 0; d < levels; d++) {
    Interior* it = getDetailLevel(d);
    LightInfo* info = new LightInfo;
    info->surfaceInvalid.setSize(it->surfaces.size());
    info->surfaceInvalid.clear();
    info->stateDataInfo.setSize(it->numLightStateEntries);
    for (LightInfo::StateDataInfo& e : info->stateDataInfo)
      e = LightInfo::StateDataInfo();
    for (U32 i = 0; i < it->animatedLights.size(); i++) {
      const Interior::AnimatedLight& a = it->animatedLights[i];
      LightInfo::Light light;
      light.curColor = firstColor(it, a);
      light.alarm = (a.flags & 8) != 0;
      light.animates = canAnimate(it, a);
      if (!light.animates)
        Con::warnf("Interior light %s: invalid states, not animated", it->getName(a.nameIndex));
      info->lights.push_back(light);
    }
    mLightInfo.push_back(info);
    for (U32 i = 0; i < it->animatedLights.size(); i++)
      installLight(d, i);
  }
  mUpdateGrouper = new LightUpdateGrouper(LightGroupFirstBit, LightGroupLastBit);
  for (U32 d = 0; d < levels; d++)
    for (U32 i = 0; i < getDetailLevel(d)->numTriggerableLights; i++)
      mUpdateGrouper->addKey(makeUpdateKey(d, i));
}

void InteriorInstance::installLight(U32 detail, U32 index) {
  Interior* it = getDetailLevel(detail);
  LightInfo* info = mLightInfo[detail];
  const Interior::AnimatedLight& a = it->animatedLights[index];
  const LightInfo::Light& light = info->lights[index];
  if (a.stateCount == 0)
    return;
  const Interior::LightState& s = it->lightStates[a.stateIndex + light.curState];
  for (U32 k = s.dataIndex; k < s.dataIndex + s.dataCount; k++) {
    const Interior::LightStateData& r = it->stateData[k];
    LightInfo::StateDataInfo& e = info->stateDataInfo[r.lightStateIndex];
    e.curMap = r.mapIndex == 0xFFFFFFFFu ? nullptr : it->stateDataBuffer.begin() + r.mapIndex;
    e.curColor = light.curColor;
    e.alarm = (a.flags & 8) != 0;
    info->surfaceInvalid.set(r.surfaceIndex);
  }
}

void InteriorInstance::switchLight(U32 detail, U32 index, bool on) {
  if (detail >= mLightInfo.size() || index >= mLightInfo[detail]->lights.size())
    return;
  Interior* it = getDetailLevel(detail);
  LightInfo::Light& light = mLightInfo[detail]->lights[index];
  if (light.active == on)
    return;
  light.active = on;
  light.curState = 0;
  light.curTime = 0;
  light.curColor = firstColor(it, it->animatedLights[index]);
  installLight(detail, index);
  if (isServerObject() && index < it->numTriggerableLights && mUpdateGrouper) {
    const U32 mask = mUpdateGrouper->getKeyMask(makeUpdateKey(detail, index));
    if (mask)
      setMaskBits(mask);
  }
}

void InteriorInstance::activateLight(U32 detail, U32 index) { switchLight(detail, index, true); }
void InteriorInstance::deactivateLight(U32 detail, U32 index) { switchLight(detail, index, false); }

namespace {
// The first triggerable light of the level named `name` (any case), or -1.
S32 findTriggerable(const Interior* it, const char* name) {
  for (U32 i = 0; i < it->numTriggerableLights; i++)
    if (dStricmp(it->getName(it->animatedLights[i].nameIndex), name) == 0)
      return S32(i);
  return -1;
}
}  // namespace

void InteriorInstance::switchLight(const char* name, bool on) {
  if (!isResourceLoaded() || !name)
    return;
  for (U32 d = 0; d < mLightInfo.size(); d++) {
    const S32 i = findTriggerable(getDetailLevel(d), name);
    if (i >= 0)
      switchLight(d, U32(i), on);
  }
}

void InteriorInstance::activateLight(const char* name) { switchLight(name, true); }
void InteriorInstance::deactivateLight(const char* name) { switchLight(name, false); }

void InteriorInstance::echoTriggerableLights() {
  Con::printf("Interior: %s", mInteriorFileName ? mInteriorFileName : "");
  const Interior* it = getDetailLevel(0);
  if (!it)
    return;
  Con::printf("  %d Triggerable lights:", S32(it->numTriggerableLights));
  for (U32 i = 0; i < it->numTriggerableLights; i++) {
    const Interior::AnimatedLight& a = it->animatedLights[i];
    Con::printf("  - %s [%s, Duration: %g, NumStates: %d]", it->getName(a.nameIndex),
                Interior::getLightTypeString(Interior::LightType(lightType(a))),
                F64(F32(a.duration)), S32(a.stateCount));
  }
}

void InteriorInstance::updateAllLights(U32 elapsedMS) {
  if (!isResourceLoaded())
    return;
  for (U32 d = 0; d < mLightInfo.size(); d++) {
    LightInfo* info = mLightInfo[d];
    for (U32 i = 0; i < info->lights.size(); i++) {
      const LightInfo::Light& light = info->lights[i];
      const bool step = mAlarmState ? light.alarm : (light.active && !light.alarm);
      if (step)
        updateLightTime(d, i, elapsedMS);
    }
  }
}

void InteriorInstance::updateLightTime(U32 detail, U32 index, U32 elapsedMS) {
  Interior* it = getDetailLevel(detail);
  LightInfo::Light& light = mLightInfo[detail]->lights[index];
  if (!light.animates)
    return;
  const U32 oldState = light.curState;
  const ColorI oldColor = light.curColor;
  switch (lightType(it->animatedLights[index])) {
  case Interior::TriggerableLoop:
  case Interior::AmbientLooping:
    updateLoopingLight(it, light, index, elapsedMS);
    break;
  case Interior::TriggerableRamp:
    updateRampLight(it, light, index, elapsedMS);
    break;
  case Interior::TriggerableFlicker:
  case Interior::AmbientFlicker:
    updateFlickerLight(it, light, index, elapsedMS);
    break;
  default:
    return;
  }
  if (light.curState != oldState || light.curColor.red != oldColor.red ||
      light.curColor.green != oldColor.green || light.curColor.blue != oldColor.blue ||
      light.curColor.alpha != oldColor.alpha)
    installLight(detail, index);
}

namespace {
// The colour of a loop or ramp light at its current time: between its state and the next one
// (the first again after the last, over the rest of the duration).
ColorI interpolated(const Interior* it, const Interior::AnimatedLight& a, U32 state, U32 time) {
  const Interior::LightState& c = it->lightStates[a.stateIndex + state];
  const bool last = state + 1 >= a.stateCount;
  const Interior::LightState& n = it->lightStates[a.stateIndex + (last ? 0 : state + 1)];
  const U32 span = last ? a.duration - c.activeTime : n.activeTime - c.activeTime;
  // Before the first state's time (a first state later than 0) the colour is the first state's.
  const F32 t = time < c.activeTime ? 0.0f : F32(time - c.activeTime) / F32(span);
  return blend(c, n, t < 1.0f ? t : 1.0f);
}
}  // namespace

void InteriorInstance::updateLoopingLight(Interior* interior, LightInfo::Light& light, U32 index,
                                          U32 elapsed) {
  AssertFatal(index < interior->animatedLights.size(),
              "out of bounds array access in InteriorInstance::updateLoopingLight");
  const Interior::AnimatedLight& a = interior->animatedLights[index];
  light.curTime = (light.curTime + elapsed) % a.duration;
  light.curState = stateAt(interior, a, light.curTime);
  light.curColor = interpolated(interior, a, light.curState, light.curTime);
}

void InteriorInstance::updateRampLight(Interior* interior, LightInfo::Light& light, U32 index,
                                       U32 elapsed) {
  const Interior::AnimatedLight& a = interior->animatedLights[index];
  const U32 t = light.curTime + elapsed;
  light.curTime = t < a.duration ? t : a.duration;
  light.curState = stateAt(interior, a, light.curTime);
  if (light.curState + 1 < a.stateCount)
    light.curColor = interpolated(interior, a, light.curState, light.curTime);
  else
    light.curColor = stateColor(interior->lightStates[a.stateIndex + light.curState]);
}

void InteriorInstance::updateFlickerLight(Interior* interior, LightInfo::Light& light, U32 index,
                                          U32 elapsed) {
  const Interior::AnimatedLight& a = interior->animatedLights[index];
  light.curTime += elapsed;
  if (light.curTime < interior->lightStates[a.stateIndex + 1].activeTime)
    return;
  light.curTime = 0;
  const U32 r = U32(flickerRandom().randI(0, S32(a.duration)));
  light.curState = stateAt(interior, a, r);
  light.curColor = stateColor(interior->lightStates[a.stateIndex + light.curState]);
}
