// The debugger's windows as the Debug menu opens them (window_gb.cpp, window_gba.cpp)
// and their registration with the front end (window_menu.cpp).
#pragma once

void Debugger_OpenGBDisassembly();
void Debugger_OpenGBMemory();
void Debugger_OpenGBIO();
void Debugger_OpenGBPalette();
void Debugger_OpenGBSprites();
void Debugger_OpenGBMap();
void Debugger_OpenGBTiles();
void Debugger_OpenSGB();
void Debugger_CloseGBWindows();

void Debugger_OpenGBADisassembly();
void Debugger_OpenGBAMemory();
void Debugger_OpenGBAIO();
void Debugger_OpenGBAPalette();
void Debugger_OpenGBASprites();
void Debugger_OpenGBAMap();
void Debugger_OpenGBATiles();
void Debugger_CloseGBAWindows();

// Every debugger window of both machines (the shell calls it at ROM close when
// auto_close_debugger is set).
void Debugger_CloseAll();
