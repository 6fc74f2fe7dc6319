/*
 * Shows the settings in a single window and applies them when it closes. ConfigDialog_Open copies
 * Config into the shared controls, draw edits that copy frame by frame, and closing hands it to
 * ConfigDialog_ApplyControls with a table of functions that carry out the changes. The palette
 * colour takes another path: the colour chooser writes it to Config at once, and cancelling writes
 * back the colour saved at opening. Closing therefore has to know how the window was left, which
 * draw records in cancelled before it asks for the close.
 */
#include "frontend/configdialog.h"

#include <algorithm>

#include "frontend/configdialog_logic.h"
#include "frontend/mainwindow.h"
#include "frontend/messagebox.h"
#include "frontend/toolwindow.h"
#include "frontend/ui.h"
#include "gb/gb.h"
#include "shell/config.h"
#include "shell/rom.h"

enum { DIALOG_WIDTH = 360, DIALOG_HEIGHT = 370 };

// Non-null means the window is open. ToolWindow_Open and ToolWindow_Close take its address so that
// they can set and clear it.
static ToolWindow* config_window;
static ConfigControls controls;
// Cancel (or Escape) closes without applying, and puts back the palette colour the
// window opened with (a colour chosen is taken at once).
static bool cancelled;
static uint8_t palette_opened_with[3];
static bool popup_open_last_frame;  // Escape and Enter belonged to a list or the colour chooser

// The colour chooser: the colour being edited and the custom colours, kept for the
// program's run.
static bool chooser_open_request;
// Components run from 0 to 1 as ImGui wants them, while Config holds bytes from 0 to 255.
static float chooser_colour[3];
static float custom_colours[16][3];
static int custom_next;

// The controls store positions in these lists, not the texts: frameskip "0" is index 1 because
// "Auto" comes first. The item counts are written out again at each labelled_combo call, so a
// longer list needs its count changed too.
static const char* const frameskip_items[] = {"Auto", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
static const char* const zoom_items[] = {"x1", "x2", "x3"};
static const char* const filter_items[] = {"Nearest", "Linear"};
static const char* const buffer_items[] = {"50", "100", "150", "200", "250"};
static const char* const hardware_items[] = {"Auto", "GB", "GBP", "SGB", "SGB2", "GBC", "GBA"};
static const char* const serial_items[] = {"None", "GBPrinter"};
static const char* const channel_names[CONFIG_CHANNEL_COUNT] = {"Ch1", "Ch2", "Ch3", "Ch4", "Fifo A", "Fifo B"};

static void combo(const char* id, int* index, const char* const* items, int count, float x, float y,
                  float width) {
  ImGui::SetCursorPos(ImVec2(x, y));
  ImGui::SetNextItemWidth(width);
  // An index outside the list would read past the items below. It becomes 0 in the controls
  // themselves, so the first item is also what OK applies.
  if (*index < 0 || *index >= count) *index = 0;
  if (ImGui::BeginCombo(id, items[*index])) {
    for (int i = 0; i < count; i++) {
      bool selected = i == *index;
      if (ImGui::Selectable(items[i], selected)) *index = i;
      if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
}

static void label(const char* text, float x, float y) {
  // Labels line up with the text inside the controls beside them.
  ImGui::SetCursorPos(ImVec2(x, y + ImGui::GetStyle().FramePadding.y));
  ImGui::TextUnformatted(text);
}

static void check(const char* text, bool* value, float x, float y) {
  ImGui::SetCursorPos(ImVec2(x, y));
  ImGui::Checkbox(text, value);
}

// A horizontal scroll bar: arrows step by one, a click on the track pages by 16, the
// thumb can be dragged.
static void volume_scroll_bar(float x, float y, float width) {
  float h = ImGui::GetFrameHeight();
  // Repeat makes a held arrow keep stepping. The track does not page repeatedly, because its
  // paging depends on IsItemActivated, which is true only in the frame the press begins.
  ImGui::PushButtonRepeat(true);
  ImGui::SetCursorPos(ImVec2(x, y));
  if (ImGui::ArrowButton("##volume_left", ImGuiDir_Left))
    controls.volume = ConfigDialog_ScrollVolume(controls.volume, VOLUME_LINE_LEFT);
  ImGui::SameLine(0, 0);
  // Each arrow is a square of the frame height, so with a width of 120 and a height of 19 the
  // track gets 82, and the thumb can travel 82 - 14 = 68.
  float track_w = width - 2 * h;
  ImVec2 track_min = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##volume_track", ImVec2(track_w, h));
  float thumb_w = 14;
  float span = track_w - thumb_w;
  // Kept between frames for the length of a drag: the distance from the thumb's left edge to the
  // mouse, or -1 when the press did not land on the thumb.
  static float grab_offset = -1;
  ImGuiIO& io = ImGui::GetIO();
  // The float span is multiplied first, so the division keeps its fraction.
  float thumb_x = track_min.x + span * controls.volume / VOLUME_MAX;
  // A press beside the thumb pages towards the mouse and leaves grab_offset at -1, so moving the
  // mouse afterwards does not drag. A press on the thumb changes nothing yet and only records
  // where it was taken.
  if (ImGui::IsItemActivated()) {
    float mx = io.MousePos.x;
    grab_offset = -1;
    if (mx < thumb_x)
      controls.volume = ConfigDialog_ScrollVolume(controls.volume, VOLUME_PAGE_LEFT);
    else if (mx > thumb_x + thumb_w)
      controls.volume = ConfigDialog_ScrollVolume(controls.volume, VOLUME_PAGE_RIGHT);
    else
      grab_offset = mx - thumb_x;
  } else if (ImGui::IsItemActive() && grab_offset >= 0 && span > 0) {
    // The reverse of the thumb_x formula. Subtracting the grab offset keeps the thumb from jumping
    // to the mouse: with a span of 100, a mouse 60 into the track and a grab 10 into the thumb,
    // the result is half of VOLUME_MAX.
    float pos = (io.MousePos.x - grab_offset - track_min.x) / span * VOLUME_MAX;
    int p = (int)(pos + 0.5f);
    // Dragging past either end gives values outside the range, which stop at 0 or VOLUME_MAX.
    controls.volume = p < 0 ? 0 : p > VOLUME_MAX ? VOLUME_MAX : p;
  }
  if (ImGui::IsItemFocused()) {
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Home)))
      controls.volume = ConfigDialog_ScrollVolume(controls.volume, VOLUME_LEFT_END);
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_End)))
      controls.volume = ConfigDialog_ScrollVolume(controls.volume, VOLUME_RIGHT_END);
  }
  // Worked out again because paging, dragging or a key may have changed the volume since; the
  // thumb would otherwise lag a frame.
  thumb_x = track_min.x + span * controls.volume / VOLUME_MAX;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(track_min, ImVec2(track_min.x + track_w, track_min.y + h),
                      ImGui::GetColorU32(ImGuiCol_ScrollbarBg));
  // The item tested is still the invisible track button, since drawing into the draw list submits
  // no item.
  ImU32 thumb_colour = ImGui::GetColorU32(ImGui::IsItemActive() ? ImGuiCol_ScrollbarGrabActive
                                          : ImGui::IsItemHovered() ? ImGuiCol_ScrollbarGrabHovered
                                                                   : ImGuiCol_ScrollbarGrab);
  draw->AddRectFilled(ImVec2(thumb_x, track_min.y + 1), ImVec2(thumb_x + thumb_w, track_min.y + h - 1),
                      thumb_colour);
  ImGui::SameLine(0, 0);
  if (ImGui::ArrowButton("##volume_right", ImGuiDir_Right))
    controls.volume = ConfigDialog_ScrollVolume(controls.volume, VOLUME_LINE_RIGHT);
  ImGui::PopButtonRepeat();
}

static void palette_swatch() {
  ImVec2 origin = ImGui::GetWindowPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImU32 fill = IM_COL32(Config.gb_palette[0], Config.gb_palette[1], Config.gb_palette[2], 255);
  ImVec2 a(origin.x + SWATCH_LEFT, origin.y + SWATCH_TOP);
  // The added 1 makes SWATCH_RIGHT and SWATCH_BOTTOM the last coordinates inside the swatch.
  ImVec2 b(origin.x + SWATCH_RIGHT + 1, origin.y + SWATCH_BOTTOM + 1);
  draw->AddRectFilled(a, b, fill);
  draw->AddRect(a, b, IM_COL32(0, 0, 0, 255));
  // The click is tested against the rectangle itself, whatever control is around it.
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) {
    ImVec2 m = ImGui::GetIO().MousePos;
    // Only a request: colour_chooser, called later in the same frame, loads the current colour and
    // opens the popup.
    if (ConfigDialog_SwatchHit((int)(m.x - origin.x), (int)(m.y - origin.y))) chooser_open_request = true;
  }
}

static void colour_chooser() {
  if (chooser_open_request) {
    chooser_open_request = false;
    // Loaded only on opening, so later frames keep the user's edits, and a colour abandoned with
    // Cancel is gone the next time.
    for (int i = 0; i < 3; i++) chooser_colour[i] = Config.gb_palette[i] / 255.0f;
    ImGui::OpenPopup("Color");
  }
  ImGui::SetNextWindowPos(ImVec2(4, 4));
  ImGui::SetNextWindowSize(ImVec2(DIALOG_WIDTH - 8, DIALOG_HEIGHT - 8));
  if (!ImGui::BeginPopupModal("Color", nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove))
    return;
  ImGui::SetNextItemWidth(200);
  ImGui::ColorPicker3("##picker", chooser_colour,
                      ImGuiColorEditFlags_NoSidePreview | ImGuiColorEditFlags_DisplayRGB |
                          ImGuiColorEditFlags_InputRGB | ImGuiColorEditFlags_NoAlpha);
  ImGui::SameLine();
  ImGui::BeginGroup();
  ImGui::TextUnformatted("Custom colors:");
  for (int i = 0; i < 16; i++) {
    // All sixteen buttons share one label, so the index is what tells their ids apart.
    ImGui::PushID(i);
    // Starts a new row at 4, 8 and 12, giving four rows of four.
    if (i % 4) ImGui::SameLine(0, 4);
    const float* c = custom_colours[i];
    if (ImGui::ColorButton("##custom", ImVec4(c[0], c[1], c[2], 1), ImGuiColorEditFlags_NoTooltip, ImVec2(22, 22)))
      for (int k = 0; k < 3; k++) chooser_colour[k] = c[k];
    ImGui::PopID();
  }
  if (ImGui::Button("Add to Custom")) {
    for (int k = 0; k < 3; k++) custom_colours[custom_next][k] = chooser_colour[k];
    // The slots are filled in turn, so a seventeenth colour replaces the first.
    custom_next = (custom_next + 1) % 16;
  }
  ImGui::ColorButton("##new", ImVec4(chooser_colour[0], chooser_colour[1], chooser_colour[2], 1),
                     ImGuiColorEditFlags_NoTooltip, ImVec2(100, 30));
  ImGui::EndGroup();
  ImGui::SetCursorPos(ImVec2(ImGui::GetWindowWidth() - 150, ImGui::GetWindowHeight() - 32));
  if (ImGui::Button("OK", ImVec2(64, 0))) {
    uint8_t rgb[3];
    for (int k = 0; k < 3; k++) {
      // Limited to 0 to 1 before the conversion, so the result fits a byte: 1 gives 255.5, cut to
      // 255, and 0.5 gives 128.
      float v = chooser_colour[k] < 0 ? 0 : chooser_colour[k] > 1 ? 1 : chooser_colour[k];
      rgb[k] = (uint8_t)(v * 255.0f + 0.5f);
    }
    // Taken at once; a running GB game shows it from its next load.
    Config_SetGBPalette(rgb[0], rgb[1], rgb[2]);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(64, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// A label and a drop-down list beside it, the list reaching to `right`.
static void labelled_combo(const char* text, const char* id, int* index, const char* const* items, int count,
                           float x, float column, float y, float right) {
  label(text, x, y);
  combo(id, index, items, count, column, y, right - column);
}

static float text_width(const char* text) { return ImGui::CalcTextSize(text).x; }

static void draw(ToolWindow*) {
  // Pushed before any text_width call, because the columns are measured in the current font.
  ImGui::PushFont(Ui_Font(UI_FONT_SMALL));
  const float row = 22, gap = 6;

  // General: 5..177
  Ui_GroupBox("General", 5, 5, 172, 185);
  // The lists start after the widest label: if that is 80 wide, the column is 13 + 80 + 6 = 99 and
  // each list is 169 - 99 = 70 wide.
  float column = 13 + std::max({text_width("Frameskip:"), text_width("Screen Zoom:"),
                                text_width("Opengl Filter:")}) + gap;
  labelled_combo("Frameskip:", "##frameskip", &controls.frameskip_index, frameskip_items, 11, 13, column, 27,
                 169);
  labelled_combo("Screen Zoom:", "##zoom", &controls.zoom_index, zoom_items, 3, 13, column, 27 + row, 169);
  check("Show Debug Messages", &controls.debug_messages, 13, 27 + 2 * row);
  check("Load from Boot ROM", &controls.boot_rom, 13, 27 + 3 * row);
  check("High Performance Timer", &controls.high_performance_timer, 13, 27 + 4 * row);
  labelled_combo("Opengl Filter:", "##filter", &controls.filter_index, filter_items, 2, 13, column,
                 27 + 5 * row, 169);
  check("Auto Close Debugger", &controls.auto_close_debugger, 13, 27 + 6 * row);

  // Sound: 183..355
  Ui_GroupBox("Sound", 183, 5, 172, 185);
  labelled_combo("Buffer lenght (ms):", "##buffer", &controls.buffer_index, buffer_items, 5, 191,
                 191 + text_width("Buffer lenght (ms):") + gap, 27, 347);
  label("Volume:", 191, 27 + row);
  float bar_x = 191 + text_width("Volume:") + gap;
  volume_scroll_bar(bar_x, 27 + row, 347 - bar_x);
  label("Channel Enable:", 191, 27 + 2 * row);
  // Two channels to a row, from the fourth row on: index 5 lands at x 191 + 79 = 270 and y 27 + 5
  // * 22 = 137.
  for (int i = 0; i < CONFIG_CHANNEL_COUNT; i++)
    check(channel_names[i], &controls.channels[i], 191 + (i % 2) * 79, 27 + (3 + i / 2) * row);
  check("Mute Sound", &controls.mute, 191, 27 + 6 * row);

  // Gameboy: 5..225
  Ui_GroupBox("Gameboy", 5, 195, 220, 170);
  column = 13 + std::max(text_width("Hardware type:"), text_width("Serial device:")) + gap;
  labelled_combo("Hardware type:", "##hardware", &controls.hardware_index, hardware_items, 7, 13, column, 217,
                 217);
  labelled_combo("Serial device:", "##serial", &controls.serial_index, serial_items, 2, 13, column, 217 + row,
                 217);
  check("Enable Blur", &controls.blur, 13, 217 + 2 * row);
  check("Real Colors", &controls.real_colors, 13, 217 + 3 * row);
  label("GB Palette:", 11, SWATCH_TOP);
  palette_swatch();

  // Drawn empty: the GBA has no settings of its own here. Below it, the buttons.
  Ui_GroupBox("Gameboy Advance", 231, 195, 124, 134);
  bool popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
  // The previous frame counts as well, because the key that closes a popup may already have closed
  // it by the time this is read, and would then close the whole dialog.
  bool keys_free = !popup_open && !popup_open_last_frame;
  ImGui::SetCursorPos(ImVec2(231, 337));
  bool ok = ImGui::Button("OK", ImVec2(60, 0)) ||
            (keys_free && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false)));
  ImGui::SetCursorPos(ImVec2(295, 337));
  bool cancel = ImGui::Button("Cancel", ImVec2(60, 0)) ||
                (keys_free && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false));
  // Runs after the dialog has read its keys, so an Escape that closes the chooser here still found
  // popup_open true above.
  colour_chooser();
  // Tested again to include a chooser opened in this very frame.
  popup_open_last_frame = popup_open || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
  ImGui::PopFont();
  if (ok || cancel) {
    // OK wins if both occur in one frame. The flag is set before the close because closing reads
    // it.
    cancelled = cancel && !ok;
    ToolWindow_Close(&config_window);
  }
}

// The main window's side of applying.
static void resize_for_zoom(int zoom) {
  MainWindow_SetZoom(zoom);
  MainWindow_FitRunningMachine();
}
static void set_serial_device(int device) {
  // Setting the device empties the printer; an unchanged choice keeps a page in progress.
  if (device == Config.serial_device) return;
  Config.serial_device = device;
  GB_SerialSetDevice(device);
}
// Small setters like these give ConfigApplyOps a function for each setting; nothing reaches Config
// until ConfigDialog_ApplyControls calls them.
static void set_blur(int on) { Config.enable_blur = on; }
static void set_real_colors(int on) { Config.real_colors = on; }
static void set_mute(int on) { Config.sound_mute = on; }
static void restart_message() {
  MessageBox_Show("Please, close Brindlecast for all the parameters to be set to their new values.",
                  "Configuration", MESSAGEBOX_INFORMATION, MainWindow_SDLWindow());
}
static void write_config() { Config_Write(); }

// OK, Enter and the window's close button apply; Cancel and Escape do not.
static void closing(ToolWindow*) {
  // Matched by position with the members of ConfigApplyOps. Several functions share the same
  // signature, so swapping two of them would compile and set the wrong option.
  static const ConfigApplyOps ops = {resize_for_zoom, set_serial_device, set_blur,    set_real_colors,
                                     set_mute,        restart_message,   write_config};
  if (cancelled)
    Config_SetGBPalette(palette_opened_with[0], palette_opened_with[1], palette_opened_with[2]);
  else
    ConfigDialog_ApplyControls(controls, ops);
  // The window's own close button sets no flag, so it must find false here to count as applying.
  cancelled = false;
}

void ConfigDialog_Open() {
  // A second request raises the open window and returns before the loading below, which would
  // throw away edits not yet applied.
  if (config_window) {
    ToolWindow_Raise(config_window);
    return;
  }
  controls = ConfigDialog_LoadControls();
  cancelled = false;
  popup_open_last_frame = false;
  // Saved when the dialog opens, not the chooser, so one Cancel undoes any number of colours
  // chosen in between.
  for (int i = 0; i < 3; i++) palette_opened_with[i] = Config.gb_palette[i];
  static const ToolWindowDesc desc = {"Configuration", DIALOG_WIDTH, DIALOG_HEIGHT, draw, nullptr, closing,
                                      TOOLWINDOW_NO_PADDING, nullptr};
  // Comes last, so the first draw finds the controls loaded and the flags cleared.
  ToolWindow_Open(&config_window, &desc);
}

