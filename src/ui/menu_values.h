// The menus' views of the values behind their rows: a choice as its texts
// and selected index, a slider as its value and bounds, a text as a field.
// Each view is read from the row's setting and written back after a key.
#pragma once
#include <string>
#include <vector>

#include "ui/menu.h"

struct MenuChoiceView {
  std::vector<std::string> texts;
  int selected = 0;
  const void* id = nullptr;  // the setting's storage: the type-ahead follows it
};

struct MenuSliderView {
  double value = 0, step = 1, min = 0, max = 1;
};

// The Multiplayer screen's riders table while racing: the heading
// ("Slot", "Ping", "No.", "Bike", "Name") and one line per rider (slot,
// ping in ms, number, bike, name); nothing when not racing.
std::vector<std::vector<std::string>> menu_net_table(const MenuContext& c);

// The row of a screen, or none.
const MenuRow* menu_row(int screen, int row);
// The choice, slider or text behind a row; false for rows of other kinds.
bool menu_choice_read(const MenuState& m, const MenuContext& c, const MenuRow& row, MenuChoiceView& out);
void menu_choice_write(MenuState& m, MenuContext& c, const MenuRow& row, int index);
bool menu_slider_read(const MenuContext& c, const MenuRow& row, MenuSliderView& out);
void menu_slider_write(MenuContext& c, const MenuRow& row, double value);
bool menu_text_read(const MenuContext& c, const MenuRow& row, std::string& text, int& max_length);
void menu_text_write(MenuContext& c, const MenuRow& row, const std::string& text);
// The binding behind a row, or none.
ControlBinding* menu_binding(const MenuContext& c, const MenuRow& row);

// Entries of the paged list of a screen (2, 3 or 4) and its page.
int menu_list_count(const MenuState& m, const MenuContext& c, int screen);
std::string menu_list_entry(const MenuState& m, const MenuContext& c, int screen, int index);
int menu_list_page(const MenuState& m, int screen);
int menu_list_pages(const MenuState& m, const MenuContext& c, int screen);
// The first entry row of a paged screen.
int menu_list_first_row(int screen);
// Whether a row of a paged screen is left out: an entry past the list's
// end, or the series list's page buttons on its first and last page.
bool menu_row_skipped(const MenuState& m, const MenuContext& c, int screen, int row);

// Case-insensitive: whether text holds part.
bool menu_contains(const std::string& text, const std::string& part);
