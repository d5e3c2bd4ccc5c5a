// What the menus' buttons and list entries do: screen changes, the starts
// of races, time trials, playbacks and series events, the choice list, the
// graphics presets and the multiplayer rows.
#pragma once
#include "ui/menu.h"

// To another screen (-1 leaves the menus), the cursor on its first row.
void menu_goto(MenuContext& c, int screen);
// The button or list entry of a row acts.
void menu_activate(MenuState& m, MenuContext& c, int screen, int row);
// A choice row opens the choice list on its first page.
void menu_open_list(MenuState& m, MenuContext& c, int screen, int row);
// The setup's bike changed: its graphics list is rebuilt, "default" chosen,
// the rider info marked changed.
void menu_bike_changed(MenuState& m, MenuContext& c);
