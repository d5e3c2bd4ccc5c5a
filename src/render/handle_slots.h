// Slot tables behind the renderer's handles. A handle is the slot index + 1
// in its low 16 bits and the slot's serial in bits 16..30 (bit 31 marks
// tile images); emptying a slot raises its serial, so a handle kept across
// a purge stops matching instead of naming whatever fills the slot next.
// Records need `bool used`, `uint16_t serial` and `std::string name`.
#pragma once
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/messages.h"

constexpr uint32_t HANDLE_KIND_IMAGE = 0x80000000u;  // tile images
constexpr size_t HANDLE_SLOTS_MAX = 0xFFFF;          // slots of one table

inline uint32_t handle_make(size_t index, uint16_t serial, uint32_t kind) {
  return kind | uint32_t(serial & 0x7FFF) << 16 | uint32_t(index + 1);
}

// The record a handle stands for, or none.
template <typename Record>
Record* handle_find(std::vector<Record>& slots, uint32_t handle, uint32_t kind) {
  if (!handle || (handle & HANDLE_KIND_IMAGE) != kind) return nullptr;
  size_t index = (handle & 0xFFFF) - 1;
  if (index >= slots.size()) return nullptr;
  Record& rec = slots[index];
  return rec.used && (rec.serial & 0x7FFF) == ((handle >> 16) & 0x7FFF) ? &rec : nullptr;
}

// A free slot, or a new one; -1 when the table is full.
template <typename Record>
long slot_take(std::vector<Record>& slots) {
  for (size_t i = 0; i < slots.size(); ++i)
    if (!slots[i].used) return long(i);
  if (slots.size() >= HANDLE_SLOTS_MAX) return -1;
  slots.emplace_back();
  return long(slots.size() - 1);
}

// Empties a slot; its old handles stop matching.
template <typename Record>
void slot_free(Record& rec) {
  uint16_t serial = uint16_t(rec.serial + 1);
  if ((serial & 0x7FFF) == 0) serial = 1;
  rec = Record();
  rec.serial = serial;
}

// The slot holding a name: an exact match, else one that differs only in
// letter case ("Warning: case mismatch on '%.900s'"); -1 when none.
template <typename Record>
long slot_by_name(const std::vector<Record>& slots, const std::string& name) {
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].used && slots[i].name == name) return long(i);
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].used && strcasecmp(slots[i].name.c_str(), name.c_str()) == 0) {
      message_post("Warning: case mismatch on '%.900s'", name.c_str());
      return long(i);
    }
  return -1;
}

template <typename Record>
int slot_count(const std::vector<Record>& slots) {
  int n = 0;
  for (const Record& rec : slots) n += rec.used ? 1 : 0;
  return n;
}
