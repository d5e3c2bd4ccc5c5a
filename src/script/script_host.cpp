// The script host: the heap's memory and time, loading, the entry points
// and calls by dotted name. The natives are in script_natives.cpp, the
// prelude in script_prelude.cpp.
//
// Every engine call made here runs inside guarded(): a fatal engine failure
// (an error with no protected call to catch it, an internal check) comes
// back to it through longjmp instead of ending the program, and the heap is
// then let go block by block without entering the engine again. Functions
// run under the guard keep no objects with destructors on their frames.
#include "script/script_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "script/duk.h"
#include "script/script_internal.h"
#include "vfs/vfs.h"

// A block of the heap's memory: the header, then the engine's bytes. The
// header keeps the blocks in a list and is a multiple of 16 bytes, so the
// engine's bytes stay aligned as malloc's are.
struct ScriptBlock {
  size_t size;         // the engine's bytes
  ScriptBlock* prev;
  ScriptBlock* next;
  size_t pad;
};
static_assert(sizeof(ScriptBlock) % 16 == 0, "block header keeps alignment");

namespace {

ScriptHost& host_of_udata(void* udata) { return *static_cast<ScriptHost*>(udata); }

// --- Memory ----------------------------------------------------------------

void block_link(ScriptHost& h, ScriptBlock* b) {
  b->prev = nullptr;
  b->next = h.blocks;
  if (h.blocks) h.blocks->prev = b;
  h.blocks = b;
}

void block_unlink(ScriptHost& h, ScriptBlock* b) {
  if (b->prev) b->prev->next = b->next;
  else h.blocks = b->next;
  if (b->next) b->next->prev = b->prev;
}

bool memory_fits(const ScriptHost& h, size_t more) {
  return more <= h.memory_cap && h.memory_used <= h.memory_cap - more;
}

void* heap_alloc(void* udata, duk_size_t size) {
  ScriptHost& h = host_of_udata(udata);
  if (size > h.memory_cap) return nullptr;
  size_t total = sizeof(ScriptBlock) + size;
  if (!memory_fits(h, total)) return nullptr;
  ScriptBlock* b = static_cast<ScriptBlock*>(malloc(total));
  if (!b) return nullptr;
  b->size = size;
  block_link(h, b);
  h.memory_used += total;
  if (h.memory_used > h.memory_peak) h.memory_peak = h.memory_used;
  return b + 1;
}

void heap_free(void* udata, void* ptr) {
  if (!ptr) return;
  ScriptHost& h = host_of_udata(udata);
  ScriptBlock* b = static_cast<ScriptBlock*>(ptr) - 1;
  block_unlink(h, b);
  h.memory_used -= sizeof(ScriptBlock) + b->size;
  free(b);
}

void* heap_realloc(void* udata, void* ptr, duk_size_t size) {
  if (!ptr) return size ? heap_alloc(udata, size) : nullptr;
  if (size == 0) {
    heap_free(udata, ptr);
    return nullptr;
  }
  ScriptHost& h = host_of_udata(udata);
  ScriptBlock* b = static_cast<ScriptBlock*>(ptr) - 1;
  if (size > h.memory_cap) return nullptr;
  if (size > b->size && !memory_fits(h, size - b->size)) return nullptr;
  size_t old = b->size;
  block_unlink(h, b);
  ScriptBlock* moved = static_cast<ScriptBlock*>(realloc(b, sizeof(ScriptBlock) + size));
  if (!moved) {
    block_link(h, b);  // realloc failed: the old block stands
    return nullptr;
  }
  moved->size = size;
  block_link(h, moved);
  h.memory_used = h.memory_used - old + size;
  if (h.memory_used > h.memory_peak) h.memory_peak = h.memory_used;
  return moved + 1;
}

// Every block of a heap the engine can no longer be trusted with.
void heap_abandon(ScriptHost& h) {
  while (h.blocks) {
    ScriptBlock* b = h.blocks;
    h.blocks = b->next;
    free(b);
  }
  h.memory_used = 0;
  h.heap = nullptr;
}

// --- Failures ------------------------------------------------------------------

[[noreturn]] void heap_fatal(void* udata, const char* msg) {
  ScriptHost& h = host_of_udata(udata);
  log_message("javascript fatal error: %.900s (%.200s is switched off)\n", msg ? msg : "", h.name.c_str());
  if (h.fatal_return) std::longjmp(*h.fatal_return, 1);
  abort();  // never reached: every engine call is guarded
}

using Guarded = void (*)(ScriptHost& h, void* arg);

// Runs fn; false when the engine failed fatally (the heap is then gone).
bool guarded(ScriptHost& h, Guarded fn, void* arg) {
  std::jmp_buf jump;
  std::jmp_buf* outer = h.fatal_return;
  h.fatal_return = &jump;
  if (setjmp(jump) == 0) {
    fn(h, arg);
    h.fatal_return = outer;
    return true;
  }
  h.fatal_return = outer;
  h.timing = false;
  heap_abandon(h);
  return false;
}

// --- Time ------------------------------------------------------------------------

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A call's budget is in the processor time of the thread that runs it: a
// busy machine that takes the processor away mid-call does not count
// against the script.
double host_now(const ScriptHost& h) { return h.clock ? h.clock(h.clock_context) : clock_thread_seconds(); }

void budget_start(ScriptHost& h, double seconds) {
  h.deadline = host_now(h) + seconds;
  h.timing = true;
  h.timed_out = false;
}

// The error on top of the stack as text (at most SCRIPT_ERROR_MAX characters
// kept). Converting may run script code (a toString of its own): it gets a
// budget of its own.
void take_error(ScriptHost& h, duk_context* ctx) {
  budget_start(h, h.call_seconds);
  const char* text = duk_safe_to_string(ctx, -1);
  size_t n = text ? strnlen(text, SCRIPT_ERROR_MAX) : 0;
  h.error.assign(text ? text : "", n);
}

// --- Loading ---------------------------------------------------------------------

struct LoadJob {
  const char* name;
  const char* text;
  size_t length;
};

duk_ret_t load_lr(duk_context* ctx, void*) {
  duk_push_object(ctx);
  script_natives_register(ctx);
  duk_put_global_string(ctx, "lr");
  return 0;
}

duk_ret_t load_source(duk_context* ctx, void* udata) {
  const LoadJob& job = *static_cast<const LoadJob*>(udata);
  duk_push_string(ctx, job.name);
  duk_compile_lstring_filename(ctx, 0, job.text, job.length);
  duk_call(ctx, 0);
  return 0;
}

// One piece of loading under the load budget; a failure is shown.
void load_step(ScriptHost& h, duk_context* ctx, duk_safe_call_function fn, void* udata) {
  budget_start(h, h.load_seconds);
  if (duk_safe_call(ctx, fn, udata, 0, 1) != DUK_EXEC_SUCCESS) {
    take_error(h, ctx);
    message_post("javascript error: %.900s\n", h.error.c_str());
  }
  duk_pop(ctx);
  h.timing = false;
}

void load_guarded(ScriptHost& h, void* arg) {
  LoadJob& script = *static_cast<LoadJob*>(arg);
  duk_context* ctx = duk_create_heap(heap_alloc, heap_realloc, heap_free, &h, heap_fatal);
  h.heap = ctx;
  if (!ctx) return;
  h.loading = true;
  load_step(h, ctx, load_lr, nullptr);
  const std::string& guard_text = script_guard_text();
  LoadJob guard{"guard", guard_text.c_str(), guard_text.size()};
  load_step(h, ctx, load_source, &guard);
  LoadJob prelude{"prelude", script_prelude_text, strlen(script_prelude_text)};
  load_step(h, ctx, load_source, &prelude);
  load_step(h, ctx, load_source, &script);
  h.loading = false;
}

void destroy_guarded(ScriptHost& h, void*) {
  // Finalizers of the script run here, under a budget like any call.
  budget_start(h, h.call_seconds);
  duk_destroy_heap(static_cast<duk_context*>(h.heap));
  h.heap = nullptr;
  h.timing = false;
}

// --- Calls ------------------------------------------------------------------------

struct CallJob {
  ScriptHost* host;
  const char* dotted;
  const char* const* args;
  int count;
  double result;
  bool failed;
};

// Finds the function of a dotted name and calls it with `this` the object
// it was found in. A name that does not lead to a function leaves its text
// in the host and returns 1 with nothing thrown.
duk_ret_t call_by_name(duk_context* ctx, void* udata) {
  CallJob& job = *static_cast<CallJob*>(udata);
  ScriptHost& h = *job.host;
  duk_push_global_object(ctx);  // [holder]
  const char* part = job.dotted;
  for (;;) {
    const char* dot = strchr(part, '.');
    size_t n = dot ? size_t(dot - part) : strlen(part);
    if (n > SCRIPT_ERROR_MAX || !duk_is_object(ctx, -1)) {
      char text[900];
      snprintf(text, sizeof text, "can't find %.800s", part);
      h.error = text;
      job.failed = true;
      return 0;
    }
    duk_get_prop_lstring(ctx, -1, part, n);  // [holder value]
    if (!dot) break;
    duk_remove(ctx, -2);                     // [value]: the next holder
    part = dot + 1;
  }
  if (!duk_is_function(ctx, -1)) {
    char text[900];
    snprintf(text, sizeof text, "%.800s is not a function", job.dotted);
    h.error = text;
    job.failed = true;
    return 0;
  }
  duk_swap_top(ctx, -2);  // [function this]
  for (int i = 0; i < job.count; ++i) duk_push_string(ctx, job.args[i] ? job.args[i] : "");
  duk_call_method(ctx, job.count);
  job.result = duk_is_number(ctx, -1) ? duk_get_number(ctx, -1) : 0;
  return 0;
}

void call_guarded(ScriptHost& h, void* arg) {
  CallJob& job = *static_cast<CallJob*>(arg);
  duk_context* ctx = static_cast<duk_context*>(h.heap);
  budget_start(h, h.call_seconds);
  if (duk_safe_call(ctx, call_by_name, &job, 0, 1) != DUK_EXEC_SUCCESS) {
    take_error(h, ctx);
    job.failed = true;
  }
  duk_pop(ctx);
  h.timing = false;
}

// A handler's failure: logged once, and the script is switched off.
void switch_off(ScriptHost& h, const char* handler) {
  log_message("javascript error: %.900s (in %s; %.200s is switched off)\n", h.error.c_str(), handler,
              h.name.c_str());
  if (h.heap) guarded(h, destroy_guarded, nullptr);
  heap_abandon(h);  // whatever a failed destruction left
}

void call_handler(ScriptHost& h, const char* handler, const char* argument) {
  if (!h.heap || h.fatal_return) return;  // no script, or a call is already under way
  bool failed = false;
  double start = steady_seconds();
  script_call(h, handler, &argument, 1, &failed);
  h.call_time += steady_seconds() - start;
  ++h.calls;
  if (failed && h.heap) switch_off(h, handler);
}

}  // namespace

// --- The engine's hooks (duk/duk_config.h) ----------------------------------------

extern "C" int lr_duk_exec_timeout(void* udata) {
  ScriptHost& h = host_of_udata(udata);
  if (!h.timing) return 0;
  if (!h.timed_out && host_now(h) > h.deadline) h.timed_out = true;
  return h.timed_out ? 1 : 0;
}

extern "C" double lr_duk_random(void* udata) {
  ScriptHost& h = host_of_udata(udata);
  uint64_t z = (h.random_state += 0x9e3779b97f4a7c15ull);  // splitmix64
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  return double(z >> 11) * (1.0 / 9007199254740992.0);
}

ScriptHost& script_host_of(duk_context* ctx) {
  duk_memory_functions f;
  duk_get_memory_functions(ctx, &f);
  return host_of_udata(f.udata);
}

// --- Public ---------------------------------------------------------------------------

bool script_name_ok(const char* name) {
  if (!name || name[0] != '@') return false;
  size_t n = strnlen(name, SCRIPT_NAME_MAX + 1);
  if (n > SCRIPT_NAME_MAX || strstr(name, "..")) return false;
  for (size_t i = 0; i < n; ++i)
    if (name[i] == '\\' || (unsigned char)name[i] < 32) return false;
  return true;
}

bool script_load_text(ScriptHost& h, const char* name, const char* text, size_t length) {
  script_unload(h);
  h.name = name ? name : "";
  h.error.clear();
  h.random_state = 0x6c6f616d72756e00ull;  // the same numbers in every run
  LoadJob job{h.name.c_str(), text ? text : "", text ? length : 0};
  guarded(h, load_guarded, &job);
  h.loading = false;
  h.timing = false;
  if (!h.heap) {
    log_message("%.200s: no heap for the script\n", h.name.c_str());
    return false;
  }
  return true;
}

bool script_load(ScriptHost& h, Vfs& vfs, const char* name) {
  VfsFile* f = vfs_open(vfs, name, "rb");
  if (!f) return false;
  std::string text;
  char buffer[65536];
  bool too_big = false;
  for (int n; (n = vfs_read(f, buffer, int(sizeof buffer))) > 0;) {
    if (text.size() + size_t(n) > SCRIPT_FILE_MAX) {
      too_big = true;
      break;
    }
    text.append(buffer, size_t(n));
  }
  vfs_close(f);
  if (too_big) {
    message_post("javascript error: %.800s is over %d bytes\n", name, int(SCRIPT_FILE_MAX));
    return false;
  }
  return script_load_text(h, name, text.data(), text.size());
}

void script_unload(ScriptHost& h) {
  if (h.heap) guarded(h, destroy_guarded, nullptr);
  heap_abandon(h);
  h.sequences.clear();
  h.sequences.shrink_to_fit();
  h.loading = false;
  h.timing = false;
  for (ScriptHost::ContactCache& c : h.contacts) c = ScriptHost::ContactCache();
}

bool script_running(const ScriptHost& h) { return h.heap != nullptr; }

double script_call(ScriptHost& h, const char* dotted, const char* const* args, int count, bool* failed) {
  if (failed) *failed = false;
  // No script, or a call under way (a hook may not call back into it).
  if (!h.heap || !dotted || h.fatal_return) return 0;
  CallJob job{&h, dotted, args, count < 0 ? 0 : count, 0, false};
  if (!guarded(h, call_guarded, &job)) {
    h.error = "fatal engine error";
    job.failed = true;
  }
  if (failed) *failed = job.failed;
  return job.failed ? 0 : job.result;
}

void script_frame(ScriptHost& h, int64_t tic) {
  char text[32];
  snprintf(text, sizeof text, "%lld", (long long)(tic - h.view_delay > 0 ? tic - h.view_delay : 0));
  call_handler(h, "lr.frame_handler_", text);
}

void script_tic(ScriptHost& h, int64_t tic) {
  char text[32];
  snprintf(text, sizeof text, "%lld", (long long)(tic - h.view_delay > 0 ? tic - h.view_delay : 0));
  call_handler(h, "lr.tic_handler_", text);
}

void script_message(ScriptHost& h, const char* text) {
  call_handler(h, "lr.script_message_handler_", text ? text : "");
}

void script_set_broadcast(ScriptHost& h, void (*broadcast)(void* context, const char* text), void* context) {
  h.broadcast = broadcast;
  h.broadcast_context = context;
}
