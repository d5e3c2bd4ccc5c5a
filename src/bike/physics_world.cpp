/*
 * Wraps the physics library's start-up and shut-down around one PhysicsWorld: create opens the
 * library once, installs a message handler, sets gravity and makes the world and its contact
 * group; destroy frees the contact group, then the world, then closes the library if this record
 * opened it. The message counter and watcher are file-level state shared by every world, so they
 * outlive any one create and destroy pair. The expected order is create, then
 * physics_contacts_clear each tic, then destroy.
 */
#include "bike/physics_world.h"

#include <cstdarg>
#include <cstdio>

#include "platform/log.h"

namespace {

// The physics library reports numerical trouble (a step it could only solve
// approximately) on standard error; it goes to the log instead, and only the
// first few times, since a stuck case repeats every tic.
constexpr int PHYSICS_MESSAGES_LOGGED = 32;
int physics_messages = 0;
void (*physics_watch)(void* context, const char* text) = nullptr;
void* physics_watch_context = nullptr;

// Installed through dSetMessageHandler. The counter counts every message, and the watcher sees
// every one, but only the first 32 reach the log; the 33rd prints a single notice and later ones
// are silent.
void physics_message(int code, const char* format, va_list args) {
  char text[512];
  vsnprintf(text, sizeof text, format, args);
  ++physics_messages;
  if (physics_watch) physics_watch(physics_watch_context, text);
  if (physics_messages <= PHYSICS_MESSAGES_LOGGED)
    log_message("Physics message %d: %s\n", code, text);
  else if (physics_messages == PHYSICS_MESSAGES_LOGGED + 1)
    log_message("Physics: further messages are not logged\n");
}

}  // namespace

bool physics_world_create(PhysicsWorld& p) {
  if (!p.library_open) {
    if (!dInitODE2(0)) {
      log_message("Can't initialise the physics library\n");
      return false;
    }
    p.library_open = true;
    dSetMessageHandler(physics_message);
  }
  p.world = dWorldCreate();
  dWorldSetGravity(p.world, 0, -32, 0);
  p.contacts = dJointGroupCreate(0);
  // False if either handle came back null; whatever was made stays in the record for
  // physics_world_destroy to free.
  return p.world && p.contacts;
}

int physics_message_count() { return physics_messages; }

void physics_message_watch(void (*watch)(void* context, const char* text), void* context) {
  physics_watch = watch;
  physics_watch_context = context;
}

void physics_contacts_clear(PhysicsWorld& p) {
  if (p.contacts) dJointGroupEmpty(p.contacts);
}

void physics_contacts_destroy(PhysicsWorld& p) {
  if (p.contacts) dJointGroupDestroy(p.contacts);
  p.contacts = nullptr;
}

void physics_world_destroy(PhysicsWorld& p) {
  physics_contacts_destroy(p);
  if (p.world) dWorldDestroy(p.world);
  p.world = nullptr;
  // The total is only worth reporting once the cap hid some messages.
  if (physics_messages > PHYSICS_MESSAGES_LOGGED) log_message("Physics: %d messages in all\n", physics_messages);
  // Only the record that opened the library closes it, so a failed create that never opened it
  // leaves the library alone.
  if (p.library_open) dCloseODE();
  p.library_open = false;
}
