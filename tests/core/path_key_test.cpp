#include "core/path_key.h"

#include <gtest/gtest.h>

namespace quorvel::path_key {
namespace {

using platform::PathRules;

TEST(PathKey, CaseCountsWhereTheSystemSaysSo) {
  struct Fall {
    const char* a;
    const char* b;
    PathRules regeln;
    bool gleich;
  };
  const Fall faelle[] = {
      {"/home/anna/Daten", "/home/anna/daten", PathRules::Posix, false},
      {"/home/anna/Daten", "/home/anna/Daten/", PathRules::Posix, true},
      {"/home/anna/./x/../Daten", "/home/anna/Daten", PathRules::Posix, true},
      {"/home/anna/Daten", "/home/anna/daten", PathRules::Windows, true},
      {"/home/anna/ÄRGER", "/home/anna/ärger", PathRules::Windows, true},
      {"/home/anna/ÄRGER", "/home/anna/ärger", PathRules::Posix, false},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(form(f.a, f.regeln) == form(f.b, f.regeln), f.gleich) << f.a << " / " << f.b;
  }
  EXPECT_EQ(form("/home/anna/Daten"), form("/home/anna/Daten", platform::NATIVE_PATH_RULES));
  EXPECT_EQ(form("/"), "");
}

TEST(PathKey, WithinByWholeComponents) {
  EXPECT_TRUE(within(form("/a/Daten/x"), form("/a/Daten")));
  EXPECT_TRUE(within(form("/a/Daten"), form("/a/Daten/")));
  EXPECT_FALSE(within(form("/a/Daten2/x"), form("/a/Daten")));
  EXPECT_FALSE(within(form("/a/daten/x"), form("/a/Daten")));
  EXPECT_TRUE(within(form("/a/daten/x", PathRules::Windows), form("/a/Daten", PathRules::Windows)));
  EXPECT_TRUE(within(form("/x"), form("/")));
}

}  // namespace
}  // namespace quorvel::path_key
