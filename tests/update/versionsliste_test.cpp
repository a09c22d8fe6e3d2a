#include <gtest/gtest.h>

#include "fake_server/konto_server.h"
#include "update/aktualisierer.h"

namespace quorvel::update {
namespace {

using testing::FakeKontoServer;
using Json = nlohmann::json;

class Versionsliste : public ::testing::Test {
 protected:
  void SetUp() override { setze_feed_url(server.basis()); }
  void TearDown() override { setze_feed_url(std::nullopt); }
  std::vector<std::string> notizen(const Json& manifest, const std::string& version, const std::string& sprache) {
    server.skript("/versions.json", {FakeKontoServer::json(200, manifest)});
    return Aktualisierer().release_notes(version, sprache);
  }
  FakeKontoServer server;
};

TEST_F(Versionsliste, TheOfferedVersionsSentencesInTheInterfaceLanguage) {
  using L = std::vector<std::string>;
  const Json manifest{{"versionen",
                       {{{"version", "1.0.60"}, {"aenderungen", {"alt"}}},
                        {{"version", "1.0.61"},
                         {"aenderungen_de", {"eins", " ", "", " zwei ", "drei", "vier", "fuenf", "sechs", "sieben"}},
                         {"aenderungen", {"one"}}},
                        {{"version", "1.0.61"}, {"aenderungen", {"second entry"}}},
                        {{"version", "1.0.62"}, {"aenderungen_de", Json::array()}, {"aenderungen", {"fallback"}}},
                        {{"version", "1.0.63"}}}}};
  struct Fall {
    std::string version, sprache;
    L erwartet;
  };
  const Fall faelle[] = {
      {"1.0.61", "de", {"eins", " zwei ", "drei", "vier", "fuenf", "sechs"}},
      {"1.0.61", "DE-at", {"eins", " zwei ", "drei", "vier", "fuenf", "sechs"}},
      {"1.0.61", "en", {"one"}},
      {"1.0.61", "", {"one"}},
      {"1.0.62", "de", {"fallback"}},
      {"1.0.63", "de", {}},
      {"1.0.99", "de", {}},
  };
  for (const auto& f : faelle) EXPECT_EQ(notizen(manifest, f.version, f.sprache), f.erwartet) << f.version << f.sprache;
  const auto vorher = server.anfragen().size();
  EXPECT_TRUE(Aktualisierer().release_notes("", "de").empty());
  EXPECT_EQ(server.anfragen().size(), vorher) << "no request for an empty version";
  EXPECT_EQ(server.anfragen().back().kopfwert("User-Agent"), std::optional<std::string>("Quorvel-Desktop"));
}

TEST_F(Versionsliste, AnyFailureIsAnEmptyList) {
  const std::vector<FakeKontoServer::Skript> fehler = {
      FakeKontoServer::json(200, Json::array({{{"version", "1.0.61"}, {"aenderungen", {"x"}}}})),
      FakeKontoServer::json(200, {{"versionen", {"kein Objekt", {{"version", "1.0.61"}, {"aenderungen", {"x"}}}}}}),
      FakeKontoServer::json(404, {{"versionen", Json::array()}}),
      FakeKontoServer::text(200, "{kaputt", "application/json"),
      FakeKontoServer::abbruch(),
  };
  for (const auto& s : fehler) {
    server.skript("/versions.json", {s});
    EXPECT_TRUE(Aktualisierer().release_notes("1.0.61", "de").empty());
  }
  server.skript("/versions.json", {FakeKontoServer::json(200, {{"versionen", Json::array()}})});
  EXPECT_TRUE(versions_manifest(5.0).has_value());
  server.skript("/versions.json", {FakeKontoServer::json(200, Json::array())});
  EXPECT_FALSE(versions_manifest(5.0).has_value());
}

}  // namespace
}  // namespace quorvel::update
