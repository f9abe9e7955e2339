// The effects' C++ test fixture: the lighting tests' (a fresh sim and both scene graphs per test,
// the lighting system's table installed) with the particle engine up and the emitters' hooks
// installed, and datablocks declared from script.
#ifndef TESTS_SRC_FX_EFFECTTESTENV_H
#define TESTS_SRC_FX_EFFECTTESTENV_H

#include <string>

#include "../lighting/lightingTestEnv.h"
#include "console/console.h"
#include "console/simBase.h"
#include "fx/particleEmitter.h"
#include "game/objects/effectData.h"

class EffectTest : public LightingTest {
protected:
  void SetUp() override {
    LightingTest::SetUp();
    particleEmittersInstallHooks();  // emitter datablock fields resolve through them
    ParticleEngine::init();
  }
  void TearDown() override {
    LightingTest::TearDown();  // removes every emitter, which gives its particles back
    ParticleEngine::destroy();
    EffectHooks::install(nullptr);
    WindHooks::install(nullptr);
  }

  // The object `name` of class T after evaluating `text`, or null.
  template <class T> static T* declare(const char* name, const std::string& text) {
    Con::evaluate(text.c_str());
    T* block = nullptr;
    Sim::findObject(name, block);
    return block;
  }
  // The datablock `name` of class T (script class `className`) with `fields` and no category.
  template <class T>
  static T* datablock(const char* className, const char* name, const std::string& fields) {
    return declare<T>(name, std::string("datablock ") + className + "(" + name +
                                ") { category = \"\";" + fields + "};");
  }
};

#endif
