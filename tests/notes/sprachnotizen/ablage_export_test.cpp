#include "notes/sprachnotizen/ablage_export.h"

#include "core/file_ops.h"
#include "data_folders.h"
#include "notes/sprachnotizen/ablage.h"
#include "notes/sprachnotizen/ablage_namen.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace quorvel::sprachnotizen::ablage {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

std::string fehlertext(const std::function<void()>& f) {
  try {
    f();
  } catch (const AblageFehler& e) {
    return e.what();
  }
  return "(kein Fehler)";
}

TEST(NotizMarkdown, HeadingAndText) {
  const struct {
    std::string titel;
    std::string text;
    std::string markdown;
  } faelle[] = {
      {"", "", "# Notiz\n"},
      {" \n\t ", "", "# Notiz\n"},
      {" \tzwei\n  Worte\r\n", "x", "# zwei Worte\n\nx\n"},
      {"T", "a\r\nb\r\n", "# T\n\na\r\nb\r\n\n"},
      {"T", "endet\n", "# T\n\nendet\n\n"},
      {"T", " \t ", "# T\n"},
      {"T\xE2\x80\x83U", "x", "# T U\n\nx\n"},
  };
  for (const auto& f : faelle) EXPECT_EQ(als_markdown(f.titel, f.text), f.markdown) << f.titel;
}

class NotizExport : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    file_ops::set_fault_injector({});
    DataFolderTest::TearDown();
  }
};

TEST_F(NotizExport, NeverWritesOverAFile) {
  const fs::path ziel = work() / "Export";
  EXPECT_EQ(fehlertext([&] { exportieren(ziel, "T", "x"); }), "Ordner fehlt: " + ziel.string());
  EXPECT_FALSE(fs::exists(ziel));
  fs::create_directories(ziel);
  EXPECT_EQ(exportieren(ziel, "Einkauf?", "eins"), ziel / "Einkauf.md");
  EXPECT_EQ(exportieren(ziel, "Einkauf", "zwei"), ziel / "Einkauf (2).md");
  EXPECT_EQ(exportieren(ziel, "Einkauf", "drei\r\n"), ziel / "Einkauf (3).md");
  EXPECT_EQ(read_file(ziel / "Einkauf.md"), "eins");
  EXPECT_EQ(read_file(ziel / "Einkauf (2).md"), "zwei");
  EXPECT_EQ(read_file(ziel / "Einkauf (3).md"), "drei\r\n");
}

TEST_F(NotizExport, NoFreeName) {
  const fs::path ziel = work() / "voll";
  write_file(ziel / "Einkauf.md", "");
  for (int n = 2; n <= MAX_VERSUCHE; ++n) write_file(ziel / kandidat("Einkauf", n), "");
  EXPECT_EQ(fehlertext([&] { exportieren(ziel, "Einkauf", "x"); }), "kein freier Dateiname in " + ziel.string());
}

// A file the export made but could not fill is removed: no half export stays.
TEST_F(NotizExport, AFailedWriteRemovesItsFile) {
  const fs::path ziel = work() / "Export";
  fs::create_directories(ziel);
  write_file(ziel / "T.md", "fremd");
  // The creation passes, the bytes do not.
  int schritte = 0;
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& p) {
    if (op != file_ops::Op::Write || p.filename() != "T (2).md") return std::error_code{};
    return ++schritte == 2 ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  });
  const std::string text = fehlertext([&] { exportieren(ziel, "T", "x"); });
  EXPECT_TRUE(text.starts_with("Schreiben fehlgeschlagen (" + (ziel / "T (2).md").string() + "): ENOSPC")) << text;
  EXPECT_EQ(schritte, 2);
  EXPECT_FALSE(fs::exists(ziel / "T (2).md"));
  EXPECT_FALSE(fs::exists(ziel / "T (3).md"));
  EXPECT_EQ(read_file(ziel / "T.md"), "fremd");
}

TEST(NotizIndex, GoldenBytes) {
  IndexNotiz b;
  b.id = "b.md";
  b.titel = "Grüße";
  b.prio = 1;
  b.erledigt = true;
  b.erstellt = "2026-11-12T21:30:00+01:00";
  b.quelle = "handy";
  b.text = "zwei\nZeilen \"x\" \\ \x01\x7f/";
  IndexNotiz a;
  a.id = "Z.md";
  a.lesbar = true;
  IndexNotiz kaputt;
  kaputt.id = "A.md";
  kaputt.lesbar = false;
  EXPECT_EQ(index_text({b, kaputt, a}),
            "{\n"
            "  \"format\": \"quorvel-notizen\",\n"
            "  \"version\": 1,\n"
            "  \"anzahl\": 2,\n"
            "  \"notizen\": [\n"
            "    {\n"
            "      \"datei\": \"Z.md\",\n"
            "      \"titel\": \"\",\n"
            "      \"prioritaet\": 2,\n"
            "      \"status\": \"offen\",\n"
            "      \"erstellt\": \"\",\n"
            "      \"quelle\": \"\",\n"
            "      \"text\": \"\"\n"
            "    },\n"
            "    {\n"
            "      \"datei\": \"b.md\",\n"
            "      \"titel\": \"Grüße\",\n"
            "      \"prioritaet\": 1,\n"
            "      \"status\": \"erledigt\",\n"
            "      \"erstellt\": \"2026-11-12T21:30:00+01:00\",\n"
            "      \"quelle\": \"handy\",\n"
            "      \"text\": \"zwei\\nZeilen \\\"x\\\" \\\\ \\u0001\x7f/\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
  EXPECT_EQ(index_text({}), "{\n  \"format\": \"quorvel-notizen\",\n  \"version\": 1,\n  \"anzahl\": 0,\n"
                            "  \"notizen\": []\n}\n");
}

class NotizIndexDatei : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    file_ops::set_fault_injector({});
    DataFolderTest::TearDown();
  }
};

TEST_F(NotizIndexDatei, WritesOnlyWhenTheBytesChange) {
  const fs::path ordner = work() / "Notizen";
  IndexNotiz n;
  n.id = "a.md";
  EXPECT_FALSE(index_schreiben(ordner, {n}));
  EXPECT_FALSE(fs::exists(ordner));
  fs::create_directories(ordner);
  EXPECT_TRUE(index_schreiben(ordner, {n}));
  const fs::path datei = ordner / "index.json";
  const auto zeit = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(datei, zeit);
  EXPECT_FALSE(index_schreiben(ordner, {n}));
  EXPECT_EQ(fs::last_write_time(datei), zeit);
  EXPECT_EQ(read_file(datei), index_text({n}));

  // A failed replacement leaves the old file whole and no temp file.
  n.titel = "neu";
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Rename ? std::make_error_code(std::errc::io_error) : std::error_code{};
  });
  EXPECT_FALSE(index_schreiben(ordner, {n}));
  IndexNotiz vorher;
  vorher.id = "a.md";
  EXPECT_EQ(read_file(datei), index_text({vorher}));
  std::size_t eintraege = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(ordner)) ++eintraege;
  EXPECT_EQ(eintraege, 1u);
  file_ops::set_fault_injector({});
  EXPECT_TRUE(index_schreiben(ordner, {n}));
  EXPECT_EQ(read_file(datei), index_text({n}));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::ablage
