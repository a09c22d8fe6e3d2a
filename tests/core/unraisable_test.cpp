#include "core/unraisable.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::unraisable {
namespace {

Report letzter;
void merken(const Report& r) noexcept { letzter = r; }

TEST(Unraisable, AGuardReportsTheExceptionWithThePlaceItRanIn) {
  set_hook(&merken);
  guard("Puffer::freigeben", [] { throw std::out_of_range("index 7"); });
  set_hook(nullptr);
  EXPECT_EQ(hook(), &default_hook);
  EXPECT_EQ(letzter.object, "Puffer::freigeben");
  EXPECT_EQ(letzter.type_name, "std::out_of_range");
  EXPECT_EQ(letzter.value, "index 7");
  EXPECT_NE(letzter.stack.find("unraisable_test.cpp\", line "), std::string::npos);
  EXPECT_EQ(letzter.stack.find("/unraisable.cpp"), std::string::npos);
}

TEST(Unraisable, NonStandardExceptionsAreReportedToo) {
  set_hook(&merken);
  guard("Rueckruf", [] { throw 42; });
  set_hook(nullptr);
  EXPECT_EQ(letzter.type_name, "int");
  EXPECT_EQ(letzter.value, "(no text)");
}

TEST(UnraisableDeathTest, AnExceptionThatEndsTheProgramIsReportedFirst) {
  EXPECT_DEATH(
      {
        install_terminate_hook();
        try {
          throw std::runtime_error("boom");
        } catch (...) {
          std::terminate();
        }
      },
      "Exception ignored in: std::terminate\nstd::runtime_error: boom");
}

}  // namespace
}  // namespace quorvel::unraisable
