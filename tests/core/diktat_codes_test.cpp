#include "core/diktat_codes.h"

#include <gtest/gtest.h>

#include <set>

namespace quorvel::diktat_codes {
namespace {

TEST(DiktatCodes, TableHoldsEveryCodeOnceInCodeOrderWithTwoTexts) {
  std::set<std::string_view> seen;
  std::string_view previous;
  for (const auto& row : CODES) {
    EXPECT_TRUE(seen.insert(row.code).second) << row.code;
    EXPECT_LT(previous, row.code);
    EXPECT_FALSE(row.kurz.empty());
    EXPECT_FALSE(row.bedeutung.empty());
    previous = row.code;
  }
  EXPECT_EQ(CODES.front().code, OK);
  EXPECT_EQ(CODES.front().kurz, "zugestellt");
  EXPECT_EQ(CODES.back().code, "D-906");
  EXPECT_EQ(CODES.back().kurz, "start_fehler");
}

TEST(DiktatCodes, MitCodePutsTheTagBehindTheTrimmedSentenceOnce) {
  struct Case {
    std::string_view text, code, result;
  };
  const Case cases[] = {
      {"Nichts erkannt.", "D-305", "Nichts erkannt. [D-305]"},
      {"  Nichts erkannt. [D-305] ", "D-305", "Nichts erkannt. [D-305]"},
      {"[D-305] steht vorn", "D-305", "[D-305] steht vorn"},
      {"Ton weg.\t\n", "D-201", "Ton weg. [D-201]"},
      {"", "D-305", "[D-305]"},
      {"   ", "D-305", "[D-305]"},
      {"Anderer Code [D-201]", "D-305", "Anderer Code [D-201] [D-305]"},
  };
  for (const auto& c : cases) EXPECT_EQ(mit_code(c.text, c.code), c.result) << c.text;
}

}  // namespace
}  // namespace quorvel::diktat_codes
