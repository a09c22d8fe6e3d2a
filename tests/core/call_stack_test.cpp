#include "core/call_stack.h"

#include <gtest/gtest.h>

namespace quorvel::call_stack {
namespace {

TEST(CallStack, WalksFromTheCallerOutwardAndStopsWhenAsked) {
  int gesehen = 0;
  Frame erster;
  walk([&](const Frame& f) {
    if (gesehen++ == 0) erster = f;
    return false;
  });
  EXPECT_EQ(gesehen, 1);
  EXPECT_TRUE(erster.file.ends_with("/call_stack_test.cpp")) << erster.file;
  EXPECT_GT(erster.line, 0);
  EXPECT_EQ(describe({"/a/b.cpp", 3, "f()"}), "File \"/a/b.cpp\", line 3, in f()");
}

}  // namespace
}  // namespace quorvel::call_stack
