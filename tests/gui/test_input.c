/* Input for the window tests that xdotool can't give: a game controller, through SDL's
 * virtual joystick interface, and a file dropped on the window. Preloaded into the
 * program (LD_PRELOAD), it watches the file named by BRINDLECAST_TEST_INPUT:
 *   line 1  "plugged" attaches the controller, "unplugged" detaches it (hot-plug both
 *           ways while the program runs); "plugged-plain" attaches a joystick SDL
 *           has no mapping for (SDL_GAMECONTROLLERCONFIG can give it one: its GUID,
 *           with the name's checksum as zeros, is logged);
 *   line 2  the buttons held, by SDL's names ("a", "start", "dpup", ...), and axes
 *           pushed all the way ("+righttrigger", "-leftx");
 *   line 3  "drop N PATH": a drop of PATH, delivered once for each new N.
 * The program sees an ordinary SDL game controller and SDL's own drop event; nothing
 * of this is in the program itself. */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

static int device_index = -1;
static SDL_JoystickID instance = -1;
static Uint8 wanted[SDL_CONTROLLER_BUTTON_MAX];
static Sint16 wanted_axis[SDL_CONTROLLER_AXIS_MAX];
static Uint32 last_check;
static char last_drop[1024];

static void SDLCALL update(void *userdata) {
  (void)userdata;
  SDL_Joystick *j = SDL_JoystickFromInstanceID(instance);
  if (!j) return;
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++) SDL_JoystickSetVirtualButton(j, b, wanted[b]);
  for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; a++) SDL_JoystickSetVirtualAxis(j, a, wanted_axis[a]);
}

static void attach(int plain) {
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  // A game controller gets SDL's own mapping of a virtual pad; a plain joystick none.
  desc.type = plain ? SDL_JOYSTICK_TYPE_UNKNOWN : SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  if (!plain) {
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
  }
  desc.name = plain ? "Test Plain Joystick" : "Test Virtual Pad";
  desc.Update = update;
  device_index = SDL_JoystickAttachVirtualEx(&desc);
  char guid[64] = "";
  if (device_index >= 0) {
    instance = SDL_JoystickGetDeviceInstanceID(device_index);
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device_index), guid, sizeof guid);
    memset(guid + 4, '0', 4);  // mappings are matched without the name's checksum
  }
  fprintf(stderr, "test input: controller guid %s\n", guid);
  fprintf(stderr, "test input: controller attached as device %d (%s)\n", device_index,
          device_index >= 0 ? (SDL_IsGameController(device_index) ? "game controller" : "not a game controller")
                            : SDL_GetError());
}

static void check_file(void) {
  const char *path = getenv("BRINDLECAST_TEST_INPUT");
  Uint32 now = SDL_GetTicks();
  if (!path || now - last_check < 30) return;
  last_check = now;
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return;
  FILE *f = fopen(path, "r");
  if (!f) return;
  char state[64] = "", buttons[256] = "", drop[1024] = "";
  if (!fgets(state, sizeof state, f)) state[0] = 0;
  if (!fgets(buttons, sizeof buttons, f)) buttons[0] = 0;
  if (!fgets(drop, sizeof drop, f)) drop[0] = 0;
  fclose(f);
  drop[strcspn(drop, "\r\n")] = 0;
  if (strncmp(drop, "drop ", 5) == 0 && strcmp(drop, last_drop) != 0) {
    const char *path = strchr(drop + 5, ' ');
    if (path) {
      SDL_Event e;
      SDL_zero(e);
      e.type = SDL_DROPFILE;
      e.drop.file = SDL_strdup(path + 1);
      SDL_PushEvent(&e);
      fprintf(stderr, "test input: dropped %s\n", path + 1);
    }
    snprintf(last_drop, sizeof last_drop, "%s", drop);
  }
  int plugged = strncmp(state, "plugged", 7) == 0;
  if (plugged && device_index < 0) attach(strncmp(state, "plugged-plain", 13) == 0);
  if (!plugged && device_index >= 0) {
    SDL_JoystickDetachVirtual(device_index);
    fprintf(stderr, "test input: controller detached\n");
    device_index = -1;
    instance = -1;
  }
  memset(wanted, 0, sizeof wanted);
  memset(wanted_axis, 0, sizeof wanted_axis);
  // Triggers rest at one end of the joystick axis, as on a real pad.
  wanted_axis[SDL_CONTROLLER_AXIS_TRIGGERLEFT] = wanted_axis[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = -32768;
  for (char *tok = strtok(buttons, " \t\r\n"); tok; tok = strtok(NULL, " \t\r\n")) {
    if (tok[0] == '+' || tok[0] == '-') {
      SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(tok + 1);
      if (a != SDL_CONTROLLER_AXIS_INVALID) wanted_axis[a] = tok[0] == '+' ? 32767 : -32768;
      continue;
    }
    SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(tok);
    if (b != SDL_CONTROLLER_BUTTON_INVALID) wanted[b] = 1;
  }
}

int SDL_PollEvent(SDL_Event *event) {
  static int (*real)(SDL_Event *);
  if (!real) real = (int (*)(SDL_Event *))dlsym(RTLD_NEXT, "SDL_PollEvent");
  check_file();
  return real(event);
}
