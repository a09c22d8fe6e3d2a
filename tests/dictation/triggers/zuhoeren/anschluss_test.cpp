#include "dictation/triggers/zuhoeren/anschluss/anschluss.h"

#include <gtest/gtest.h>

#include "gastgeber_fixture.h"
#include "platform/desktop_audio.h"

namespace quorvel::zuhoeren::testing {
namespace {

using Roh = std::vector<std::pair<std::string, std::string>>;

class ZuhoerenAnschlussTest : public ::testing::Test {
 protected:
  Saetze saetze;
  FakeHost host;

  std::shared_ptr<Zuhoeren> mit_stiller_quelle() { return anschliessen(host, {}, {}, stiller_kern(host)); }
  void druecke(const std::string& name, bool gedrueckt) {
    if (gedrueckt) {
      Q_EMIT host.listener->zusatz_gedrueckt(QString::fromStdString(name));
    } else {
      Q_EMIT host.listener->zusatz_losgelassen(QString::fromStdString(name));
    }
  }
};

TEST_F(ZuhoerenAnschlussTest, AFreshConfigurationRegistersBothShortcutsEmpty) {
  auto kern = anschliessen(host, {}, {});
  ASSERT_NE(kern, nullptr);
  EXPECT_EQ(host._zuhoeren, kern);
  EXPECT_NE(host._zuhoeren_empfang, nullptr);
  EXPECT_EQ(host.listener->zusatz_roh(), (Roh{{"zuhoeren_halten", ""}, {"zuhoeren_umschalten", ""}}));

  FakeHost ohne;
  ohne.listener.reset();
  EXPECT_EQ(anschliessen(ohne, {}, {}), nullptr);
  EXPECT_EQ(ohne._zuhoeren, nullptr);
  EXPECT_EQ(ohne._zuhoeren_empfang, nullptr);
}

TEST_F(ZuhoerenAnschlussTest, TheShortcutTableReadsOnlyTextsAndCopesWithAnUnreadableConfiguration) {
  host.config = {{"zuhoeren_halten_key", "ctrl+f9"}, {"zuhoeren_umschalten_key", 7}};
  Lesen lesen = [this](const std::string& k, const nlohmann::ordered_json& v) { return host.einstellung(k, v); };
  EXPECT_EQ(kuerzel(lesen).dump(), R"({"zuhoeren_halten":"ctrl+f9","zuhoeren_umschalten":""})");
  Lesen kaputt = [](const std::string&, const nlohmann::ordered_json&) -> nlohmann::ordered_json {
    throw std::runtime_error("config");
  };
  EXPECT_EQ(kuerzel(kaputt).dump(), R"({"zuhoeren_halten":"","zuhoeren_umschalten":""})");
}

TEST_F(ZuhoerenAnschlussTest, KeysStartAndStopWithSoundsAndSentencesUnderTheStartGate) {
  mit_stiller_quelle();
  struct Schritt {
    std::string name;
    bool gedrueckt;
    bool pause;
    std::vector<int> klaenge;
    std::vector<std::string> hinweise;
    std::string zustand;
  };
  const std::vector<Schritt> schritte{
      {"zuhoeren_halten", true, true, {}, {}, "aus"},  // idle and paused: nothing
      {"zuhoeren_halten", false, true, {}, {}, "aus"},
      {"zuhoeren_umschalten", true, false, {0}, {"Hören an"}, "hoert"},
      {"zuhoeren_halten", true, false, {}, {}, "hoert"},  // the toggle run goes on
      {"zuhoeren_halten", false, false, {}, {}, "hoert"},
      {"zuhoeren_umschalten", true, true, {1}, {"Hören aus"}, "aus"},  // stopping is never gated
      {"zuhoeren_halten", true, false, {0}, {"Hören (halten)"}, "hoert"},
      {"zuhoeren_halten", false, false, {1}, {}, "aus"},  // a release shows no sentence
      {"diktat", true, false, {}, {}, "aus"},
  };
  for (const auto& s : schritte) {
    host.klaenge.clear();
    host.hinweise.clear();
    host.pause = s.pause;
    druecke(s.name, s.gedrueckt);
    EXPECT_EQ(host.klaenge, s.klaenge) << s.name << " " << s.gedrueckt;
    EXPECT_EQ(host.hinweise, s.hinweise) << s.name << " " << s.gedrueckt;
    EXPECT_EQ(host._zuhoeren->zustand(), s.zustand) << s.name << " " << s.gedrueckt;
  }

  host.bereit = false;  // before the first set-up is finished
  druecke("zuhoeren_umschalten", true);
  EXPECT_EQ(host._zuhoeren->zustand(), "aus");
}

TEST_F(ZuhoerenAnschlussTest, WithoutBeepTheSentencesStayAndAMissingTranslationShowsNothing) {
  mit_stiller_quelle();
  host.config["beep"] = false;
  saetze.texte.erase("zuhoeren.aus");
  druecke("zuhoeren_umschalten", true);
  druecke("zuhoeren_umschalten", true);
  EXPECT_TRUE(host.klaenge.empty());
  EXPECT_EQ(host.hinweise, std::vector<std::string>{"Hören an"});
}

TEST_F(ZuhoerenAnschlussTest, WithoutPcAudioThePressShowsTheErrorSentenceWithoutASound) {
  platform::setze_pc_ton(nullptr);
  anschliessen(host, {}, {});
  druecke("zuhoeren_umschalten", true);
  EXPECT_EQ(host._zuhoeren->zustand(), "aus");
  EXPECT_TRUE(host.klaenge.empty());
  EXPECT_EQ(host.hinweise, std::vector<std::string>{"Kein PC-Ton"});
  // A report from another thread arrives queued; an unknown code shows nothing.
  std::thread([&] {
    host._zuhoeren_empfang->melde("fehler", "ablage");
    host._zuhoeren_empfang->melde("fehler", "geheim");
    host._zuhoeren_empfang->melde("text", "Hallo");
  }).join();
  EXPECT_EQ(host.hinweise.size(), 1u);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(host.hinweise, (std::vector<std::string>{"Kein PC-Ton", "In der Zwischenablage"}));
}

TEST_F(ZuhoerenAnschlussTest, TheQuitOfTheApplicationCancelsListening) {
  host.mit_app = true;
  mit_stiller_quelle();
  druecke("zuhoeren_umschalten", true);
  ASSERT_EQ(host._zuhoeren->zustand(), "hoert");
  QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
  EXPECT_EQ(host._zuhoeren->zustand(), "aus");
}

TEST_F(ZuhoerenAnschlussTest, SettingsHandOverOnlyTheListeningKeysTheyHold) {
  host.config = {{"zuhoeren_halten_key", "ctrl+f9"}, {"zuhoeren_umschalten_key", "ctrl+f10"}};
  mit_stiller_quelle();
  struct Fall {
    nlohmann::ordered_json data;
    Roh danach;
  };
  const std::vector<Fall> faelle{
      {{{"zuhoeren_umschalten_key", "ctrl+f11"}}, {{"zuhoeren_halten", "ctrl+f9"}, {"zuhoeren_umschalten", "ctrl+f11"}}},
      {{{"beep", false}}, {{"zuhoeren_halten", "ctrl+f9"}, {"zuhoeren_umschalten", "ctrl+f11"}}},
      {"kein Objekt", {{"zuhoeren_halten", "ctrl+f9"}, {"zuhoeren_umschalten", "ctrl+f11"}}},
      {{{"zuhoeren_halten_key", nullptr}}, {{"zuhoeren_halten", ""}, {"zuhoeren_umschalten", "ctrl+f11"}}},
  };
  for (const auto& f : faelle) {
    einstellungen_uebernehmen(host, f.data);
    EXPECT_EQ(host.listener->zusatz_roh(), f.danach) << f.data.dump();
  }
}

}  // namespace
}  // namespace quorvel::zuhoeren::testing
