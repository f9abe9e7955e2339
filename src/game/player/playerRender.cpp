// Player view, rendering, sounds and water: footstep and landing sounds (player.h). Client
// only; every sound plays once at the player's transform.
#include "game/player/player.h"
#include "graphics/materialPropertyMap.h"
#include "scene/sceneContainer.h"
#include "sound/audio.h"
#include "terrain/terrainBlock.h"

namespace {

constexpr U32 kImpactTerrainType = 0x4;
constexpr U32 kProbeMask = kImpactTerrainType | InteriorObjectType | VehicleObjectType;

// Surface kinds of the material property map's "sound:" entries.
enum SoundKind : S32 { KindSoft, KindHard, KindMetal, KindSnow };

// The sound slot of a kind: first of the four kinds starting at `soft`, hard for any other.
U32 kindSound(S32 kind, U32 soft) {
  return kind >= KindSoft && kind <= KindSnow ? soft + U32(kind) : soft + KindHard;
}

}  // namespace

void Player::playFootstepSound(bool leftFoot, S32 kind) {
  if (!mDataBlock)
    return;
  const MatrixF& at = getTransform();
  AudioProfile* const* sound = mDataBlock->sound;
  const F32 coverage = mWaterCoverage;
  if (coverage == 0.0f) {
    alxPlay(sound[kindSound(kind, PlayerData::FootSoft)], &at);
  } else if (coverage < mDataBlock->footstepSplashHeight) {
    alxPlay(sound[PlayerData::FootShallowSplash], &at);
  } else if (coverage < 1.0f) {
    alxPlay(sound[PlayerData::FootWading], &at);
  } else if (leftFoot) {
    alxPlay(sound[PlayerData::FootUnderWater], &at);
    alxPlay(sound[PlayerData::FootBubbles], &at);
  }
}

void Player::playImpactSound() {
  mImpactSoundPending = 0;
  if (!mDataBlock || mWaterCoverage != 0.0f)
    return;
  Point3F probe;
  getTransform().mulP(Point3F(mDataBlock->decalOffset, 0, 0), &probe);
  RayInfo ray;
  if (!gClientContainer.castRay(probe + Point3F(0, 0, 0.01f), probe - Point3F(0, 0, 2.0f),
                                kProbeMask, &ray))
    return;
  S32 kind = -1;
  const U32 type = ray.object ? ray.object->getTypeMask() : 0;
  if (type & kImpactTerrainType) {
    MaterialPropertyMap* map = nullptr;
    Sim::findObject("MaterialPropertyMap", map);
    TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(ray.object);
    const MaterialPropertyMap::MapEntry* entry =
        map && terrain ? map->getMapEntryFromIndex(terrain->getMaterialPropertyIndex(0))
                       : nullptr;
    if (entry)
      kind = entry->sound;
  } else if (type & VehicleObjectType) {
    kind = KindMetal;
  }
  alxPlay(mDataBlock->sound[kindSound(kind, PlayerData::ImpactSoft)], &getTransform());
}
