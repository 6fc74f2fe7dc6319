// Options > Controls: every emulated button and program key bound to a keyboard key
// and up to two game-controller inputs.
#pragma once

void ControlsDialog_Open();
