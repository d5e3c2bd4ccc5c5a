// lr-server's command line.
#pragma once
#include <string>

#include "server.h"

// Reads the options into o. False with a message in *error for an unknown
// option, a missing value or a value out of range.
bool server_parse_options(int argc, const char* const* argv, ServerOptions& o, std::string* error);
// The usage text.
const char* server_usage();
