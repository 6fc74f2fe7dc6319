// What each emulated button and program key is bound to: one keyboard key (a
// virtual-key code of frameloop.h) and up to two game-controller inputs each. The
// frame loop asks Input_ActionHeld; the front end fills the controller table and the
// Controls dialog edits the bindings. Names are what the second settings file keeps.
#pragma once
#include <string>

enum InputAction {
  INPUT_A,
  INPUT_B,
  INPUT_SELECT,
  INPUT_START,
  INPUT_RIGHT,
  INPUT_LEFT,
  INPUT_UP,
  INPUT_DOWN,
  INPUT_R,  // GBA only
  INPUT_L,  // GBA only
  INPUT_FAST_FORWARD,
  INPUT_SCREENSHOT,
  INPUT_PAUSE,
  INPUT_REWIND,         // held: the game runs backwards
  INPUT_FRAME_ADVANCE,  // pauses, then steps one frame per press
  INPUT_SAVE_STATE,     // into slot INPUT_STATE_SLOT (as Ctrl+1)
  INPUT_LOAD_STATE,     // from that slot (as Alt+1)
  INPUT_ACTION_COUNT,
};
enum { INPUT_FIRST_PROGRAM_KEY = INPUT_FAST_FORWARD };
enum { INPUT_STATE_SLOT = 1 };  // the slot the bindable state keys use

// Controller inputs: the buttons in the order of SDL's game controller buttons, then
// each axis direction. PAD_NONE (0) binds nothing.
enum PadInput {
  PAD_NONE = 0,
  PAD_BUTTON_FIRST = 1,  // a, b, x, y, back, guide, start, leftstick, rightstick,
  PAD_BUTTON_COUNT = 15, // leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright
  PAD_AXIS_FIRST = PAD_BUTTON_FIRST + PAD_BUTTON_COUNT,  // axis a: -a at +2a, +a at +2a+1
  PAD_AXIS_COUNT = 6,    // leftx, lefty, rightx, righty, lefttrigger, righttrigger
  PAD_INPUT_COUNT = PAD_AXIS_FIRST + 2 * PAD_AXIS_COUNT,
};
inline constexpr int Pad_Button(int sdl_button) { return PAD_BUTTON_FIRST + sdl_button; }
inline constexpr int Pad_Axis(int sdl_axis, bool positive) { return PAD_AXIS_FIRST + 2 * sdl_axis + (positive ? 1 : 0); }
// How far a stick must move (of 32767) before its direction counts as held.
enum { PAD_AXIS_DEAD_ZONE = 12000 };

enum { INPUT_PADS_PER_ACTION = 2 };
struct InputBinding {
  int vkey;                        // 0 = no key
  int pad[INPUT_PADS_PER_ACTION];  // PadInput, PAD_NONE = unused
};
extern InputBinding Input_Bindings[INPUT_ACTION_COUNT];
const InputBinding& Input_DefaultBinding(int action);
void Input_ResetBindings();

// Set by the front end from every connected controller (1 = held), and the inputs
// that went down since the start of the frame loop's last event pump.
extern int Input_PadHeld[PAD_INPUT_COUNT];
extern int Input_PadPressed[PAD_INPUT_COUNT];
void Input_PadReleaseAll();

int Input_ActionHeld(int action);
int Input_ActionPressed(int action);  // went down since the last pump (key or pad)

// Display and file names: "A", "Fast forward"; "key_a"-style setting names are built
// from Input_ActionId ("a", "fast_forward").
const char* Input_ActionName(int action);
const char* Input_ActionId(int action);
// "X", "F12", "Space", "Keypad 8"; "" for 0. Input_VKeyFromName gives 0 for no match.
std::string Input_VKeyName(int vkey);
int Input_VKeyFromName(const std::string& name);
// SDL's names: "a", "dpup", "leftshoulder", "-leftx", "+righttrigger"; "" for PAD_NONE.
const char* Input_PadName(int pad);
int Input_PadFromName(const std::string& name);

// The other action already using the same key (or, with pad >= 0, the same controller
// input) as `action`, or -1. GB/GBA buttons and program keys share one space.
int Input_KeyConflict(int action);
int Input_PadConflict(int action, int slot);
