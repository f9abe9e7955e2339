// Senders of the groups whose state is set up elsewhere (texture environment, lights, material,
// fog). Until those are built each takes its dirty bits and records what it
// would have sent, so change detection and display-list masks work as they will; none writes
// a command.
#include <string.h>

#include "graphics/wiigl_local.h"

void wiiglUpdateLightColor() {
  memcpy(g_lastState.lights, g_state.lights, sizeof g_state.lights);
  g_lastState.material = g_state.material;
  g_dirty.word &= ~WIIGL_DIRTY_LIGHT_COLOR;
}

void wiiglUpdateLighting() {
  g_lastState.lightingEnabled = g_state.lightingEnabled;
  g_lastState.lightEnableMask = g_state.lightEnableMask;
  g_lastState.colorFromRegister = g_state.colorFromRegister;
  memcpy(g_lastState.currentColor, g_state.currentColor, sizeof g_state.currentColor);
  g_dirty.word &= ~(WIIGL_DIRTY_LIGHTING | WIIGL_DIRTY_MATERIAL0 | WIIGL_DIRTY_MATERIAL1);
}

void wiiglUpdateFog() {
  g_lastState.fogEnabled = g_state.fogEnabled;
  g_lastState.fog = g_state.fog;
  memcpy(g_lastState.fogColor, g_state.fogColor, 4);
  g_dirty.word &= ~WIIGL_DIRTY_FOG;
}

void wiiglUpdateLights() { g_dirty.unit[WIIGL_UNIT_LIGHT] &= (U8)~g_state.lightEnableMask; }

void wiiglUpdateTEV(const TWiiglDisplayList*) {
  g_dirty.unit[WIIGL_UNIT_TEV] &= (U8) ~((1u << g_state.textureUnitCount) - 1);
  g_dirty.word &= ~WIIGL_DIRTY_TEXTURE_2D;
}
