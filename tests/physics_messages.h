// Any message of the physics library during a test fails that test: the
// library only speaks when a step went wrong (a constraint set it could not
// solve), and the bodies then drift or fall through the ground. Included by
// the test files that step the world; one watcher serves the whole program.
#pragma once
#include <gtest/gtest.h>

#include "bike/physics_world.h"

namespace physics_messages_detail {

struct Watcher : ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    physics_message_watch([](void*, const char* text) { ADD_FAILURE() << "physics message: " << text; }, nullptr);
  }
  void OnTestEnd(const ::testing::TestInfo&) override { physics_message_watch(nullptr, nullptr); }
};

inline const bool installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new Watcher);
  return true;
}();

}  // namespace physics_messages_detail
