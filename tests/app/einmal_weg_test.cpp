// The dictation run on the one-shot road, end to end on the simulated
// desktop: what reaches the field, the run's code, and what is rescued.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/diktat/einmalweg.h"
#include "core/text/utf8_text.h"
#include "dictation/audio/ton_speicher.h"
#include "dictation/injection/inject_guard.h"
#include "dictation/injection/injector/feldwache.h"
#include "einmal_fixture.h"
#include "records/history/history.h"
#include "records/rettung/rettung.h"

namespace quorvel::start {
namespace {

using testing_ctl::EinmalFixture;

class EinmalWeg : public EinmalFixture {};

TEST_F(EinmalWeg, ADictationIsTypedOnceAndCountedInCodePoints) {
  auto c = bauen_mit();
  bool gesperrt_beim_erkennen = false;
  std::optional<bool> gesperrt_beim_einfuegen;
  erkenner->antwort = [&] {
    gesperrt_beim_erkennen = c->infer_lock().locked();
    return std::string("Grüße aus Köln, wir sehen uns morgen.");
  };
  // The lock serves the load and the recognition only: a slow target never
  // keeps a live piece or a rescue waiting.
  QObject::connect(
      c.get(), &controller::Controller::sig_pill_phase, c.get(),
      [&](const QString& phase) {
        if (phase == "inserting") gesperrt_beim_einfuegen = c->infer_lock().locked();
      },
      Qt::DirectConnection);
  const auto lauf = diktiere(*c);
  EXPECT_TRUE(gesperrt_beim_erkennen);
  EXPECT_EQ(gesperrt_beim_einfuegen, std::optional<bool>(false));
  const std::string feldtext = desk->text_of(feld);
  EXPECT_EQ(feldtext, "Grüße aus Köln, wir sehen uns morgen.");
  EXPECT_EQ(lauf->zugestellt.load(), static_cast<long long>(text::utf8_length(feldtext)));
  EXPECT_TRUE(lauf->ausgabeversuch.load());
  EXPECT_TRUE(lauf->erkennung_vollstaendig.load());
  EXPECT_TRUE(lauf->richter_scharf.load());
  EXPECT_FALSE(lauf->diktat_code.get());
  EXPECT_EQ(zustaende.back(), "done");
  EXPECT_EQ(lauf->teil_erkannt.get(), std::vector<std::string>{"Grüße aus Köln, wir sehen uns morgen."});
  EXPECT_FALSE(c->infer_lock().locked());
}

// Every way of ending without text gets its reason's code; nothing is typed.
TEST_F(EinmalWeg, ADictationWithoutTextGetsItsReasonsCode) {
  struct Fall {
    const char* name;
    std::string antwort;
    bool blockwort;
    const char* code;
  };
  for (const Fall& fall : std::vector<Fall>{{"silence", "", false, "D-305"},
                                            {"ghost phrase only", "Untertitel der Amara.org-Community", false, "D-305"},
                                            {"blocked word omitted", "Mist", true, "D-304"}}) {
    zustaende.clear();
    desk->set_text(feld, "");
    woerterbuch = fall.blockwort ? dictionary::Record{{"blockwords", {"mist"}}} : dictionary::Record::object();
    auto c = bauen_mit([&](config::Config& cfg) {
      if (fall.blockwort) cfg.set("cleanup", {{"blockwords_enabled", true}, {"blockwords_mode", "omit"}});
    });
    erkenner->antwort = [&] { return fall.antwort; };
    const auto lauf = diktiere(*c);
    EXPECT_EQ(desk->text_of(feld), "") << fall.name;
    EXPECT_EQ(lauf->diktat_code.get(), std::optional<std::string>(fall.code)) << fall.name;
    EXPECT_EQ(lauf->zugestellt.load(), 0) << fall.name;
    EXPECT_FALSE(lauf->ausgabeversuch.load()) << fall.name;
    EXPECT_EQ(zustaende.back(), "idle") << fall.name;
  }
}

TEST_F(EinmalWeg, AFailedRecognitionKeepsTheAudioWithItsCode) {
  auto c = bauen_mit();
  erkenner->antwort = []() -> std::string { throw std::runtime_error("HTTP 500"); };
  const auto lauf = diktiere(*c);
  EXPECT_EQ(desk->text_of(feld), "");
  EXPECT_EQ(lauf->diktat_code.get(), std::optional<std::string>("D-401"));
  const auto pfad = lauf->diktat_rettung.get();
  ASSERT_TRUE(pfad);
  const auto eintrag = rettung::_eintrag(*pfad);
  ASSERT_TRUE(eintrag);
  EXPECT_EQ(eintrag->grund, "D-401");  // the code, never a type name
  EXPECT_FALSE(eintrag->retry_unsafe);
  EXPECT_NEAR(eintrag->dauer_s, 3.0, 0.01);
  ASSERT_EQ(fehler.size(), 1u);
  EXPECT_NE(fehler[0].find(std::filesystem::path(*pfad).filename().string()), std::string::npos);
  EXPECT_EQ(zustaende.back(), "idle");
  EXPECT_FALSE(c->infer_lock().locked());
}

// A failure once the text went out never types it again: without the text
// in the history the audio is kept but marked unsafe for a blind retry;
// with it the dictation stands delivered and nothing is rescued.
TEST_F(EinmalWeg, AFailureAfterTheDeliveryNeverTypesTwice) {
  const auto echt = b.history;
  // A history whose clock gives no valid time refuses every record.
  const decltype(b.history) verweigernd = [] { return std::make_unique<history::History>([] { return 0.0; }); };
  for (const bool im_verlauf : {false, true}) {
    zustaende.clear();
    b.history = im_verlauf ? echt : verweigernd;
    auto c = bauen_mit();
    desk->set_text(feld, "");
    erkenner->antwort = [] { return std::string("Bis morgen."); };
    std::shared_ptr<diktat::Diktatlauf> lauf;
    QObject::connect(
        c.get(), &controller::Controller::sig_state, c.get(),
        [&](const QString& s) {
          if (s == "done") throw std::runtime_error("nach der Zustellung");
        },
        Qt::DirectConnection);
    lauf = diktiere(*c);
    EXPECT_EQ(desk->text_of(feld), "Bis morgen.") << im_verlauf;
    EXPECT_EQ(lauf->zugestellt.load(), 11) << im_verlauf;
    const auto pfad = lauf->diktat_rettung.get();
    if (im_verlauf) {
      EXPECT_FALSE(pfad);
      EXPECT_FALSE(lauf->diktat_code.get());
      const auto stationen = lauf->flugschreiber->bericht();
      EXPECT_NE(stationen.find("nachlauf_fehler"), std::string::npos);
    } else {
      ASSERT_TRUE(pfad);
      const auto eintrag = rettung::_eintrag(*pfad);
      ASSERT_TRUE(eintrag);
      EXPECT_TRUE(eintrag->retry_unsafe);
      EXPECT_THROW(rettung::lade(*pfad), rettung::Verweigert);
    }
  }
}

// An account change while the engine recognises: nothing typed, nothing
// kept for a rescue, and the judge has nothing to report.
TEST_F(EinmalWeg, AnAccountChangeDuringRecognitionEndsTheDictationQuietly) {
  auto c = bauen_mit();
  ASSERT_NE(c->window(), nullptr);
  erkenner->antwort = [&] {
    c->window()->backend()->begin_account_transition();
    return std::string("Geheimer Text.");
  };
  const auto lauf = diktiere(*c);
  EXPECT_EQ(desk->text_of(feld), "");
  EXPECT_TRUE(lauf->teil_erkannt.get().empty());
  EXPECT_FALSE(lauf->richter_scharf.load());
  EXPECT_FALSE(lauf->diktat_code.get());
  EXPECT_FALSE(lauf->diktat_rettung.get());
  EXPECT_FALSE(lauf->ausgabeversuch.load());
  EXPECT_TRUE(fehler.empty());
  EXPECT_TRUE(zustaende.empty());
}

// The target refuses the text: the injector's reason gives the code.
TEST_F(EinmalWeg, ARefusingTargetGivesTheInjectorsReason) {
  struct Fall {
    const char* name;
    std::uint32_t stil;
    std::uint32_t integritaet;
    const char* code;
  };
  for (const Fall& fall : std::vector<Fall>{{"password field", platform::ES_PASSWORD, platform::INTEGRITY_MEDIUM, "D-301"},
                                            {"elevated target", platform::ES_MULTILINE, platform::INTEGRITY_HIGH, "D-306"}}) {
    const auto pid = desk->add_process({.image = "C:\\Programme\\Ziel\\ziel.exe", .integrity = fall.integritaet,
                                        .can_open = true, .layout = platform::LAYOUT_US});
    const auto oben = desk->add_window({.pid = pid, .parent = 0, .class_name = "Ziel", .style = 0, .password_char = 0,
                                        .visible = true, .iconic = false, .takes_text = false,
                                        .pump = platform::sim::Pump::answers, .slow_by = {}, .text = {}});
    const auto ziel = desk->add_window({.pid = pid, .parent = oben, .class_name = "Edit", .style = fall.stil,
                                        .password_char = fall.stil == platform::ES_PASSWORD ? u'*' : u'\0',
                                        .visible = true, .iconic = false, .takes_text = true,
                                        .pump = platform::sim::Pump::answers, .slow_by = {}, .text = {}});
    desk->user_activates(oben);
    desk->set_focus_child(oben, ziel);
    // The start's wiring asks the password guard of the desktop.
    injector::setze_passwortfeld_frage(inject_guard::is_password_field_focused);
    auto c = bauen_mit();
    erkenner->antwort = [] { return std::string("Mein Passwort ist geheim."); };
    const auto lauf = diktiere(*c);
    EXPECT_EQ(desk->text_of(ziel), "") << fall.name;
    EXPECT_EQ(lauf->zugestellt.load(), 0) << fall.name;
    EXPECT_EQ(lauf->diktat_code.get(), std::optional<std::string>(fall.code)) << fall.name;
    EXPECT_TRUE(lauf->ausgabeversuch.load()) << fall.name;
    injector::setze_passwortfeld_frage({});
  }
}

TEST_F(EinmalWeg, AnUnconfirmedDeliveryEndsTheRunWithItsOwnCode) {
  // The field reads back but keeps nothing of what is typed into it.
  const auto stumm = desk->add_window({.pid = desk->pid_of(fenster), .parent = fenster, .class_name = "Edit",
                                       .style = platform::ES_MULTILINE, .password_char = 0, .visible = true,
                                       .iconic = false, .takes_text = false, .pump = platform::sim::Pump::answers,
                                       .slow_by = {}, .text = {}});
  desk->set_focus_child(fenster, stumm);
  auto c = bauen_mit();
  erkenner->antwort = [] { return std::string("Kommt nicht an."); };
  const auto lauf = diktiere(*c);
  EXPECT_TRUE(lauf->ausgabe_unbestaetigt.load());
  EXPECT_EQ(lauf->zugestellt.load(), 0);
  EXPECT_EQ(lauf->flugschreiber->code(), std::optional<std::string>("D-107"));
  EXPECT_EQ(zustaende.back(), "idle");
}

// The engine restarted its server during the request: one notice with A-201,
// the engine's code cleared, and the text still goes out.
TEST_F(EinmalWeg, AServerRestartIsNamedOnceAndTheTextStillArrives) {
  auto c = bauen_mit();
  erkenner->code = "A-201";
  erkenner->antwort = [] { return std::string("Trotzdem da."); };
  std::vector<std::string> banner;
  QObject::connect(c.get(), &controller::Controller::sig_banner, c.get(), [&](const QString& s) { banner.push_back(s.toStdString()); },
                   Qt::DirectConnection);
  diktiere(*c);
  QCoreApplication::processEvents();
  EXPECT_EQ(desk->text_of(feld), "Trotzdem da.");
  EXPECT_TRUE(erkenner->code.empty());
  ASSERT_EQ(banner.size(), 1u);
  EXPECT_NE(banner[0].find("[A-201]"), std::string::npos);
}

// A rescued recording recognised again leaves the store once anything was
// recognised, even if all of it was filtered away; one that gave nothing stays.
TEST_F(EinmalWeg, ARetriedRescueLeavesTheStoreOnlyWhenSomethingWasRecognised) {
  for (const std::string antwort : {"Wieder erkannt.", "Untertitel der Amara.org-Community", ""}) {
    auto c = bauen_mit();
    erkenner->antwort = [&] { return antwort; };
    const auto ton = testing_ctl::stimme(2.0);
    rettung::SichernAngaben angaben;
    angaben.grund = "D-401";
    angaben.owner_key = "local";
    const auto pfad = rettung::sichere(ton->ton, angaben);
    ASSERT_TRUE(pfad);
    c->_aufnahme_besitz_einfrieren();
    c->_preview_recording_bind();
    c->_diktatlauf_beginnen();
    c->_transcribe_and_insert(ton, 2.0, {.mitlauf = nullptr, .aus_rettung = *pfad, .warte_mods = false});
    EXPECT_EQ(std::filesystem::exists(*pfad), antwort.empty()) << antwort;
  }
}

// Capture mode hands the text back and leaves delivery, history and counts
// alone; a cancel event set beforehand ends it before the lock is touched.
TEST_F(EinmalWeg, ACaptureReturnsTheTextAndDeliversNothing) {
  auto c = bauen_mit();
  erkenner->antwort = [] { return std::string("  Nur zur Ansicht.  "); };
  auto lauf = c->_diktatlauf_beginnen();
  const auto ton = testing_ctl::stimme(2.0);
  ki_voice::Abbruch abbruch{false};
  const auto ergebnis = c->_transcribe_single(ton->ton, 2.0, true, &abbruch);
  ASSERT_TRUE(ergebnis);
  EXPECT_EQ(ergebnis->text, "Nur zur Ansicht.");
  EXPECT_EQ(ergebnis->language, "de");
  EXPECT_EQ(ergebnis->duration, 2.0);
  EXPECT_TRUE(lauf->erkennung_vollstaendig.load());
  EXPECT_EQ(desk->text_of(feld), "");
  EXPECT_EQ(lauf->zugestellt.load(), 0);
  EXPECT_FALSE(lauf->ausgabeversuch.load());

  abbruch.store(true);
  erkenner->aufrufe = 0;
  EXPECT_THROW(c->_transcribe_single(ton->ton, 2.0, true, &abbruch), ki_types::ProviderError);
  EXPECT_EQ(erkenner->aufrufe, 0);
  EXPECT_FALSE(lauf->erkennung_vollstaendig.load());
  EXPECT_FALSE(c->infer_lock().locked());
}

// A long take comes from its archive; the one-shot road gets it whole, read
// in the pieces the archive allows.
TEST_F(EinmalWeg, AnArchivedTakeIsReadWholeForTheOneShotRoad) {
  std::vector<float> samples(static_cast<std::size_t>(130.0 * 16000));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 1000) / 1000.0f;
  auto speicher = audio::datei_ton_speicher(work() / "archiv", "local", 16000, {.writable = true, .klar_max_bytes = 0});
  speicher->append(samples, true);
  auto ton = std::make_shared<audio::TakeTon>();
  ton->archiv = speicher;
  std::vector<float> puffer;
  const auto ganz = diktat::ton_ganz(ton, puffer);
  ASSERT_EQ(ganz.size(), samples.size());
  EXPECT_TRUE(std::equal(ganz.begin(), ganz.end(), samples.begin()));
  speicher->close();
}

}  // namespace
}  // namespace quorvel::start
