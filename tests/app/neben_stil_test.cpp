#include <gtest/gtest.h>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "neben_fixture.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class StilTest : public testing_neben::NebenFixture {};

TEST_F(StilTest, ThePickIsStoredThroughTheBridgeAndConfirmedByName) {
  starten();
  std::vector<std::pair<std::string, Json>> gespeichert;
  int angekuendigt = 0;
  auto* bruecke = c->window()->backend();
  bruecke->set_preference_writer([&](const std::string& k, const Json& v) { gespeichert.emplace_back(k, v); });
  QObject::connect(bruecke, &fenster::Hauptbruecke::stylesChanged, [&] { ++angekuendigt; });
  const std::tuple<const char*, const char*, const char*> faelle[] = {
      {"notiz", "notiz", "Notizen"},
      {"email", "email", "E-Mail"},
      {"gibtsnicht", "standard", "gibtsnicht"},
  };
  for (const auto& [key, gespeichert_als, name] : faelle) {
    gespeichert.clear();
    ballons.clear();
    Q_EMIT c->tray().style_changed(key);
    ASSERT_EQ(gespeichert.size(), 1u) << key;
    EXPECT_EQ(gespeichert[0], (std::pair<std::string, Json>{"style_preset", gespeichert_als}));
    ASSERT_EQ(ballons.size(), 1u) << key;
    EXPECT_EQ(ballons[0].first, "Quorvel");
    EXPECT_NE(ballons[0].second.find(name), std::string::npos) << ballons[0].second;
  }
  EXPECT_EQ(angekuendigt, 3);
  EXPECT_EQ(c->config().get("style_preset", "").get<std::string>(), "standard") << "never set directly";
}

}  // namespace
}  // namespace quorvel::start
