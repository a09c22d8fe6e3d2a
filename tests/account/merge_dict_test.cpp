#include "account/sync/merge_dict.h"

#include <gtest/gtest.h>

namespace quorvel::account::sync {
namespace {

using Json = nlohmann::ordered_json;

TEST(MergeDict, TwoCopiesUniteWithoutLosingATermAndTheDeviceWinsAConflict) {
  const struct {
    const char* name;
    Json lokal, server, erwartet;
  } faelle[] = {
      {"order", {{"terms", {"B", "C", "A"}}}, {{"terms", {"A", "B"}}},
       {{"replacements", Json::object()}, {"terms", {"A", "B", "C"}}, {"blockwords", Json::array()}}},
      {"exact compare", {{"terms", {"obsidian", " Obsidian"}}}, {{"terms", {"Obsidian"}}},
       {{"replacements", Json::object()}, {"terms", {"Obsidian", "obsidian", " Obsidian"}}, {"blockwords", Json::array()}}},
      {"no server copy", {{"terms", {"A", "A", "B"}}, {"_counts", {{"A", 2}}}}, nullptr,
       {{"replacements", Json::object()}, {"terms", {"A", "B"}}, {"blockwords", Json::array()}}},
      {"replacements", {{"replacements", {{"a", "y"}, {"b", "z"}}}}, {{"replacements", {{"a", "x"}, {"s", "t"}}}},
       {{"replacements", {{"a", "y"}, {"s", "t"}, {"b", "z"}}}, {"terms", Json::array()}, {"blockwords", Json::array()}}},
      {"pairs of an older copy", {{"blockwords", {"x"}}}, {{"replacements", {{"a", "x"}}}, {"blockwords", {"y", "x"}}},
       {{"replacements", {{"a", "x"}}}, {"terms", Json::array()}, {"blockwords", {"y", "x"}}}},
      {"empty sides", Json::object(), Json::object(),
       {{"replacements", Json::object()}, {"terms", Json::array()}, {"blockwords", Json::array()}}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const Json einmal = merge_dict_bundle(f.lokal, f.server);
    EXPECT_EQ(einmal, f.erwartet);
    EXPECT_EQ(merge_dict_bundle(einmal, einmal), einmal) << "a second merge changes nothing";
    EXPECT_EQ(merge_dict_bundle(einmal, f.server), einmal);
  }
  EXPECT_EQ(merge_dict_bundle(Json::object(), {{"replacements", Json::array({Json::array({"a", "b"})})}})["replacements"],
            (Json{{"a", "b"}}));
}

TEST(MergeDict, ACopyThatCannotBeUnitedRaises) {
  for (const Json& server : {Json{{"terms", {{{"a", 1}}}}}, Json{{"blockwords", {Json::array({"x"})}}},
                             Json{{"replacements", "a=b"}}, Json{{"replacements", {"a"}}}, Json{{"terms", "A"}}}) {
    EXPECT_THROW(merge_dict_bundle({{"terms", {"A"}}}, server), MergeFehler) << server.dump();
  }
}

}  // namespace
}  // namespace quorvel::account::sync
