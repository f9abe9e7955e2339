// The effect datablocks named by shape datablocks, their pointer types, and the hook record
// (effectData.h).
#include "game/objects/effectData.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/dataBlockPtrType.h"

IMPLEMENT_CO_DATABLOCK_V1(DebrisData);
IMPLEMENT_CO_DATABLOCK_V1(ProjectileData);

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

// Registered by the explosions (fx/explosion.cpp), whose class it names; the id lives here for
// the shape datablocks' fields.
S32 TypeExplosionDataPtr = -1;
S32 TypeDebrisDataPtr = -1;
static DataBlockPtrType<DebrisData> sTypeDebris(&TypeDebrisDataPtr, "TypeDebrisDataPtr",
                                                "DebrisData");
S32 TypeProjectileDataPtr = -1;

namespace {

// The emitter datablocks are the particle emitters' (above this layer): a field holding one is
// set through EffectHooks::asEmitterData (without the table no object is one) and shown by the
// datablock's name, or its id when it has none, "" when null. The messages are those of the
// other datablock pointer types.
class EmitterDataPtrType final : public ConsoleBaseType {
public:
  EmitterDataPtrType()
      : ConsoleBaseType(S32(sizeof(ParticleEmitterData*)), &TypeParticleEmitterDataPtr,
                        "TypeParticleEmitterDataPtr") {}
  void setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) override {
    if (argc > 1) {
      Con::printf("Cannot set multiple args to a single pointer.");
      return;
    }
    ParticleEmitterData** slot = static_cast<ParticleEmitterData**>(data);
    *slot = nullptr;
    if (argc < 1 || !argv[0] || !argv[0][0])
      return;
    *slot = EffectHooks::asEmitterData(Sim::findObject(argv[0]));
    if (!*slot)
      Con::printf("Object '%s' is not a member of the '%s' data block class", argv[0],
                  "ParticleEmitterData");
  }
  const char* getData(void* data, const EnumTable*, BitSet32) override {
    // A SimObject first in its single chain of bases, as the image packets use it.
    SimObject* block = reinterpret_cast<SimObject*>(*static_cast<ParticleEmitterData**>(data));
    char* buffer = Con::getReturnBuffer(256);
    const char* text = !block ? "" : block->getName() ? block->getName() : block->getIdString();
    dSprintf(buffer, 256, "%s", text);
    return buffer;
  }
  const char* getTypeClassName() override { return "ParticleEmitterData"; }
  bool isDatablock() override { return true; }
};

}  // namespace

S32 TypeParticleEmitterDataPtr = -1;
static EmitterDataPtrType sTypeEmitter;
static DataBlockPtrType<ProjectileData> sTypeProjectile(&TypeProjectileDataPtr,
                                                        "TypeProjectileDataPtr", "ProjectileData");
S32 TypeSplashDataPtr = -1;
