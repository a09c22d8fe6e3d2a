#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dictation/textrules/dictionary.h"

namespace quorvel::dictionary {
namespace {

Record mit(std::initializer_list<std::pair<const char*, const char*>> paare) {
  Record r;
  r["replacements"] = Record::object();
  for (const auto& [q, z] : paare) r["replacements"][q] = z;
  return r;
}

TEST(Replacements, WholeWordsLongestFirstLiteralTargets) {
  struct Case {
    Record data;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {mit({{"cloud code", "Claude Code"}}), "Ich nutze cloud code und CLOUD CODE.",
       "Ich nutze Claude Code und Claude Code."},
      {mit({{"cloud code", "Claude Code"}}), "cloudcode und cloud codes", "cloudcode und cloud codes"},
      {mit({{"code", "Kode"}, {"cloud code", "Claude Code"}}), "Ich nutze cloud code heute",
       "Ich nutze Claude Kode heute"},
      {mit({{"ab", "X"}, {"abc", "Y"}}), "ab abc", "X Y"},
      {mit({{"x", "y"}, {"y", "z"}}), "x y", "z z"},
      {mit({{"y", "z"}, {"x", "y"}}), "x y", "y z"},
      {mit({{"foo", "bar"}, {"Foo", "baz"}}), "foo Foo", "bar bar"},
      {mit({{"a", "\\1$0"}}), "a b", "\\1$0 b"},
      {mit({{"東京", "Tokio"}}), "東京タワーに行く", "Tokioタワーに行く"},
      {mit({{"a+", "Top"}}), "A+ ist gut, A+x", "Top ist gut, A+x"},
      {mit({{"strasse", "Weg"}}), "Strasse Straße", "Weg Straße"},
      {mit({{"", "leer"}, {"x", "y"}}), "x", "y"},
      {mit({{"x", "y"}}), "", ""},
      {mit({}), "x", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(apply_replacements(c.in, &c.data), c.out) << c.in;
}

TEST(Replacements, WithoutARecordTheStoredOneIsLoaded) {
  int geladen = 0;
  const Laden laden = [&] {
    ++geladen;
    return mit({{"foo", "bar"}});
  };
  EXPECT_EQ(apply_replacements("foo", nullptr, laden), "bar");
  const Record leer = Record::object();
  EXPECT_EQ(apply_replacements("foo", &leer, laden), "bar");
  EXPECT_EQ(geladen, 2);
  EXPECT_EQ(apply_replacements("foo", nullptr), "foo");
}

}  // namespace
}  // namespace quorvel::dictionary
