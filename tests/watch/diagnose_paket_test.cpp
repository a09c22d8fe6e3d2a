#include "watch/diagnose_paket.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::diagnose_paket {
namespace {

namespace fs = std::filesystem;

// The archive's entries: name and content, in order.
std::vector<std::pair<std::string, std::string>> lies(const fs::path& zip) {
  std::vector<std::pair<std::string, std::string>> out;
  int fehler = 0;
  zip_t* z = zip_open(zip.c_str(), ZIP_RDONLY, &fehler);
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::string inhalt(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, inhalt.data(), st.size);
    zip_fclose(f);
    out.emplace_back(st.name, inhalt);
  }
  zip_close(z);
  return out;
}

class DiagnosePaket : public testing::DataFolderTest {
 protected:
  fs::path ziel() const { return work() / "aus" / "p.zip"; }
  std::vector<std::string> namen() const {
    std::vector<std::string> n;
    for (const auto& [name, _] : lies(ziel())) n.push_back(name);
    return n;
  }
};

TEST_F(DiagnosePaket, AnEmptyFolderGivesTheSystemDescriptionAlone) {
  fs::create_directories(appdata());
  EXPECT_EQ(bauen(ziel(), appdata(), work()), ziel());
  const auto e = lies(ziel());
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].first, "system.txt");
  EXPECT_EQ(e[0].second.rfind("Zeitpunkt: ", 0), 0u);
  EXPECT_TRUE(e[0].second.ends_with("\n"));
  // A target below a file cannot be made: nothing, and still the target.
  testing::write_file(work() / "datei", "x");
  EXPECT_EQ(bauen(work() / "datei" / "p.zip", appdata(), work()), work() / "datei" / "p.zip");
  EXPECT_FALSE(fs::exists(work() / "datei" / "p.zip"));
}

TEST_F(DiagnosePaket, EverySourceGoesInFilteredAndInItsOrder) {
  const std::string geheim = "Mein geheimes Diktat";
  testing::write_file(appdata() / "absturz.log", "2026-12-01 A-101 " + geheim + "\n");
  testing::write_file(appdata() / "crash.log", "Windows fatal exception: access violation\n");
  testing::write_file(appdata() / "quorvel.log", "INFO " + geheim + "\n");
  testing::write_file(appdata() / "whispercpp.log", "whisper_init\n");
  testing::write_file(appdata() / "perf.json", R"({"n_gesamt": 3, "text": "x"})");
  testing::write_file(appdata() / "lauf.json", R"([1, 2])");
  testing::write_file(appdata() / "absturz_ausstehend.json", "\xff\xfe");
  testing::write_file(appdata() / "Gerettete Aufnahmen" / "_laufend" / "journal.jsonl",
                      "{\"k\": \"a\", \"text\": \"" + geheim + "\", \"t\": 1.5}\nkein json\n[1]\n");
  testing::write_file(appdata() / "config.json",
                      R"({"theme": "dark", "hw_fingerprint": "abc", "unbekannt": 1, "cpu_threads": 4})");
  bauen(ziel(), appdata(), work());
  EXPECT_EQ(namen(), (std::vector<std::string>{"absturz.log", "crash.log", "quorvel.log", "whispercpp.log", "perf.json",
                                               "lauf.json", "journal.jsonl", "config.json", "system.txt"}));
  for (const auto& [name, inhalt] : lies(ziel())) {
    EXPECT_EQ(inhalt.find(geheim), std::string::npos) << name;
    if (name == "lauf.json") {
      EXPECT_EQ(inhalt, "{}") << "no object: an empty one";
    } else if (name == "perf.json") {
      EXPECT_EQ(inhalt, "{\"n_gesamt\": 3}");
    } else if (name == "config.json") {
      EXPECT_EQ(inhalt, "{\n  \"cpu_threads\": 4,\n  \"theme\": \"dark\"\n}");
    } else if (name == "journal.jsonl") {
      EXPECT_EQ(json_text::parse(inhalt).value("t", 0.0), 1.5);
    }
  }
}

TEST_F(DiagnosePaket, TheCapHalvesTheJournalAndRemovesSummaries) {
  std::vector<Eintrag> d{{"quorvel.log", std::string(300, 'q')}, {"config.json", std::string(500, 'c')}};
  std::string journal;
  for (int i = 0; i < 1000; ++i) journal += (i ? "\n" : "") + std::string(9, 'j');
  d.push_back({"journal.jsonl", journal});
  _begrenzen(d, 10, 10000 + 300 + 500 + 10);
  EXPECT_EQ(d.size(), 3u) << "it fits";
  _begrenzen(d, 10, 5000 + 300 + 500 + 10);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(std::count(d[2].inhalt.begin(), d[2].inhalt.end(), '\n'), 499) << "the newest 500 lines";
  // Over any cap: a one-line summary goes whole, the journal halves until
  // it is 200 bytes or less, the settings stay.
  _begrenzen(d, 10, 0);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].name, "config.json");
  EXPECT_EQ(d[0].inhalt.size(), 500u);
  EXPECT_EQ(d[1].name, "journal.jsonl");
  EXPECT_LE(d[1].inhalt.size(), 200u);
}

}  // namespace
}  // namespace quorvel::diagnose_paket
