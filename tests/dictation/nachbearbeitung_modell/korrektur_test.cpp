#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <random>

#include "core/paths.h"
#include "core/paths_shared.h"
#include "core/text/chars.h"
#include "../engines/engine_fixture.h"
#include "data_folders.h"
#include "belegt.h"
#include "dictation/engines/dienste.h"
#include "dictation/engines/whispercpp/port.h"
#include "platform/tcp.h"
#include "core/http_client.h"
#include "dictation/nachbearbeitung_modell/korrektur.h"
#include "dictation/nachbearbeitung_modell/notfall.h"
#include "dictation/nachbearbeitung_modell/probe.h"
#include "dictation/textrules/muster.h"

namespace quorvel::nachbearbeitung_modell {
namespace {

using J = nlohmann::ordered_json;

const J GRUENDLICH = {{"modellstufe", "gruendlich"}, {"modellstufe_bestaetigt", true}};

// The piece as the model saw it, taken back out of the prompt.
std::string stueck_aus(const std::string& prompt) {
  const auto anfang = prompt.find("\nText:\n") + 7;
  return prompt.substr(anfang, prompt.rfind("\n\nKorrigiert:\n") - anfang);
}

// Three pieces of about 1000 characters at "gruendlich".
std::string drei_stuecke() {
  std::string text;
  for (int teil = 0; teil < 3; ++teil) {
    for (int i = 0; i < 20; ++i) text += "wir schauen uns die zahlen aus dem quartal an ";
    text += teil < 2 ? "und dann. " : "und fertig";
  }
  return text;
}

class Korrektur : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    paths::set_frozen_for_tests(true);
    zuruecksetzen();
  }
  void TearDown() override {
    stoppe_server();
    zuruecksetzen();
    paths::set_frozen_for_tests(std::nullopt);
    DataFolderTest::TearDown();
  }
  Ergebnis lauf_mit(const std::string& text, Frage kanal, Lauf* lauf = nullptr) {
    return verbessere(text, GRUENDLICH, {.sprache = "de-DE", .lauf = lauf, .kanal = std::move(kanal)});
  }
};

TEST_F(Korrektur, CheapChecksReturnAtOnce) {
  const std::string zwoelf = "eins zwei drei vier fuenf sechs sieben acht neun zehn elf zwoelf";
  EXPECT_EQ(verbessere(zwoelf, J()).grund, "aus");
  EXPECT_EQ(verbessere(zwoelf, J{{"modellstufe", "gruendlich"}}).grund, "aus");
  const auto leer = verbessere("  \n", GRUENDLICH, {.sprache = "de", .lauf = nullptr, .kanal = {}});
  EXPECT_EQ(leer.grund, "leer");
  EXPECT_EQ(leer.text, "  \n");
  for (const auto& sprache : {std::optional<std::string>(), std::optional<std::string>("auto"),
                             std::optional<std::string>("fr")}) {
    EXPECT_EQ(verbessere(zwoelf, GRUENDLICH, {.sprache = sprache, .lauf = nullptr, .kanal = {}}).grund, "sprache");
  }
  EXPECT_EQ(verbessere("nur drei woerter", GRUENDLICH, {.sprache = "de", .lauf = nullptr, .kanal = {}}).grund,
            "lohnt_nicht");
  Lauf abgebrochen;
  abgebrochen.abbrechen();
  EXPECT_EQ(lauf_mit(zwoelf, {}, &abgebrochen).grund, "abbruch");
  EXPECT_FALSE(leerlauf_pruefen(10));
}

TEST_F(Korrektur, RoadStepCarriesTheRunsAccount) {
  auto lauf = std::make_shared<Lauf>();
  lauf->abbrechen();
  const auto schritt = modellschritt(GRUENDLICH, "de", lauf);
  const auto r = schritt("eins zwei drei vier fuenf sechs sieben acht neun zehn elf zwoelf", GRUENDLICH);
  EXPECT_EQ(r.grund, "abbruch");
  EXPECT_EQ(r.text, "eins zwei drei vier fuenf sechs sieben acht neun zehn elf zwoelf");
  EXPECT_EQ(modellschritt(J::object(), "de", std::make_shared<Lauf>())("x", J::object()).grund, "aus");
}

TEST_F(Korrektur, WithoutAModelTheRuleTextGoesOnAndIsExplainedOnce) {
  const std::string zwoelf = "eins zwei drei vier fuenf sechs sieben acht neun zehn elf zwoelf";
  const auto erst = verbessere(zwoelf, GRUENDLICH, {.sprache = "de-DE", .lauf = nullptr, .kanal = {}});
  EXPECT_EQ(erst.text, zwoelf);
  EXPECT_EQ(erst.grund, "kein_modell");
  EXPECT_EQ(erst.hinweis,
            "Das Sprachmodell fuer die Nachbesserung ist noch nicht freigegeben. Quorvel laedt nichts herunter.");
  EXPECT_EQ(notfall_offen(), std::vector<std::string>{zwoelf});
  notfall_freigeben();
  const auto dann = verbessere(zwoelf, GRUENDLICH, {.sprache = "de", .lauf = nullptr, .kanal = {}});
  EXPECT_EQ(dann.grund, "kein_modell");
  EXPECT_EQ(dann.hinweis, "");
  EXPECT_TRUE(notfall_offen().empty());
}

TEST_F(Korrektur, AcceptedRejectedAndFailedPieces) {
  const std::string text = drei_stuecke();
  int n = 0;
  // Commas for the first and third piece, a rewording for the second.
  const Frage gemischt = [&](const std::string& prompt, int, std::optional<double>) {
    std::string s = stueck_aus(prompt);
    if (++n == 2) return Antwort{"Ganz anders gesagt.", 0.0};
    for (auto p = s.find(" und "); p != std::string::npos; p = s.find(" und ", p + 6)) s.replace(p, 1, ",");
    return Antwort{s, 0.0};
  };
  Lauf lauf;
  const auto r = lauf_mit(text, gemischt, &lauf);
  EXPECT_EQ(r.grund, "probe");
  EXPECT_TRUE(r.geaendert);
  EXPECT_EQ(r.hinweis, "");
  EXPECT_EQ(lauf.verworfen, 1);
  EXPECT_EQ(lauf.haeppchen, 3);
  EXPECT_NE(r.text, text);
  EXPECT_TRUE(probe(textrules::u32(text), textrules::u32(r.text), STUFEN[1]).empty());

  int m = 0;
  const Frage zeit_dann_weg = [&](const std::string&, int, std::optional<double>) -> Antwort {
    if (++m == 1) throw http::Zeitueberschreitung("timeout");
    throw http::Verbindungsfehler("refused");
  };
  const auto f = lauf_mit(text, zeit_dann_weg);
  EXPECT_EQ(f.text, text);
  EXPECT_EQ(f.grund, "zeit");
  EXPECT_EQ(f.hinweis, "Die Nachbesserung hat zu lange gebraucht. Quorvel hat den Text ohne sie eingefuegt.");
  EXPECT_EQ(m, 3);  // later pieces still went
  EXPECT_EQ(lauf_mit(text, gemischt).grund, "fehler");
}

TEST_F(Korrektur, CancelBetweenPiecesAndRequestLimits) {
  const std::string text = drei_stuecke();
  Lauf lauf;
  std::vector<std::pair<int, double>> anfragen;
  const Frage abbrechend = [&](const std::string& prompt, int token, std::optional<double> grenze) {
    anfragen.emplace_back(token, *grenze);
    lauf.abbrechen();
    return Antwort{stueck_aus(prompt), 0.0};
  };
  const auto r = lauf_mit(text, abbrechend, &lauf);
  EXPECT_EQ(r.grund, "abbruch");
  EXPECT_EQ(r.hinweis, "");
  EXPECT_EQ(r.text, text);
  ASSERT_EQ(anfragen.size(), 1u);
  EXPECT_EQ(anfragen[0].second, 12.0);

  Lauf knapp;
  knapp.verbraucht_s = 29.2;
  std::vector<std::pair<int, double>> knappe;
  const Frage merkend = [&](const std::string& prompt, int token, std::optional<double> grenze) {
    knappe.emplace_back(token, *grenze);
    return Antwort{stueck_aus(prompt), 0.0};
  };
  const std::string hundert = std::string(95, 'x') + " und!";
  lauf_mit("eins zwei drei vier fuenf sechs sieben acht neun zehn elf " + hundert, merkend, &knapp);
  ASSERT_FALSE(knappe.empty());
  EXPECT_EQ(knappe[0].second, 1.0);
  EXPECT_EQ(knappe[0].first, static_cast<int>((59 + 100) / 2.5) + 32);
}

TEST_F(Korrektur, AnswerThatLostItsEdgeSpaceGetsItBack) {
  const std::string text = std::string(" ") + "wir schauen uns heute die zahlen aus dem letzten quartal gemeinsam an";
  const Frage ohne_rand = [](const std::string& prompt, int, std::optional<double>) {
    auto s = stueck_aus(prompt);
    s[1] = 'W';
    return Antwort{"Hier ist der Text: \"" + s.substr(1) + ".\"", 0.0};
  };
  const auto r = lauf_mit(text, ohne_rand);
  EXPECT_EQ(r.grund, "");
  EXPECT_EQ(r.text, " Wir schauen uns heute die zahlen aus dem letzten quartal gemeinsam an.");
}

// A model answering at random never changes a word: what comes back holds
// the input's words in order.
TEST_F(Korrektur, RandomAnswersNeverChangeWords) {
  std::mt19937 zufall(11);
  const std::vector<std::string> worte = {"Straße", "drei", "müssen", "geht's", "E-Mail", "und", "12", "Größe"};
  for (int runde = 0; runde < 100; ++runde) {
    std::string text;
    const int n = 12 + static_cast<int>(zufall() % 30);
    for (int i = 0; i < n; ++i) text += (i ? " " : "") + worte[zufall() % worte.size()];
    const Frage wuerfel = [&](const std::string& prompt, int, std::optional<double>) {
      std::string s = stueck_aus(prompt);
      switch (zufall() % 4) {
        case 0: return Antwort{s + ".", 0.0};
        case 1: return Antwort{"Quatsch " + s, 0.0};
        case 2: return Antwort{s.substr(0, s.size() / 2), 0.0};
        default: return Antwort{textrules::u8(text::upper(textrules::u32(s))), 0.0};
      }
    };
    const auto r = lauf_mit(text, wuerfel);
    EXPECT_TRUE(probe(textrules::u32(text), textrules::u32(r.text), STUFEN[1]).empty()) << text << " -> " << r.text;
    zuruecksetzen();
  }
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell

namespace quorvel::nachbearbeitung_modell {
namespace {

// The shared server path against the fake llama-server in the data folder.
class KorrekturMitServer : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    paths::set_frozen_for_tests(true);
    zuruecksetzen();
    sitzung_mit_freiem_port();
  }
  void TearDown() override {
    stoppe_server();
    zuruecksetzen();
    whispercpp::set_sitzungs_quelle({});
    paths::set_frozen_for_tests(std::nullopt);
    EngineTest::TearDown();
  }
  void lege_server_ab(const nlohmann::json& verhalten) {
    const auto daten = paths::data_root();
    std::filesystem::create_directories(daten / "nachbearbeitung");
    std::filesystem::create_directories(daten / "models" / "nachbearbeitung");
    std::filesystem::copy_file(QUORVEL_FAKE_SERVER, daten / "nachbearbeitung" / "llama-server");
    std::ofstream(daten / "nachbearbeitung" / "fake.json") << verhalten.dump();
    std::ofstream(daten / "models" / "nachbearbeitung" / "nb-klein.gguf") << "GGUF";
  }
};

const std::string ZWOELF = "also wir schauen uns heute die zahlen aus dem letzten quartal an";

TEST_F(KorrekturMitServer, WaitsForTheLoadingServerThenTakesItsAnswer) {
  lege_server_ab({{"health_503_ms", 300}, {"ablauf", {"ok"}},
                  {"content", "Also, wir schauen uns heute die Zahlen aus dem letzten Quartal an."}});
  const auto r = verbessere(ZWOELF, GRUENDLICH, {.sprache = "de", .lauf = nullptr, .kanal = {}});
  EXPECT_EQ(r.grund, "");
  EXPECT_TRUE(r.geaendert);
  EXPECT_EQ(r.text, "Also, wir schauen uns heute die Zahlen aus dem letzten Quartal an.");
  EXPECT_TRUE(std::filesystem::exists(app() / "nachbearbeitung-server.pid"));
  stoppe_server();
  EXPECT_FALSE(std::filesystem::exists(app() / "nachbearbeitung-server.pid"));
}

TEST_F(KorrekturMitServer, AFailedRequestSwitchesTheStageOffForTheSession) {
  lege_server_ab({{"ablauf", {"500"}}});
  const auto r = verbessere(ZWOELF, GRUENDLICH, {.sprache = "de", .lauf = nullptr, .kanal = {}});
  EXPECT_EQ(r.text, ZWOELF);
  EXPECT_EQ(r.grund, "fehler");
  EXPECT_EQ(r.hinweis, "Die Nachbesserung ist gescheitert. Quorvel hat den Text ohne sie eingefuegt.");
  EXPECT_EQ(verbessere(ZWOELF, GRUENDLICH, {.sprache = "de", .lauf = nullptr, .kanal = {}}).grund, "fehler");
}

// A child that ends while it loads never served: the stage reports a failed
// start (its sentence, its log line with the exit code, the readable type
// name), not a failed request.
TEST_F(KorrekturMitServer, AServerThatEndsWhileLoadingIsAFailedStart) {
  lege_server_ab({{"exit_code", 3}});
  const auto r = verbessere(ZWOELF, GRUENDLICH, {.sprache = "de", .lauf = nullptr, .kanal = {}});
  EXPECT_EQ(r.text, ZWOELF);
  EXPECT_EQ(r.grund, "fehler");
  EXPECT_EQ(r.hinweis, "Die Nachbesserung liess sich auf diesem Rechner nicht starten. Quorvel hat den Text ohne "
                       "sie eingefuegt und diktiert normal weiter.");
  EXPECT_EQ(r.protokoll, "Start gescheitert: StartFehler");
  EXPECT_EQ(r.dauer_s, 0.0);
  std::ifstream log(app() / "quorvel.log");
  const std::string zeilen((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(zeilen.find("nachbearbeitung_modell: Server beim Laden beendet (Exit-Code 3)"), std::string::npos)
      << zeilen;
  EXPECT_EQ(verbessere(ZWOELF, GRUENDLICH, {.sprache = "de", .lauf = nullptr, .kanal = {}}).grund, "fehler");
}

// Without a server program of its own the stage has the pinned build
// installed, once its model lies in place; never for a stage without model.
TEST_F(KorrekturMitServer, WithoutItsOwnServerProgramTheStageHasThePinnedBuildInstalled) {
  const auto daten = paths::data_root();
  int installiert = 0;
  engines::set_llama_server_bereitstellen([&] {
    ++installiert;
    const auto ordner = daten / "laufzeit";
    std::filesystem::create_directories(ordner);
    std::filesystem::copy_file(QUORVEL_FAKE_SERVER, ordner / "llama-server",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(ordner / "fake.json") << nlohmann::json{{"ablauf", {"ok"}}, {"content", "Also, wir schauen uns heute die Zahlen aus dem letzten Quartal an."}}.dump();
    return ordner / "llama-server";
  });
  EXPECT_EQ(verbessere(ZWOELF, GRUENDLICH, {.sprache = "de", .lauf = nullptr, .kanal = {}}).grund, "kein_modell");
  EXPECT_EQ(installiert, 0) << "nothing is installed for a stage without its model";
  zuruecksetzen();
  std::filesystem::create_directories(daten / "models" / "nachbearbeitung");
  std::ofstream(daten / "models" / "nachbearbeitung" / "nb-klein.gguf") << "GGUF";
  const auto r = verbessere(ZWOELF, GRUENDLICH, {.sprache = "de", .lauf = nullptr, .kanal = {}});
  EXPECT_EQ(r.grund, "");
  EXPECT_EQ(r.text, "Also, wir schauen uns heute die Zahlen aus dem letzten Quartal an.");
  EXPECT_EQ(installiert, 1);
  engines::set_llama_server_bereitstellen({});
}

TEST_F(KorrekturMitServer, MissingServerProgramIsExplainedOnce) {
  const auto daten = paths::data_root();
  std::filesystem::create_directories(daten / "models" / "nachbearbeitung");
  std::ofstream(daten / "models" / "nachbearbeitung" / "nb-klein.gguf") << "GGUF";
  const auto r = verbessere(ZWOELF, GRUENDLICH, {.sprache = "de", .lauf = nullptr, .kanal = {}});
  EXPECT_EQ(r.grund, "kein_modell");
  EXPECT_EQ(r.hinweis, "Der Rechenteil fuer die Nachbesserung liegt nicht auf diesem Rechner. Quorvel hat den Text "
                       "darum unveraendert eingefuegt.");
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
