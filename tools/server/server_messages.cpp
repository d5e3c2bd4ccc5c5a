// What clients send over the reliable channel: rider info updates, chat
// (relayed to everyone with the rider's name), gate crossings, erosion
// (echoed to everyone, the sender included, who digs only what comes back),
// track script messages (relayed to the others), the file transfer's text
// commands, keep-alives and version reports. Every relayed message counts
// against the sender's budget, so one client cannot make the server flood
// the rest.
#include <cstdio>
#include <cstring>

#include "server_internal.h"
#include "vfs/vfs.h"

namespace {

// The view borrows the body's bytes without copying, so it is valid only while the body it came
// from is.
std::string_view as_text(std::span<const uint8_t> body) {
  return std::string_view(reinterpret_cast<const char*>(body.data()), body.size());
}

// A line others will read: up to the first zero byte, control characters
// turned into blanks.
std::string printable(std::string_view text, size_t limit) {
  std::string out = net_text(text);
  // The cut comes after net_text, so the limit counts the bytes kept up to the first zero byte,
  // not the bytes received.
  if (out.size() > limit) out.resize(limit);
  for (char& ch : out)
    if (uint8_t(ch) < 32 || ch == 127) ch = ' ';
  return out;
}

void chat(Server& s, int slot, std::span<const uint8_t> body) {
  std::string line = printable(as_text(body), SERVER_CHAT_MAX);
  // A line that is empty or only blanks (control characters included, once turned into blanks) is
  // dropped before the budget check, so it costs the sender nothing.
  if (line.find_first_not_of(' ') == std::string::npos) return;
  if (!server_relay_allowed(s, slot)) return;
  // The name and the line are cut once more together, so the shown line never passes
  // SERVER_CHAT_MAX, however long the name.
  std::string shown = printable(server_rider_name(s, slot) + ": " + line, SERVER_CHAT_MAX);
  server_log(s, "chat %s", shown.c_str());
  // The sender is joined too and gets his own line back.
  for (int i = 0; i < SERVER_SLOTS; ++i)
    if (server_joined(s, i)) server_queue_text(s, i, NET_SUB_CHAT, shown);
}

void gate(Server& s, int slot, std::span<const uint8_t> body) {
  NetGateCrossing g;
  // A report that cannot be read, comes while no race runs, or names another race (one sent before
  // a new race began) is dropped without a word.
  if (!net_read_gate_report(body, g) || s.state != SERVER_RUNNING || g.race_id != s.race_id) return;
  // The check is made on the unsigned value before the cast, so a huge gate number cannot turn
  // negative as an int.
  if (g.gate >= uint32_t(LAPS_CROSSINGS_MAX)) return;
  // The race decides whether the crossing counts; a refusal shows only in the debug log.
  bool taken = server_race_report_crossing(s.race, slot, int(g.gate), int64_t(g.tic));
  if (s.options.debug)
    server_log(s, "slot %d passed gate %u at tic %u%s", slot, g.gate, g.tic, taken ? "" : " (refused)");
}

void erosion(Server& s, int slot, std::span<const uint8_t> body) {
  uint32_t race_id = 0;
  std::span<const uint8_t> packet;
  if (!net_read_erosion(body, race_id, packet) || s.state != SERVER_RUNNING || race_id != s.race_id) return;
  if (!server_rides(s, slot)) return;
  // The packet is checked against the track before the budget is spent, so a packet that does not
  // read costs nothing and is never echoed.
  if (!server_race_erosion(s.race, packet.data(), packet.size())) return;
  if (!server_relay_allowed(s, slot)) return;
  if (s.options.debug) {
    // Room for 24 bytes as two hex digits each plus the closing zero; each snprintf writes two
    // digits and a zero that the next one overwrites.
    char hex[2 * 24 + 1] = {};
    for (size_t i = 0; i < packet.size() && i < 24; ++i) snprintf(hex + 2 * i, 3, "%02x", packet[i]);
    server_log(s, "rut from slot %d: %zu bytes %s", slot, packet.size(), hex);
  }
  server_erosion_out(s, packet);
}

void script(Server& s, int slot, std::span<const uint8_t> body) {
  int32_t race_id = 0;
  std::string_view message;
  if (!net_read_script(as_text(body), race_id, message) || s.state != SERVER_RUNNING ||
      uint32_t(race_id) != s.race_id)
    return;
  if (!server_relay_allowed(s, slot)) return;
  // The message is cut before net_script_text builds the line to relay.
  std::string text = net_script_text(race_id, message.substr(0, NET_SCRIPT_TEXT_MAX));
  for (int i = 0; i < SERVER_SLOTS; ++i)
    if (i != slot && server_joined(s, i) && s.clients[i].race_id == s.race_id && s.clients[i].phase >= SERVER_LOADED)
      server_queue_text(s, i, NET_SUB_SCRIPT, text);
}

// --- Files ---------------------------------------------------------------------------

int open_transfers(const Server& s) {
  // Transfers open across all clients, held to 4 at once by send_file.
  int n = 0;
  for (const ServerClient& c : s.clients) n += c.file.open;
  return n;
}

void deny(Server& s, int slot) {
  ServerFileIn& f = s.clients[slot].file;
  f.open = false;
  // A fresh vector is swapped in so the memory is given back; clear alone would keep the capacity.
  f.bytes = std::vector<uint8_t>();
  server_queue_text(s, slot, NET_SUB_COMMAND, "senddenied");
}

void send_file(Server& s, int slot) {
  ServerFileIn& f = s.clients[slot].file;
  f.open = false;
  // Any transfer this slot had open is dropped first, so its own flag does not count against the
  // limit of 4.
  f.bytes.clear();
  // Refused when received files are switched off (an empty folder), the kept bytes already reach
  // the limit, or 4 transfers are open.
  if (s.options.files_dir.empty() || s.files_kept >= s.options.files_max || open_transfers(s) >= 4) {
    server_log(s, "slot %d offers a file: refused", slot);
    return deny(s, slot);
  }
  f.open = true;
  server_queue_text(s, slot, NET_SUB_COMMAND, "sendready");
}

void send_part(Server& s, int slot, std::span<const uint8_t> bytes) {
  ServerFileIn& f = s.clients[slot].file;
  // Parts that come without an accepted offer are ignored.
  if (!f.open) return;
  // The size is checked before appending, so the bytes held never pass SERVER_FILE_MAX; the shift
  // turns that limit into whole megabytes for the log.
  if (f.bytes.size() + bytes.size() > SERVER_FILE_MAX) {
    server_log(s, "slot %d sends a file over %d MB: discarded", slot, SERVER_FILE_MAX >> 20);
    return deny(s, slot);
  }
  f.bytes.insert(f.bytes.end(), bytes.begin(), bytes.end());
}

// The file is put in the folder under its name, or under the name with a
// number after it when one of that name is there already: a rider cannot
// replace another's file.
void name_file(Server& s, int slot, std::string_view text) {
  ServerFileIn& f = s.clients[slot].file;
  if (!f.open) return;
  // The transfer is closed whatever follows, so later parts are ignored even when the name is
  // refused.
  f.open = false;
  std::string name = net_text(text);
  size_t end = name.find_first_of("\r\n");
  if (end != std::string::npos) name.resize(end);
  std::vector<uint8_t> bytes;
  // The bytes are taken out of the transfer, so their memory goes when this returns.
  bytes.swap(f.bytes);
  if (!server_file_name_ok(name)) {
    server_log(s, "slot %d: Filename may only contain alphanumeric characters, '_' or '.' (not first): discarded",
               slot);
    return;
  }
  // The room check counts this file too: with 250 MB kept, a limit of 256 MB and 10 MB sent, the
  // file is discarded.
  if (s.files_kept + int64_t(bytes.size()) > s.options.files_max) {
    server_log(s, "slot %d sends %s: no room left, discarded", slot, name.c_str());
    return;
  }
  std::string path;
  // The name is tried bare, then with .1 up to .999; when all of them exist, path stays empty and
  // the write is reported as failed.
  for (int n = 0; n < 1000; ++n) {
    std::string candidate = s.options.files_dir + "/" + name + (n ? "." + std::to_string(n) : std::string());
    VfsFile* there = vfs_open_path(candidate.c_str(), "rb");
    if (!there) {
      path = candidate;
      break;
    }
    vfs_close(there);
  }
  if (!path.empty()) vfs_make_parents(path.c_str());
  if (path.empty() || !vfs_write_replacing(s.race.sim.vfs, path.c_str(), bytes.data(), bytes.size())) {
    server_log(s, "Can't write %s", path.empty() ? name.c_str() : path.c_str());
    return;
  }
  // The kept total grows only after a successful write.
  s.files_kept += int64_t(bytes.size());
  ++s.stats.files;
  server_log(s, "slot %d (%s) sent %s, %zu bytes", slot, server_rider_name(s, slot).c_str(), path.c_str(),
             bytes.size());
}

void command(Server& s, int slot, std::span<const uint8_t> body) {
  std::string_view text = as_text(body);
  // The part prefix is matched on the raw body, since a part's bytes may hold zeros.
  static constexpr std::string_view part = "sendpart -", named = "namefile ", version = "version";
  // The data after the prefix is taken from the body as bytes, not through the text.
  if (text.substr(0, part.size()) == part) return send_part(s, slot, body.subspan(part.size()));
  // The view of length 4 keeps the zero byte among the stop characters, which a plain literal
  // would end at; the word is what comes before a blank, zero, CR or LF.
  std::string_view word = text.substr(0, text.find_first_of(std::string_view(" \0\r\n", 4)));
  if (word == "sendfile") return send_file(s, slot);
  if (text.substr(0, named.size()) == named) return name_file(s, slot, text.substr(named.size()));
  // Any command but these four is ignored.
  if (word == version) server_log(s, "slot %d reports %s", slot, printable(text, 200).c_str());
}

void info(Server& s, int slot, std::span<const uint8_t> body) {
  ServerClient& c = s.clients[slot];
  std::string text = net_text(as_text(body));
  // The text is kept cut to SERVER_INFO_MAX and parsed into the rider info; info costs nothing
  // against the relay budget.
  if (text.size() > SERVER_INFO_MAX) text.resize(SERVER_INFO_MAX);
  c.info_text = text;
  net_info_parse(text, c.info);
}

// The sub-messages a client sends, by kind; any other kind is ignored.
struct SubRow {
  uint8_t sub;
  void (*handle)(Server& s, int slot, std::span<const uint8_t> body);
};

const SubRow sub_rows[] = {
    {NET_SUB_INFO, info},
    {NET_SUB_CHAT, chat},
    {NET_SUB_GATES, gate},
    {NET_SUB_COMMAND, command},
    {NET_SUB_EROSION, erosion},
    {NET_SUB_SCRIPT, script},
};

}  // namespace

void server_sub_message(Server& s, int slot, uint8_t sub, std::span<const uint8_t> body) {
  // The first row of the kind handles the message; a kind with no row is dropped.
  for (const SubRow& row : sub_rows)
    if (row.sub == sub) return row.handle(s, slot, body);
}

std::string server_rider_name(const Server& s, int slot) {
  // Any slot out of range gets "?".
  if (slot < 0 || slot >= SERVER_SLOTS) return "?";
  const NetRiderInfo& info = s.clients[slot].info;
  std::string name = printable(info.name, 40);
  // A blank name is replaced: slot 7 shows as "slot 7".
  if (name.find_first_not_of(' ') == std::string::npos) name = "slot " + std::to_string(slot);
  return name;
}
