// The rider info text that introduces a rider to the race server and to the
// other clients: "%s|%s|%s|%s|%s\n%s\n%s" with the bike name, the image
// names of the riding gear, bike graphics, wheel graphics and helmet (empty
// for the defaults), then the rider number (up to 3 characters) and the
// rider name. When it does not fit the space given, the shorter form
// "%s\n%s\n%s" (bike, number, name) is used.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

enum {
  NET_INFO_FIELDS = 5,      // fields of the first line
  NET_INFO_NUMBER_MAX = 3,  // characters of a rider number
};

// One rider's presentation as the info text carries it.
struct NetRiderInfo {
  std::string bike;            // bike model name
  std::string gear;            // "@" image name of the riding gear, "" = default
  std::string bike_graphics;   // "@" image name of the bike graphics, "" = default
  std::string wheel_graphics;  // "@" image name of the wheel graphics, "" = default
  std::string helmet;          // "@" image name of the helmet, "" = default
  std::string number;          // up to 3 characters
  std::string name;            // rider name
};

// The text for a space of the given bytes (the text and its terminating
// zero): the long form when it fits, else the short one, cut to the space
// when even that does not fit. A space of 0 gives "".
std::string net_info_text(const NetRiderInfo& info, size_t space);

// Reads a received text (up to a zero byte) into info: it is split at its
// first two line breaks (the second line keeps at most 3 characters as the
// number; the third, cut at a further line break, is the name) and the first
// line at "|" into bike, gear, bike graphics, wheel graphics and helmet.
// Fields the text does not have keep their previous values.
void net_info_parse(std::string_view text, NetRiderInfo& info);
