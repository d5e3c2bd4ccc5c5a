// The auto pilot's pieces shared by its source files.
#pragma once
#include "robots/autopilot.h"

// The value of a line's start for a path: how well it continues the path's
// last circle, or with fewer than 3 points how near it starts to the frame.
double pilot_path_match(const std::vector<LinePoint>& path, const double frame[3], const RidingLine& line);
// Picks a line for the table of line gate number gate_number (the lines that
// end there); its slot, or -1 when the table has no line.
int pilot_pick(RobotPilot& p, int slot, int64_t gate_number, const double frame[3], const PilotRace& race);
// Picks and appends lines while fewer than 10 points lie ahead of the cursor.
void pilot_path_fill(RobotPilot& p, int slot, const double frame[3], const PilotRace& race);
// Drops the points more than 30 behind the cursor, keeping the four behind
// the frame's place on the path.
void pilot_path_trim(RobotPilot& p);
// The path interpolated at a fractional index (speed as a magnitude).
LinePoint pilot_path_at(const std::vector<LinePoint>& path, double index);
// The fractional index of the frame along the path, near where it was.
double pilot_path_position(const RobotPilot& p, const double frame[3]);
// Moves the cursor on by one point when the frame is near enough to it;
// forward is the frame's direction of travel in x and z.
void pilot_cursor_step(RobotPilot& p, const double frame[3], const double forward[2], int64_t tic);
