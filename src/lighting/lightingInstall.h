// The lighting system's entries in the hook tables of the layers below it, installed by the
// shell's start-up (ShellStartup::sceneGraphsCreate). Each table is filled in one place.
#ifndef KALVO_LIGHTING_LIGHTINGINSTALL_H
#define KALVO_LIGHTING_LIGHTINGINSTALL_H

// The game's and the 3D views' relight (SceneLightingHooks, game/sceneLightingHooks.h).
void lightingInstallRelightHooks();
// The interiors' whole table (InteriorLightingHooks, interior/interiorLightingHooks.h): the
// relight after the light-map textures return and the detail-map entries.
void lightingInstallInteriorHooks();

#endif
