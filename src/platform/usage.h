// What every program of Loamrun does with "--help" and with a command line it
// can't read: the usage text to standard output and status 0 for the one, the
// complaint and the usage text to standard error and status 2 for the other.
#pragma once
#include <string>

// The exit status of a command line the program can't read.
constexpr int USAGE_ERROR_STATUS = 2;

// Whether an argument before "--" asks for help ("--help" or "-h").
bool usage_asks_help(int argc, const char* const* argv);

// Writes the usage text to standard output; returns 0, the status to exit with.
int usage_help(const char* text);

// Writes "PROGRAM: PROBLEM\n" (the problem left out when empty) and then the
// usage text to standard error; returns USAGE_ERROR_STATUS.
int usage_refuse(const char* program, const std::string& problem, const char* text);
