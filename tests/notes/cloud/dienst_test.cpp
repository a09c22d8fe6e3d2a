#include "notes/cloud/dienst.h"

#include "data_folders.h"
#include "fake_notizcloud.h"
#include "notes/cloud/haken.h"
#include "notes/sprachnotizen/ablage_format.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace quorvel::sprachnotizen::notizen_cloud {
namespace {

namespace fs = std::filesystem;
using attrappe::FakeCloud;
namespace netz = attrappe::netz;

class NotizCloudDienst : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ordner_ = work() / "Notizen";
    fs::create_directories(ordner_);
  }
  Haken haken() {
    Haken h;
    h.zugang = [this] { return zugang_; };
    h.ordner = [this] { return ordner_; };
    h.daten = work() / "Sprachnotizen";
    h.token = [this] { return token_; };
    h.url = "http://relay";
    h.anfrage = cloud_.fn();
    h.uhr = [this] { return uhr_; };
    h.bei_zustand = [this](const std::string& z) { gemeldet_.push_back(z); };
    return h;
  }
  fs::path ordner_;
  FakeCloud cloud_;
  std::optional<std::pair<std::string, std::string>> zugang_{{"pc", "schluessel"}};
  std::string token_;
  double uhr_ = 1000.0;
  std::vector<std::string> gemeldet_;
};

TEST_F(NotizCloudDienst, AnswersBecomeStates) {
  const struct {
    int status;
    Json antwort;
    std::string zustand;
  } faelle[] = {
      {401, Json::object(), "nicht_gekoppelt"},
      {403, Json{{"fehler", "aus"}}, "aus"},
      {403, Json{{"fehler", "einwilligung"}}, "einwilligung_fehlt"},
      {404, Json::object(), "stoerung"},
      {503, Json::object(), "stoerung"},
      {200, Json{{"einwilligung", false}}, "einwilligung_fehlt"},
      {200, Json{{"einwilligung", true}}, "bereit"},
  };
  for (const auto& f : faelle) {
    cloud_.stand = {f.status, f.antwort};
    CloudAbgleich d(haken());
    EXPECT_EQ(d.einmal(), f.zustand) << f.status;
  }
  zugang_.reset();
  CloudAbgleich d(haken());
  cloud_.anfragen.clear();
  EXPECT_EQ(d.einmal(), "nicht_gekoppelt");
  EXPECT_TRUE(cloud_.anfragen.empty());
  zugang_ = std::pair<std::string, std::string>{"pc", ""};
  EXPECT_EQ(d.einmal(), "nicht_gekoppelt");
}

TEST_F(NotizCloudDienst, APauseAfterTheDayLimitOnTheVirtualClock) {
  cloud_.stand = {429, Json{{"fehler", "tagesgrenze"}}};
  CloudAbgleich d(haken());
  EXPECT_EQ(d.einmal(), "tagesgrenze");
  cloud_.stand = {200, Json{{"einwilligung", true}}};
  cloud_.anfragen.clear();
  uhr_ += PAUSE_S - 1;
  EXPECT_EQ(d.einmal(), "tagesgrenze");
  EXPECT_TRUE(cloud_.anfragen.empty());
  uhr_ += 1;
  EXPECT_EQ(d.einmal(), "bereit");
  // Each state is reported once.
  EXPECT_EQ(gemeldet_, (std::vector<std::string>{"tagesgrenze", "bereit"}));
}

TEST_F(NotizCloudDienst, TheAccountIsBoundOnceAndRefusalsAreSpaced) {
  cloud_.stand = {200, Json{{"einwilligung", true}, {"konto_pflicht", true}}};
  CloudAbgleich d(haken());
  EXPECT_EQ(d.einmal(), "nicht_angemeldet");
  token_ = "zugriff";
  cloud_.konto = {403, Json{{"fehler", "gast"}}};
  EXPECT_EQ(d.einmal(), "gast");
  cloud_.konto = {200, Json::object()};
  uhr_ += PAUSE_S;  // a guest is asked again only after six hours
  EXPECT_EQ(d.einmal(), "gast");
  uhr_ += KONTO_SPERRE_S;
  EXPECT_EQ(d.einmal(), "bereit");
  EXPECT_EQ(cloud_.token, "zugriff");
  cloud_.anfragen.clear();
  EXPECT_EQ(d.einmal(), "bereit");
  for (const auto& a : cloud_.anfragen) EXPECT_NE(a, "POST konto");
  // A sign-in binds again at once.
  cloud_.anfragen.clear();
  d.konto_neu_binden();
  EXPECT_EQ(d.einmal(), "bereit");
  EXPECT_NE(std::find(cloud_.anfragen.begin(), cloud_.anfragen.end(), "POST konto"), cloud_.anfragen.end());
}

TEST_F(NotizCloudDienst, TheStatusIsAskedEveryFifthPass) {
  CloudAbgleich d(haken());
  int staende = 0;
  for (int i = 0; i < 6; ++i) d.einmal();
  for (const auto& a : cloud_.anfragen) staende += a == "GET stand" ? 1 : 0;
  EXPECT_EQ(staende, 2);
  d.anstossen();
  d.einmal();
  staende = 0;
  for (const auto& a : cloud_.anfragen) staende += a == "GET stand" ? 1 : 0;
  EXPECT_EQ(staende, 3);
}

TEST_F(NotizCloudDienst, AMissingFolder) {
  ordner_ = work() / "fehlt";
  CloudAbgleich d(haken());
  EXPECT_EQ(d.einmal(), "ordner_fehlt");
}

TEST_F(NotizCloudDienst, TheThreadSyncsAndReportsTheChange) {
  testing::write_file(ordner_ / "N.md", ablage::als_text(ablage::neu("N", typen::Prioritaet::EINS,
                                                                      typen::Quelle::GETIPPT, "x")));
  cloud_.setzen("0f8fad5b-d9cb-469f-a165-70867728950e", "Aus der Cloud", "neu");
  std::promise<void> geaendert;
  auto fertig = geaendert.get_future();
  Haken h = haken();
  h.uhr = {};
  std::once_flag einmal;
  h.bei_aenderung = [&] { std::call_once(einmal, [&] { geaendert.set_value(); }); };
  h.bei_zustand = {};
  CloudAbgleich d(std::move(h));
  EXPECT_TRUE(d.start());
  EXPECT_FALSE(d.start());  // never a second loop
  fertig.wait();
  d.stop(60.0);
  EXPECT_EQ(d.zustand(), "bereit");
  EXPECT_TRUE(fs::exists(ordner_ / "Aus der Cloud.md"));
  EXPECT_TRUE(d.start());
  d.stop(60.0);
}

// The sync's stop reaches a transcription between its pieces: the piece in
// hand ends, no further one is begun, nothing is filed and the recording
// waits. The next start transcribes it whole.
TEST_F(NotizCloudDienst, AStopReachesTheTranscriptionBetweenPieces) {
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  cloud_.stand.second["wartet"] = 1;
  std::vector<nlohmann::ordered_json> gefiled;
  std::promise<void> abgelegt;
  auto fn = cloud_.fn();
  Haken h = haken();
  h.anfrage = [&](std::string_view m, std::string_view url, const netz::Optionen& o) {
    const std::string pfad(url.substr(url.find("/v1/notizen/pc/") + 15));
    if (pfad == "wartet") return netz::Antwort{200, {}, Json{{"wartet", Json::array({Json{{"id", id}}})}}.dump()};
    if (pfad == "wartet/" + id) return netz::Antwort{200, {}, m == "DELETE" ? "{}" : "Ton"};
    if (pfad == "text") {
      gefiled.push_back(Json::parse(*o.daten));
      abgelegt.set_value();
      return netz::Antwort{200, {}, "{}"};
    }
    return fn(m, url, o);
  };
  CloudAbgleich* sync = nullptr;
  bool erster_lauf = true;
  int erkannt = 0;
  h.abschreiben = abschreiben_mit(
      [&](std::span<const float>) {
        ++erkannt;
        if (erster_lauf && erkannt == 2) sync->stop(0.0);
        return std::optional<std::string>("wort");
      },
      {.dekodiere = [](const fs::path&) { return std::vector<float>(70 * 16000, 0.0f); }});
  CloudAbgleich d(std::move(h));
  sync = &d;
  d.einmal();
  EXPECT_EQ(erkannt, 2);
  EXPECT_TRUE(gefiled.empty());
  const fs::path aufnahmen = work() / "Sprachnotizen" / "cloud_aufnahmen";
  EXPECT_TRUE(fs::exists(aufnahmen / (id + ".bin")));
  EXPECT_FALSE(fs::exists(aufnahmen / (id + ".txt")));

  erster_lauf = false;
  erkannt = 0;
  d.anstossen();
  ASSERT_TRUE(d.start());
  abgelegt.get_future().wait();
  d.stop(60.0);
  EXPECT_EQ(erkannt, 3);
  ASSERT_EQ(gefiled.size(), 1u);
  EXPECT_EQ(gefiled[0]["text"], "wort wort wort");
}

}  // namespace
}  // namespace quorvel::sprachnotizen::notizen_cloud
