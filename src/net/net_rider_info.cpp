// Building and reading the rider info text.
#include "net/net_rider_info.h"

#include "net/net_packet.h"

std::string net_info_text(const NetRiderInfo& info, size_t space) {
  // Space 0 returns early because space - 1 would wrap around.
  if (space == 0) return "";
  std::string number = info.number.substr(0, NET_INFO_NUMBER_MAX);
  std::string text = info.bike + "|" + info.gear + "|" + info.bike_graphics + "|" + info.wheel_graphics + "|" +
                     info.helmet + "\n" + number + "\n" + info.name;
  // The space counts the terminating zero, so a 20-byte text needs a space of 21.
  if (text.size() + 1 > space) text = info.bike + "\n" + number + "\n" + info.name;
  if (text.size() + 1 > space) text.resize(space - 1);
  return text;
}

void net_info_parse(std::string_view field, NetRiderInfo& info) {
  std::string text = net_text(field);
  size_t first = text.find('\n');
  std::string line = text.substr(0, first);
  if (first != std::string::npos) {
    size_t second = text.find('\n', first + 1);
    // The number is the second line, cut to 3 characters. "B|g|b|w|h\n1234\nAnn" gives the number
    // "123" and the name "Ann".
    info.number = text.substr(first + 1, std::min(second, text.size()) - first - 1).substr(0, NET_INFO_NUMBER_MAX);
    if (second != std::string::npos) {
      size_t third = text.find('\n', second + 1);
      info.name = text.substr(second + 1, std::min(third, text.size()) - second - 1);
    }
  }
  std::string* fields[NET_INFO_FIELDS] = {&info.bike, &info.gear, &info.bike_graphics, &info.wheel_graphics,
                                          &info.helmet};
  size_t at = 0;
  // Fields past the last "|" keep their old values, so a first line of only "B" sets just the
  // bike.
  for (int i = 0; i < NET_INFO_FIELDS; ++i) {
    size_t bar = line.find('|', at);
    *fields[i] = line.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
}
