#include "account/sync/merge_history.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json_text.h"

namespace quorvel::account::sync {
namespace {

using Json = nlohmann::ordered_json;

Json e(double ts, Json mehr = Json::object()) {
  Json x = {{"ts", ts}, {"text", "t" + std::to_string(static_cast<int>(ts))}};
  x.update(mehr);
  return x;
}

TEST(MergeHistory, OneEntryPerTimeStampWithTheRulesThatCombineTwoVersions) {
  const struct {
    const char* name;
    Json lokal, server, erwartet;
  } faelle[] = {
      {"the delivered text outranks a correction",
       {e(1, {{"original_text", "roh"}})}, {e(1, {{"correction", {{"von", "ki"}}}, {"text", "server"}})},
       {e(1, {{"original_text", "roh"}})}},
      {"a tie keeps the device's fields and still combines",
       {e(2, {{"activity_ts", {3, 1}}})},
       {e(2, {{"text", "server"}, {"record_stats", false}, {"activity_ts", {2, 3}}, {"deleted_ts", 500}})},
       {e(2, {{"activity_ts", {1.0, 2.0, 3.0}}, {"record_stats", false}, {"deleted_ts", 500.0}})}},
      {"17, \"17\" and 17.0 are one entry", {Json{{"ts", 17}, {"a", 1}}, Json{{"ts", "17"}, {"a", 2}}},
       {Json{{"ts", 17.0}, {"a", 3}}}, {Json{{"ts", 17}, {"a", 1}}}},
      {"the later deletion wins", {e(3, {{"deleted_ts", 100}})}, {e(3, {{"deleted_ts", 500}})},
       {e(3, {{"deleted_ts", 500.0}})}},
      {"a restore does not undo another device's deletion", {e(4)}, {e(4, {{"deleted_ts", 9}})},
       {e(4, {{"deleted_ts", 9.0}})}},
      {"no record_stats anywhere stays absent", {e(5)}, {e(5)}, {e(5)}},
      {"what is no entry goes", {Json{{"kein", "ts"}}, 7, e(6)}, nullptr, {e(6)}},
      {"oldest first", {e(9), e(8)}, {e(7)}, {e(7), e(8), e(9)}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const Json einmal = merge_history(f.lokal, f.server);
    EXPECT_EQ(einmal, f.erwartet);
    EXPECT_EQ(merge_history(einmal, f.server), einmal) << "merging again changes nothing";
  }
}

TEST(MergeHistory, LiveAndTrashMergeInOnePassAndAreCutToTheCaps) {
  Json lokal = {{"items", Json::array()}, {"trash", Json::array()}};
  for (int ts = 1; ts <= 60; ++ts) lokal["items"].push_back(e(ts));
  const Json server = {{"items", {e(60, {{"correction", Json::object()}})}},
                       {"trash", {e(101, {{"deleted_ts", 5}}), e(102, {{"deleted_ts", 9}}), e(103, {{"deleted_ts", 7}}),
                                  e(59, {{"deleted_ts", 8}})}},
                       {"fremd", 1}};
  const Json r = merge_history_bundle(lokal, server, {50, 2});
  ASSERT_EQ(r["items"].size(), 50U);
  EXPECT_EQ(r["items"][0]["ts"], 10.0) << "the ten oldest live entries go";
  EXPECT_EQ(r["items"][49], e(60, {{"correction", Json::object()}}));
  EXPECT_EQ(r["trash"], (Json{e(59, {{"deleted_ts", 8.0}}), e(102, {{"deleted_ts", 9}})}));
  EXPECT_EQ(r.size(), 2U);
  EXPECT_EQ(merge_history_bundle(r, r, {50, 2}), r);
  EXPECT_EQ(merge_history_bundle(Json{{"items", {e(2), e(1), e(2)}}}, nullptr, {50, 2}),
            (Json{{"items", {e(1), e(2)}}, {"trash", Json::array()}}));
}

TEST(MergeHistory, AStampThatIsNoNumberFailsTheMerge) {
  const Json unendlich = json_text::parse(R"([{"ts": 1e999}])", {.reject_bom = true, .allow_nonfinite = true});
  for (const Json& server : {Json{{"items", {Json{{"ts", "nan"}}}}}, Json{{"items", unendlich}},
                             Json{{"trash", {Json{{"ts", 1}, {"deleted_ts", "gestern"}}}}}, Json{{"items", nullptr}},
                             Json{{"trash", 3}}}) {
    EXPECT_THROW(merge_history_bundle(Json{{"items", {e(1)}}}, server, {50, 50}), MergeFehler) << server.dump();
  }
}

}  // namespace
}  // namespace quorvel::account::sync
