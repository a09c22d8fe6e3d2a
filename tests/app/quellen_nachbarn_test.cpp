// What construction lends the program's other speech sources: the live
// settings, the start page's level, and recognition behind the lock's
// secondary door.
#include <gtest/gtest.h>

#include <QObject>

#include "account/account.h"
#include "controller_fixture.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/textrules/dictionary.h"
#include "interpreter/dolmetscher_quelle.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"
#include "sessions/sitzung_erkennung/diktatweg.h"
#include "test_engine.h"
#include "ui/shell/engine_bestuecken.h"

namespace quorvel::start {
namespace {

using namespace std::chrono_literals;
using testing_ctl::Fehlschlag;
namespace sitzung = ui_qml::sitzung_steuerung;

// Answers one text and notes whether the recognition lock was held.
struct SkriptErkenner final : ::quorvel::testing::TestEngine {
  SkriptErkenner(std::string text, controller::Controller* const& c)
      : TestEngine("SkriptErkenner"), text_(std::move(text)), c_(c) {}
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                const recogniser::Aufruf& aufruf) override {
    ++durchgaenge;
    gesperrt = c_ && c_->infer_lock().locked();
    zuletzt = aufruf;
    return {text_, "de"};
  }
  int durchgaenge = 0;
  bool gesperrt = false;
  recogniser::Aufruf zuletzt;

 private:
  std::string text_;
  controller::Controller* const& c_;
};

// A session recording or other-inputs bridge as the fitting stores it on the
// main bridge.
struct Nachbarbruecke final : QObject,
                              sitzung::SitzungSteuerung,
                              ui_qml::eingaenge_bruecke::EingaengeBruecke {
  void setze_erkennung(sitzung::Erkennung e, sitzung::Nebentuer t, sitzung::Diktatlage l) override {
    if (bricht) throw Fehlschlag();
    erkenne = std::move(e);
    tuer = std::move(t);
    lage = std::move(l);
  }
  bool bricht = false;
  sitzung::Erkennung erkenne;
  sitzung::Nebentuer tuer;
  sitzung::Diktatlage lage;
};

class QuellenNachbarnTest : public testing_ctl::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    b.verwaltung.build_engine = [this](const config::Quelle&) {
      auto e = std::make_unique<SkriptErkenner>("Guten Morgen.", gebaut);
      erkenner = e.get();
      return e;
    };
    b.fenster = [this](controller::Controller&) {
      auto w = std::make_unique<fenster::Hauptfenster>();
      if (!mit_bruecke) {
        delete w->backend();
        return w;
      }
      ui_qml::attribut_setzen(*w->backend(), "sitzung_steuerung", &sitzungen);
      ui_qml::attribut_setzen(*w->backend(), "eingaenge_bruecke", &eingaenge);
      return w;
    };
  }
  std::unique_ptr<controller::Controller> bauen_merken() {
    auto c = bauen();
    gebaut = c.get();
    return c;
  }

  std::shared_ptr<platform::sim::Desktop> desk = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desk};
  // Before the controller, which the window's bridge points at them from.
  Nachbarbruecke sitzungen;
  Nachbarbruecke eingaenge;
  bool mit_bruecke = true;
  SkriptErkenner* erkenner = nullptr;
  controller::Controller* gebaut = nullptr;
  const std::vector<float> ton = std::vector<float>(16000, 0.1f);
};

// The source must not outlive the controller whose settings it answers,
// also when construction stops half-way.
TEST_F(QuellenNachbarnTest, TheAccountClientWorksInTheControllersSettingsOnlyWhileItLives) {
  {
    auto c = bauen_merken();
    EXPECT_EQ(account::_tempo_config().get(), &c->config());
    account::_tempo_config()->set("tempo_pending_id", "abc");
    EXPECT_EQ(c->config().get("tempo_pending_id", ""), "abc");
  }
  EXPECT_EQ(account::_tempo_config()->get("tempo_pending_id", ""), "") << "a fresh load, not the gone settings";

  b.woerterbuch_laden = []() -> dictionary::Record { throw Fehlschlag(); };
  EXPECT_THROW(bauen(), Fehlschlag);
  auto cfg = account::_tempo_config();
  ASSERT_NE(cfg, nullptr);
  EXPECT_EQ(cfg->get("tempo_pending_id", ""), "");
}

TEST_F(QuellenNachbarnTest, TheStartPageShowsTheRunningRecordingsLevelLikeThePill) {
  auto c = bauen_merken();
  fenster::Hauptbruecke& bruecke = *c->window()->backend();
  EXPECT_EQ(bruecke.start_pegel(), 0.0);
  auto rec = std::make_shared<audio::AudioRecorder>();
  rec->anzeige_pegel = 0.55;
  rec->sample_spitze_block = 0.9;
  c->set_recorder(rec);
  EXPECT_DOUBLE_EQ(bruecke.start_pegel(), 0.55);
  EXPECT_EQ(bruecke.start_pegel(), c->pegel());
  rec->sample_spitze_block = 0.0;  // silence shows no level
  EXPECT_EQ(bruecke.start_pegel(), 0.0);
  c->set_recorder(nullptr);
  EXPECT_EQ(bruecke.start_pegel(), 0.0);
}

TEST_F(QuellenNachbarnTest, AHandOutThatFailsIsLoggedWithItsTraceAndConstructionGoesOn) {
  struct Fall {
    const char* schritt;
    std::function<void()> brechen;
    std::string zeile;
  };
  const std::vector<Fall> faelle{
      {"start page", [this] { mit_bruecke = false; },
       "] Momente: Pegelquelle nicht gesetzt: std::logic_error\n"},
      {"sessions", [this] { sitzungen.bricht = true; },
       "] Sitzung: Texterkennung nicht eingehaengt: quorvel::start::testing_ctl::Fehlschlag\n"},
      {"other inputs", [this] { eingaenge.bricht = true; },
       "] Eingaenge: Erkennung nicht eingehaengt: quorvel::start::testing_ctl::Fehlschlag\n"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.schritt);
    std::filesystem::remove(config::appdata_dir() / "quorvel.log");
    mit_bruecke = true;
    sitzungen.bricht = eingaenge.bricht = false;
    f.brechen();
    auto c = bauen_merken();
    EXPECT_EQ(controller::Controller::laufend(), c.get());
    EXPECT_NE(dolmetscher::angeschlossen(), nullptr) << "the later hand-outs still ran";
    EXPECT_NE(c->hotkeys(), nullptr);
    const std::string text = log();
    const auto pos = text.find(f.zeile);
    ASSERT_NE(pos, std::string::npos) << text;
    // The record names the place that caught it (the guarded step), taken
    // without reading the debug information; the context names the hand-out.
    const auto ende = text.find("\n\n", pos);
    EXPECT_NE(text.substr(pos, ende - pos).find("\n  aufbau.cpp:"), std::string::npos) << text;
    EXPECT_EQ(text.find("kaputt"), std::string::npos) << text;
  }
}

// Sessions, other inputs and the interpreter recognise with the engine in
// force, only behind the secondary door, and never count into the key
// dictation's retries.
TEST_F(QuellenNachbarnTest, TheNeighboursRecogniseThroughTheEngineBehindTheSecondaryDoor) {
  auto c = bauen_merken();
  ASSERT_TRUE(sitzungen.erkenne && sitzungen.tuer);
  ASSERT_TRUE(eingaenge.erkenne && eingaenge.tuer);
  for (Nachbarbruecke* n : {&sitzungen, &eingaenge}) {
    auto griff = n->tuer(1.0);
    ASSERT_NE(griff, nullptr);
    EXPECT_FALSE(c->infer_lock().acquire(false)) << "the door holds the lock";
    EXPECT_EQ(n->erkenne(ton, "de"), "Guten Morgen.");
  }
  EXPECT_FALSE(c->infer_lock().locked());

  // They recognise in the dictation's language as it is set now, wait while
  // a dictation runs, and keep the model from being unloaded meanwhile.
  for (Nachbarbruecke* n : {&sitzungen, &eingaenge}) {
    const auto& l = n->lage;
    ASSERT_TRUE(l.sprache && l.beschaeftigt && l.auf_arbeit && l.lade);
    c->config().set("language", "fr");
    EXPECT_EQ(l.sprache(), "fr");
    c->config().set("language", "");
    EXPECT_EQ(l.sprache(), "auto");
    EXPECT_FALSE(l.beschaeftigt());
    c->lage().busy = true;
    EXPECT_TRUE(l.beschaeftigt());
    c->lage().busy = false;
    c->set_recorder(std::make_shared<audio::AudioRecorder>());
    EXPECT_TRUE(l.beschaeftigt()) << "a recording counts as busy";
    c->set_recorder(nullptr);
    c->set_wanduhr([] { return 2e9; });
    l.auf_arbeit();
    EXPECT_EQ(c->last_activity(), 2e9);
    c->set_wanduhr([] { return 0.0; });
  }

  auto quelle = dolmetscher::angeschlossen();
  ASSERT_NE(quelle, nullptr);
  erkenner->gesperrt = false;
  EXPECT_EQ(quelle->erkenne_abschnitt(ton, "de"), "Guten Morgen.");
  EXPECT_TRUE(erkenner->gesperrt);
  EXPECT_FALSE(c->infer_lock().locked());
  const int bisher = erkenner->durchgaenge;
  {
    auto diktat = c->infer_lock().vorrang();
    const auto start = desk->clock().now();
    EXPECT_EQ(quelle->erkenne_abschnitt(ton, "de"), "");
    EXPECT_GE(desk->clock().now() - start, 8s);
  }
  EXPECT_EQ(erkenner->durchgaenge, bisher) << "no pass while a dictation holds the lock";
  EXPECT_EQ(c->diktat_neuversuche(), 0);

  std::weak_ptr<const dolmetscher::DolmetscherQuelle> gehalten = quelle;
  quelle.reset();
  ASSERT_FALSE(gehalten.expired()) << "the controller holds it";
  c.reset();
  EXPECT_EQ(dolmetscher::angeschlossen(), nullptr) << "the window finds no source of a gone controller";
}

// A stored session is recognised with the prompt a dictation in the same
// language would send: the user's own words, as the dictionary holds them
// at that moment, reach the engine along the session's way to it.
TEST_F(QuellenNachbarnTest, SessionsRecogniseWithTheDictionarysPromptOfTheLanguageInForce) {
  const dictionary::Record woerter = {{"terms", {"Zanderbrot", "Quorvelix"}}};
  b.woerterbuch_laden = [&] { return woerter; };
  auto c = bauen_merken();
  ASSERT_TRUE(sitzungen.lage.prompt && sitzungen.lage.erkenne);
  auto weg = sitzung_erkennung::weg_fuer_steuerung(sitzungen.erkenne, sitzungen.tuer, sitzungen.lage);

  // Whatever the dictation would send in the language set now, none included.
  for (const char* sprache : {"fr", "en"}) {
    SCOPED_TRACE(sprache);
    c->config().set("language", sprache);
    erkenner->gesperrt = false;
    EXPECT_EQ((*weg)(ton), "Guten Morgen.");
    EXPECT_TRUE(erkenner->gesperrt) << "behind the recognition lock";
    EXPECT_EQ(erkenner->zuletzt.language, sprache);
    const std::string erwartet = dictionary::initial_prompt(&woerter, std::string(sprache), {});
    EXPECT_EQ(erkenner->zuletzt.initial_prompt.value_or(""), erwartet);
    EXPECT_NE(erkenner->zuletzt.initial_prompt, std::optional<std::string>("")) << "an empty prompt goes as none";
  }
  ASSERT_TRUE(erkenner->zuletzt.initial_prompt.has_value());
  EXPECT_NE(erkenner->zuletzt.initial_prompt->find("Quorvelix"), std::string::npos);

  // The dictionary saved meanwhile counts for the next piece.
  c->_on_dict_reloaded({{"terms", {"Hechtkuchen"}}});
  EXPECT_EQ((*weg)(ton), "Guten Morgen.");
  ASSERT_TRUE(erkenner->zuletzt.initial_prompt.has_value());
  EXPECT_NE(erkenner->zuletzt.initial_prompt->find("Hechtkuchen"), std::string::npos);
  EXPECT_EQ(erkenner->zuletzt.initial_prompt->find("Quorvelix"), std::string::npos);

  // What file transcription takes from the dictation as well: the engine's
  // kind of machine and the dictionary's replacements as they were.
  ASSERT_TRUE(sitzungen.lage.grafikkarte && sitzungen.lage.nachbearbeite);
  for (const auto& [variante, karte] : std::vector<std::pair<const char*, bool>>{
           {"vulkan", true}, {"cuda", true}, {"cpu", false}, {"", false}}) {
    c->config().set("engine_variant", variante);
    EXPECT_EQ(sitzungen.lage.grafikkarte(), karte) << variante;
  }
  c->_on_dict_reloaded({{"replacements", {{"kwt", "Quorvelix"}}}});
  const auto ersetze = sitzungen.lage.nachbearbeite();
  c->_on_dict_reloaded({{"replacements", {{"kwt", "Zanderbrot"}}}});
  EXPECT_EQ(ersetze("Das kwt ist da."), "Das Quorvelix ist da.");
  EXPECT_EQ(sitzungen.lage.nachbearbeite()("Das kwt ist da."), "Das Zanderbrot ist da.");

  // Other speech sources still recognise without one.
  EXPECT_EQ(sitzungen.erkenne(ton, "de"), "Guten Morgen.");
  EXPECT_FALSE(erkenner->zuletzt.initial_prompt.has_value());
  EXPECT_FALSE(c->infer_lock().locked());
  EXPECT_EQ(c->diktat_neuversuche(), 0);
}

}  // namespace
}  // namespace quorvel::start
