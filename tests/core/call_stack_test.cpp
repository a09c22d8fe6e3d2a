#include "core/call_stack.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::call_stack {
namespace probe {
struct Eigener : std::runtime_error {
  Eigener() : std::runtime_error("x") {}
};
template <class T>
struct Huelle : std::runtime_error {
  Huelle() : std::runtime_error("x") {}
};
}  // namespace probe
namespace {

struct Verborgener : std::logic_error {
  Verborgener() : std::logic_error("x") {}
};

// What a log line names an error by: its class as written, without the
// namespaces around it, never the compiler's mangled form.
TEST(CallStack, AnErrorIsNamedByItsClass) {
  struct Fall {
    std::exception_ptr fehler;
    std::string name;
  };
  const std::vector<Fall> faelle{
      {std::make_exception_ptr(std::runtime_error("x")), "runtime_error"},
      {std::make_exception_ptr(probe::Eigener()), "Eigener"},
      {std::make_exception_ptr(Verborgener()), "Verborgener"},
      {std::make_exception_ptr(probe::Huelle<probe::Eigener>()), "Huelle<quorvel::call_stack::probe::Eigener>"},
  };
  for (const auto& f : faelle) {
    try {
      std::rethrow_exception(f.fehler);
    } catch (const std::exception& e) {
      EXPECT_EQ(type_name(e), f.name);
    }
  }
}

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
