#include "discord/bot/ereignis_leser.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace quorvel::discord_bot::ereignis_leser {
namespace {

TEST(EreignisBlock, TheRecordHoldsThePayloadItsNameAndNoKey) {
  struct Fall {
    std::string block;
    std::optional<std::string> record;
  };
  const Fall faelle[] = {
      {"event: transcript\ndata: {\"text\":\"hallo\",\"userName\":\"Ana\"}",
       R"({"text":"hallo","userName":"Ana","art":"transcript"})"},
      {"event: answer\r\ndata: {\"n\":1}", R"({"n":1,"art":"answer","text":"","userName":""})"},
      {"data: {\"a\":\n", std::nullopt},
      {"event: status\ndata: {\"online\":\ndata: true}", R"({"online":true,"art":"status","text":""})"},
      {"data: {\"text\":\"x MTIzNDU2Nzg5MDEyMzQ1Njc4OTA.GabcDe.abcdefghijklmnopqrstuvwxyz012345\"}",
       R"({"text":"x [Schlüssel entfernt]","art":"message"})"},
      {": nur ein Kommentar", std::nullopt},
      {"event: liste\ndata: [1,2]", std::nullopt},
  };
  for (const auto& f : faelle) {
    const auto e = ereignis(f.block);
    ASSERT_EQ(e.has_value(), f.record.has_value()) << f.block;
    if (e) {
      EXPECT_EQ(e->dump(-1, ' ', false), *f.record) << f.block;
    }
  }
}

}  // namespace
}  // namespace quorvel::discord_bot::ereignis_leser
