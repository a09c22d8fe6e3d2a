#include <gtest/gtest.h>

#include "scoped_env.h"
#include "woerter_fixture.h"

namespace quorvel::start::testing_ctl {
namespace {

using Json = nlohmann::ordered_json;


using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

constexpr const char* NIEMAND = "http://127.0.0.1:1";

class Woerterbuchung : public WoerterFixture {
 protected:
  // A row of `woerter` whose report did not arrive, due again `spaeter` s on.
  void offene_zeile(controller::Controller& c, long long woerter, double spaeter) {
    leaderboard::setze_server(NIEMAND);
    const auto vorher = protokoll_zeilen().size();
    c._ingest_words(woerter);
    ASSERT_TRUE(warte_auf_zeilen(vorher + 2));
    leaderboard::setze_server(server.basis());
    spaeter_am_tag(spaeter);
  }
};

struct Antwortfall {
  const char* name;
  const char* antwort;  // nullptr: nobody listens
  long long woerter;
  const char* zustand;
  int versuche;
  const char* fehler;
  const char* ausgang;
  const char* konsole;
};

class WoerterbuchungAntwort : public WoerterFixture, public ::testing::WithParamInterface<Antwortfall> {};

// One delivery, one row, one report: what the answer leaves in the ledger,
// the log and the console.
TEST_P(WoerterbuchungAntwort, TheAnswerDecidesTheRow) {
  const auto& f = GetParam();
  if (f.antwort) {
    server.antworten({f.antwort});
  } else {
    leaderboard::setze_server(NIEMAND);
  }
  auto c = bauen();
  CaptureStdout();
  c->_ingest_words(f.woerter);
  ASSERT_TRUE(warte_auf_zeilen(2));
  c.reset();
  const std::string konsole = GetCapturedStdout();

  const Json zeile = einzige_zeile();
  EXPECT_EQ(zeile["z"], f.zustand);
  EXPECT_EQ(zeile["konto"], key("a"));
  EXPECT_EQ(zeile["versuche"], f.versuche);
  EXPECT_EQ(zeile["fehler"], f.fehler);
  const auto zeilen = protokoll_zeilen();
  EXPECT_EQ(zeilen[0], std::to_string(f.woerter) + " Woerter gebucht, noch nicht gemeldet");
  EXPECT_EQ(zeilen[1], std::to_string(f.woerter) + " Woerter: " + f.ausgang);
  EXPECT_EQ(konsole, f.konsole);
  if (!f.antwort) return;
  const auto anfragen = server.anfragen();
  ASSERT_EQ(anfragen.size(), 1u);
  EXPECT_EQ(anfragen[0].authorization, "Bearer tok-a");
  EXPECT_EQ(anfragen[0].body["seq"], 1);
  EXPECT_EQ(anfragen[0].body["words"], f.woerter);
  EXPECT_EQ(anfragen[0].body["report_id"], zeile["id"]);
  EXPECT_FALSE(anfragen[0].body.contains("nachtrag"));
}

const std::string FEHLGESCHLAGEN = "[leaderboard] Meldung fehlgeschlagen.\n";

INSTANTIATE_TEST_SUITE_P(
    Antworten, WoerterbuchungAntwort,
    ::testing::Values(
        Antwortfall{"gemeldet", "ok", 5, "gemeldet", 0, "", "gemeldet", ""},
        Antwortfall{"http500", "500", 5, "offen", 1, "HTTP 500", "nicht angekommen (HTTP 500), bleibt offen",
                    FEHLGESCHLAGEN.c_str()},
        Antwortfall{"unerreichbar", nullptr, 5, "offen", 1, "ConnectionError",
                    "nicht angekommen (ConnectionError), bleibt offen", FEHLGESCHLAGEN.c_str()},
        Antwortfall{"gekappt", "gekappt", 50, "gemeldet", 0, "", "gemeldet, aber gekappt (gebucht 40 von 50)", ""},
        Antwortfall{"rechtsstand", "rechtsstand", 5, "offen", 0, "rechtsstand", "Rechtsstand fehlt, bleibt offen",
                    FEHLGESCHLAGEN.c_str()}),
    [](const auto& info) { return std::string(info.param.name); });

// Once the server asked for the legal terms, nothing more goes there: the
// next booking waits open without counting an attempt.
TEST_F(Woerterbuchung, MissingLegalTermsCloseThePath) {
  server.antworten({"rechtsstand"});
  auto c = bauen();
  c->_ingest_words(3);
  ASSERT_TRUE(warte_auf_zeilen(2));
  c->_ingest_words(4);
  ASSERT_TRUE(warte_auf_zeilen(4));
  EXPECT_EQ(c->_woerter_nachholen(), 0);
  c.reset();
  EXPECT_EQ(server.anfragen().size(), 1u);
  for (const auto& [id, zeile] : buch()) {
    EXPECT_EQ(zeile["z"], "offen");
    EXPECT_EQ(zeile["versuche"], 0);
  }
}

// The receipt got lost: the row stays open across a restart, the catch-up
// sends it again under its own identifier as a late entry, with a sequence
// number that went on from the stored one, and the server's duplicate answer
// closes the row.
TEST_F(Woerterbuchung, AnOpenRowSurvivesARestartAndIsNeverCountedTwice) {
  server.antworten({"verloren"});
  auto c = bauen(config::Config::load());
  c->_ingest_words(7);
  ASSERT_TRUE(warte_auf_zeilen(2));
  c.reset();
  const Json offen = einzige_zeile();
  ASSERT_EQ(offen["z"], "offen");

  spaeter_am_tag(3600);
  auto neu = bauen(config::Config::load());
  CaptureStdout();
  EXPECT_EQ(neu->_woerter_nachholen(), 1);
  ASSERT_TRUE(warte_auf_zeilen(3));
  neu.reset();
  EXPECT_EQ(GetCapturedStdout(),
            "[leaderboard] Meldung verworfen (seq=2); Zaehler wird beim naechsten Abgleich nachgezogen.\n");
  EXPECT_EQ(protokoll_zeilen()[2], "7 Woerter: als Doublette erkannt");
  const Json zu = einzige_zeile();
  EXPECT_EQ(zu["z"], "gemeldet");
  EXPECT_EQ(zu["grund"], "doublette");
  const auto anfragen = server.anfragen();
  ASSERT_EQ(anfragen.size(), 2u);
  EXPECT_EQ(anfragen[1].body["report_id"], offen["id"]);
  EXPECT_EQ(anfragen[1].body["seq"], 2);
  EXPECT_EQ(anfragen[1].body["nachtrag"], true);
  EXPECT_EQ(anfragen[1].body["dictated_at"], static_cast<long long>(offen["dt"].get<double>()));
}

// Words of one account are only ever sent for that account: while another
// one is signed in they wait, and a delivery bound to the first one is left
// standing with the reason; back in the first account both go with its token.
TEST_F(Woerterbuchung, RowsWaitForTheirOwnAccount) {
  auto c = bauen();
  offene_zeile(*c, 4, 3600);

  anmelden("b");
  c->_ingest_words(3, key("a"));
  EXPECT_EQ(c->_woerter_nachholen(), 0);
  EXPECT_TRUE(server.anfragen().empty());
  auto zeilen = buch();
  ASSERT_EQ(zeilen.size(), 2u);
  for (const auto& [id, zeile] : zeilen) {
    EXPECT_EQ(zeile["konto"], key("a"));
    EXPECT_EQ(zeile["z"], "offen");
  }
  EXPECT_EQ(std::count_if(zeilen.begin(), zeilen.end(), [](const auto& z) { return z.second["fehler"] == "anderes_konto"; }), 1);
  EXPECT_EQ(c->lb_seq(), 1);

  anmelden("a");
  // The row left standing waits its first wait again from that try.
  spaeter_am_tag(3600 + woerter_buch::FRIST_ERSTER_VERSUCH_S);
  EXPECT_EQ(c->_woerter_nachholen(), 2);
  ASSERT_TRUE(warte_auf_zeilen(5));
  c.reset();
  for (const auto& anfrage : server.anfragen()) {
    EXPECT_EQ(anfrage.authorization, "Bearer tok-a");
    EXPECT_EQ(anfrage.body["nachtrag"], true);
  }
  EXPECT_EQ(server.anfragen().size(), 2u);
  for (const auto& [id, zeile] : buch()) EXPECT_EQ(zeile["z"], "gemeldet");
}

// At quit the catch-up waits for the receipts of what it sent, at most 2.5 s
// and looking every 0.05 s; it returns the rows it handed over either way.
TEST_F(Woerterbuchung, TheQuitWaitIsBounded) {
  auto c = bauen();
  offene_zeile(*c, 2, 3600);

  server.anhalten();
  double beginn = uhr->seconds();
  EXPECT_EQ(c->_woerter_nachholen(controller::Controller::PUSH_BEIM_BEENDEN_S), 1);
  EXPECT_DOUBLE_EQ(uhr->seconds() - beginn, 2.5);
  server.loslassen();
  ASSERT_TRUE(warte_auf_zeilen(3));
  EXPECT_EQ(einzige_zeile()["z"], "gemeldet");

  // A second row; its receipt arrives between two looks.
  offene_zeile(*c, 6, 7200);
  server.anhalten();
  uhr->schedule_after(std::chrono::milliseconds(310), [&] {
    server.loslassen();
    ASSERT_TRUE(warte_auf_zeilen(6));
  });
  beginn = uhr->seconds();
  EXPECT_EQ(c->_woerter_nachholen(controller::Controller::PUSH_BEIM_BEENDEN_S), 1);
  EXPECT_NEAR(uhr->seconds() - beginn, 0.35, 1e-9);
}

struct Absage {
  const char* name;
  std::function<void(controller::Controller&)> buchen;
  std::size_t zeilen;
  const char* zustand;
  const char* fehler;
};

class WoerterbuchungAbsage : public WoerterFixture, public ::testing::WithParamInterface<Absage> {};

// Bookings that cannot be reported send nothing and use no sequence number;
// a row they wrote stays open (or never to be sent) with the reason.
TEST_P(WoerterbuchungAbsage, NothingIsSent) {
  const auto& f = GetParam();
  if (std::string(f.name) == "kein_konto") konto_kaputt(true);
  auto c = bauen();
  konto_kaputt(std::string(f.name) == "konto_unlesbar");
  if (std::string(f.name) == "gespeichert_ohne_token") {
    Json stand = konto("a");
    stand["access_token"] = "";
    setze_stand(stand);
  }
  f.buchen(*c);
  EXPECT_EQ(c->lb_seq(), 0);
  c.reset();
  EXPECT_TRUE(server.anfragen().empty());
  const auto zeilen = buch();
  ASSERT_EQ(zeilen.size(), f.zeilen);
  if (f.zeilen == 0) return;
  EXPECT_EQ(zeilen.begin()->second["z"], f.zustand);
  EXPECT_EQ(zeilen.begin()->second["fehler"], f.fehler);
  EXPECT_EQ(zeilen.begin()->second["versuche"], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Absagen, WoerterbuchungAbsage,
    ::testing::Values(
        Absage{"null_woerter", [](controller::Controller& c) { c._ingest_words(0); }, 0, "", ""},
        Absage{"token_ohne_konto", [](controller::Controller& c) { c._ingest_words(3, std::nullopt, "tok-a"); }, 0, "", ""},
        Absage{"kein_konto", [](controller::Controller& c) { c._ingest_words(3); }, 1, "ohne", "kein_konto"},
        Absage{"leerer_token", [](controller::Controller& c) { c._ingest_words(3, key("a"), ""); }, 1, "offen", "kein_token"},
        Absage{"gespeichert_ohne_token", [](controller::Controller& c) { c._ingest_words(3, key("a")); }, 1, "offen", "kein_token"},
        Absage{"konto_unlesbar", [](controller::Controller& c) { c._ingest_words(3, key("a")); }, 1, "offen", "konto_unlesbar"}),
    [](const auto& info) { return std::string(info.param.name); });

// The ranking's counter only ever raises ours, and the new value is stored.
TEST_F(Woerterbuchung, TheServerSequenceOnlyRaisesTheCounter) {
  struct Fall {
    Json wert;
    long long danach;
    const char* konsole;
  };
  for (const auto& f : {Fall{9, 9, "[leaderboard] Zaehler nachgezogen: 7 -> 9\n"}, Fall{5, 7, ""}, Fall{nullptr, 7, ""},
                        Fall{"abc", 7, ""}}) {
    auto c = bauen(std::make_unique<config::Config>(Json{{"lb_seq", 7}}));
    CaptureStdout();
    c->sync_lb_seq(f.wert);
    EXPECT_EQ(GetCapturedStdout(), f.konsole) << f.wert;
    EXPECT_EQ(c->lb_seq(), f.danach);
    EXPECT_EQ(c->config().get("lb_seq"), f.danach);
  }
}

// The ranking trails: the missing words go as one late entry of at most 2000,
// without a dictation time; a count that is no number does nothing.
TEST_F(Woerterbuchung, ABacklogGoesAsOneLateEntry) {
  auto c = bauen();
  c->_hole_rueckstand_nach("x");
  c->_hole_rueckstand_nach(nullptr);
  CaptureStdout();
  c->_hole_rueckstand_nach(5000);
  ASSERT_TRUE(server.warte_auf(1));
  c.reset();
  EXPECT_EQ(GetCapturedStdout(), "[leaderboard] Rueckstand 5000 Woerter, melde 2000 nach.\n");
  const auto anfragen = server.anfragen();
  ASSERT_EQ(anfragen.size(), 1u);
  EXPECT_EQ(anfragen[0].body["words"], 2000);
  EXPECT_EQ(anfragen[0].body["nachtrag"], true);
  EXPECT_FALSE(anfragen[0].body.contains("dictated_at"));
}

}  // namespace
}  // namespace quorvel::start::testing_ctl

namespace quorvel::start::testing_ctl {
namespace {

struct Sprechfall {
  const char* name;
  double beginn;  // seconds before noon of the booking day
  std::vector<std::pair<double, double>> stuecke;
  bool nachtrag;
  std::optional<double> dictated_at;  // seconds before noon
};

class WoerterbuchungSprechtage : public WoerterFixture, public ::testing::WithParamInterface<Sprechfall> {
 protected:
  void SetUp() override {
    WoerterFixture::SetUp();
    local_time::set_clock([] { return std::chrono::system_clock::time_point(std::chrono::seconds(MITTAG)); });
  }
  static constexpr long long MITTAG = 86400LL * 20000 + 43200;
  ::quorvel::testing::UtcZone utc_;
};

// Speech of today goes with its day; speech that began on an earlier day
// makes the report a late entry dated by its last day; a run that measured
// no speech goes late without any date.
TEST_P(WoerterbuchungSprechtage, TheReportCarriesTheDaysOfSpeech) {
  const auto& f = GetParam();
  auto c = bauen();
  c->_serie_beginnen(MITTAG - f.beginn);
  if (!f.stuecke.empty()) c->_serie_stuecke(f.stuecke);
  c->_ingest_words(3);
  ASSERT_TRUE(server.warte_auf(1));
  c.reset();
  const Json body = server.anfragen()[0].body;
  EXPECT_EQ(body.value("nachtrag", false), f.nachtrag);
  EXPECT_EQ(body.contains("activity_at"), !f.nachtrag);
  if (!f.nachtrag) {
    EXPECT_EQ(body["activity_at"], MITTAG - f.beginn);
    EXPECT_EQ(body["day"], "2024-10-04");
    EXPECT_EQ(body["zeit_offset"], 0);
  }
  // A late entry carries none of the activity fields.
  EXPECT_FALSE(body.contains("activity_days"));
  EXPECT_EQ(body.contains("dictated_at"), f.dictated_at.has_value());
  if (f.dictated_at) {
    EXPECT_EQ(body["dictated_at"], static_cast<long long>(MITTAG - *f.dictated_at));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sprechtage, WoerterbuchungSprechtage,
    ::testing::Values(Sprechfall{"heute", 10.0, {{0.0, 5.0}}, false, std::nullopt},
                      Sprechfall{"ueber_mitternacht", 43210.0, {{0.0, 20.0}}, true, 43190.0},
                      Sprechfall{"ohne_sprache", 10.0, {}, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::start::testing_ctl
