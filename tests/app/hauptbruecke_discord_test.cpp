#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "core/config.h"
#include "core/config_appdata.h"
#include "discord/discord_einrichtung.h"
#include "discord/qt/discord_setup.h"
#include "scoped_env.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using discord_einrichtung::DiscordSetup;

// A set-up service that notes the actions it is sent; a profile action
// keeps it busy as a running operation would.
class Aufzeichnend : public DiscordSetup {
 public:
  using DiscordSetup::DiscordSetup;
  void dispatch(const QString& aktion) override {
    aktionen.push_back(aktion.toStdString());
    if (aktion.startsWith(QLatin1String("install")) || aktion == QLatin1String("remove_hotkey")) {
      _update({{"busy", true}});
      return;
    }
    DiscordSetup::dispatch(aktion);
  }
  std::vector<std::string> aktionen;
};

class BrueckeDiscord : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    cfg_.set("discord_automute", true);
    cfg_.set("ptt_key", "f9");
    cfg_.set("input_device", 3);
    cfg_.set("input_device_kennung", Json{{"name", "Mic A"}, {"hostapi", "Windows WASAPI"}});
    ASSERT_FALSE(cfg_.save());
    discord_einrichtung::_setze_nachweis_fuer_tests([this](const Json& werte) {
      ++nachweis_gefragt_;
      return nachweis_ && nachweis_(werte);
    });
    b_ = std::make_unique<fenster::Hauptbruecke>();
    b_->set_config(&cfg_);
    b_->set_discord_setup_bau([this](QObject* parent, const Json& werte, bool preview, bool manual) {
      gebaut_.push_back(werte);
      return new Aufzeichnend(parent, preview, profil_ && !manual, manual);
    });
  }
  void TearDown() override {
    b_.reset();
    discord_einrichtung::_setze_nachweis_fuer_tests({});
    StartTest::TearDown();
  }
  Json datei() const {
    std::ifstream ein(config::CONFIG_PATH());
    return Json::parse(ein);
  }
  Aufzeichnend* dienst() { return static_cast<Aufzeichnend*>(b_->discordSetup()); }
  // The record of a confirmed listening test at the switch-on step.
  static QVariantMap getestet() {
    return {{"step", 4}, {"keySent", true}, {"configured", true}, {"testPassed", true}, {"verification", "manual"}};
  }

  config::Config cfg_;
  std::function<bool(const Json&)> nachweis_;
  int nachweis_gefragt_ = 0;
  bool profil_ = true;
  std::vector<Json> gebaut_;
  std::unique_ptr<fenster::Hauptbruecke> b_;
};

TEST_F(BrueckeDiscord, SwitchingOffAnnouncesAtOnceAndAgainAfterTheWriteAndReturnsFalse) {
  QSignalSpy gespeichert(b_.get(), &fenster::Hauptbruecke::settingsSaved);
  EXPECT_FALSE(b_->setDiscordAutomute(false));
  ASSERT_EQ(gespeichert.count(), 2);
  EXPECT_FALSE(gespeichert.at(0).at(0).toMap().value("discord_automute").toBool());
  EXPECT_EQ(datei()["discord_automute"], false);
  EXPECT_EQ(dienst()->snapshot().value("error").toString(), "");
  EXPECT_EQ(nachweis_gefragt_, 0) << "switching off needs no proof";
}

TEST_F(BrueckeDiscord, SwitchingOnCountsOnlyWithTheProofAndOnDisk) {
  cfg_.set("discord_automute", false);
  ASSERT_FALSE(cfg_.save());
  QSignalSpy gespeichert(b_.get(), &fenster::Hauptbruecke::settingsSaved);
  // Without proof: the service says so, nothing is written or announced.
  EXPECT_FALSE(b_->setDiscordAutomute(true));
  EXPECT_EQ(dienst()->snapshot().value("error").toString(), "discord.setup.error.unverified");
  EXPECT_EQ(gespeichert.count(), 0);
  EXPECT_EQ(datei()["discord_automute"], false);

  nachweis_ = [](const Json& werte) { return werte.value("ptt_key", Json()) == "f9"; };
  EXPECT_TRUE(b_->setDiscordAutomute(true));
  EXPECT_EQ(datei()["discord_automute"], true);
  EXPECT_EQ(gespeichert.count(), 1);
  EXPECT_EQ(dienst()->snapshot().value("error").toString(), "");

  // A write that does not reach the file leaves muting off.
  cfg_.set("discord_automute", false);
  fs::remove(config::CONFIG_PATH());
  fs::create_directories(config::CONFIG_PATH() / "belegt");
  EXPECT_FALSE(b_->setDiscordAutomute(true));
  EXPECT_EQ(cfg_.get("discord_automute"), false);
  EXPECT_EQ(dienst()->snapshot().value("error").toString(), "discord.setup.error.storage");
  EXPECT_EQ(gespeichert.count(), 2);
}

TEST_F(BrueckeDiscord, TheStatusAndTheReadOnlyQuestions) {
  EXPECT_TRUE(b_->shutdownDiscordSetup()) << "no service yet";
  EXPECT_EQ(b_->discordAutomuteStatus().toMap(),
            (QVariantMap{{"bereit", false}, {"code", "unverified"}, {"funktion_verfuegbar", true}}));
  nachweis_ = [](const Json&) { return true; };
  EXPECT_EQ(b_->discordAutomuteStatus().toMap(),
            (QVariantMap{{"bereit", true}, {"code", "ready"}, {"funktion_verfuegbar", true}}));
  EXPECT_TRUE(b_->discordEvidenceReady());
  EXPECT_TRUE(b_->discordProductApproved());
  EXPECT_FALSE(b_->discordOneClickAvailable()) << "no profile adapter in this build";
  EXPECT_FALSE(b_->discordVariantOnly());
  EXPECT_FALSE(b_->discordRunning());

  // The property read makes one service, and tells nobody.
  QSignalSpy neu(b_.get(), &fenster::Hauptbruecke::discordSetupChanged);
  QObject* erster = b_->discordSetup();
  EXPECT_EQ(b_->discordSetup(), erster);
  EXPECT_EQ(neu.count(), 0);
  EXPECT_EQ(gebaut_.size(), 1U);
  EXPECT_FALSE(b_->discord_setup_values().has_value());
  EXPECT_TRUE(b_->shutdownDiscordSetup());
  b_->setDiscordSetupOpen(true);
  EXPECT_TRUE(b_->discord_setup_open());
  b_->setDiscordSetupOpen(false);
  EXPECT_FALSE(b_->discord_setup_open());
}

// What a draft takes into the set-up's record, against saved input_device 3.
TEST_F(BrueckeDiscord, ADraftsMicrophoneAndKeysReachTheSetUpsRecord) {
  const Json gespeicherte_kennung = {{"name", "Mic A"}, {"hostapi", "Windows WASAPI"}};
  const struct {
    const char* name;
    QVariantMap entwurf;
    Json geraet, kennung, ptt;
  } faelle[] = {
      {"no microphone in the draft", {{"ptt_key", "f8"}}, 3, gespeicherte_kennung, "f8"},
      {"the same number as text", {{"input_device", "3"}}, 3, gespeicherte_kennung, "f9"},
      {"another microphone", {{"input_device", 99}}, 99, nullptr, "f9"},
      {"the default input", {{"input_device", "none"}}, nullptr, nullptr, "f9"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    fenster::Hauptbruecke b;
    b.set_config(&cfg_);
    b.set_discord_setup_bau([](QObject* parent, const Json&, bool preview, bool manual) {
      return new DiscordSetup(parent, preview, false, manual);
    });
    b.prepareDiscordSetup(f.entwurf);
    ASSERT_TRUE(b.discord_setup_values().has_value());
    const Json& werte = *b.discord_setup_values();
    EXPECT_EQ(werte.value("input_device", Json()), f.geraet);
    EXPECT_EQ(werte.value("input_device_kennung", Json()), f.kennung);
    EXPECT_EQ(werte.value("ptt_key", Json()), f.ptt);
    EXPECT_EQ(cfg_.get("ptt_key"), "f9") << "a draft never reaches the settings by itself";
  }
}

TEST_F(BrueckeDiscord, TheSameDraftKeepsItsServiceAndABusyOneIsNeverReplaced) {
  QSignalSpy neu(b_.get(), &fenster::Hauptbruecke::discordSetupChanged);
  const QVariantMap entwurf{{"ptt_key", "f8"}, {"input_device", 3}};
  b_->prepareDiscordSetup(entwurf);
  QPointer<QObject> erster = b_->discordSetup();
  b_->prepareDiscordSetup(entwurf);
  EXPECT_EQ(neu.count(), 1);
  EXPECT_EQ(b_->discordSetup(), erster.data());
  // The manual route is another signature.
  b_->prepareDiscordManualSetup(entwurf);
  EXPECT_EQ(neu.count(), 2);
  EXPECT_NE(b_->discordSetup(), erster.data());
  EXPECT_FALSE(dienst()->snapshot().value("profileSetup").toBool()) << "the manual route has no profile adapter";
  // A busy service stays whatever the draft.
  dienst()->_update({{"busy", true}});
  QObject* laufend = b_->discordSetup();
  b_->prepareDiscordSetup(QVariantMap{{"ptt_key", "f7"}});
  EXPECT_EQ(neu.count(), 2);
  EXPECT_EQ(b_->discordSetup(), laufend);
}

TEST_F(BrueckeDiscord, ActivationWritesTheDraftOnlyForTheCurrentServiceWithItsProof) {
  cfg_.set("discord_automute", false);
  ASSERT_FALSE(cfg_.save());
  QSignalSpy gespeichert(b_.get(), &fenster::Hauptbruecke::settingsSaved);
  b_->prepareDiscordManualSetup(QVariantMap{{"ptt_key", "f8"}});
  QPointer<Aufzeichnend> alt = dienst();
  b_->prepareDiscordManualSetup(QVariantMap{{"ptt_key", "f7"}});
  ASSERT_TRUE(alt) << "deleted later, by the event loop";
  nachweis_ = [](const Json&) { return true; };

  // The replaced service asks: nothing happens.
  alt->_update(getestet());
  alt->dispatch("enable");
  EXPECT_EQ(gespeichert.count(), 0);
  EXPECT_EQ(cfg_.get("discord_automute"), false);

  // Without the proof for its record the current one is refused.
  nachweis_ = [](const Json&) { return false; };
  dienst()->_update(getestet());
  dienst()->dispatch("enable");
  EXPECT_EQ(dienst()->snapshot().value("phase").toString(), "error");
  EXPECT_EQ(dienst()->snapshot().value("error").toString(), "discord.setup.error.storage");
  EXPECT_EQ(gespeichert.count(), 0);

  // With it, the carried keys and muting reach the file.
  nachweis_ = [](const Json&) { return true; };
  dienst()->dispatch("enable");
  EXPECT_EQ(dienst()->snapshot().value("phase").toString(), "success");
  EXPECT_TRUE(dienst()->snapshot().value("enabled").toBool());
  EXPECT_EQ(gespeichert.count(), 1);
  const Json d = datei();
  EXPECT_EQ(d["discord_automute"], true);
  EXPECT_EQ(d["ptt_key"], "f7");
  EXPECT_EQ(d["input_device"], 3);
}

TEST_F(BrueckeDiscord, AFailedActivationRestoresTheFiveKeysInMemory) {
  cfg_.set("discord_automute", false);
  ASSERT_FALSE(cfg_.save());
  const Json toggle_vorher = cfg_.get("toggle_key");
  b_->prepareDiscordManualSetup(QVariantMap{{"ptt_key", "f8"}, {"toggle_key", "ctrl+f8"}});
  // The proof holds for the draft but no longer once it is written.
  int gefragt = 0;
  nachweis_ = [&gefragt](const Json&) { return ++gefragt == 1; };
  QSignalSpy gespeichert(b_.get(), &fenster::Hauptbruecke::settingsSaved);
  dienst()->_update(getestet());
  dienst()->dispatch("enable");
  EXPECT_EQ(gespeichert.count(), 1);
  EXPECT_EQ(cfg_.get("ptt_key"), "f9");
  EXPECT_EQ(cfg_.get("toggle_key"), toggle_vorher);
  EXPECT_EQ(cfg_.get("input_device"), 3);
  EXPECT_EQ(cfg_.get("discord_automute"), false);
  EXPECT_EQ(dienst()->snapshot().value("phase").toString(), "error");
}

TEST_F(BrueckeDiscord, AProfileOperationSwitchesMutingOffFirstAndRunsOnlyWhereItCan) {
  QSignalSpy gespeichert(b_.get(), &fenster::Hauptbruecke::settingsSaved);
  const struct {
    const char* wort;
    const char* aktion;
  } worte[] = {{"install", "install_profile"},
               {"enable", "install_enable"},
               {"enable_quiet", "install_enable_quiet"},
               {"remove", "remove_hotkey"}};
  for (const auto& w : worte) {
    SCOPED_TRACE(w.wort);
    cfg_.set("discord_automute", true);
    dienst()->_update({{"busy", false}});
    dienst()->aktionen.clear();
    EXPECT_TRUE(b_->startDiscordProfileOperation(w.wort));
    EXPECT_EQ(dienst()->aktionen, std::vector<std::string>{w.aktion});
    EXPECT_EQ(datei()["discord_automute"], false);
  }
  EXPECT_EQ(gespeichert.count(), 4);

  // Refused: an unknown word, a busy service, a service without the
  // profile adapter. Nothing changes.
  cfg_.set("discord_automute", true);
  EXPECT_FALSE(b_->startDiscordProfileOperation("delete"));
  EXPECT_FALSE(b_->startDiscordProfileOperation("install")) << "still busy";
  dienst()->_update({{"busy", false}});
  b_->prepareDiscordManualSetup(QVariantMap{});
  EXPECT_FALSE(b_->startDiscordProfileOperation("enable"));
  EXPECT_EQ(cfg_.get("discord_automute"), true);
  EXPECT_EQ(gespeichert.count(), 4);

  // A switch-off that cannot be written starts nothing.
  b_->prepareDiscordSetup(QVariantMap{});
  fs::remove(config::CONFIG_PATH());
  fs::create_directories(config::CONFIG_PATH() / "belegt");
  EXPECT_FALSE(b_->startDiscordProfileOperation("install"));
  EXPECT_TRUE(dienst()->aktionen.empty());
  EXPECT_EQ(dienst()->snapshot().value("error").toString(), "discord.setup.error.storage");
  EXPECT_EQ(dienst()->snapshot().value("phase").toString(), "error");
}

// The developer's preview: the service is a simulated one, and what it asks
// for never reaches the settings.
TEST_F(BrueckeDiscord, InThePreviewNoActivationCounts) {
  testing::ScopedEnv vorschau("QUORVEL_DISCORD_PREVIEW", std::string("1"));
  bool als_vorschau = false;
  b_->set_discord_setup_bau([&als_vorschau](QObject* parent, const Json&, bool preview, bool manual) {
    als_vorschau = preview;
    return new DiscordSetup(parent, preview, false, manual);
  });
  cfg_.set("discord_automute", false);
  nachweis_ = [](const Json&) { return true; };
  b_->prepareDiscordManualSetup(QVariantMap{{"ptt_key", "f8"}});
  ASSERT_TRUE(als_vorschau);
  auto* d = static_cast<DiscordSetup*>(b_->discordSetup());
  EXPECT_TRUE(d->previewMode());
  QSignalSpy gespeichert(b_.get(), &fenster::Hauptbruecke::settingsSaved);
  QSignalSpy erbeten(d, &DiscordSetup::activationRequested);
  QSignalSpy geschlossen(d, &DiscordSetup::closed);
  d->_update(getestet());
  d->dispatch("enable");
  // The preview shows the end of the set-up and asks nobody.
  EXPECT_TRUE(d->snapshot().value("enabled").toBool());
  EXPECT_EQ(geschlossen.count(), 1);
  EXPECT_EQ(erbeten.count(), 0);
  EXPECT_FALSE(d->is_busy());
  EXPECT_EQ(gespeichert.count(), 0);
  EXPECT_EQ(cfg_.get("discord_automute"), false);
  EXPECT_EQ(cfg_.get("ptt_key"), "f9");
}

// The context a proof is valid for names the keys and the microphone.
TEST(DiscordKontext, TheContextFollowsKeysAndMicrophone) {
  const Json basis = {{"ptt_key", "f9"}, {"toggle_key", "ctrl+alt+space"}, {"input_device", 3},
                      {"input_device_kennung", {{"name", "Mic A"}, {"hostapi", "Windows WASAPI"}}}};
  const std::string id = discord_einrichtung::setup_context(basis);
  EXPECT_EQ(id.size(), 64U);
  EXPECT_EQ(discord_einrichtung::setup_context(basis), id) << "stable";
  Json andere_nummer = basis;
  andere_nummer["input_device"] = 7;
  EXPECT_EQ(discord_einrichtung::setup_context(andere_nummer), id) << "the identity names the microphone";
  Json anderer_key = basis;
  anderer_key["ptt_key"] = "f8";
  EXPECT_NE(discord_einrichtung::setup_context(anderer_key), id);
  Json ohne_kennung = basis;
  ohne_kennung["input_device_kennung"] = nullptr;
  const std::string nach_nummer = discord_einrichtung::setup_context(ohne_kennung);
  EXPECT_NE(nach_nummer, id);
  ohne_kennung["input_device"] = 4;
  EXPECT_NE(discord_einrichtung::setup_context(ohne_kennung), nach_nummer);
}

}  // namespace
}  // namespace quorvel::start
