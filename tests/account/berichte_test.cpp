#include "account/berichte.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "account/erneuerung.h"
#include "account/haken.h"
#include "core/config.h"
#include "sitzung_fixture.h"

namespace quorvel::account {
namespace {

class ZaehlConfig : public config::Config {
 public:
  std::error_code save() override {
    ++saves;
    return Config::save();
  }
  int saves = 0;
};

class BerichteTest : public testing::SitzungTest {
 protected:
  void SetUp() override {
    SitzungTest::SetUp();
    config::config_path_neu_bestimmen();
    set_config_quelle([this] { return &cfg; });
    haken::setze_diagnostic_consent([this](const AccountState*) { return zustimmung; });
    haken::TempoBericht tempo;
    tempo.faellig = [this](config::Config&, double) { return faellig; };
    tempo.sammle = [this](config::Config&) {
      if (sammeln_wirft) throw std::runtime_error("geheimer Hardwaretext");
      return messung;
    };
    tempo.begrenze = [](const Json& d) { return d; };
    tempo.signatur = [](const Json& d) {
      Json ohne = d;
      ohne.erase("bericht_id");
      return ohne.dump();
    };
    haken::setze_tempo_bericht(tempo);
    haken::AbsturzBericht absturz;
    absturz.faellig = [this](config::Config&, const std::filesystem::path&) { return absturz_faellig; };
    absturz.ausstehend = [this](const std::filesystem::path&) { return ausstehend; };
    absturz.sammle = [](const Json& roh, config::Config&, const std::filesystem::path&) {
      return Json{{"code", roh["code"]}};
    };
    absturz.erledigt = [this](const std::filesystem::path&) { ausstehend = nullptr; };
    absturz.vermerke_gesendet = [this](config::Config&) { ++heute_gesendet; };
    haken::setze_absturz_bericht(absturz);
  }
  void TearDown() override {
    haken::setze_diagnostic_consent({});
    haken::setze_tempo_bericht({});
    haken::setze_absturz_bericht({});
    set_config_quelle({});
    SitzungTest::TearDown();
  }

  Json angeboten() { return _tempo_body_zusatz(wand.load()); }

  ZaehlConfig cfg;
  bool zustimmung = true;
  bool faellig = true;
  bool sammeln_wirft = false;
  Json messung = {{"engine", "gpu"}, {"n_gesamt", 4}};
  bool absturz_faellig = false;
  Json ausstehend = nullptr;
  int heute_gesendet = 0;
};

TEST_F(BerichteTest, NeuerBerichtBekommtEineIdDieVorDemSendenGespeichertIst) {
  const Json zusatz = angeboten();
  ASSERT_TRUE(zusatz.contains("tempo"));
  const std::string id = zusatz["tempo"]["bericht_id"];
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(cfg.get("tempo_pending_id"), id);
  EXPECT_EQ(cfg.saves, 1);
  // Not confirmed: the same measurement keeps its id and costs no save.
  EXPECT_EQ(angeboten()["tempo"]["bericht_id"], id);
  EXPECT_EQ(cfg.saves, 1);
  // A changed measurement is a new report.
  messung["n_gesamt"] = 5;
  EXPECT_NE(angeboten()["tempo"]["bericht_id"], id);
}

TEST_F(BerichteTest, NurEineBestaetigungGenauDiesesBerichtsSetztDieMarken) {
  const Json block = angeboten()["tempo"];
  const Json id = block["bericht_id"];
  for (const Json& angenommen : {Json(), Json(false), Json(1), Json("true")}) {
    Json antwort = {{"access", "x"}, {"tempo_bericht_id", id}};
    if (!angenommen.is_null()) antwort["tempo_angenommen"] = angenommen;
    _tempo_vermerken(wand.load(), block, antwort);
  }
  _tempo_vermerken(wand.load(), block, {{"tempo_angenommen", true}, {"tempo_bericht_id", "anders"}});
  EXPECT_EQ(cfg.get("tempo_bericht_id", ""), "");
  EXPECT_EQ(cfg.saves, 1);

  const double t = wand.load() - 3.0;  // the time taken before the request
  _tempo_vermerken(t, block, {{"tempo_angenommen", true}, {"tempo_bericht_id", id}});
  EXPECT_EQ(cfg.get("tempo_gesendet_at"), t);
  EXPECT_EQ(cfg.get("tempo_bericht_id"), id);
  EXPECT_EQ(cfg.get("tempo_messung_gesendet"), true);
  EXPECT_EQ(cfg.get("tempo_pending_id"), id);
  // The accepted measurement is not offered again, however often it is due.
  EXPECT_EQ(angeboten(), Json::object());
}

TEST_F(BerichteTest, WiderrufVergisstDieMarkenUndSpeichertNurBeiAenderung) {
  tempo_marken_zuruecksetzen(&cfg);
  EXPECT_EQ(cfg.saves, 0);
  const Json block = angeboten()["tempo"];
  _tempo_vermerken(wand.load(), block, {{"tempo_angenommen", true}, {"tempo_bericht_id", block["bericht_id"]}});
  const int vorher = cfg.saves;
  tempo_marken_zuruecksetzen();
  EXPECT_EQ(cfg.saves, vorher + 1);
  for (const auto& [key, leer] : {std::pair<const char*, Json>{"tempo_gesendet_at", 0},
                                  {"tempo_messung_gesendet", false},
                                  {"tempo_bericht_id", ""},
                                  {"tempo_bericht_signatur", ""},
                                  {"tempo_pending_id", ""},
                                  {"tempo_pending_signatur", ""}}) {
    EXPECT_EQ(cfg.get(key), leer) << key;
  }
  // The server deleted the reports: the same measurement goes under a new id.
  const Json neu = angeboten()["tempo"];
  EXPECT_EQ(neu["engine"], "gpu");
  EXPECT_NE(neu["bericht_id"], block["bericht_id"]);
}

TEST_F(BerichteTest, OhneZustimmungNichtsUndDieMarkenWeg) {
  angeboten();
  zustimmung = false;
  EXPECT_EQ(angeboten(), Json::object());
  EXPECT_EQ(cfg.get("tempo_pending_id"), "");
  const auto [tempo, absturz] = _refresh_diagnostics(angemeldet("anna"), wand.load());
  EXPECT_EQ(tempo, Json::object());
  EXPECT_EQ(absturz, Json::object());
}

TEST_F(BerichteTest, EinKaputterBauerKostetNurDenBericht) {
  sammeln_wirft = true;
  EXPECT_EQ(angeboten(), Json::object());
  const auto zeilen = logzeilen();
  ASSERT_EQ(zeilen.size(), 1u);
  EXPECT_TRUE(zeilen[0].starts_with("tempo: "));
  EXPECT_EQ(zeilen[0].find("geheim"), std::string::npos);
}

TEST_F(BerichteTest, AbsturzberichtGehtMitUndWirdErstNachDerAntwortErledigt) {
  EXPECT_EQ(_absturz_body_zusatz(), Json::object());
  absturz_faellig = true;
  EXPECT_EQ(_absturz_body_zusatz(), Json::object());  // due, but nothing pending
  ausstehend = {{"code", "0xC0000005"}};
  EXPECT_EQ(_absturz_body_zusatz(), (Json{{"absturz", {{"code", "0xC0000005"}}}}));
  EXPECT_EQ(heute_gesendet, 0);
  const int saves = cfg.saves;
  _absturz_vermerken();
  EXPECT_TRUE(ausstehend.is_null());
  EXPECT_EQ(heute_gesendet, 1);
  EXPECT_EQ(cfg.saves, saves + 1);
}

class BerichteMitErneuerungTest : public BerichteTest {
 protected:
  void SetUp() override {
    BerichteTest::SetUp();
    save_state(st);
    fake.sitzung("r-anna", "u-anna", "s-anna", "anna@example.org");
    absturz_faellig = true;
    ausstehend = {{"code", "0xC0000005"}};
    // Offered before and not confirmed: the id is known.
    cfg.set("tempo_pending_signatur", messung.dump());
    cfg.set("tempo_pending_id", ID);
  }
  const std::string ID = std::string(32, 'a');
  const AccountState st = sitzung("anna", -10);
};

TEST_F(BerichteMitErneuerungTest, BeideVersucheTragenDasselbeUndErstDieBestaetigungMarkiert) {
  const double t = wand.load();
  fake.skript("/refresh", {testing::FakeKontoServer::json(401, Json::object()),
                           testing::FakeKontoServer::json(
                               200, {{"access", fake.ring().zugang("u-anna", "s-anna", wand.load() + 3600)},
                                     {"refresh", "r-2"},
                                     {"tempo_angenommen", true},
                                     {"tempo_bericht_id", ID}})});
  wand.store(t + 1);
  EXPECT_EQ(refresh(st).refresh_token, "r-2");
  const auto gesendet = anfragen_an("/refresh");
  ASSERT_EQ(gesendet.size(), 2u);
  EXPECT_EQ(gesendet[0].body["tempo"]["bericht_id"], ID);
  EXPECT_EQ(gesendet[0].body["tempo"], gesendet[1].body["tempo"]);
  EXPECT_EQ(gesendet[0].body["absturz"], gesendet[1].body["absturz"]);
  EXPECT_EQ(cfg.get("tempo_bericht_id"), ID);
  EXPECT_EQ(cfg.get("tempo_gesendet_at"), t + 1);  // taken before the request
  EXPECT_TRUE(ausstehend.is_null());
  EXPECT_EQ(heute_gesendet, 1);
}

TEST_F(BerichteMitErneuerungTest, NachEinemFehlschlagBleibtAllesOffen) {
  fake.skript("/refresh", {testing::FakeKontoServer::abbruch()});
  refresh(st);
  ASSERT_EQ(anfragen_an("/refresh").size(), 1u);
  EXPECT_TRUE(anfragen_an("/refresh")[0].body.contains("absturz"));
  EXPECT_EQ(cfg.get("tempo_bericht_id", ""), "");
  EXPECT_FALSE(ausstehend.is_null());
  EXPECT_EQ(heute_gesendet, 0);
}

}  // namespace
}  // namespace quorvel::account
