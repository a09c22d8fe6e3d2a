#include "update/update_bericht.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "config_folder.h"
#include "core/erststart.h"
#include "fake_server/konto_server.h"
#include "update/aktualisierer.h"

namespace quorvel::update_bericht {
namespace {

using Json = nlohmann::ordered_json;

class Fehlversuche : public testing::ConfigFolderTest {};

TEST_F(Fehlversuche, CountOnlyForTheRecordedTarget) {
  struct Fall {
    Json satz;
    std::string ziel;
    int anzahl;
  };
  const Fall faelle[] = {
      {{{"ziel", "1.0.62"}, {"anzahl", 2}, {"zeit", 1}}, "1.0.62", 2},
      {{{"ziel", "1.0.62"}, {"anzahl", 2}, {"zeit", 1}}, "1.0.63", 0},
      {{{"ziel", "1.0.62"}, {"anzahl", -4}}, "1.0.62", 0},
      {{{"ziel", "1.0.62"}}, "1.0.62", 0},
      {{{"ziel", "1.0.62"}, {"anzahl", "2"}}, "1.0.62", 0},
      {{{"ziel", ""}, {"anzahl", 3}}, "", 0},
      {Json::object(), "1.0.62", 0},
      {"kaputt", "1.0.62", 0},
      {nullptr, "1.0.62", 0},
  };
  for (const auto& f : faelle) {
    config::Config cfg(Json{{FEHLVERSUCHE, f.satz}});
    EXPECT_EQ(fehlversuche(cfg, f.ziel), f.anzahl) << f.satz.dump() << " " << f.ziel;
  }
  EXPECT_EQ(fehlversuche(config::Config(Json::object()), "1.0.62"), 0);
}

class VersuchPruefen : public testing::ConfigFolderTest {};

// One start after another, each with the note the old version left.
TEST_F(VersuchPruefen, CountsFailedStartsPerTargetAndClearsThemOnSuccess) {
  config::Config cfg(Json::object());
  struct Start {
    Json notiz;
    std::string laeuft;
    Json antwort;
    Json satz;  // the failure record afterwards
  };
  const Json leer = Json::object();
  const Start starts[] = {
      {"1.0.62", "1.0.61", {{"ergebnis", "fehlgeschlagen"}, {"nach", "1.0.62"}, {"code", "installation"}},
       {{"ziel", "1.0.62"}, {"anzahl", 1}, {"zeit", 1000}}},
      {"1.0.62", "1.0.61", {{"ergebnis", "fehlgeschlagen"}, {"nach", "1.0.62"}, {"code", "installation"}},
       {{"ziel", "1.0.62"}, {"anzahl", 2}, {"zeit", 1000}}},
      {"", "1.0.61", leer, {{"ziel", "1.0.62"}, {"anzahl", 2}, {"zeit", 1000}}},
      {"1.0", "1.0.61", leer, {{"ziel", "1.0.62"}, {"anzahl", 2}, {"zeit", 1000}}},
      {"1.0.60", "1.0.61", leer, {{"ziel", "1.0.62"}, {"anzahl", 2}, {"zeit", 1000}}},
      {"1.0.63", "1.0.61", {{"ergebnis", "fehlgeschlagen"}, {"nach", "1.0.63"}, {"code", "installation"}},
       {{"ziel", "1.0.63"}, {"anzahl", 1}, {"zeit", 1000}}},
      {" 1.0.63\t", "1.0.63", {{"ergebnis", "installiert"}, {"nach", "1.0.63"}}, leer},
      {"1.0.63", "1.0.63", {{"ergebnis", "installiert"}, {"nach", "1.0.63"}}, leer},
      // A running version of another form reads as 0.0.0.
      {"1.0.1", "1.0.64-beta", {{"ergebnis", "fehlgeschlagen"}, {"nach", "1.0.1"}, {"code", "installation"}},
       {{"ziel", "1.0.1"}, {"anzahl", 1}, {"zeit", 1000}}},
      {false, "1.0.61", leer, {{"ziel", "1.0.1"}, {"anzahl", 1}, {"zeit", 1000}}},
  };
  for (const auto& s : starts) {
    SCOPED_TRACE(s.notiz.dump() + " on " + s.laeuft);
    cfg.set(erststart::K_UPDATE_NOTIZ, s.notiz);
    EXPECT_EQ(versuch_pruefen(cfg, s.laeuft, 1000.7), s.antwort);
    EXPECT_EQ(cfg.get(FEHLVERSUCHE, Json()), s.satz);
  }
  EXPECT_EQ(fehlversuche(cfg, "1.0.1"), 1);
  EXPECT_EQ(fehlversuche(cfg, "1.0.62"), 0);
}

TEST_F(VersuchPruefen, AFailedStartIsReportedEvenWhenTheRecordCannotBeSaved) {
  config::Config cfg(Json{{erststart::K_UPDATE_NOTIZ, "1.0.62"}});
  testing::platte_voll();
  EXPECT_EQ(versuch_pruefen(cfg, "1.0.61", 5)["ergebnis"], "fehlgeschlagen");
  EXPECT_EQ(cfg.get(FEHLVERSUCHE, Json())["anzahl"], 1) << "memory holds it for this run";
}

TEST(Berichtskoerper, FitsOnlyKnownResultsAndExactVersions) {
  const std::string lang_code(45, 'a');
  struct Fall {
    std::string ergebnis, von, nach, code, richtlinie;
    std::optional<Json> koerper;
  };
  auto k = [](std::string code, std::string id) {
    return Json{{"ergebnis", "geladen"}, {"von", "1.0.61"}, {"nach", "1.0.62"}, {"code", code}, {"richtlinie", id}};
  };
  const Fall faelle[] = {
      {"geladen", "1.0.61", "1.0.62", "", "", k("", "")},
      {"Geladen", "1.0.61", "1.0.62", "", "", std::nullopt},
      {"irgendwas", "1.0.61", "1.0.62", "", "", std::nullopt},
      {"geladen", "1.0.61 ", "1.0.62", "", "", std::nullopt},
      {"geladen", "1.0.61", "1.0", "", "", std::nullopt},
      {"geladen", "1000.0.61", "1.0.62", "", "", std::nullopt},
      {"geladen", "1.0.61", "1.0.62", "E:42.x_y-z", "", k("E:42.x_y-z", "")},
      {"geladen", "1.0.61", "1.0.62", lang_code, "", k(std::string(40, 'a'), "")},
      {"geladen", "1.0.61", "1.0.62", "mit leer", "", k("", "")},
      {"geladen", "1.0.61", "1.0.62", "", "r-2026.10_a", k("", "r-2026.10_a")},
      {"geladen", "1.0.61", "1.0.62", "", "r:1", k("", "")},
      {"geladen", "1.0.61", "1.0.62", "", std::string(41, 'r'), k("", "")},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.ergebnis + " " + f.von + " " + f.nach + " " + f.code + " " + f.richtlinie);
    EXPECT_EQ(koerper(f.ergebnis, f.von, f.nach, f.code, f.richtlinie), f.koerper);
  }
}

class Gesendet : public testing::ConfigFolderTest {};

TEST_F(Gesendet, BlocksADayOrForEverAndKeepsTheFiftyNewest) {
  config::Config cfg(Json::object());
  _vermerken(cfg, "geladen|1.0.62|", 1000.9);
  EXPECT_EQ(cfg.get(GESENDET, Json())["geladen|1.0.62|"], 1000) << "whole seconds";
  EXPECT_TRUE(_schon_gesendet(cfg, "geladen|1.0.62|", 1000 + TAG_S - 1));
  EXPECT_FALSE(_schon_gesendet(cfg, "geladen|1.0.62|", 1000 + TAG_S));
  EXPECT_TRUE(_schon_gesendet(cfg, "geladen|1.0.62|", 500)) << "a stamp in the future blocks";
  EXPECT_TRUE(_schon_gesendet(cfg, "geladen|1.0.62|", 1000 + 100 * TAG_S, true));
  EXPECT_FALSE(_schon_gesendet(cfg, "geladen|1.0.63|", 1000));
  cfg.set(GESENDET, Json{{"x", "gestern"}});
  EXPECT_FALSE(_schon_gesendet(cfg, "x", 1000)) << "no number, no block";

  cfg.set(GESENDET, Json::object());
  for (int i = 0; i < 50; ++i) _vermerken(cfg, "k" + std::to_string(i), 5000 - i);
  _vermerken(cfg, "k0", 6000);  // keeps its place
  _vermerken(cfg, "neu", 7000);
  const Json g = cfg.get(GESENDET, Json());
  EXPECT_EQ(g.size(), 50u);
  EXPECT_FALSE(g.contains("k49")) << "the oldest left";
  EXPECT_EQ(g.begin().key(), "k0");
  EXPECT_EQ(g.back(), 7000);
}

Optionen mit_code(std::string code, std::string richtlinie = "") {
  return Optionen{.code = std::move(code), .richtlinie = std::move(richtlinie), .sende = {}, .warten = false,
                  .einmalig = false};
}

// Reports against the account server on 127.0.0.1.
class Versenden : public testing::ConfigFolderTest {
 protected:
  void SetUp() override {
    ConfigFolderTest::SetUp();
    setze_server(server.basis());
  }
  void TearDown() override {
    setze_server("");
    ConfigFolderTest::TearDown();
  }
  Zugang zugang() {
    return Zugang{.konto = [this] { return konto(); }, .jetzt = [this] { return jetzt.load(); }};
  }
  Json eintraege() { return cfg.get(GESENDET, Json::object()); }

  testing::FakeKontoServer server;
  config::Config cfg{Json::object()};
  std::function<Json()> konto = [] { return Json{{"email", "a@b.c"}, {"access_token", "tok-1"}, {"refresh_token", "r-1"}}; };
  std::atomic<double> jetzt{1'000'000.0};
};

TEST_F(Versenden, AnAcceptedReportArrivesWithItsFiveFieldsAndWaitsADay) {
  Versand v(zugang());
  ASSERT_TRUE(v.senden(cfg, "fehlgeschlagen", "1.0.61", "1.0.62", mit_code("installation", "r-1")));
  v.abwarten();
  const auto anfragen = server.anfragen();
  ASSERT_EQ(anfragen.size(), 1u);
  EXPECT_EQ(anfragen[0].pfad, "/update/bericht");
  EXPECT_EQ(anfragen[0].authorization, "Bearer tok-1");
  EXPECT_EQ(anfragen[0].body.dump(), R"({"code":"installation","ergebnis":"fehlgeschlagen","nach":"1.0.62",)"
                                     R"("richtlinie":"r-1","von":"1.0.61"})")
      << "nothing else, the token only in its header";
  EXPECT_EQ(eintraege(), (Json{{"fehlgeschlagen|1.0.62|installation", 1000000}}));

  EXPECT_FALSE(v.senden(cfg, "fehlgeschlagen", "1.0.61", "1.0.62", mit_code("installation")));
  jetzt = 1'000'000.0 + TAG_S;
  EXPECT_TRUE(v.senden(cfg, "fehlgeschlagen", "1.0.61", "1.0.62", mit_code("installation")));
  v.abwarten();
  EXPECT_EQ(server.anfragen().size(), 2u);
  EXPECT_FALSE(v.senden(cfg, "kaputt", "1.0.61", "1.0.62")) << "no body, nothing sent";
}

TEST_F(Versenden, ASecondReportOfTheSameEventWaitsWhileTheFirstIsInFlight) {
  Versand v(zugang());
  server.anhalten();
  ASSERT_TRUE(v.senden(cfg, "geladen", "1.0.61", "1.0.62"));
  ASSERT_TRUE(server.warte_auf(1));
  EXPECT_FALSE(v.senden(cfg, "geladen", "1.0.61", "1.0.62"));
  EXPECT_TRUE(v.senden(cfg, "geladen", "1.0.61", "1.0.63")) << "another event goes";
  server.loslassen();
  v.abwarten();
  EXPECT_EQ(eintraege().size(), 2u);
}

// Not accepted: nothing is remembered and the next occasion sends again;
// the caller never hears of it.
TEST_F(Versenden, ARefusingOrUnreachableServerLeavesTheReportForTheNextOccasion) {
  Versand v(zugang());
  for (const char* antwort : {"500", "ok_falsch", "kein_objekt", "rechtsstand"}) {
    SCOPED_TRACE(antwort);
    server.antworten({antwort});
    ASSERT_TRUE(v.senden(cfg, "geladen", "1.0.61", "1.0.62"));
    v.abwarten();
    EXPECT_EQ(eintraege(), Json::object());
  }
  setze_server("http://127.0.0.1:1");
  ASSERT_TRUE(v.senden(cfg, "geladen", "1.0.61", "1.0.62"));
  v.abwarten();
  EXPECT_EQ(eintraege(), Json::object());
  setze_server(server.basis());
  ASSERT_TRUE(v.senden(cfg, "geladen", "1.0.61", "1.0.62"));
  v.abwarten();
  EXPECT_EQ(eintraege().size(), 1u);
}

TEST_F(Versenden, WithoutASignedInUserNothingLeavesTheDevice) {
  Versand v(zugang());
  const std::function<Json()> staende[] = {
      [] { return Json(); },
      [] { return Json{{"email", "a@b.c"}, {"access_token", ""}}; },
      []() -> Json { throw std::runtime_error("Kontodatei unlesbar"); },
  };
  for (const auto& stand : staende) {
    konto = stand;
    EXPECT_TRUE(v.senden(cfg, "geladen", "1.0.61", "1.0.62")) << "the worker started";
    v.abwarten();
  }
  EXPECT_TRUE(server.anfragen().empty());
  EXPECT_EQ(eintraege(), Json::object());
}

TEST_F(Versenden, AnAnnouncementLeavesExactlyOnceAndADeliveryFunctionReplacesTheNetwork) {
  Versand v(zugang());
  std::vector<Json> geliefert;
  const Optionen einmal{.code = "pflicht", .richtlinie = "", .sende = [&](const Json& b) { geliefert.push_back(b); },
                        .warten = true, .einmalig = true};
  ASSERT_TRUE(v.senden(cfg, "angekuendigt", "1.0.61", "1.0.62", einmal));
  ASSERT_EQ(geliefert.size(), 1u) << "the caller waited";
  EXPECT_TRUE(eintraege().contains("1|angekuendigt|1.0.62|pflicht"));
  jetzt = 1'000'000.0 + 30 * TAG_S;
  EXPECT_FALSE(v.senden(cfg, "angekuendigt", "1.0.61", "1.0.62", einmal));

  Optionen scheitert = einmal;
  scheitert.sende = [](const Json&) { throw std::runtime_error("weg"); };
  ASSERT_TRUE(v.senden(cfg, "angekuendigt", "1.0.61", "1.0.63", scheitert));
  EXPECT_FALSE(eintraege().contains("1|angekuendigt|1.0.63|pflicht"));
  EXPECT_TRUE(server.anfragen().empty());
}

TEST(UpdaterOhneRahmen, ReportsEveryCheckUnreachableAtOnceAndOffersNothing) {
  update::Aktualisierer updater;
  std::vector<std::string> ablauf;
  updater.check_async([&](const std::string& v) { ablauf.push_back("angebot:" + v); },
                      [&](const std::string& lage, const std::string& grund) {
                        ablauf.push_back(lage + ":" + grund);
                        throw std::runtime_error("Anzeige kaputt");
                      });
  EXPECT_EQ(ablauf, (std::vector<std::string>{"unerreichbar:kein Updater", "angebot:"}))
      << "a failing situation display does not stop the offer";
  EXPECT_EQ(updater.available_version(), "");
  EXPECT_FALSE(updater.paket_bereit());
}

}  // namespace
}  // namespace quorvel::update_bericht
