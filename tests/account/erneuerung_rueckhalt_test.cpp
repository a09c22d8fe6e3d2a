#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "account/erneuerung.h"
#include "account/haken.h"
#include "account/zustand_intern.h"
#include "sitzung_fixture.h"

namespace quorvel::account {
namespace {

const Identitaet ICH{"u-anna", "s-anna"};

class RueckhaltTest : public testing::SitzungTest {
 protected:
  double wartezeit(const Identitaet& id = ICH) const { return _rueckhalt_frist(id) - mono->seconds(); }
  void TearDown() override {
    haken::setze_diagnostic_consent({});
    haken::setze_tempo_bericht({});
    SitzungTest::TearDown();
  }
};

TEST_F(RueckhaltTest, OhneHinweisVerdoppeltBisFuenfzehnMinuten) {
  for (const double erwartet : {30.0, 60.0, 120.0, 240.0, 480.0, 900.0, 900.0}) {
    _refresh_failure(ICH);
    EXPECT_DOUBLE_EQ(wartezeit(), erwartet);
    // Past deadlines stay in the table: the count keeps growing.
    mono->advance(std::chrono::hours(1));
  }
  const std::lock_guard lock(_refresh_backoff_lock());
  EXPECT_EQ(_refresh_backoff().at(ICH).fehler, 6);
}

struct Hinweis {
  const char* name;
  Json retry_after;
  double warte;
};

class HinweisTest : public RueckhaltTest, public ::testing::WithParamInterface<Hinweis> {};

TEST_P(HinweisTest, ErsterFehlerMitServerhinweis) {
  _refresh_failure(ICH, {{"retry_after", GetParam().retry_after}});
  EXPECT_DOUBLE_EQ(wartezeit(), GetParam().warte);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, HinweisTest,
    ::testing::Values(Hinweis{"LaengerGewinnt", 120, 120.0}, Hinweis{"KuerzerGewinntNicht", 5, 30.0},
                      Hinweis{"ZahlAlsText", " 200.5 ", 200.5}, Hinweis{"KeinZahltext", "bald", 60.0},
                      Hinweis{"Liste", Json::array({1}), 60.0}, Hinweis{"Negativ", -50, 30.0},
                      Hinweis{"Null", 0, 30.0}, Hinweis{"Falsch", false, 30.0},
                      Hinweis{"EineStunde", 3600, 3600.0}, Hinweis{"NaN", "nan", 60.0},
                      Hinweis{"Unendlich", std::numeric_limits<double>::infinity(), 60.0},
                      Hinweis{"UnendlichAlsText", "1e999", 60.0}, Hinweis{"HoechstensEinTag", 1e12, 86400.0}),
    testing::NachName());

TEST_F(RueckhaltTest, KoerperOhneObjektZaehltAlsLeer) {
  _refresh_failure(ICH, Json::array({{"retry_after", 999}}));
  EXPECT_DOUBLE_EQ(wartezeit(), 30.0);
}

TEST_F(RueckhaltTest, LeerenVergisstAlleSitzungenUndDieZwangsdrossel) {
  _refresh_failure(ICH);
  _refresh_failure({"u-bert", "s-bert"});
  _last_force_at.store(123.0);
  _clear_session_backoff();
  EXPECT_DOUBLE_EQ(_rueckhalt_frist(ICH), 0.0);
  EXPECT_DOUBLE_EQ(_rueckhalt_frist({"u-bert", "s-bert"}), 0.0);
  EXPECT_DOUBLE_EQ(_last_force_at.load(), 0.0);
  // The schedule starts again.
  _refresh_failure(ICH);
  EXPECT_DOUBLE_EQ(wartezeit(), 30.0);
}

TEST_F(RueckhaltTest, VerwerfenNurDieSitzungDieAbgelehntWurde) {
  const AccountState st = angemeldet("anna");
  save_state(st);
  AccountState gezeigt = st;
  gezeigt.status = "error";
  gezeigt.message = "Sitzung beendet. Bitte neu anmelden.";
  // A sign-in or sign-out since the refresh began, or rotated tokens.
  EXPECT_FALSE(_mark_session_rejected(gezeigt, _state_generation.load() + 1).session_rejected);
  AccountState rotiert = load_state();
  rotiert.refresh_token = "r-anna-2";
  save_state(rotiert);
  EXPECT_EQ(_mark_session_rejected(gezeigt, _state_generation.load()), rotiert);
  EXPECT_EQ(zeilen_mit("Sitzung wird verworfen (Server hat den Refresh zweimal abgelehnt)"), 0);

  save_state(st);
  const AccountState verworfen = _mark_session_rejected(gezeigt, _state_generation.load());
  EXPECT_TRUE(verworfen.session_rejected);
  EXPECT_EQ(load_state(), verworfen);
  EXPECT_EQ(verworfen.status, "error");
  EXPECT_EQ(verworfen.message, gezeigt.message);
  EXPECT_EQ(verworfen.refresh_token, st.refresh_token);
  EXPECT_FALSE(verworfen.is_logged_in());
  EXPECT_EQ(zeilen_mit("Sitzung wird verworfen (Server hat den Refresh zweimal abgelehnt)"), 1);
}

struct Zeile {
  Json code;
  Json body;
  int versuch;
  const char* erwartet;
};

TEST_F(RueckhaltTest, LogzeileNenntNurBekannteCodes) {
  const Zeile faelle[] = {
      {401, {{"code", "session_invalid"}}, 1, "/refresh Versuch 1: HTTP 401, session_invalid"},
      {401, {{"code", "session_invalid"}}, 2, "/refresh Versuch 2: HTTP 401, session_invalid"},
      {500, {{"code", "geheim_token_abc"}}, 1, "/refresh Versuch 1: HTTP 500, unbekannter Slug"},
      {500, {{"code", 17}}, 1, "/refresh Versuch 1: HTTP 500, unbekannter Slug"},
      {503, {{"error", "Server kaputt: a@b.de"}}, 1, "/refresh Versuch 1: HTTP 503, Klartext"},
      {429, {{"code", ""}, {"error", "rate_limited"}}, 1, "/refresh Versuch 1: HTTP 429, rate_limited"},
      {502, Json::object(), 1, "/refresh Versuch 1: HTTP 502, ohne Slug"},
      {502, "<html>", 1, "/refresh Versuch 1: HTTP 502, ohne Slug"},
      {700, Json::object(), 1, "/refresh Versuch 1: HTTP ?, ohne Slug"},
      {"500", Json::object(), 1, "/refresh Versuch 1: HTTP ?, ohne Slug"},
      {true, Json::object(), 1, "/refresh Versuch 1: HTTP ?, ohne Slug"},
      {nullptr, Json::object(), 1, "/refresh Versuch 1: HTTP ?, ohne Slug"},
  };
  for (const auto& f : faelle) _log_refresh_fehler(f.code, f.body, f.versuch);
  const auto zeilen = logzeilen();
  ASSERT_EQ(zeilen.size(), std::size(faelle));
  for (std::size_t i = 0; i < zeilen.size(); ++i) EXPECT_EQ(zeilen[i], faelle[i].erwartet);
}

TEST_F(RueckhaltTest, OhneZustimmungKeineBerichteUndKeinBauer) {
  bool gefragt = false;
  haken::TempoBericht bericht;
  bericht.faellig = [&](config::Config&, double) {
    gefragt = true;
    return true;
  };
  haken::setze_tempo_bericht(bericht);
  const auto [tempo, absturz] = _refresh_diagnostics(angemeldet("anna"), wand.load());
  EXPECT_EQ(tempo, Json::object());
  EXPECT_EQ(absturz, Json::object());
  EXPECT_FALSE(gefragt);
}

TEST_F(RueckhaltTest, MussGespeichertWerdenNurBeiEntscheidendenFeldern) {
  const AccountState alt = angemeldet("anna");
  auto mit = [&](auto aendern) {
    AccountState neu = alt;
    aendern(neu);
    return _muss_gespeichert_werden(&neu, &alt);
  };
  EXPECT_FALSE(_muss_gespeichert_werden(nullptr, &alt));
  EXPECT_FALSE(_muss_gespeichert_werden(&alt, nullptr));
  EXPECT_FALSE(mit([](AccountState& s) { s.refresh_token.clear(); }));
  EXPECT_FALSE(mit([](AccountState& s) { s.access_token.clear(); }));
  EXPECT_FALSE(mit([](AccountState& s) {
    s.access_exp += 100;
    s.message = "anders";
  }));
  EXPECT_TRUE(mit([](AccountState& s) { s.status = "error"; }));
  EXPECT_TRUE(mit([](AccountState& s) { s.session_rejected = true; }));
  EXPECT_TRUE(mit([](AccountState& s) { s.refresh_token = "neu"; }));
  EXPECT_TRUE(mit([](AccountState& s) { s.access_token = "neu"; }));
}

TEST_F(RueckhaltTest, ErneuernUnterDerZustandssperreIstEinFehler) {
  const std::lock_guard lock(intern::state_lock());
  EXPECT_THROW(refresh(angemeldet("anna")), LockReihenfolge);
}

}  // namespace
}  // namespace quorvel::account
