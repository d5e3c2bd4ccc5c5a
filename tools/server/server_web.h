// lr-server's web pages and their JSON, as text: the live timing page (a
// fixed page whose script asks for the board twice a second and fills it in
// as text), a page per race, per rider, the races and the best laps per
// track. Nothing here knows of sockets; server_http.cpp serves these.
//
// Every text from a rider (name, plate, bike) and every track name goes out
// escaped: in HTML as entities, in JSON with <, >, & and the line
// separators escaped too, and bytes that are not UTF-8 as U+FFFD. The live
// page's script never parses HTML: it sets text.
#pragma once
#include <string>

#include "server_live.h"
#include "server_store.h"

std::string web_html_escape(const std::string& text);
// A JSON string, quotes included.
std::string web_json_string(const std::string& text);

std::string web_live_json(const LiveSnapshot& board);
std::string web_race_json(const StoredRace& race);
std::string web_races_json(const std::vector<StoredRace>& races);
std::string web_rider_json(const std::string& name, const std::vector<StoredRiderRace>& races,
                           const std::vector<StoredBestLap>& best);
std::string web_best_json(const std::vector<StoredBestLap>& board);

// The pages. `kept` is false when the server keeps no history.
std::string web_live_page();
const char* web_live_script();
std::string web_race_page(const StoredRace& race);
std::string web_races_page(const std::vector<StoredRace>& races, bool kept);
std::string web_rider_page(const std::string& name, const std::vector<StoredRiderRace>& races,
                           const std::vector<StoredBestLap>& best);
std::string web_best_page(const std::vector<StoredBestLap>& board, bool kept);
std::string web_message_page(const std::string& title, const std::string& text);
