#pragma once

// Who the program is to the toolkit: its names, its maker, its version and its icon. The names
// also decide where the settings are stored. Set once, right after the application object is
// made; the tests set it the same way.
void setProgramIdentity();

// The part of it that needs no window system (names, maker, version), for the help and the
// version, which are printed without a display.
void setProgramNames();
