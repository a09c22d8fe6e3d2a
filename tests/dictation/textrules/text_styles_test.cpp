#include "dictation/textrules/text_styles.h"

#include <gtest/gtest.h>

namespace quorvel::text_styles {
namespace {

using Json = nlohmann::ordered_json;

TEST(WritingStyles, PresetLookup) {
  EXPECT_EQ(&_preset(""), &_preset("standard"));
  EXPECT_EQ(&_preset(std::nullopt), &_preset("standard"));
  EXPECT_EQ(&_preset("gibt-es-nicht"), &_preset("standard"));
  EXPECT_EQ(_preset("roh").name, "Roh");
  std::vector<std::string> ids;
  for (const auto& [id, preset] : PRESETS()) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"standard", "email", "chat", "notiz"}));
  EXPECT_EQ(_preset("email").post.size(), 4u);
}

TEST(WritingStyles, OfferedLookupKnowsOnlyTheOfferedStyles) {
  ASSERT_NE(angeboten("chat"), nullptr);
  EXPECT_EQ(angeboten("chat")->name, "Chat");
  EXPECT_EQ(angeboten("standard"), &_preset(""));
  // Reached by id only, not offered; no default for an unknown or empty id.
  for (const char* id : {"roh", "gibt-es-nicht", "", "Chat"}) EXPECT_EQ(angeboten(id), nullptr) << id;
}

TEST(WritingStyles, EffectiveCleanup) {
  EXPECT_EQ(effective_cleanup(nullptr, "chat"), Json::parse(R"({"capitalize": false, "comma_reduce": "medium"})"));
  const Json user = Json::parse(R"({"capitalize": true, "remove_fillers": false})");
  EXPECT_EQ(effective_cleanup(user, "chat"),
            Json::parse(R"({"capitalize": false, "remove_fillers": false, "comma_reduce": "medium"})"));
  EXPECT_EQ(user["capitalize"], true);
  EXPECT_EQ(effective_cleanup(user, "standard"), user);
  EXPECT_EQ(effective_cleanup(user, "email"), user);
  EXPECT_EQ(effective_cleanup(user, "roh")["nachbearbeitung_gruendlich"], false);
}

}  // namespace
}  // namespace quorvel::text_styles
