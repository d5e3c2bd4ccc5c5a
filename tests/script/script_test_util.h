// A script host on the fake world, and evaluation of script text in its heap.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_world.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "script/duk.h"
#include "script/script_host.h"

// What an expression gave.
struct Eval {
  bool threw = false;
  bool is_number = false, is_string = false;
  double number = 0;
  std::string text;  // the string, or the error's text
};

inline Eval script_eval(ScriptHost& h, const std::string& source) {
  Eval e;
  duk_context* ctx = static_cast<duk_context*>(h.heap);
  if (!ctx) {
    e.threw = true;
    e.text = "no heap";
    return e;
  }
  if (duk_peval_lstring(ctx, source.data(), source.size()) != 0) {
    e.threw = true;
    e.text = duk_safe_to_string(ctx, -1);
  } else {
    e.is_number = duk_is_number(ctx, -1);
    e.is_string = duk_is_string(ctx, -1);
    if (e.is_number) e.number = duk_get_number(ctx, -1);
    if (e.is_string) e.text = duk_get_string(ctx, -1);
  }
  duk_pop(ctx);
  return e;
}

// Catches the lines posted to the player and written to the log.
struct Heard {
  std::vector<std::string> posted, logged;
  Heard() {
    message_set_sink([](void* c, const char* t) { static_cast<Heard*>(c)->posted.push_back(t); }, this);
    log_set_listener([](void* c, const char* t) { static_cast<Heard*>(c)->logged.push_back(t); }, this);
  }
  ~Heard() {
    message_set_sink(nullptr, nullptr);
    log_set_listener(nullptr, nullptr);
  }
  int logged_with(const std::string& part) const {
    int n = 0;
    for (const std::string& l : logged) n += l.find(part) != std::string::npos;
    return n;
  }
  int posted_with(const std::string& part) const {
    int n = 0;
    for (const std::string& l : posted) n += l.find(part) != std::string::npos;
    return n;
  }
};

struct ScriptFixture : ::testing::Test {
  FakeWorld fake;
  ScriptHost* host = new ScriptHost;  // the host may not move while its heap lives
  Heard heard;
  double clock = 0;                   // a test's own clock, when it sets one (seconds)

  void SetUp() override { host->world = fake.world(); }
  void TearDown() override {
    script_unload(*host);
    EXPECT_EQ(host->memory_used, 0u) << "every block of the heap is given back";
    delete host;
  }
  void load(const std::string& text) { ASSERT_TRUE(script_load_text(*host, "@test.js", text.data(), text.size())); }
  Eval eval(const std::string& source) { return script_eval(*host, source); }
  double number(const std::string& source) {
    Eval e = eval(source);
    EXPECT_FALSE(e.threw) << source << ": " << e.text;
    EXPECT_TRUE(e.is_number) << source;
    return e.number;
  }
  std::string text(const std::string& source) {
    Eval e = eval(source);
    EXPECT_FALSE(e.threw) << source << ": " << e.text;
    EXPECT_TRUE(e.is_string) << source;
    return e.text;
  }
};
