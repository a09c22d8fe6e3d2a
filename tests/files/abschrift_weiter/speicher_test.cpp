#include "files/abschrift_weiter/speicher.h"

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "test_files.h"

#include <set>
#include <thread>

namespace quorvel::abschrift_weiter::speicher {
namespace {

using testing::read_file;
using testing::write_file;

class Speicher : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  fs::path ordner() const { return work() / "aufnahme-1"; }
  void kopf(const Json& j) { write_file(ordner() / META, j.dump()); }
};

TEST_F(Speicher, TheReadersTakeWhatIsThereAndNothingElse) {
  EXPECT_TRUE(saetze_der(ordner()).empty());
  EXPECT_EQ(angaben_der(ordner()), Json::object());
  write_file(ordner() / "erkennung" / "ergebnis.json", R"({"saetze": [{"text": "a"}, 3, {"text": "b"}]})");
  EXPECT_EQ(saetze_der(ordner()).size(), 2u);
  write_file(ordner() / "erkennung" / "ergebnis.json", R"({"saetze": {"text": "a"}})");
  EXPECT_TRUE(saetze_der(ordner()).empty());
  write_file(ordner() / META, "\xEF\xBB\xBF{}");
  EXPECT_FALSE(lies_json(ordner() / META));

  struct Fall {
    Json dauer;
    std::optional<double> erwartet;
  };
  for (const Fall& f : {Fall{12.5, 12.5}, Fall{" 12.5 ", 12.5}, Fall{0, std::nullopt}, Fall{-3, std::nullopt},
                        Fall{"zwölf", std::nullopt}, Fall{nullptr, std::nullopt}}) {
    kopf({{"dauer_s", f.dauer}});
    EXPECT_EQ(dauer_der(ordner()), f.erwartet) << f.dauer;
  }
  kopf({{"sprecher_namen", {{"S1", "Anna"}, {"S2", 7}}}});
  EXPECT_EQ(namen_der(ordner()), Json::parse(R"({"S1": "Anna"})"));
}

TEST_F(Speicher, SourceAndTitleFallBackInTheirOrder) {
  write_file(ordner() / "mix.m4a", "x");
  kopf({{"original", {{"pfad", (work() / "weg.mp4").string()}}}, {"video", ""}, {"datei", "mix.m4a"}, {"titel", "   "}});
  EXPECT_EQ(quelldatei_der(ordner()), ordner() / "mix.m4a");
  EXPECT_EQ(titel_der(ordner()), "mix");
  kopf({{"titel", "   "}, {"name", " Alt "}});
  EXPECT_EQ(titel_der(ordner()), "Alt");
  kopf({{"titel", " Planung "}});
  EXPECT_EQ(titel_der(ordner()), "Planung");
  kopf(Json::object());
  EXPECT_EQ(titel_der(ordner()), "aufnahme-1");
  EXPECT_FALSE(quelldatei_der(ordner()));
}

TEST_F(Speicher, SafeStems) {
  struct Fall {
    const char* ein;
    std::string aus;
  };
  for (const Fall& f : {Fall{"a:b/c\td", "a-b-c-d"}, Fall{"  viel    Platz  ", "viel Platz"}, Fall{"..Punkt. .", "Punkt"},
                        Fall{"", "Aufnahme"}, Fall{" . . ", "Aufnahme"}, Fall{"x<y>z|w?v*u\"", "x-y-z-w-v-u-"}}) {
    EXPECT_EQ(sicherer_stamm(f.ein), f.aus) << f.ein;
  }
  EXPECT_EQ(sicherer_stamm(std::string(100, 'l')), std::string(80, 'l'));
  EXPECT_EQ(sicherer_stamm(std::string(79, 'l') + " x"), std::string(79, 'l'));
}

TEST_F(Speicher, FilesBesideTheSourceTakeTheNextFreeName) {
  const fs::path quelle = work() / "q" / "Besprechung.m4a";
  write_file(quelle, "x");
  const auto [erst, aus1] = schreibe_neben(quelle, "Besprechung", "Kurzfassung", ".txt", "Inhalt ä\r\n");
  EXPECT_EQ(erst, work() / "q" / "Besprechung - Kurzfassung.txt");
  EXPECT_FALSE(aus1);
  EXPECT_EQ(read_file(erst), "Inhalt ä\r\n");
  const auto [zweit, aus2] = schreibe_neben(quelle, "Besprechung", "Kurzfassung", ".txt", "neu");
  EXPECT_EQ(zweit, work() / "q" / "Besprechung - Kurzfassung (2).txt");
  EXPECT_EQ(read_file(erst), "Inhalt ä\r\n");
  for (const auto& e : fs::directory_iterator(work() / "q")) EXPECT_EQ(e.path().string().find(".teil"), std::string::npos);
}

TEST_F(Speicher, AFolderThatRefusesSendsTheFileToTheFallback) {
  const fs::path quelle = work() / "nur_lesen" / "a.m4a";
  atomic_file::set_fault_injector([&](atomic_file::Step s, const fs::path& p) -> std::error_code {
    if (s == atomic_file::Step::Create && p.parent_path() == quelle.parent_path()) {
      return std::make_error_code(std::errc::read_only_file_system);
    }
    return {};
  });
  const auto [pfad, ausgewichen] = schreibe_neben(quelle, "a", "Notiz", ".md", "x", work() / "ersatz");
  EXPECT_EQ(pfad, work() / "ersatz" / "a - Notiz.md");
  EXPECT_TRUE(ausgewichen);
  EXPECT_FALSE(schreibe_neben(std::nullopt, "a", "Notiz", ".md", "x", work() / "ersatz").second);
  try {
    schreibe_neben(std::nullopt, "a", "Notiz", ".md", "x");
    FAIL();
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("kein Ordner zum Speichern"), std::string::npos);
  }
  EXPECT_THROW(schreibe_neben(quelle, "a", "Notiz", ".md", "x"), std::system_error);
}

TEST_F(Speicher, AllNamesTakenGoesOnToTheFallback) {
  const fs::path q = work() / "voll" / "v.wav";
  write_file(work() / "voll" / "v - z.txt", "");
  for (int n = 2; n <= 999; ++n) write_file(work() / "voll" / ("v - z (" + std::to_string(n) + ").txt"), "");
  EXPECT_THROW(schreibe_neben(q, "v", "z", ".txt", "x"), std::system_error);
  EXPECT_EQ(schreibe_neben(q, "v", "z", ".txt", "x", work() / "ersatz").first, work() / "ersatz" / "v - z.txt");
}

TEST_F(Speicher, WritersRacingForOneNameGetDistinctFiles) {
  const fs::path q = work() / "rennen" / "r.wav";
  std::vector<fs::path> pfade(8);
  std::vector<std::thread> faeden;
  for (int i = 0; i < 8; ++i) {
    faeden.emplace_back([&, i] { pfade[static_cast<std::size_t>(i)] = schreibe_neben(q, "r", "z", ".txt", std::to_string(i)).first; });
  }
  for (auto& f : faeden) f.join();
  const std::set<fs::path> verschieden(pfade.begin(), pfade.end());
  EXPECT_EQ(verschieden.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(read_file(pfade[static_cast<std::size_t>(i)]), std::to_string(i));
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::speicher
