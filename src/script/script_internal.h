// What the host's files share among themselves.
#pragma once
#include <string>

#include "script/duk.h"
#include "script/script_host.h"

// The host a heap belongs to.
ScriptHost& script_host_of(duk_context* ctx);
// Puts every native function into the object on top of the stack.
void script_natives_register(duk_context* ctx);
// How many natives there are.
int script_native_count();
// The prelude, evaluated before the track's script.
extern const char* const script_prelude_text;
// The guard of the engine's array methods, evaluated before the prelude.
const std::string& script_guard_text();
