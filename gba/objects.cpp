// Objects, windows and colour effects (device logic being filled in).
#include "gba/objects.h"

GBA_LineLayers GBA_Layers;
GBA_WindowBounds GBA_Windows;

void GBA_BlendTablesInit() {}
void GBA_RenderObjects(int) {}
void GBA_RenderObjectsBitmap(int) {}
void GBA_ApplyWindows(int, bool, bool, bool) {}
void GBA_ComposeLine(uint16_t*) {}
