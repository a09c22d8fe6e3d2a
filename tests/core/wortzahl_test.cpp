#include "core/wortzahl.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorvel::wortzahl {
namespace {

TEST(WortzahlTest, CountsLikeTheExamples) {
  struct Case {
    const char* text;
    std::size_t words;
  };
  const Case cases[] = {
      {"", 0},
      {"   ", 0},
      {"Hallo Welt", 2},
      {"  Hallo \t Welt \n", 2},
      {"今日は東京に行きます。", 10},
      {"Hello世界", 3},
      {"東京 Tokyo", 3},
      {"iPhone買った", 4},
      {"東京。", 2},
      {"東京 、", 3},
      {"。。。", 1},
      {"東京、大阪", 4},
      {"2024年", 2},
      {"「東京」", 2},
      {"안녕하세요 세계", 2},
      {"ｶﾀｶﾅ", 4},
      {"ﾊﾞｽ", 3},
      {"人々", 2},
      {"𠀋𠀋", 2},              // beyond the basic plane
      {"a\u200Bb", 1},         // a zero-width space does not split
      {"a\u3000b\u00A0c", 3},  // ideographic and no-break spaces do
      {"a\x1F" "b", 2},        // so do the information separators
      {"\xff\xfe", 1},         // broken bytes are still one piece
  };
  for (const auto& c : cases) EXPECT_EQ(zaehle(c.text), c.words) << c.text;
}

TEST(WortzahlTest, NeverBelowTheWhiteSpacePieces) {
  for (const char* text : {"a 。 b", "東京 。 、", "x\u30FBy 中"}) {
    std::size_t pieces = 0;
    bool in_piece = false;
    for (const char* p = text; *p; ++p) {
      bool space = *p == ' ';
      pieces += !space && !in_piece;
      in_piece = !space;
    }
    EXPECT_GE(zaehle(text), pieces) << text;
  }
}

TEST(WortzahlTest, OnlyTextIsCounted) {
  EXPECT_EQ(zaehle(static_cast<const char*>(nullptr)), 0u);
  EXPECT_EQ(zaehle(nlohmann::json()), 0u);
  EXPECT_EQ(zaehle(nlohmann::json(42)), 0u);
  EXPECT_EQ(zaehle(nlohmann::json::binary({0x41, 0x20, 0x42})), 0u);
  EXPECT_EQ(zaehle(nlohmann::json("zwei Worte")), 2u);
}

}  // namespace
}  // namespace quorvel::wortzahl
