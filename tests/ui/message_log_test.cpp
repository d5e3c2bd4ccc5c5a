// The message log: the ring of 1000 lines, the 255-character cut, what shows
// on screen and for how long, hidden spam and what reaches the log file.
#include "ui/message_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/messages.h"
#include "ui/console.h"

namespace {

struct Posted : ::testing::Test {
  std::unique_ptr<MessageLog> log = std::make_unique<MessageLog>();
  int message_lines = 5;
  double clock = 0;
  std::vector<std::string> logged;  // lines written to the diagnostic log
  void SetUp() override {
    log->message_lines = &message_lines;
    log->clock = &clock;
    message_log_attach(*log);
    log_set_listener([](void* c, const char* text) { static_cast<Posted*>(c)->logged.push_back(text); }, this);
  }
  void TearDown() override {
    message_log_detach();
    log_set_listener(nullptr, nullptr);
  }
  std::vector<std::string> shown() { return message_log_shown(*log, 1000); }
};

TEST_F(Posted, TheRingKeepsTheLast1000LinesAndTheConsoleShowsTheNewest50) {
  for (int i = 1; i <= 1001; ++i) message_post("line %d", i);
  EXPECT_STREQ(log->lines[0], "line 1001");  // the 1001st took the first's place
  EXPECT_EQ(log->next, 1);
  EXPECT_STREQ(message_log_entry(*log, 0), "line 1001");
  EXPECT_STREQ(message_log_entry(*log, 999), "line 2");
  EXPECT_STREQ(message_log_entry(*log, 1000), "line 1001");  // the ring wraps

  Console console;
  for (int l = 0; l < CONSOLE_VIEW_LINES; ++l)
    EXPECT_EQ(console_view_line(console, *log, l), "line " + std::to_string(952 + l));
  console.scroll = 10;
  EXPECT_STREQ(console_view_line(console, *log, 0), "line 942");
  EXPECT_STREQ(console_view_line(console, *log, 48), "line 990");
  EXPECT_STREQ(console_view_line(console, *log, 49), "^    ^    ^    ^    ^");
}

TEST_F(Posted, LinesAreCutTo255CharactersAndLoggedWhole) {
  std::string longer(300, 'x');
  message_post("%s", longer.c_str());
  EXPECT_EQ(std::string(message_log_entry(*log, 0)), longer.substr(0, 255));
  // A short line after a long one leaves nothing of the old text behind.
  for (int i = 0; i < 999; ++i) message_post("y");
  message_post("short");
  EXPECT_STREQ(message_log_entry(*log, 0), "short");

  // The log file gets the whole line with its own line end, and a colour
  // reset when the line holds an escape.
  logged.clear();
  message_post("%s", longer.c_str());
  message_post("done\n");
  message_post("\033[31mred");
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0], longer + "\n");
  EXPECT_EQ(logged[1], "done\n");
  EXPECT_EQ(logged[2], "\033[31mred\033[0m\n");
}

TEST_F(Posted, TheNewestLinesShowUpToTheSettingAndAgeAway) {
  for (int i = 1; i <= 7; ++i) message_post("m%d", i);
  EXPECT_EQ(shown(), (std::vector<std::string>{"m3", "m4", "m5", "m6", "m7"}));

  clock = 10;
  message_post("m8");  // shown for two seconds from the post
  message_log_age(*log, 12);
  EXPECT_EQ(log->shown, 5);
  message_log_age(*log, 12.01);
  EXPECT_EQ(log->shown, 4);
  message_log_age(*log, 17);  // then one line every five seconds
  EXPECT_EQ(log->shown, 4);
  message_log_age(*log, 17.02);
  EXPECT_EQ(log->shown, 3);
  EXPECT_EQ(shown(), (std::vector<std::string>{"m6", "m7", "m8"}));

  // A lowered setting stops the count growing; the lines already shown age
  // away. A negative setting shows nothing new.
  message_lines = 2;
  for (int i = 0; i < 20; ++i) message_post("more");
  EXPECT_EQ(log->shown, 3);
  message_lines = -4;
  log->shown = 0;
  message_post("none");
  EXPECT_EQ(log->shown, 0);
  // More than the ring holds never shows old lines again.
  message_lines = 5000;
  for (int i = 0; i < 1200; ++i) message_post("flood");
  EXPECT_EQ(log->shown, MESSAGE_LOG_LINES);
}

TEST_F(Posted, HiddenSpamIsDroppedUnseenAndUnlogged) {
  log->hide_spam = 1;
  message_post("[SPAM] Setup change l-------\n");
  EXPECT_EQ(log->next, 0);
  EXPECT_EQ(log->shown, 0);
  EXPECT_TRUE(logged.empty());
  log->hide_spam = 0;
  message_post("[SPAM] Setup change l-------\n");
  EXPECT_EQ(log->next, 1);
  EXPECT_EQ(logged.size(), 1u);
}

}  // namespace
