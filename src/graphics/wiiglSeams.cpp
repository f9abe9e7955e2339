// The sender of the texture environment: until it is built it takes its dirty bits, so change
// detection and display-list masks work as they will; it writes no command.
#include <string.h>

#include "graphics/wiigl_local.h"

void wiiglUpdateTEV(const TWiiglDisplayList*) {
  g_dirty.unit[WIIGL_UNIT_TEV] &= (U8) ~((1u << g_state.textureUnitCount) - 1);
  g_dirty.word &= ~WIIGL_DIRTY_TEXTURE_2D;
}
