/*
 * Keeps the list of open SDL controllers and merges their state into the shared Input_PadHeld and
 * Input_PadPressed arrays, so several pads act as one. Device events open and close pads, while
 * buttons and axes are polled in Gamepad_Update. That poll also remembers the newest press, which
 * the Controls window takes to make a binding.
 */
#include "frontend/gamepad.h"

#include <string>
#include <vector>

#include "shell/bindings.h"
#include "shell/config.h"

struct Pad {
  SDL_GameController* controller;
  SDL_JoystickID id;
};
static std::vector<Pad> pads;
static bool initialised;
static int last_pressed;

static void open_pad(int device_index) {
  if (!SDL_IsGameController(device_index)) return;
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  // A pad can be reported both by the start-up scan and by an added event; the instance id shows
  // that it is already open.
  for (const Pad& p : pads)
    if (p.id == id) return;
  SDL_GameController* c = SDL_GameControllerOpen(device_index);
  if (c) pads.push_back({c, id});
}

static void close_pad(SDL_JoystickID id) {
  for (size_t i = 0; i < pads.size(); i++)
    if (pads[i].id == id) {
      SDL_GameControllerClose(pads[i].controller);
      pads.erase(pads.begin() + (long)i);
      return;
    }
}

void Gamepad_Init() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
  initialised = true;
  // SDL reads SDL_GAMECONTROLLERCONFIG itself; a community database file may be added.
  std::string db = ProgramDirectory + "/gamecontrollerdb.txt";
  SDL_GameControllerAddMappingsFromFile(db.c_str());
  SDL_GameControllerEventState(SDL_ENABLE);
  // Pads already connected arrive as device-added events too; opening is idempotent.
  for (int i = 0; i < SDL_NumJoysticks(); i++) open_pad(i);
}

void Gamepad_Shutdown() {
  // Controllers are closed before the subsystem that owns them is shut down.
  for (const Pad& p : pads) SDL_GameControllerClose(p.controller);
  pads.clear();
  Input_PadReleaseAll();
  if (initialised) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  initialised = false;
}

int Gamepad_HandleEvent(const SDL_Event* e) {
  switch (e->type) {
    case SDL_CONTROLLERDEVICEADDED:
      open_pad(e->cdevice.which);
      return 1;
    case SDL_CONTROLLERDEVICEREMOVED:
      // Here "which" is an instance id, whereas in the added event it is a device index.
      close_pad(e->cdevice.which);
      return 1;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      return 1;  // read in Gamepad_Update
    default:
      return 0;
  }
}

void Gamepad_Update() {
  int held[PAD_INPUT_COUNT] = {};
  for (const Pad& p : pads) {
    for (int b = 0; b < PAD_BUTTON_COUNT; b++)
      if (SDL_GameControllerGetButton(p.controller, (SDL_GameControllerButton)b)) held[Pad_Button(b)] = 1;
    for (int a = 0; a < PAD_AXIS_COUNT; a++) {
      int v = SDL_GameControllerGetAxis(p.controller, (SDL_GameControllerAxis)a);
      // Each axis counts as two inputs, one per direction, and values inside the dead zone hold
      // neither.
      if (v <= -PAD_AXIS_DEAD_ZONE) held[Pad_Axis(a, false)] = 1;
      if (v >= PAD_AXIS_DEAD_ZONE) held[Pad_Axis(a, true)] = 1;
    }
  }
  for (int i = 1; i < PAD_INPUT_COUNT; i++) {
    // Only the change from up to down counts as a press. If one pad already holds a button,
    // pressing it on another adds none.
    if (held[i] && !Input_PadHeld[i]) {
      Input_PadPressed[i] = 1;
      last_pressed = i;
    }
    Input_PadHeld[i] = held[i];
  }
}

int Gamepad_TakeLastPressed() {
  int p = last_pressed;
  // Resetting hands each press out once, so a caller can also use this to discard an old one.
  last_pressed = PAD_NONE;
  return p;
}

int Gamepad_Count() { return (int)pads.size(); }
