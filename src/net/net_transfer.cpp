// A file from the home folder's "outgoing/" handed to the race server: the
// offer, the server's answer, then one piece of up to 256 bytes every
// quarter second over the reliable channel and the file's name at the end.
#include <cctype>
#include <cstring>
#include <string>

#include "net/net_client.h"
#include "net/net_internal.h"
#include "platform/messages.h"
#include "vfs/vfs.h"

namespace {

const char SEND_FILE[] = "sendfile";
const char SEND_PART[] = "sendpart -";

void close_file(NetTransfer& t) {
  if (t.file) vfs_close(t.file);
  t.file = nullptr;
}

// A text command made of a head and raw bytes; without a socket the
// channel says "Not connected to server" and the bytes are lost.
void queue_command(NetClient& c, const char* head, size_t head_length, const uint8_t* bytes, size_t length) {
  std::string text(head, head_length);
  text.append(reinterpret_cast<const char*>(bytes), length);
  net_send_command(c, text.data(), text.size());
}

}  // namespace

void net_offer_file(NetClient& c, const char* name_in) {
  const char* name = name_in ? name_in : "";
  while (*name == ' ' || *name == '\t') ++name;
  for (const char* p = name; *p; ++p)
    if (!isalnum(static_cast<unsigned char>(*p)) && *p != '_' && *p != '.') {
      message_post("Filename may only contain alphanumeric characters, '_' or '.'");
      return;
    }
  size_t length = strlen(name);
  if (length + 11 > NET_FILE_NAME_MAX) {
    message_post("Filename too long");
    return;
  }
  NetTransfer& t = c.transfer;
  if (t.file) {
    close_file(t);
    message_post("Stopping previous transfer");
  }
  std::string path = std::string("@outgoing/") + name;
  t.file = c.vfs && length > 0 ? vfs_open(*c.vfs, path.c_str(), "rb") : nullptr;
  if (!t.file) {
    t.end_text.clear();
    message_post("Can't open file");
    return;
  }
  t.end_text = std::string("namefile ") + name;
  t.next_piece = 0;
  if (c.open)
    net_send_command(c, SEND_FILE, sizeof SEND_FILE - 1);
  else
    message_post("Not connected to server");
  message_post("Sending file");
}

void net_shutdown(NetClient& c) {
  net_drop_connection(c);
  close_file(c.transfer);
  c.transfer.end_text.clear();
}

void net_transfer_ready(NetClient& c) { c.transfer.ready = true; }

void net_transfer_denied(NetClient& c) {
  NetTransfer& t = c.transfer;
  message_post("Send file denied");
  close_file(t);
  t.end_text.clear();
  t.ready = false;
}

void net_transfer_step(NetClient& c) {
  NetTransfer& t = c.transfer;
  if (!t.ready || c.now < t.next_piece || !t.file) return;
  t.next_piece = c.now + NET_PIECE_SECONDS;
  uint8_t piece[NET_FILE_PIECE];
  int n = vfs_read(t.file, piece, NET_FILE_PIECE);
  if (n > 0) {
    queue_command(c, SEND_PART, sizeof SEND_PART - 1, piece, size_t(n));
    return;
  }
  // The end of the file (or a read error): the name closes the transfer.
  close_file(t);
  net_send_command(c, t.end_text.data(), t.end_text.size());
}
