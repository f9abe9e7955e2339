// The effect datablocks named by shape datablocks, their pointer types, and the hook record
// (effectData.h).
#include "game/objects/effectData.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/dataBlockPtrType.h"

IMPLEMENT_CO_DATABLOCK_V1(ExplosionData);
IMPLEMENT_CO_DATABLOCK_V1(DebrisData);
IMPLEMENT_CO_DATABLOCK_V1(ProjectileData);
IMPLEMENT_CO_DATABLOCK_V1(SplashData);

namespace WaterHooks {
const Table* gTable = nullptr;
}
namespace PhysicalZoneHooks {
const Table* gTable = nullptr;
}
namespace EffectHooks {
const Table* gTable = nullptr;
}
namespace DebrisHooks {
const Table* gTable = nullptr;
}
namespace WindHooks {
const Table* gTable = nullptr;
}

S32 TypeExplosionDataPtr = -1;
S32 TypeDebrisDataPtr = -1;
static DataBlockPtrType<ExplosionData> sTypeExplosion(&TypeExplosionDataPtr,
                                                      "TypeExplosionDataPtr", "ExplosionData");
static DataBlockPtrType<DebrisData> sTypeDebris(&TypeDebrisDataPtr, "TypeDebrisDataPtr",
                                                "DebrisData");
S32 TypeProjectileDataPtr = -1;
static DataBlockPtrType<ProjectileData> sTypeProjectile(&TypeProjectileDataPtr,
                                                        "TypeProjectileDataPtr", "ProjectileData");
S32 TypeSplashDataPtr = -1;
static DataBlockPtrType<SplashData> sTypeSplash(&TypeSplashDataPtr, "TypeSplashDataPtr",
                                                "SplashData");
