#include "core/json_text.h"
#include "core/sha256.h"
#include "core/text/utf.h"
#include "fake_ollama.h"
#include "notes/sprachnotizen/titel.h"
#include "notes/sprachnotizen/titelgeber.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvel::sprachnotizen::titelgeber {
namespace {

using testing::FakeOllama;
using typen::Prioritaet;

std::u32string u(std::string_view s) { return text::from_utf8(s); }

TEST(FuerPrompt, LimitsByCodePoints) {
  const std::string genau = std::string(2399, 'a') + "ä";
  EXPECT_EQ(fuer_prompt("  " + genau + "\n"), genau);
  std::string lang;
  for (int i = 0; i < 2401; ++i) lang += i < 1680 ? "k" : (i < 1681 ? "m" : "f");
  const std::string gekuerzt = fuer_prompt(lang);
  EXPECT_EQ(u(gekuerzt).size(), 2405u);
  EXPECT_EQ(gekuerzt, std::string(1680, 'k') + " [\u2026] " + std::string(720, 'f'));
  EXPECT_EQ(fuer_prompt("", 0), "");
  EXPECT_EQ(fuer_prompt("x", 0), " [\u2026] ");
}

TEST(AnfrageJson, GoldenBody) {
  EXPECT_EQ(u(SYSTEM).size(), 1283u);
  const auto k = anfrage_json("qwen2.5:3b-instruct", "Milch kaufen");
  const std::vector<std::string> schluessel = {"model", "messages", "temperature", "max_tokens", "stream",
                                               "response_format"};
  std::vector<std::string> da;
  for (auto it = k.begin(); it != k.end(); ++it) da.push_back(it.key());
  EXPECT_EQ(da, schluessel);
  ASSERT_EQ(k["messages"].size(), 16u);
  EXPECT_EQ(k["messages"][2]["content"], "{\"titel\": \"Zahnarzttermin vereinbaren\", \"prioritaet\": 2}");
  EXPECT_EQ(k["messages"][15]["content"], "Milch kaufen");
  // On the wire: one line, non-ASCII as escapes.
  EXPECT_EQ(json_text::dump(k["messages"][0]).substr(0, 63),
            "{\"role\": \"system\", \"content\": \"Du bist der Titel-Geber f\\u00fcr");
  EXPECT_EQ(k["max_tokens"], 60);
  EXPECT_EQ(k["response_format"], nlohmann::ordered_json({{"type", "json_object"}}));

  const auto warm = anfrage_json("Qwen3:4b", "Test", {false, true});
  EXPECT_EQ(warm["max_tokens"], 1);
  EXPECT_FALSE(warm.contains("response_format"));
  EXPECT_EQ(warm["reasoning_effort"], "none");
  EXPECT_FALSE(anfrage_json("qwen3:4b-instruct", "x").contains("reasoning_effort"));
  EXPECT_FALSE(k.contains("reasoning_effort"));
}

TEST(AnfrageJson, SystemTextIsPinned) {
  EXPECT_EQ(sha256::hex(SYSTEM), "8d19031a854a937608df386435baaff3e0f3c3b450b318a00cb04680ca97afd9");
}

class OllamaTitel : public ::testing::Test {
 protected:
  OllamaTitelgeber geber(const std::string& modell = "qwen2.5:3b-instruct") {
    OllamaTitelgeber::Optionen o;
    o.uhr = [this] { return uhr_.load(); };
    return OllamaTitelgeber(ollama_.adresse() + "///", modell, o);
  }
  int tags_abrufe() {
    int n = 0;
    for (const auto& p : ollama_.pfade()) n += p == "/api/tags";
    return n;
  }
  FakeOllama ollama_;
  std::atomic<double> uhr_{1000.0};
};

TEST_F(OllamaTitel, ModelNameMatching) {
  const std::vector<std::tuple<std::string, std::string, bool>> faelle = {
      {"qwen2.5:3b-instruct", "qwen2.5:3b-instruct", true},
      {"llama3", "llama3:latest", true},
      {"llama3:latest", "llama3", false},
      {"Llama3", "llama3", false},
      {"llama3", "llama3:8b", false},
  };
  for (const auto& [modell, gelistet, passt] : faelle) {
    ollama_.modelle("{\"models\": [{\"size\": 1}, 7, {\"name\": \"" + gelistet + "\"}]}");
    EXPECT_EQ(geber(modell).erreichbar(), passt) << modell << " / " << gelistet;
  }
  for (const std::string kaputt : {"kein json", "[]", "{\"models\": 5}"}) {
    ollama_.modelle(kaputt);
    EXPECT_FALSE(geber("llama3").erreichbar()) << kaputt;
  }
  ollama_.modelle("{\"models\": [{\"name\": \"llama3\"}]}", 500);
  EXPECT_FALSE(geber("llama3").erreichbar());
}

TEST_F(OllamaTitel, ModelTitleWithTheSpokenPriorityWinning) {
  ollama_.modelle("{\"models\": [{\"name\": \"qwen2.5:3b-instruct\"}]}");
  ollama_.chat({{200, FakeOllama::inhalt("\"{\\\"titel\\\": \\\"Steuer Ordner anlegen\\\", \\\"prioritaet\\\": 3}\"")}});
  auto g = geber();
  EXPECT_EQ(g.vorschlagen("Ich muss den Steuerordner anlegen, Priorität eins"),
            (TitelVorschlag{"Steuer Ordner anlegen", Prioritaet::EINS}));
  EXPECT_EQ(g.letzter_fehler(), std::nullopt);
  EXPECT_EQ(g.vorschlagen("Ich muss den Steuerordner anlegen"),
            (TitelVorschlag{"Steuer Ordner anlegen", Prioritaet::DREI}));
  // Two notes within 30 s: one probe.
  EXPECT_EQ(tags_abrufe(), 1);
  uhr_ = uhr_ + PRUEF_GILT_S;
  g.vorschlagen("noch eine Notiz bitte");
  EXPECT_EQ(tags_abrufe(), 2);
  const auto koerper = json_text::parse(ollama_.chat_koerper().at(0));
  EXPECT_EQ(koerper["messages"][15]["content"], "Ich muss den Steuerordner anlegen, Priorität eins");
}

TEST_F(OllamaTitel, JsonModeRefusedOnceIsDroppedForGood) {
  ollama_.modelle("{\"models\": [{\"name\": \"qwen2.5:3b-instruct\"}]}");
  ollama_.chat({{422, "nein"}, {200, FakeOllama::inhalt("\"Titel: Zahnarzt anrufen\"")}});
  auto g = geber();
  EXPECT_EQ(g.vorschlagen("Zahnarzt anrufen wegen Termin").titel, "Zahnarzt anrufen");
  g.vorschlagen("noch was anderes merken");
  const auto koerper = ollama_.chat_koerper();
  ASSERT_EQ(koerper.size(), 3u);
  EXPECT_TRUE(json_text::parse(koerper[0]).contains("response_format"));
  EXPECT_FALSE(json_text::parse(koerper[1]).contains("response_format"));
  EXPECT_FALSE(json_text::parse(koerper[2]).contains("response_format"));
  EXPECT_FALSE(g.json_ok());
}

TEST_F(OllamaTitel, FailuresGiveTheRuleTitleAndTheirReason) {
  const std::string wortlaut = "Fenster putzen am Wochenende";
  const TitelVorschlag regel{titel::notfall(wortlaut), Prioritaet::ZWEI};
  ollama_.modelle("{\"models\": [{\"name\": \"qwen2.5:3b-instruct\"}]}");

  ollama_.chat({{500, "kaputt"}});
  auto g = geber();
  EXPECT_EQ(g.vorschlagen(wortlaut), regel);
  EXPECT_EQ(g.letzter_fehler().value_or("").rfind("Titel-KI: ", 0), 0u);
  EXPECT_EQ(ollama_.chat_koerper().size(), 1u);  // a 500 is not retried
  // The failed request cleared the probe: the next note probes again.
  g.vorschlagen(wortlaut);
  EXPECT_EQ(tags_abrufe(), 2);

  ollama_.chat({{200, FakeOllama::inhalt("null")}});
  EXPECT_EQ(g.vorschlagen(wortlaut), regel);
  EXPECT_EQ(g.letzter_fehler(), "Titel-KI: keine Antwort in choices");

  ollama_.chat({{200, FakeOllama::inhalt("\"eins\\nzwei\\ndrei\"")}});
  EXPECT_EQ(g.vorschlagen(wortlaut), regel);
  EXPECT_EQ(g.letzter_fehler(), "Antwort ohne brauchbaren Titel");

  const auto vorher = ollama_.chat_koerper().size();
  EXPECT_EQ(g.vorschlagen(" \u3000 "), (TitelVorschlag{titel::notfall(" \u3000 "), Prioritaet::ZWEI}));
  EXPECT_EQ(g.letzter_fehler(), "leerer Wortlaut");
  EXPECT_EQ(ollama_.chat_koerper().size(), vorher);
}

TEST_F(OllamaTitel, UnreachableServerIsRememberedAndWarmUpSendsNothing) {
  ollama_.modelle("{\"models\": []}");
  auto g = geber();
  EXPECT_EQ(g.vorschlagen("Fenster putzen am Wochenende").titel, titel::notfall("Fenster putzen am Wochenende"));
  EXPECT_EQ(g.letzter_fehler(), "Ollama nicht erreichbar");
  EXPECT_FALSE(g.aufwaermen());
  EXPECT_EQ(tags_abrufe(), 1);
  EXPECT_TRUE(ollama_.chat_koerper().empty());
  EXPECT_EQ(g.letzter_fehler(), "Ollama nicht erreichbar");

  // Nothing listens: no wait beyond the probe, the rule title all the same.
  OllamaTitelgeber weg("http://127.0.0.1:1", "x");
  EXPECT_FALSE(weg.erreichbar());
  EXPECT_EQ(weg.vorschlagen("Milch kaufen").prioritaet, Prioritaet::ZWEI);
}

TEST_F(OllamaTitel, WarmUpAsksForOneToken) {
  ollama_.modelle("{\"models\": [{\"name\": \"qwen2.5:3b-instruct\"}]}");
  ollama_.chat({{200, FakeOllama::inhalt("\"ok\"")}});
  auto g = geber();
  EXPECT_TRUE(g.aufwaermen());
  const auto k = json_text::parse(ollama_.chat_koerper().at(0));
  EXPECT_EQ(k["max_tokens"], 1);
  EXPECT_EQ(k["messages"][15]["content"], "Test");
  EXPECT_FALSE(k.contains("response_format"));
  EXPECT_EQ(g.letzter_fehler(), std::nullopt);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::titelgeber
