// The material list of a shape: the graphics layer's MaterialList (names, one texture each) plus,
// per material, a flag word, the indexes of the materials that serve as its reflectance, bump,
// detail and light maps (-1 none; a reflectance map equal to the material's own index means the
// reflectance is in its own texture's alpha), a detail-map scale and a reflection amount. The
// seven arrays always have the base list's length.
//
// Stored form inside a shape file (little-endian; V the version being read, TSShape::smReadVersion;
// the writer always writes the V25 form): U8 format 1, U32 count n, n names (length byte and
// characters; an IFL placeholder's name may be empty), then n-element arrays: flags (V >= 2, else
// wrap s and t), reflectance, bump and detail maps (V >= 5, else own index, -1, -1), light maps
// (V >= 25, else -1), detail scales (V >= 12, else 1.0), reflection amounts (V >= 21, else 1.0).
// A read refuses a count beyond the bytes left and a map index that is neither -1 nor a material.
#ifndef KALVO_SHAPES_TSMATERIALLIST_H
#define KALVO_SHAPES_TSMATERIALLIST_H

#include "core/tVector.h"
#include "graphics/materialList.h"
#include "platform/types.h"

class TSMaterialList : public MaterialList {
public:
  enum Flags : U32 {
    MaterialWrapS = 0x1,
    MaterialWrapT = 0x2,
    MaterialTranslucent = 0x4,
    MaterialAdditive = 0x8,
    MaterialSubtractive = 0x10,
    MaterialSelfIlluminating = 0x20,
    MaterialNoEnvironmentMap = 0x40,
    MaterialSingleMipLevel = 0x80,
    MaterialLegacyTranslucent = 0x100,  // set by the old-version reader; not read by the shape code
    MaterialAlphaTest = 0x200,
    MaterialIflPlaceholder = 0x08000000,
    MaterialIflFrame = 0x10000000,
    MaterialUsedAsDetailMap = 0x20000000,
    MaterialUsedAsBumpMap = 0x40000000,
    MaterialUsedAsReflectanceMap = 0x80000000,
    MaterialAuxiliaryMap = 0xE0000000,  // the three map-use bits: not a surface of its own
  };
  // The device's texture parameter asked about translucent textures: 0 when no texel has a
  // partial alpha, so the material is drawn alpha-tested instead of blended.
  enum { TextureHasPartialAlpha = 0x1010 };

  TSMaterialList();
  TSMaterialList(U32 count, const char** names, const U32* flags, const U32* reflectanceMaps,
                 const U32* bumpMaps, const U32* detailMaps, const F32* detailScales,
                 const F32* reflectionAmounts);
  TSMaterialList(U32 count, const char** names, const U32* flags, const U32* reflectanceMaps,
                 const U32* bumpMaps, const U32* detailMaps, const U32* lightMaps,
                 const F32* detailScales, const F32* reflectionAmounts);
  // A copy (names, texture handles and the seven arrays); a shape instance's private list.
  explicit TSMaterialList(const TSMaterialList* other);
  ~TSMaterialList() override;

  void load(U32 index, const char* path) override;
  void free() override;
  using MaterialList::load;

  bool read(Stream& stream);
  bool write(Stream& stream) const;

  void push_back(const char* name, U32 flags, U32 reflectanceMap = U32(-1),
                 U32 bumpMap = U32(-1), U32 detailMap = U32(-1), F32 detailScale = 1.0f,
                 F32 reflectionAmount = 1.0f, U32 lightMap = U32(-1));
  // Sizes the seven arrays without setting entries.
  void allocate(U32 n);
  // Material index takes the texture and the name pointer of material `from`; its flags stay.
  void remap(U32 index, U32 from);

  U32 getFlags(U32 index) const { return flagList[index]; }
  void setFlags(U32 index, U32 flags) { flagList[index] = flags; }
  bool hasEnvironmentMaps() const;
  TextureHandle* getReflectionMap(U32 index) { return mapOf(reflectanceMapList[index]); }
  TextureHandle* getBumpMap(U32 index) { return mapOf(bumpMapList[index]); }
  TextureHandle* getDetailMap(U32 index) { return mapOf(detailMapList[index]); }
  TextureHandle* getLightMap(U32 index) { return mapOf(lightMapList[index]); }
  F32 getReflectionAmount(U32 index) const { return reflectionAmountList[index]; }
  F32 getDetailMapScale(U32 index) const { return detailScaleList[index]; }
  bool reflectionInAlpha(U32 index) const { return reflectanceMapList[index] == index; }
  U32 getReflectanceMapIndex(U32 index) const { return reflectanceMapList[index]; }
  U32 getBumpMapIndex(U32 index) const { return bumpMapList[index]; }
  U32 getDetailMapIndex(U32 index) const { return detailMapList[index]; }
  U32 getLightMapIndex(U32 index) const { return lightMapList[index]; }

private:
  void setArrays(U32 count, const U32* flags, const U32* reflectanceMaps, const U32* bumpMaps,
                 const U32* detailMaps, const U32* lightMaps, const F32* detailScales,
                 const F32* reflectionAmounts);
  TextureHandle* mapOf(U32 index) {
    return index == U32(-1) || index >= size() ? nullptr : &getMaterial(index);
  }

  Vector<U32> flagList;
  Vector<U32> reflectanceMapList;
  Vector<U32> bumpMapList;
  Vector<U32> detailMapList;
  Vector<U32> lightMapList;
  Vector<F32> detailScaleList;
  Vector<F32> reflectionAmountList;
};

#endif
