#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <regex>
#include <string>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "files/sprecher/cloud/cloud.h"
#include "test_files.h"

namespace quorvel::sprecher::cloud {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

// Computed once from the notice texts as released; a changed wording must
// change these on purpose.
constexpr const char* HASH_DE = "66d1e34d99e8f2dd53f2f7bb4ff114e9de451d730e0cede91b7e2b742f2ff5d8";
constexpr const char* HASH_EN = "2f417966e044b010ebd3c89cc034219ceed3729f2d9699622c136bfa5c91cda7";

TEST(SprecherHinweis, HashesAndLanguages) {
  EXPECT_EQ(hinweis_hash("de"), HASH_DE);
  EXPECT_EQ(hinweis_hash("en"), HASH_EN);
  EXPECT_THROW(hinweis_hash("fr"), std::out_of_range);
  for (const char* de : {"de", "DE", "de-AT", "deutsch"}) EXPECT_EQ(hinweis_sprache(de), "de") << de;
  for (const char* en : {"", "en-US", "fr", "d"}) EXPECT_EQ(hinweis_sprache(en), "en") << en;
}

TEST(SprecherKosten, StartedMinutesAtTheRate) {
  struct Fall {
    Json sekunden;
    long long minuten;
    double usd;
    const char* de;
    const char* en;
  } faelle[] = {
      {0, 0, 0, "ca. 0,00 US-Dollar (0 min × 0,006)", "approx. 0.00 US dollars (0 min × 0.006)"},
      {-5, 0, 0, "ca. 0,00 US-Dollar (0 min × 0,006)", "approx. 0.00 US dollars (0 min × 0.006)"},
      {"viel", 0, 0, "ca. 0,00 US-Dollar (0 min × 0,006)", "approx. 0.00 US dollars (0 min × 0.006)"},
      {true, 0, 0, "ca. 0,00 US-Dollar (0 min × 0,006)", "approx. 0.00 US dollars (0 min × 0.006)"},
      {0.4, 1, 0.006, "ca. 0,01 US-Dollar (1 min × 0,006)", "approx. 0.01 US dollars (1 min × 0.006)"},
      {"60", 1, 0.006, "ca. 0,01 US-Dollar (1 min × 0,006)", "approx. 0.01 US dollars (1 min × 0.006)"},
      {61, 2, 0.012, "ca. 0,01 US-Dollar (2 min × 0,006)", "approx. 0.01 US dollars (2 min × 0.006)"},
      {3600, 60, 0.36, "ca. 0,36 US-Dollar (60 min × 0,006)", "approx. 0.36 US dollars (60 min × 0.006)"},
      {10000, 167, 1.002, "ca. 1,00 US-Dollar (167 min × 0,006)", "approx. 1.00 US dollars (167 min × 0.006)"},
  };
  for (const auto& f : faelle) {
    const Kosten de = kosten_schaetzung(f.sekunden, "de");
    EXPECT_EQ(de.minuten, f.minuten) << f.sekunden;
    EXPECT_DOUBLE_EQ(de.usd, f.usd) << f.sekunden;
    EXPECT_EQ(de.text, f.de);
    EXPECT_EQ(kosten_schaetzung(f.sekunden, "fr").text, f.en);
  }
  for (const double d : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(kosten_schaetzung(d).minuten, 0) << d;
  }
}

class SprecherZustimmung : public quorvel::testing::DataFolderTest {
 protected:
  void TearDown() override {
    atomic_file::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  fs::path ordner() const { return work() / "appdata" / "sprecher"; }
};

TEST_F(SprecherZustimmung, GrantWritesTheRecordOnOneLine) {
  CloudZustimmung z(ordner(), "k1");
  EXPECT_FALSE(z.erteilt());
  z.erteilen("de-CH");
  EXPECT_TRUE(z.erteilt());
  EXPECT_EQ(z._datei(), ordner() / "sprecher-cloud-97e13cf59c03f98e81d40ef6.json");
  const std::string roh = read_file(z._datei());
  EXPECT_TRUE(std::regex_match(roh, std::regex(std::string(R"(\{"erteilt": true, "fassung": "2026-11-18-sprecher-cloud-1", )"
                                                           R"("sprache": "de", "hinweis_sha256": ")") +
                                               HASH_DE + R"(", "anbieter": "openai", "zeit": [0-9]+\})")))
      << roh;
  z.erteilen("fr");
  EXPECT_EQ(Json::parse(read_file(z._datei()))["hinweis_sha256"], HASH_EN);
  for (const auto& e : fs::directory_iterator(ordner())) EXPECT_EQ(e.path().extension(), ".json") << e.path();
}

TEST_F(SprecherZustimmung, OnlyAnExactRecordCounts) {
  const CloudZustimmung z(ordner(), "");
  EXPECT_EQ(z._datei().filename(), "sprecher-cloud-2333b69ae4eb9fa3a25e8a7e.json");
  auto satz = [](const std::string& aenderung) {
    Json d = {{"erteilt", true}, {"fassung", "2026-11-18-sprecher-cloud-1"}, {"sprache", "de"},
              {"hinweis_sha256", HASH_DE}, {"anbieter", "openai"}};
    d.update(Json::parse(aenderung));
    return d.dump();
  };
  struct Fall {
    std::string inhalt;
    bool gilt;
  } faelle[] = {
      {satz("{}"), true},
      {satz(R"({"zeit": "gestern", "mehr": 1})"), true},
      {satz(R"({"erteilt": 1})"), false},
      {satz(R"({"erteilt": "true"})"), false},
      {satz(R"({"fassung": "2025-01-01-sprecher-cloud-0"})"), false},
      {satz(R"({"sprache": "fr"})"), false},
      {satz(R"({"hinweis_sha256": ")" + std::string(HASH_EN) + "\"}"), false},
      {satz(R"({"anbieter": "OpenAI"})"), false},
      {satz(R"({"anbieter": null})"), false},
      {"[1]", false},
      {"{kaputt", false},
      {"\xEF\xBB\xBF" + satz("{}"), false},
  };
  for (const auto& f : faelle) {
    write_file(z._datei(), f.inhalt);
    EXPECT_EQ(z.erteilt(), f.gilt) << f.inhalt;
    EXPECT_EQ(read_file(z._datei()), f.inhalt);
  }
}

TEST_F(SprecherZustimmung, AccountsAndProvidersHaveRecordsOfTheirOwn) {
  CloudZustimmung a(ordner(), "a"), b(ordner(), "b"), ohne(ordner());
  a.erteilen();
  b.erteilen();
  ohne.erteilen();
  EXPECT_FALSE(CloudZustimmung(ordner(), "a", "OpenAI").erteilt());
  a.widerrufen();
  a.widerrufen();
  EXPECT_FALSE(a.erteilt());
  EXPECT_TRUE(b.erteilt());
  EXPECT_TRUE(ohne.erteilt());
}

TEST_F(SprecherZustimmung, AFailedGrantKeepsTheEarlierRecordAndNoTemporary) {
  CloudZustimmung z(ordner(), "k1");
  z.erteilen("de");
  const std::string vorher = read_file(z._datei());
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Rename ? std::make_error_code(std::errc::io_error) : std::error_code();
  });
  EXPECT_THROW(z.erteilen("en"), std::system_error);
  EXPECT_EQ(read_file(z._datei()), vorher);
  int dateien = 0;
  for (const auto& e : fs::directory_iterator(ordner())) {
    ++dateien;
    EXPECT_EQ(e.path(), z._datei());
  }
  EXPECT_EQ(dateien, 1);
}

TEST_F(SprecherZustimmung, TheCentralConsentIsOnlyAsked) {
  std::string gefragt;
  bool antwort = true;
  const CloudErlaubt erlaubt = [&](std::string_view f, std::string_view a) {
    gefragt = std::string(f) + "/" + std::string(a);
    return antwort;
  };
  const auto z = zustimmung_fuer(ordner(), "k1", erlaubt);
  ASSERT_NE(dynamic_cast<ZustimmungW3*>(z.get()), nullptr);
  EXPECT_TRUE(z->erteilt());
  EXPECT_EQ(gefragt, "sprechertrennung/openai");
  antwort = false;
  EXPECT_FALSE(z->erteilt());
  EXPECT_TRUE(ZustimmungW3([&](std::string_view, std::string_view a) { return a == "openai"; }, "OpenAI").erteilt());
  EXPECT_FALSE(ZustimmungW3([](std::string_view, std::string_view) -> bool { throw std::runtime_error("x"); }).erteilt());
  try {
    z->erteilen("de");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Zustimmung erteilt die Brücke Modellwahl (W3)");
  }
  EXPECT_THROW(z->widerrufen(), std::runtime_error);
  EXPECT_FALSE(fs::exists(ordner()));
  EXPECT_NE(dynamic_cast<CloudZustimmung*>(zustimmung_fuer(ordner(), "k1", nullptr).get()), nullptr);
}

}  // namespace
}  // namespace quorvel::sprecher::cloud
