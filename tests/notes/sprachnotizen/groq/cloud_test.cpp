#include "notes/sprachnotizen/groq/cloud.h"

#include "core/json_text.h"
#include "notes/sprachnotizen/titel.h"
#include "notes/sprachnotizen/wav.h"
#include "port_vorrat.h"
#include "scoped_env.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <thread>

namespace quorvel::sprachnotizen::groq {
namespace {

using typen::Prioritaet;

const char* KEY = "gsk_test_0123456789";

// A loopback stand-in for the cloud: one scripted answer, every request kept.
class FakeGroq {
 public:
  FakeGroq() {
    auto h = [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard lock(m_);
      anfragen_.push_back(q);
      r.status = status_;
      r.set_content(body_, "application/json");
    };
    srv_.Get(".*", h);
    srv_.Post(".*", h);
    port_ = srv_.bind_to_any_port("127.0.0.1");
    faden_ = std::thread([this] { srv_.listen_after_bind(); });
    // A stop() before the loop runs would be lost and the join would hang.
    while (!srv_.is_running()) std::this_thread::yield();
  }
  ~FakeGroq() {
    srv_.stop();
    faden_.join();
  }
  std::string basis() const { return "http://127.0.0.1:" + std::to_string(port_) + "/openai/v1//"; }
  void antwort(int status, std::string body) {
    std::lock_guard lock(m_);
    status_ = status;
    body_ = std::move(body);
  }
  std::vector<httplib::Request> anfragen() {
    std::lock_guard lock(m_);
    return anfragen_;
  }

 private:
  httplib::Server srv_;
  std::thread faden_;
  int port_ = 0;
  std::mutex m_;
  int status_ = 200;
  std::string body_ = "{}";
  std::vector<httplib::Request> anfragen_;
};

class Cloud : public ::testing::Test {
 protected:
  // The cloud client honours the environment's proxy; the stand-in is on
  // loopback and must be reached directly whatever the machine sets.
  testing::EnvRestore proxy_{{"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                              "no_proxy", "NO_PROXY"}};
  void SetUp() override {
    for (const char* n : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
      ::unsetenv(n);
    }
  }
  GeheimnisPtr g_ = std::make_shared<const Geheimnis>(KEY);
  FakeGroq groq_;
};

TEST_F(Cloud, KeyCheckPerStatus) {
  const std::vector<std::tuple<int, std::string_view, std::string>> faelle = {
      {200, GUELTIG, "Der Schlüssel ist gültig"},
      {429, GUELTIG, "Der Schlüssel ist gültig"},
      {401, ABGELEHNT, "Groq lehnt den Schlüssel ab"},
      {403, ABGELEHNT, "Groq lehnt den Schlüssel ab"},
      {404, OFFEN, "Groq antwortet mit Fehler 404"},
  };
  for (const auto& [status, zustand, text] : faelle) {
    groq_.antwort(status, "{}");
    EXPECT_EQ(schluessel_pruefen(groq_.basis(), g_), std::make_pair(zustand, text)) << status;
  }
  const auto q = groq_.anfragen().back();
  EXPECT_EQ(q.path, "/openai/v1/models");
  EXPECT_EQ(q.get_header_value("Authorization"), std::string("Bearer ") + KEY);
  EXPECT_EQ(q.method, "GET");
}

TEST_F(Cloud, UnreachableTextsAreMasked) {
  const auto vorrat = testing::Portvorrat::nehmen({0});
  ASSERT_TRUE(vorrat);
  // The key stands in the address too: no failure text may show it.
  const std::string weg = "http://127.0.0.1:" + std::to_string(vorrat->basis()) + "/" + KEY;
  const auto [zustand, text] = schluessel_pruefen(weg, g_);
  EXPECT_EQ(zustand, OFFEN);
  EXPECT_EQ(text.rfind("Groq ist nicht erreichbar, der Schlüssel wurde nicht geprüft (", 0), 0u) << text;
  EXPECT_EQ(text.find(KEY), std::string::npos) << text;

  GroqErkennung e(weg, "whisper-large-v3-turbo", g_);
  try {
    e.transkribieren(wav::Audio(1600, 0.1f), "de");
    FAIL();
  } catch (const erkennung::ErkennungFehler& f) {
    EXPECT_EQ(std::string(f.what()).rfind("Groq nicht erreichbar: ", 0), 0u) << f.what();
    EXPECT_EQ(std::string(f.what()).find(KEY), std::string::npos) << f.what();
  }
}

TEST_F(Cloud, RecognitionSendsOnlyEnoughAudioAndReadsStatuses) {
  GroqErkennung e(groq_.basis(), "whisper-large-v3-turbo", g_);
  EXPECT_EQ(e.transkribieren(wav::Audio(1599, 0.1f), "de"), (erkennung::Erkennung{"", std::nullopt}));
  EXPECT_TRUE(groq_.anfragen().empty());

  groq_.antwort(200, "{\"text\": \" Milch kaufen \", \"segments\": []}");
  EXPECT_EQ(e.transkribieren(wav::Audio(1600, 0.1f), "de").text, "Milch kaufen");
  auto q = groq_.anfragen().back();
  EXPECT_EQ(q.path, "/openai/v1/audio/transcriptions");
  EXPECT_EQ(q.get_file_value("language").content, "de");
  EXPECT_EQ(q.get_file_value("response_format").content, "verbose_json");
  EXPECT_EQ(q.get_file_value("file").filename, "audio.wav");
  e.transkribieren(wav::Audio(1600, 0.1f), "auto");
  EXPECT_FALSE(groq_.anfragen().back().has_file("language"));

  groq_.antwort(200, "{\"text\": \"\"}");
  EXPECT_EQ(e.transkribieren(wav::Audio(1600, 0.1f), "de").text, "");

  const std::vector<std::pair<int, std::string>> fehler = {
      {401, "Groq lehnt den Schlüssel ab"},
      {403, "Groq lehnt den Schlüssel ab"},
      {429, "Groq: Kontingent erschöpft, später wieder"},
      {500, "Groq antwortet mit Fehler 500"},
  };
  for (const auto& [status, text] : fehler) {
    groq_.antwort(status, std::string("{\"error\": \"") + KEY + "\"}");
    try {
      e.transkribieren(wav::Audio(1600, 0.1f), "de");
      FAIL() << status;
    } catch (const erkennung::ErkennungFehler& f) {
      EXPECT_EQ(f.what(), text);
    }
  }
}

class Fest final : public erkennung::Transkribierer {
 public:
  explicit Fest(std::optional<std::string> text, std::string fehler = "") : text_(std::move(text)), f_(fehler) {}
  erkennung::Erkennung transkribieren(std::span<const float>, const std::string&) override {
    if (!text_) throw erkennung::ErkennungFehler(f_);
    return {*text_, 0.5};
  }

 private:
  std::optional<std::string> text_;
  std::string f_;
};

TEST(RueckfallErkennung, CloudThenReserve) {
  Fest cloud_weg(std::nullopt, "Groq lehnt den Schlüssel ab");
  Fest lokal_weg(std::nullopt, "Server weg");
  Fest lokal_gut(std::string("von lokal"));
  EXPECT_EQ(RueckfallErkennung(cloud_weg, lokal_gut).transkribieren({}, "de"), (erkennung::Erkennung{"von lokal", 0.5}));
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {"haupt", "Groq lehnt den Schlüssel ab; Reserve (haupt): Server weg"},
      {"", "Groq lehnt den Schlüssel ab; Reserve (lokal): Server weg"},
  };
  for (const auto& [name, text] : faelle) {
    try {
      RueckfallErkennung(cloud_weg, lokal_weg, name).transkribieren({}, "de");
      FAIL();
    } catch (const erkennung::ErkennungFehler& f) {
      EXPECT_EQ(f.what(), text);
    }
  }
}

TEST_F(Cloud, TitlesWithTheSpokenPriorityWinningAndRuleTitlesOtherwise) {
  GroqTitelgeber t(groq_.basis(), "llama-3.1-8b-instant", g_);
  const std::string gesagt = "Winterreifen abholen, Priorität eins";
  groq_.antwort(200, "{\"choices\": [{\"message\": {\"content\": \"{\\\"titel\\\": \\\"Winterreifen abholen\\\", "
                     "\\\"prioritaet\\\": 3}\"}}]}");
  EXPECT_EQ(t.vorschlagen(gesagt), (titelgeber::TitelVorschlag{"Winterreifen abholen", Prioritaet::EINS}));
  const auto q = groq_.anfragen().back();
  EXPECT_EQ(q.path, "/openai/v1/chat/completions");
  EXPECT_EQ(q.get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(json_text::parse(q.body), titelgeber::anfrage_json("llama-3.1-8b-instant", gesagt));

  const std::string wortlaut = "Fenster putzen am Wochenende";
  const titelgeber::TitelVorschlag regel{titel::notfall(wortlaut), Prioritaet::ZWEI};
  for (const auto& [status, body] : std::vector<std::pair<int, std::string>>{
           {200, "kein json"},
           {200, "{\"choices\": [{\"message\": {\"content\": 5}}]}"},
           {401, "{}"},
           {429, "{}"}}) {
    groq_.antwort(status, body);
    EXPECT_EQ(t.vorschlagen(wortlaut), regel) << status << body;
  }
  const auto vorher = groq_.anfragen().size();
  EXPECT_EQ(t.vorschlagen("  "), (titelgeber::TitelVorschlag{titel::notfall("  "), Prioritaet::ZWEI}));
  EXPECT_EQ(groq_.anfragen().size(), vorher);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::groq
