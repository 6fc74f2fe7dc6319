// What every window of the desktop program shares: the one OpenGL context, the Dear
// ImGui context set-up (fonts, style, SDL and OpenGL back ends) and picture textures.
#pragma once
#include <SDL.h>
#include <imgui.h>

#include <cstdint>

enum { UI_FONT_NORMAL = 0, UI_FONT_MONO = 1, UI_FONT_TITLE = 2, UI_FONT_SMALL = 3, UI_FONT_COUNT };

// The context of the main window; tool windows draw with it too (made current on
// their own window), so textures are shared by every window.
extern SDL_GLContext Ui_GLContext;
extern SDL_Window* Ui_MainWindow;

// A new ImGui context for `window`, with the program's fonts and style, left current.
ImGuiContext* Ui_CreateContext(SDL_Window* window);
// Shuts the back ends down and destroys the context (the GL context must be current).
void Ui_DestroyContext(ImGuiContext* context);
// Starts a frame of the current context for `window`.
void Ui_NewFrame(SDL_Window* window);
// Fonts of the current context: 15-pixel normal, 15-pixel fixed-pitch, 20-pixel bold
// fixed-pitch (titles), 13-pixel normal (dense dialogs).
ImFont* Ui_Font(int which);

// Creates *texture on first use and uploads width x height RGBA pixels (rows packed).
// The texture is exactly the picture's size; linear selects the filter.
void Ui_UploadTexture(unsigned* texture, const uint32_t* rgba, int width, int height, int linear);
void Ui_DeleteTexture(unsigned* texture);

// A window-sized ImGui window without decoration to lay controls out on, as the
// client area of a native window. End it with ImGui::End().
void Ui_BeginClientArea(const char* id, bool padding);
// A titled frame around a region, as a group box draws it.
void Ui_GroupBox(const char* title, float x, float y, float width, float height);
