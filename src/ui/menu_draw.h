// The menus as drawn: one loop over the rows the layout placed, over the
// scene darkened, and the quit screen.
#pragma once

struct Renderer;
struct MenuState;
struct MenuContext;
struct Series;

// Draws the current screen (0..13, or the quit screen 18) for the window of
// the context. The build label goes at the bottom right.
void menu_draw(Renderer& r, const MenuState& m, const MenuContext& c, const char* build_label);
// The standings table's block b (race days 8b .. 8b + 7) with its top at
// layout unit y, x from x0 to x1 units; returns whether more race days
// follow. Rows are `row` units high.
bool series_table_draw(Renderer& r, const MenuContext& c, const Series& s, int block, float x0, float x1, float y,
                       float row);
