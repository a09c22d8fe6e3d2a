// The one end state of a dictation: exactly once, with the audio rescued
// before anything shows, and only the channels its code may reach.
#include <gtest/gtest.h>

#include "app/diktat/diktatlauf_hilfen.h"
#include "core/atomic_file.h"
#include "dictation/audio/aufnahme_sicherung.h"
#include "dictation/injection/injector/text_injector.h"
#include "lauf_fixture.h"
#include "warten.h"

namespace quorvel::start::testing_lauf {
namespace {

namespace fs = std::filesystem;

using DiktatendeTest = LaufFixture;

TEST_F(DiktatendeTest, ASecondEndStateIsOnlyLogged) {
  bauen_lauf();
  auto lauf = neues_diktat();
  c->_diktat_ende("D-000");
  c->_diktat_ende("D-904", controller::Controller::DiktatEnde{.msg = "zu spät"});

  EXPECT_EQ(lauf->flugschreiber->code(), "D-000");
  EXPECT_EQ(journal(lauf)->z, diktat_journal::ZUGESTELLT);
  EXPECT_EQ(journal(lauf)->code, "D-000");
  EXPECT_NE(log().find(lauf->flugschreiber->kennung() + " zweiter Endzustand D-904 ignoriert, es bleibt D-000"),
            std::string::npos);
  EXPECT_TRUE(notizen.empty());
  EXPECT_TRUE(pillen.empty());
}

TEST_F(DiktatendeTest, AnUnconfirmedDeliveryEndsAsD107WithoutAnythingShown) {
  bauen_lauf();
  auto lauf = neues_diktat();
  c->text_injector()->zustellstatus = "unbestaetigt";

  c->_diktat_ende("D-000", controller::Controller::DiktatEnde{.audio = ton(), .msg = "egal"});

  EXPECT_EQ(lauf->flugschreiber->code(), "D-107");
  EXPECT_EQ(journal(lauf)->z, diktat_journal::GEMELDET);
  EXPECT_EQ(journal(lauf)->code, "D-107");
  EXPECT_NE(log().find(lauf->flugschreiber->kennung() + " ausgabe_unbestaetigt D-107 dauer="), std::string::npos);
  EXPECT_FALSE(station(lauf, "ende"));
  EXPECT_FALSE(lauf->diktat_rettung.get()) << "the text is in the history, its audio is not rescued";
  EXPECT_TRUE(notizen.empty());
  EXPECT_TRUE(pillen.empty());
}

// Which visible channels one end state reaches.
struct Kanal {
  const char* name;
  std::string code;
  controller::Controller::DiktatEnde ende;
  bool still = false;
  std::vector<std::string> notizen;
  std::size_t pillen = 0;
  bool station_ende = true;
};

TEST_F(DiktatendeTest, EachCodeReachesOnlyItsChannels) {
  bauen_lauf();
  const std::string msg = "Erkennung fehlgeschlagen";
  using E = controller::Controller::DiktatEnde;
  const auto nein = [] { return false; };
  const std::vector<Kanal> faelle{
      {"failure with message", "D-402", E{.msg = msg}, false, {msg + " [D-402]"}, 1},
      {"without the code in the text", "D-201", E{.msg = msg, .code_im_text = false}, false, {msg}, 1},
      {"road reported itself", "D-402", E{.msg = msg, .schon_gemeldet = true}, false, {}, 1},
      {"no message", "D-402", E{}, false, {}, 1},
      {"no pill", "D-402", E{.msg = msg, .pille = false}, false, {msg + " [D-402]"}, 0},
      {"notices no longer wanted", "D-402", E{.msg = msg, .hinweis_pruefer = nein}, false, {}, 0, false},
      {"a checker that fails", "D-402",
       E{.msg = msg, .hinweis_pruefer = []() -> bool { throw std::runtime_error("weg"); }}, false, {}, 0, false},
      {"quiet code", "D-603", E{.msg = msg}, false, {}, 0},
      {"quiet run", "D-402", E{.msg = msg}, true, {}, 0},
      {"delivered", "D-000", E{.msg = msg}, false, {}, 0},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    notizen.clear();
    pillen.clear();
    auto lauf = neues_diktat();
    lauf->still = f.still;

    c->_diktat_ende(f.code, f.ende);

    EXPECT_EQ(lauf->flugschreiber->code(), f.code);
    EXPECT_FALSE(diktat_journal::JOURNAL().offen(lauf->flugschreiber->kennung()));
    EXPECT_EQ(notizen, f.notizen);
    EXPECT_EQ(pillen.size(), f.pillen);
    if (f.pillen) {
      EXPECT_EQ(std::get<0>(pillen[0]), f.code);
    }
    EXPECT_EQ(station(lauf, "ende").has_value(), f.station_ende);
    EXPECT_FALSE(lauf->still) << "every shown end clears the quiet flag";
  }
  EXPECT_NE(log().find("D-603 still, nicht angezeigt"), std::string::npos);
}

TEST_F(DiktatendeTest, TheAudioOfAFailureIsRescuedBeforeAnythingShows) {
  bauen_lauf();
  // The journal's own copy from the release is lifted into the store; without
  // one the audio is saved directly.
  for (bool kopie : {true, false}) {
    SCOPED_TRACE(kopie);
    auto lauf = neues_diktat();
    if (kopie) diktat_journal::JOURNAL().sichern(lauf->flugschreiber->kennung(), std::make_shared<std::vector<float>>(16000, 0.25f));
    lauf->ausgabeversuch = true;
    std::optional<std::string> beim_zeigen;
    QObject::connect(c.get(), &controller::Controller::sig_error, c.get(), [&] { beim_zeigen = lauf->diktat_rettung.get(); },
                     Qt::SingleShotConnection);

    c->_diktat_ende("D-402", controller::Controller::DiktatEnde{.audio = kopie ? nullptr : ton(), .msg = "kaputt"});

    const auto pfad = lauf->diktat_rettung.get();
    ASSERT_TRUE(pfad);
    EXPECT_EQ(beim_zeigen, pfad);
    EXPECT_TRUE(fs::exists(*pfad));
    EXPECT_EQ(fs::path(*pfad).parent_path(), rettung::ordner());
    EXPECT_EQ(c->letzte_rettung(), pfad);
    EXPECT_EQ(station(lauf, "ende"), "code=D-402 gesichert=True");
    ASSERT_FALSE(pillen.empty());
    EXPECT_FALSE(std::get<2>(pillen.back())) << "a delivery was attempted: no blind repeat";
  }
}

// The pill offers the repeat only for a recording its retry accepts: one a
// signed-in account owns; nobody's recording is shown without the offer.
TEST_F(DiktatendeTest, ThePillOffersTheRepeatOnlyWhereTheRetryCanRun) {
  bauen_lauf();
  for (const auto& [besitzer, angeboten] : std::vector<std::pair<std::string, bool>>{{OWNER, true}, {"local", false}}) {
    SCOPED_TRACE(besitzer);
    owner = besitzer;
    pillen.clear();
    neues_diktat(2.0, besitzer);
    c->_diktat_ende("D-402", controller::Controller::DiktatEnde{.audio = ton(), .msg = "kaputt"});
    ASSERT_EQ(pillen.size(), 1u);
    EXPECT_EQ(std::get<2>(pillen[0]), angeboten);
    ASSERT_TRUE(c->letzte_rettung());
    EXPECT_EQ(rettung::_eintrag(*c->letzte_rettung())->owner_key, besitzer);
  }
}

TEST_F(DiktatendeTest, AudioSavedNowhereAddsTheLostSentence) {
  bauen_lauf();
  auto lauf = neues_diktat();
  atomic_file::set_fault_injector(
      [](atomic_file::Step, const fs::path&) { return std::make_error_code(std::errc::no_space_on_device); });
  c->_diktat_ende("D-402", controller::Controller::DiktatEnde{.audio = ton(), .msg = "kaputt"});
  atomic_file::set_fault_injector(nullptr);

  EXPECT_FALSE(lauf->diktat_rettung.get());
  EXPECT_EQ(notizen, (std::vector<std::string>{"kaputt [D-402] " + t("diktat.ton_verloren")}));
  EXPECT_EQ(station(lauf, "ende"), "code=D-402 gesichert=False");
  EXPECT_FALSE(c->letzte_rettung());
}

// The raw backup is what the next start rebuilds a take from, so it goes
// only once the audio arrived as text or lies in the rescue store.
TEST_F(DiktatendeTest, TheRawBackupIsCompletedOnlyOnceTheAudioIsSafe) {
  bauen_lauf();
  const std::vector<std::pair<std::string, bool>> faelle{{"D-000", true}, {"D-402", true}, {"D-201", false}};
  for (const auto& [code, abgeschlossen] : faelle) {
    SCOPED_TRACE(code);
    audio::RecorderUmgebung umgebung;
    umgebung.sicherung = aufnahme_sicherung::fabrik([] { return rettung::laufend_ordner(); }, [] { return std::string(OWNER); });
    auto rec = std::make_shared<audio::AudioRecorder>(std::nullopt, std::nullopt, umgebung);
    rec->sicherung_starten();
    auto offen = aufnahme_sicherung::aktive();
    ASSERT_EQ(offen.size(), 1u);
    const fs::path roh = offen[0]->roh;
    offen.clear();
    auto lauf = neues_diktat();
    lauf->aufnahme_rec.set(rec);

    c->_diktat_ende(code, controller::Controller::DiktatEnde{.audio = ton(), .msg = "kaputt"});

    EXPECT_EQ(lauf->aufnahme_rec.get() == nullptr, abgeschlossen);
    if (abgeschlossen) {
      EXPECT_TRUE(::quorvel::testing::warte_bis([&] { return !fs::exists(roh); }));
    } else {
      EXPECT_TRUE(fs::exists(roh));
      rec->sicherung_abschliessen();
    }
  }
}

TEST_F(DiktatendeTest, ShortTapsCountOnOnlyThroughShortTaps) {
  bauen_lauf();
  c->tipper_folge() = 3;
  neues_diktat();
  c->_diktat_ende("D-100");
  EXPECT_EQ(c->tipper_folge(), 3);
  neues_diktat();
  c->_diktat_ende("D-101", controller::Controller::DiktatEnde{.audio = ton()});
  EXPECT_EQ(c->tipper_folge(), 0);
}

}  // namespace
}  // namespace quorvel::start::testing_lauf
