/*
 * Sets up and drives the Dear ImGui contexts that share one OpenGL context, and offers the drawing
 * helpers used inside them. A context made by Ui_CreateContext goes through Ui_NewFrame, then
 * usually Ui_BeginClientArea and the controls, until Ui_DestroyContext ends it. The functions work
 * on whichever ImGui or OpenGL context is current, so the caller must select the right one first.
 */
#include "frontend/ui.h"

#include <SDL_opengl.h>
#include <imgui_impl_opengl2.h>
#include <imgui_impl_sdl.h>
#include <sys/stat.h>

// Must be set before the first Ui_CreateContext, which hands it to the SDL back end.
SDL_GLContext Ui_GLContext;
SDL_Window* Ui_MainWindow;

// Indexed by the UI_FONT_ constants, in step with font_sizes below.
static const char* const font_files[UI_FONT_COUNT] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};
static const float font_sizes[UI_FONT_COUNT] = {15.0f, 15.0f, 20.0f, 13.0f};

static bool file_exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Adds exactly one font per role, in order, so that a font's position in the atlas equals its
// UI_FONT_ constant; Ui_Font relies on this.
static void add_fonts(ImGuiIO& io) {
  for (int i = 0; i < UI_FONT_COUNT; i++) {
    ImFont* font = nullptr;
    // ImGui asserts when a font file cannot be opened, so its presence is checked first.
    if (file_exists(font_files[i])) font = io.Fonts->AddFontFromFileTTF(font_files[i], font_sizes[i]);
    if (!font) {
      // Without the DejaVu fonts the built-in bitmap font serves every role.
      ImFontConfig config;
      config.SizePixels = 13.0f;
      io.Fonts->AddFontDefault(&config);
    }
  }
}

// Style belongs to the current ImGui context, so it is applied anew to each one.
static void set_style() {
  ImGui::StyleColorsDark();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0.0f;
  style.WindowBorderSize = 0.0f;
  style.FramePadding = ImVec2(4, 2);
  style.ItemSpacing = ImVec2(6, 4);
  style.DisplaySafeAreaPadding = ImVec2(0, 0);
  style.PopupRounding = 0.0f;
  style.ScrollbarRounding = 0.0f;
}

ImGuiContext* Ui_CreateContext(SDL_Window* window) {
  ImGuiContext* context = ImGui::CreateContext();
  // GetIO, the style and both back ends act on the current context, so this comes before them.
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // window layout is the program's, nothing to remember
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  add_fonts(io);
  set_style();
  ImGui_ImplSDL2_InitForOpenGL(window, Ui_GLContext);
  ImGui_ImplOpenGL2_Init();
  return context;
}

// The back ends keep their state in the context and must shut down while it still exists.
// Afterwards no ImGui context is current.
void Ui_DestroyContext(ImGuiContext* context) {
  if (!context) return;
  ImGui::SetCurrentContext(context);
  ImGui_ImplOpenGL2_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(context);
}

void Ui_NewFrame(SDL_Window* window) {
  // The pointer's shape is the business of the window under it; the others leave it be.
  ImGuiIO& io = ImGui::GetIO();
  // Set before the SDL back end's new-frame call, which reads this flag when it updates the
  // cursor.
  if (SDL_GetMouseFocus() == window)
    io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
  else
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  ImGui_ImplOpenGL2_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  // The back end reads the pointer through SDL's global mouse state, which X11 caches
  // until a raw device motion arrives, so warped or synthetic pointer moves would not
  // show. SDL's per-window state follows every motion event.
  if (SDL_GetMouseFocus() == window) {
    // Comes after the back end, which would overwrite the position, and before ImGui::NewFrame,
    // which consumes it. The coordinates are relative to the focused window, hence the focus test.
    int x, y;
    SDL_GetMouseState(&x, &y);
    io.MousePos = ImVec2((float)x, (float)y);
  }
  ImGui::NewFrame();
}

// An index out of range gets the first font, the normal one.
ImFont* Ui_Font(int which) {
  ImGuiIO& io = ImGui::GetIO();
  if (which < 0 || which >= io.Fonts->Fonts.Size) return io.Fonts->Fonts[0];
  return io.Fonts->Fonts[which];
}

void Ui_UploadTexture(unsigned* texture, const uint32_t* rgba, int width, int height, int linear) {
  // Zero means no texture yet; OpenGL never hands out that name.
  if (!*texture) {
    GLuint t = 0;
    glGenTextures(1, &t);
    *texture = t;
  }
  glBindTexture(GL_TEXTURE_2D, *texture);
  // Only level 0 is uploaded, and OpenGL's default minifying filter needs mipmaps, so the filter
  // must be set.
  GLint filter = linear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Pixel-store settings persist in the shared context, so they are set to packed rows here.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // Storage is specified anew each time, so the size may change between calls. Bytes lie in memory
  // as R, G, B, A.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void Ui_DeleteTexture(unsigned* texture) {
  if (*texture) {
    GLuint t = *texture;
    glDeleteTextures(1, &t);
  }
  *texture = 0;
}

void Ui_BeginClientArea(const char* id, bool padding) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  // Begin reads the padding, so it can be popped right after and does not reach nested windows.
  if (!padding) ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
  if (!padding) ImGui::PopStyleVar();
}

// Only draws; the layout cursor does not move. Coordinates count from the window's top-left
// corner.
void Ui_GroupBox(const char* title, float x, float y, float width, float height) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImVec2 origin = ImGui::GetWindowPos();
  float text_h = ImGui::GetFontSize();
  ImVec2 text_size = ImGui::CalcTextSize(title);
  ImU32 line = ImGui::GetColorU32(ImGuiCol_Border);
  float top = origin.y + y + text_h * 0.5f;
  float left = origin.x + x, right = origin.x + x + width, bottom = origin.y + y + height;
  // The top line runs through the middle of the title and leaves a gap for it. With left at 10 and
  // a title 100 wide, the gap is 18 to 122 and the text 20 to 120.
  float gap_start = left + 8, gap_end = left + 12 + text_size.x;
  draw->AddLine(ImVec2(left, top), ImVec2(gap_start, top), line);
  draw->AddLine(ImVec2(gap_end, top), ImVec2(right, top), line);
  draw->AddLine(ImVec2(left, top), ImVec2(left, bottom), line);
  draw->AddLine(ImVec2(right, top), ImVec2(right, bottom), line);
  draw->AddLine(ImVec2(left, bottom), ImVec2(right, bottom), line);
  draw->AddText(ImVec2(gap_start + 2, origin.y + y), ImGui::GetColorU32(ImGuiCol_Text), title);
}
