/*
 * Maps actions to one key and up to two controller inputs each, and answers whether an action is
 * held or was just pressed. A constant table supplies the ids, display names and defaults;
 * Input_Bindings is the editable copy that the queries read, together with the key tables and the
 * controller tables defined here. Further functions turn keys and controller inputs into names and
 * back, and look for two actions sharing one input.
 */
#include "shell/bindings.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "shell/frameloop.h"

// Both tables are indexed by PadInput; entry 0 stands for PAD_NONE and is never consulted.
int Input_PadHeld[PAD_INPUT_COUNT];
int Input_PadPressed[PAD_INPUT_COUNT];

struct ActionInfo {
  const char* id;
  const char* name;
  InputBinding defaults;
};

// SDL's button numbers, spelled out so the shell needs no SDL header.
enum { SDLB_A, SDLB_B, SDLB_X, SDLB_Y, SDLB_BACK, SDLB_GUIDE, SDLB_START, SDLB_LEFTSTICK, SDLB_RIGHTSTICK,
       // The order must stay that of SDL, since Pad_Button only adds 1: SDLB_DPRIGHT is 14 and
       // becomes input 15, the last button.
       SDLB_LEFTSHOULDER, SDLB_RIGHTSHOULDER, SDLB_DPUP, SDLB_DPDOWN, SDLB_DPLEFT, SDLB_DPRIGHT };
// Each axis takes two inputs after the 15 buttons: Pad_Axis(SDLA_LEFTX, false) is 16 and
// Pad_Axis(SDLA_LEFTX, true) is 17.
enum { SDLA_LEFTX, SDLA_LEFTY, SDLA_RIGHTX, SDLA_RIGHTY, SDLA_TRIGGERLEFT, SDLA_TRIGGERRIGHT };

// The rows must follow the order of InputAction, because the action number is the index. VKEY_F1 +
// 11 is F12.
static const ActionInfo actions[INPUT_ACTION_COUNT] = {
    {"a", "A", {VKey_Letter('X'), {Pad_Button(SDLB_A), PAD_NONE}}},
    {"b", "B", {VKey_Letter('Z'), {Pad_Button(SDLB_B), PAD_NONE}}},
    {"select", "Select", {VKEY_SHIFT, {Pad_Button(SDLB_BACK), PAD_NONE}}},
    {"start", "Start", {VKEY_RETURN, {Pad_Button(SDLB_START), PAD_NONE}}},
    {"right", "Right", {VKEY_RIGHT, {Pad_Button(SDLB_DPRIGHT), Pad_Axis(SDLA_LEFTX, true)}}},
    {"left", "Left", {VKEY_LEFT, {Pad_Button(SDLB_DPLEFT), Pad_Axis(SDLA_LEFTX, false)}}},
    {"up", "Up", {VKEY_UP, {Pad_Button(SDLB_DPUP), Pad_Axis(SDLA_LEFTY, false)}}},
    {"down", "Down", {VKEY_DOWN, {Pad_Button(SDLB_DPDOWN), Pad_Axis(SDLA_LEFTY, true)}}},
    {"r", "R (GBA)", {VKey_Letter('S'), {Pad_Button(SDLB_RIGHTSHOULDER), PAD_NONE}}},
    {"l", "L (GBA)", {VKey_Letter('A'), {Pad_Button(SDLB_LEFTSHOULDER), PAD_NONE}}},
    {"fast_forward", "Fast forward", {VKEY_SPACE, {Pad_Axis(SDLA_TRIGGERRIGHT, true), PAD_NONE}}},
    {"screenshot", "Screenshot", {VKEY_F1 + 11, {PAD_NONE, PAD_NONE}}},
    {"pause", "Pause", {VKEY_PAUSE, {Pad_Button(SDLB_GUIDE), PAD_NONE}}},
    {"rewind", "Rewind", {VKEY_BACK, {Pad_Axis(SDLA_TRIGGERLEFT, true), PAD_NONE}}},
    {"frame_advance", "Frame advance", {VKey_Letter('N'), {PAD_NONE, PAD_NONE}}},
    {"save_state", "Save state 1", {VKEY_F1 + 4, {PAD_NONE, PAD_NONE}}},  // F5
    {"load_state", "Load state 1", {VKEY_F1 + 7, {PAD_NONE, PAD_NONE}}},  // F8
};

// Starts out as the defaults. Objects within one source file are initialised in the order of their
// definition, so actions has to stay above this.
InputBinding Input_Bindings[INPUT_ACTION_COUNT] = {
    actions[0].defaults,  actions[1].defaults, actions[2].defaults, actions[3].defaults,  actions[4].defaults,
    actions[5].defaults,  actions[6].defaults, actions[7].defaults, actions[8].defaults,  actions[9].defaults,
    actions[10].defaults, actions[11].defaults, actions[12].defaults, actions[13].defaults, actions[14].defaults,
    actions[15].defaults, actions[16].defaults,
};
// Without this check a forgotten line would leave the new action zeroed, which silently means no
// key and no controller input.
static_assert(INPUT_ACTION_COUNT == 17, "a new action needs its line in Input_Bindings' initialiser");

// The action is used as an index unchecked, so it must lie between 0 and INPUT_ACTION_COUNT - 1.
const InputBinding& Input_DefaultBinding(int action) { return actions[action].defaults; }

void Input_ResetBindings() {
  for (int i = 0; i < INPUT_ACTION_COUNT; i++) Input_Bindings[i] = actions[i].defaults;
}

void Input_PadReleaseAll() {
  memset(Input_PadHeld, 0, sizeof(Input_PadHeld));
  memset(Input_PadPressed, 0, sizeof(Input_PadPressed));
}

// Bindings are plain ints. This rejects both the unbound value 0 and anything outside the tables
// before it is used as an index.
static bool valid_pad(int pad) { return pad > PAD_NONE && pad < PAD_INPUT_COUNT; }
static bool valid_vkey(int vkey) { return vkey > 0 && vkey < VKEY_COUNT; }

int Input_ActionHeld(int action) {
  if (action < 0 || action >= INPUT_ACTION_COUNT) return 0;
  const InputBinding& b = Input_Bindings[action];
  // The key and the controller inputs are alternatives: any one of them being down is enough.
  if (valid_vkey(b.vkey) && Input_KeysHeld[b.vkey]) return 1;
  for (int pad : b.pad)
    if (valid_pad(pad) && Input_PadHeld[pad]) return 1;
  return 0;
}

// Works as Input_ActionHeld does, but on the tables of inputs that went down since the last pump,
// so holding a button does not count as a new press.
int Input_ActionPressed(int action) {
  if (action < 0 || action >= INPUT_ACTION_COUNT) return 0;
  const InputBinding& b = Input_Bindings[action];
  if (valid_vkey(b.vkey) && Input_KeysPressed[b.vkey]) return 1;
  for (int pad : b.pad)
    if (valid_pad(pad) && Input_PadPressed[pad]) return 1;
  return 0;
}

const char* Input_ActionName(int action) {
  return action >= 0 && action < INPUT_ACTION_COUNT ? actions[action].name : "";
}
const char* Input_ActionId(int action) { return action >= 0 && action < INPUT_ACTION_COUNT ? actions[action].id : ""; }

// Named keys other than letters, digits, F1-F12 and the keypad digits.
struct VKeyName {
  int vkey;
  const char* name;
};
static const VKeyName vkey_names[] = {
    {VKEY_BACK, "Backspace"}, {VKEY_TAB, "Tab"},         {VKEY_RETURN, "Return"},      {VKEY_SHIFT, "Shift"},
    {VKEY_CONTROL, "Ctrl"},   {VKEY_ALT, "Alt"},         {VKEY_PAUSE, "Pause"},        {VKEY_CAPSLOCK, "CapsLock"},
    {VKEY_ESCAPE, "Escape"},  {VKEY_SPACE, "Space"},     {VKEY_PAGEUP, "PageUp"},      {VKEY_PAGEDOWN, "PageDown"},
    {VKEY_END, "End"},        {VKEY_HOME, "Home"},       {VKEY_LEFT, "Left"},          {VKEY_UP, "Up"},
    {VKEY_RIGHT, "Right"},    {VKEY_DOWN, "Down"},       {VKEY_INSERT, "Insert"},      {VKEY_DELETE, "Delete"},
    {VKEY_MULTIPLY, "Keypad *"}, {VKEY_ADD, "Keypad +"}, {VKEY_SUBTRACT, "Keypad -"}, {VKEY_DECIMAL, "Keypad ."},
    {VKEY_DIVIDE, "Keypad /"},
};

std::string Input_VKeyName(int vkey) {
  // Letter and digit codes double as their characters, so the code itself is the name.
  if (vkey >= VKEY_A && vkey < VKEY_A + 26) return std::string(1, (char)vkey);
  if (vkey >= VKEY_0 && vkey < VKEY_0 + 10) return std::string(1, (char)vkey);
  // The ranges are computed, not listed: VKEY_F1 + 11 gives 11 + 1, thus "F12".
  if (vkey >= VKEY_F1 && vkey < VKEY_F1 + 12) return "F" + std::to_string(vkey - VKEY_F1 + 1);
  if (vkey >= VKEY_NUMPAD0 && vkey < VKEY_NUMPAD0 + 10) return "Keypad " + std::to_string(vkey - VKEY_NUMPAD0);
  for (const VKeyName& n : vkey_names)
    if (n.vkey == vkey) return n.name;
  return "";
}

int Input_VKeyFromName(const std::string& name) {
  // Codes without a name yield an empty string too, so an empty name would otherwise match the
  // first of them.
  if (name.empty()) return 0;
  // Searching through Input_VKeyName keeps both directions in step without a second table. The
  // match is exact, including case.
  for (int vkey = 1; vkey < VKEY_COUNT; vkey++)
    if (Input_VKeyName(vkey) == name) return vkey;
  return 0;
}

// Indexed by PadInput: the empty name, 15 buttons, then the negative and positive direction of
// each axis. "+righttrigger" is 16 + 2 * 5 + 1 = 27, the last entry.
static const char* const pad_names[PAD_INPUT_COUNT] = {
    "",          "a",           "b",           "x",          "y",         "back",         "guide",
    "start",     "leftstick",   "rightstick",  "leftshoulder", "rightshoulder", "dpup",   "dpdown",
    "dpleft",    "dpright",     "-leftx",      "+leftx",     "-lefty",    "+lefty",       "-rightx",
    "+rightx",   "-righty",     "+righty",     "-lefttrigger", "+lefttrigger", "-righttrigger", "+righttrigger",
};

const char* Input_PadName(int pad) { return pad >= 0 && pad < PAD_INPUT_COUNT ? pad_names[pad] : ""; }

int Input_PadFromName(const std::string& name) {
  // Starts at 1 to pass over the empty name of PAD_NONE; an unknown name also ends as PAD_NONE.
  for (int pad = 1; pad < PAD_INPUT_COUNT; pad++)
    if (name == pad_names[pad]) return pad;
  return PAD_NONE;
}

int Input_KeyConflict(int action) {
  int vkey = Input_Bindings[action].vkey;
  // Actions without a key do not conflict with each other. With several matches the lowest action
  // number is returned.
  if (!valid_vkey(vkey)) return -1;
  for (int i = 0; i < INPUT_ACTION_COUNT; i++)
    if (i != action && Input_Bindings[i].vkey == vkey) return i;
  return -1;
}

// The other slot of the same action is compared as well, so an input bound twice to one action
// returns that action's own number.
int Input_PadConflict(int action, int slot) {
  int pad = Input_Bindings[action].pad[slot];
  if (!valid_pad(pad)) return -1;
  for (int i = 0; i < INPUT_ACTION_COUNT; i++)
    for (int s = 0; s < INPUT_PADS_PER_ACTION; s++)
      if ((i != action || s != slot) && Input_Bindings[i].pad[s] == pad) return i;
  return -1;
}
