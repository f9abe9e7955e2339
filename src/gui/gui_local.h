// Internal to src/gui.
#ifndef KALVO_GUI_GUI_LOCAL_H
#define KALVO_GUI_GUI_LOCAL_H

// Lets dynamic textures measure and render controls (guiRender.cpp); the canvas installs it.
void guiInstallDynamicTextureHooks();

#endif
