// The dictation run's frame, its catch fence and its judge. The run's first
// step is the legal check: a check that fails unexpectedly takes the run's
// own failure road, a refusal (no accepted terms, as on every machine here)
// the road that says what is missing; what recognition would have left
// behind is set on the run beforehand.
#include <gtest/gtest.h>

#include "app/diktat/diktatlauf_hilfen.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "dictation/audio/ton_archiv.h"
#include "lauf_fixture.h"

namespace quorvel::start::testing_lauf {
namespace {

using Json = nlohmann::ordered_json;


namespace fs = std::filesystem;

using DiktatlaufTest = LaufFixture;

TEST_F(DiktatlaufTest, AFailureWithoutTraceEndsAsCrashNamingTheErrorId) {
  b.legal_guard = []() -> bool { throw testing_ctl::Fehlschlag(); };
  bauen_lauf();
  ASSERT_EQ(c->diktatlauf(), nullptr);
  c->lage().busy = true;
  c->lage().ki_original_request = true;

  c->_diktat_lauf(ton(), 0.0);

  auto lauf = c->diktatlauf();
  ASSERT_NE(lauf, nullptr) << "a run without flight recorder makes one";
  EXPECT_EQ(lauf->flugschreiber->code(), "D-902");
  EXPECT_EQ(station(lauf, "erkennung_start"), "ton_s=0 rettung=False");
  const auto absturz = station(lauf, "absturz");
  ASSERT_TRUE(absturz);
  EXPECT_NE(absturz->find("art=quorvel::start::testing_ctl::Fehlschlag"), std::string::npos) << *absturz;
  const std::string eid = absturz->substr(absturz->find("id=") + 3);
  EXPECT_EQ(notizen, (std::vector<std::string>{diktat::unerwartet_text() + " (" + eid + ") [D-902]"}));
  ASSERT_EQ(pillen.size(), 1u);
  EXPECT_EQ(std::get<0>(pillen[0]), "D-902");
  EXPECT_EQ(std::count(zustaende.begin(), zustaende.end(), "idle"), 1);
  EXPECT_FALSE(c->lage().busy);
  EXPECT_FALSE(c->lage().ki_original_request);
}

// What a road left on the run before the failure decides who closes it.
struct Spur {
  const char* name;
  long long zugestellt;
  std::optional<std::string> code;
  std::optional<std::string> schon_beendet;
  std::string ende;
  std::size_t notizen;
  std::size_t pillen;
};

TEST_F(DiktatlaufTest, AFailureAfterATraceIsClosedByTheJudge) {
  b.legal_guard = []() -> bool { throw testing_ctl::Fehlschlag(); };
  bauen_lauf();
  const std::vector<Spur> faelle{
      {"text delivered", 7, std::nullopt, std::nullopt, "D-000", 0, 0},
      {"code reported", 0, "D-402", std::nullopt, "D-402", 0, 1},
      {"already closed", 0, std::nullopt, "D-305", "D-305", 0, 0},
      {"no trace", 0, std::nullopt, std::nullopt, "D-902", 1, 1},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    notizen.clear();
    pillen.clear();
    auto lauf = neues_diktat();
    lauf->zugestellt = f.zugestellt;
    lauf->diktat_code.set(f.code);
    if (f.schon_beendet) lauf->flugschreiber->beende(*f.schon_beendet);

    c->_diktat_lauf_daza(ton(), 1.0, {});

    EXPECT_TRUE(station(lauf, "absturz"));
    EXPECT_FALSE(station(lauf, "erkennung_ende"));
    EXPECT_EQ(lauf->flugschreiber->code(), f.ende);
    EXPECT_EQ(notizen.size(), f.notizen) << "a road that reported its code showed its own notice";
    EXPECT_EQ(pillen.size(), f.pillen);
  }
}

// A refusal at the legal gate is no program fault: the user reads what is
// missing and that step opens; the recording waits in the rescue store, and
// the pill offers its repeat only once the gate lets a dictation through,
// and only of a recording that belongs to the account then signed in.
TEST_F(DiktatlaufTest, ARefusalNamesWhatIsMissingAndOffersTheRepeatOnlyOnceItCanPass) {
  bool erlaubt = false;
  bool angemeldet = false;
  b.legal_guard = [&] { return erlaubt; };
  b.konto_laden = [&] {
    return angemeldet ? Json{{"email", "anna@example.org"}, {"refresh_token", "r-1"}} : Json::object();
  };
  bauen_lauf();
  fenster::Hauptbruecke& bruecke = *c->window()->backend();
  int anmeldungen = 0;
  int masken = 0;
  QObject::connect(&bruecke, &fenster::Hauptbruecke::loginRequested, c.get(), [&] { ++anmeldungen; });
  QObject::connect(&bruecke, &fenster::Hauptbruecke::legalMaskRequested, c.get(), [&] { ++masken; });
  struct Fall {
    const char* name;
    std::string fehlt;
    bool angemeldet;
    std::string besitzer;
    bool wiederholung;
  };
  for (const Fall& f : {Fall{"nobody signed in", "anmelden", false, OWNER, true},
                        Fall{"terms not accepted", "rechtsbestaetigung", true, OWNER, true},
                        Fall{"a recording nobody owned", "anmelden", false, "", false}}) {
    SCOPED_TRACE(f.name);
    erlaubt = false;
    angemeldet = f.angemeldet;
    owner = f.besitzer;
    anmeldungen = masken = 0;
    notizen.clear();
    pillen.clear();
    auto lauf = neues_diktat(2.0, f.besitzer);

    c->_diktat_lauf(ton(), 1.0);
    QCoreApplication::processEvents();

    EXPECT_EQ(lauf->flugschreiber->code(), "D-902");
    EXPECT_DOUBLE_EQ(lauf->flugschreiber->ton_s(), 1.0) << "the end line names the take's audio";
    EXPECT_FALSE(station(lauf, "absturz"));
    EXPECT_EQ(notizen, (std::vector<std::string>{t("diktat.fehler." + f.fehlt) + " [D-902]"}));
    ASSERT_EQ(pillen.size(), 1u);
    EXPECT_EQ(pillen[0], std::make_tuple(std::string("D-902"), t("diktat.pille." + f.fehlt), false));
    const auto gerettet = c->letzte_rettung();
    ASSERT_TRUE(gerettet);
    EXPECT_TRUE(fs::exists(*gerettet));
    EXPECT_EQ(anmeldungen, f.angemeldet ? 0 : 1);
    EXPECT_EQ(masken, f.angemeldet ? 1 : 0);

    bruecke.rechtsstandGeaendert();
    EXPECT_EQ(pillen.size(), 1u) << "while the gate refuses, no repeat is offered";
    owner = OWNER;
    erlaubt = true;
    bruecke.rechtsstandGeaendert();
    bruecke.rechtsstandGeaendert();
    ASSERT_EQ(pillen.size(), f.wiederholung ? 2u : 1u) << "offered once the gate lets it pass, and once";
    if (f.wiederholung) {
      EXPECT_EQ(pillen[1], std::make_tuple(std::string("D-902"), t("diktat.pille.wiederholen"), true));
    }
    EXPECT_TRUE(fs::exists(*gerettet)) << "the recording waits for that repeat";
  }
}

TEST_F(DiktatlaufTest, TheArmedJudgeCatchesASilentExit) {
  bauen_lauf();
  for (bool scharf : {false, true}) {
    SCOPED_TRACE(scharf);
    notizen.clear();
    auto lauf = neues_diktat();
    lauf->richter_scharf = scharf;
    c->_diktat_richter(ton());
    EXPECT_EQ(station(lauf, "stiller_ausgang").has_value(), scharf);
    EXPECT_EQ(lauf->flugschreiber->code(), scharf ? std::optional<std::string>("D-901") : std::nullopt)
        << "unarmed, the dictation is left to the watchdog";
    EXPECT_EQ(notizen,
              scharf ? std::vector<std::string>{diktat::unerwartet_text() + " [D-901]"} : std::vector<std::string>{});
  }
}

TEST_F(DiktatlaufTest, AnEndStateThatFailsIsForcedThroughAFreshFlightRecorder) {
  auto& ctl = bauen_lauf();
  auto lauf = neues_diktat();
  const std::string kennung = lauf->flugschreiber->kennung();
  // The first end state is fixed, then what follows it breaks.
  ctl.vor_ende = [&](const std::string& code) {
    if (code != "D-902") return true;
    ctl.diktatlauf()->flugschreiber->beende(code);
    throw Kaputt();
  };

  c->_diktat_lauf(ton(), 1.0);

  auto ersatz = c->diktatlauf();
  ASSERT_NE(ersatz, lauf);
  EXPECT_EQ(ersatz->flugschreiber->kennung(), kennung);
  EXPECT_EQ(lauf->flugschreiber->code(), "D-902");
  EXPECT_EQ(ersatz->flugschreiber->code(), "D-903");
  EXPECT_EQ(journal(lauf)->code, "D-903");
  ASSERT_EQ(notizen.size(), 1u);
  EXPECT_TRUE(notizen[0].ends_with(") [D-903]")) << notizen[0];
  EXPECT_FALSE(c->lage().busy) << "the run still knows the replacement as its own";
}

TEST_F(DiktatlaufTest, AnEndStateThatAlwaysFailsStillReachesTheUser) {
  auto& ctl = bauen_lauf();
  auto lauf = neues_diktat();
  ctl.vor_ende = [](const std::string&) -> bool { throw Kaputt(); };

  c->_diktat_lauf(ton(), 1.0);

  ASSERT_EQ(notizen.size(), 1u);
  EXPECT_TRUE(notizen[0].starts_with(diktat::unerwartet_text() + " (")) << notizen[0];
  EXPECT_TRUE(notizen[0].ends_with(") [D-903]")) << notizen[0];
  ASSERT_EQ(pillen.size(), 1u);
  EXPECT_EQ(std::get<0>(pillen[0]), "D-903");
  EXPECT_FALSE(std::get<1>(pillen[0]).empty());
  EXPECT_FALSE(std::get<2>(pillen[0]));
  EXPECT_NE(log().find("diktat_ende: notweg fangzaun_absturz D-903"), std::string::npos);
  EXPECT_TRUE(diktat_journal::JOURNAL().offen(lauf->flugschreiber->kennung()))
      << "the emergency branch keeps away from the journal";
  EXPECT_FALSE(c->lage().busy);
}

TEST_F(DiktatlaufTest, ANewerDictationKeepsTheFlagsItOwns) {
  auto& ctl = bauen_lauf();
  auto alt = neues_diktat();
  c->lage().ki_original_request = true;
  std::shared_ptr<diktat::Diktatlauf> neu;
  ctl.vor_ende = [&](const std::string&) {
    neu = neues_diktat();
    return false;
  };

  c->_diktat_lauf(ton(), 1.0);

  EXPECT_EQ(c->diktatlauf(), neu);
  EXPECT_FALSE(neu->flugschreiber->beendet());
  EXPECT_TRUE(c->lage().busy);
  EXPECT_TRUE(c->lage().ki_original_request);
}

// The end state of a take that was not delivered does not stand here: its
// archive is all the journal's watchdog and the next start can rebuild it from.
TEST_F(DiktatlaufTest, ALongTakeDropsItsArchiveOnlyOnceItsTextArrived) {
  b.legal_guard = [] { return true; };
  auto& ctl = bauen_lauf();
  for (bool geliefert : {true, false}) {
    SCOPED_TRACE(geliefert);
    const fs::path aufnahme = rettung::laufend_ordner() / (geliefert ? "a.qva" : "b.qva");
    auto archiv = std::make_shared<aufnahme_speicher::TonArchiv>(aufnahme / "erkennung", OWNER, 16000);
    archiv->append(std::vector<float>(1600, 0.25f), true);
    auto audio = std::make_shared<audio::TakeTon>();
    audio->archiv = archiv;
    neues_diktat();
    ctl.vor_ende = [&](const std::string&) {
      if (geliefert) ctl.Controller::_diktat_ende("D-000", controller::Controller::DiktatEnde{});
      return false;
    };

    c->_diktat_lauf(audio, 0.1);

    // A delivered take's audio goes once the journal's writer has put its
    // end line on disk, which can be after the run has returned.
    ASSERT_TRUE(diktat_journal::JOURNAL().leeren(60.0));
    EXPECT_EQ(fs::exists(aufnahme), !geliefert);
  }
}

TEST_F(DiktatlaufTest, ARepeatThatRecognisedSomethingLeavesTheRescueStore) {
  bauen_lauf();
  for (bool erkannt : {true, false}) {
    SCOPED_TRACE(erkannt);
    rettung::SichernAngaben angaben;
    angaben.grund = "D-402";
    angaben.owner_key = OWNER;
    const auto gerettet = rettung::sichere(std::vector<float>(16000, 0.25f), angaben);
    ASSERT_TRUE(gerettet);
    auto lauf = neues_diktat();
    if (erkannt) lauf->roh_erkannt.set("hallo");

    c->_diktat_lauf(ton(), 1.0, diktat::Laufart{.mitlauf = nullptr, .aus_rettung = *gerettet, .warte_mods = false});

    EXPECT_EQ(lauf->diktat_rettung.get(), gerettet->string());
    EXPECT_EQ(fs::exists(*gerettet), !erkannt);
  }
}

}  // namespace
}  // namespace quorvel::start::testing_lauf
