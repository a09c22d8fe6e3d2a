#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dictation/textrules/dictionary.h"

namespace quorvel::dictionary {
namespace {

using Liste = std::vector<std::string>;

TEST(TermLearning, CandidatesByShape) {
  EXPECT_EQ(extract_terms("Wir nutzen ChatGPT, die API, GPT-4 und YouTube in Berlin. 4K KI mp3 a1"),
            (Liste{"ChatGPT", "API", "GPT-4", "YouTube", "KI", "mp3", "a1"}));
  EXPECT_TRUE(extract_terms("").empty());
  EXPECT_TRUE(extract_terms(std::string(41, 'A')).empty());
  EXPECT_TRUE(extract_terms("Straße Öl ÄÖ").size() == 1);
}

TEST(TermLearning, PromotesAfterThreeOccurrences) {
  Record data = Record::object();
  EXPECT_TRUE(learn(data, "Wir nutzen ChatGPT").empty());
  EXPECT_TRUE(learn(data, "ChatGPT hilft").empty());
  EXPECT_EQ(learn(data, "Noch einmal ChatGPT"), Liste{"ChatGPT"});
  EXPECT_EQ(data["terms"], Record::parse(R"(["ChatGPT"])"));
  EXPECT_FALSE(data["_counts"].contains("ChatGPT"));
  EXPECT_EQ(learn(data, "API API API API"), Liste{"API"});
  EXPECT_FALSE(data["_counts"].contains("API"));
  EXPECT_EQ(data["terms"].size(), 2u);
}

TEST(TermLearning, StopsAtTheTermsCapAndTrimsTheCounts) {
  Record voll = Record::object();
  voll["terms"] = Record::array();
  for (int i = 0; i < 500; ++i) voll["terms"].push_back("T" + std::to_string(i));
  EXPECT_TRUE(learn(voll, "API API API").empty());
  EXPECT_TRUE(voll["_counts"].empty());

  Record data = Record::object();
  data["_counts"] = Record::object();
  data["_counts"]["ALT"] = 1;
  for (int i = 0; i < 799; ++i) data["_counts"]["K" + std::to_string(i) + "X"] = 2;
  learn(data, "NEU");
  EXPECT_EQ(data["_counts"].size(), 800u);
  EXPECT_FALSE(data["_counts"].contains("ALT"));
  EXPECT_TRUE(data["_counts"].contains("NEU"));
}

}  // namespace
}  // namespace quorvel::dictionary
