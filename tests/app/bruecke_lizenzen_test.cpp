#include <gtest/gtest.h>

#include <QSignalSpy>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/lizenz_tafel.h"
#include "app_test_support.h"
#include "models/modell_bestand.h"
#include "platform/shell_open.h"
#include "ui/widgets/i18n.h"

namespace quorvel::start {
namespace {

std::string datei(const std::string& name) {
  std::ifstream in(std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "licenses" / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The shared objects a binary asks the loader for, without their versions.
std::set<std::string> gelinkt(const std::filesystem::path& binaer) {
  std::set<std::string> aus;
  const std::string befehl = "readelf -d '" + binaer.string() + "'";
  FILE* rohr = popen(befehl.c_str(), "r");
  if (rohr == nullptr) return aus;
  char zeile[1024];
  while (std::fgets(zeile, sizeof zeile, rohr) != nullptr) {
    const std::string z(zeile);
    if (z.find("(NEEDED)") == std::string::npos) continue;
    const auto auf = z.find('['), zu = z.find(']');
    if (auf == std::string::npos || zu == std::string::npos) continue;
    const std::string name = z.substr(auf + 1, zu - auf - 1);
    aus.insert(name.substr(0, name.find(".so")));
  }
  pclose(rohr);
  return aus;
}

// A token names one shared object, or with a trailing "*" every one that
// begins with it.
bool passt(const std::string& token, const std::string& bibliothek) {
  if (!token.empty() && token.back() == '*') return bibliothek.rfind(token.substr(0, token.size() - 1), 0) == 0;
  return token == bibliothek;
}

std::vector<std::string> tokens(const char* liste) {
  std::vector<std::string> aus;
  std::istringstream in(liste);
  for (std::string t; in >> t;) aus.push_back(t);
  return aus;
}

// The board is held against what the built program and its start program
// really link: every library the loader is asked for has its row, and every
// row that stands for libraries stands for at least one that is linked.
TEST(LizenzTafel, TheBoardNamesExactlyWhatTheBuildLinks) {
  namespace fs = std::filesystem;
  const fs::path bin = fs::path(QUORVEL_EXE).parent_path();
  std::set<std::string> alle;
  for (const fs::path& binaer : {bin / "Quorvel-Daza", bin / "quorvel_programm.so"}) {
    ASSERT_TRUE(fs::exists(binaer)) << binaer;
    const auto eigene = gelinkt(binaer);
    ASSERT_FALSE(eigene.empty()) << "readelf found nothing in " << binaer;
    alle.insert(eigene.begin(), eigene.end());
  }
  for (const auto& bibliothek : alle) {
    bool genannt = false;
    for (const auto& z : fenster::lizenz_tafel::zeilen())
      for (const auto& t : tokens(z.bibliotheken)) genannt = genannt || passt(t, bibliothek);
    EXPECT_TRUE(genannt) << bibliothek << " is linked but the licence board does not name it";
  }
  for (const auto& z : fenster::lizenz_tafel::zeilen()) {
    const auto eigene = tokens(z.bibliotheken);
    if (eigene.empty()) continue;
    bool gefunden = false;
    for (const auto& t : eigene)
      for (const auto& bibliothek : alle) gefunden = gefunden || passt(t, bibliothek);
    EXPECT_TRUE(gefunden) << z.name << " is on the board but nothing of it is linked";
  }
}

class BrueckeLizenzen : public ::testing::Test {
 protected:
  void SetUp() override { testing::widget_app(); }
  fenster::Hauptbruecke b;
};

// Every licence the board names has its text in the licence folder, except
// the two that have none.
TEST_F(BrueckeLizenzen, EveryLicenceOnTheBoardHasItsText) {
  const auto liste = b.lizenzen().toList();
  ASSERT_FALSE(liste.isEmpty());
  EXPECT_EQ(liste.front().toMap().value("lizenz").toString(), "CC-BY-4.0") << "the Parakeet entry comes first";
  bool ffmpeg = false;
  for (const auto& e : liste) {
    const auto m = e.toMap();
    const QString lizenz = m.value("lizenz").toString();
    EXPECT_EQ(m.size(), 6);
    EXPECT_TRUE(m.value("url").toString().startsWith("https://")) << m.value("name").toString().toStdString();
    if (lizenz == "CC0-1.0" || lizenz == "Public Domain") continue;
    EXPECT_FALSE(b.lizenzText(lizenz).isEmpty()) << lizenz.toStdString();
    if (m.value("name").toString().startsWith("FFmpeg")) {
      ffmpeg = true;
      EXPECT_EQ(lizenz, "LGPL-2.1");
    }
  }
  EXPECT_TRUE(ffmpeg);

  EXPECT_EQ(b.lizenzText("MIT").toStdString(), datei("MIT.txt"));
  EXPECT_TRUE(b.lizenzText("Unicode-3.0").startsWith("UNICODE LICENSE V3"));
  EXPECT_FALSE(b.lizenzText("NOTICE").isEmpty());
  for (const char* ohne : {"CC0-1.0", "Public Domain", "", "mit", "../MIT"}) EXPECT_TRUE(b.lizenzText(ohne).isEmpty()) << ohne;
}

TEST_F(BrueckeLizenzen, OnlyTrimmedHttpsAddressesOpenAndTheFolderShows) {
  QSignalSpy offen(&b, &fenster::Hauptbruecke::openUrlRequested);
  for (const char* url : {"http://example.org", "file:///etc/passwd", "HTTPS://example.org", "", " ftp://x"})
    b.lizenzUrlOeffnen(url);
  EXPECT_EQ(offen.count(), 0);
  b.lizenzUrlOeffnen("  https://opensource.org/license/mit \n");
  ASSERT_EQ(offen.count(), 1);
  EXPECT_EQ(offen.front().front().toString(), "https://opensource.org/license/mit");

  platform::sim_shell_leeren();
  ASSERT_FALSE(b.lizenzOrdner().isEmpty());
  b.lizenzOrdnerOeffnen();
  const auto geoeffnet = platform::sim_shell_geoeffnet();
  ASSERT_EQ(geoeffnet.size(), 1u);
  EXPECT_EQ(geoeffnet[0], b.lizenzOrdner().toStdString());
}

TEST_F(BrueckeLizenzen, TheOverviewHasOneRowPerModelWithTheMachineFigures) {
  const auto zeilen = b.modelleUebersicht().toList();
  ASSERT_EQ(static_cast<std::size_t>(zeilen.size()), modell_bestand::modelle().size());
  for (const auto& z : zeilen) {
    const auto m = z.toMap();
    EXPECT_EQ(m.size(), 14);
    const double gb = m.value("groesse_gb").toDouble();
    EXPECT_NEAR(m.value("platte_noetig_gb").toDouble(), gb + 0.25, 0.06);
    EXPECT_EQ(m.value("ram_frei_gb"), zeilen.front().toMap().value("ram_frei_gb")) << "read once";
  }
}

// The installed program reads its licence texts beside its executable: the
// build puts every text there, unchanged.
TEST_F(BrueckeLizenzen, TheBuildShipsEveryLicenceTextBesideTheProgram) {
  namespace fs = std::filesystem;
  const fs::path quelle = fs::path(QUORVEL_TEST_SOURCE_ROOT) / "licenses";
  const fs::path beim_programm = fs::path(QUORVEL_EXE).parent_path() / "licenses";
  int texte = 0;
  for (const auto& eintrag : fs::recursive_directory_iterator(quelle)) {
    if (!eintrag.is_regular_file()) continue;
    ++texte;
    const fs::path kopie = beim_programm / eintrag.path().lexically_relative(quelle);
    ASSERT_TRUE(fs::exists(kopie)) << kopie;
    std::ifstream a(eintrag.path(), std::ios::binary), b(kopie, std::ios::binary);
    std::ostringstream sa, sb;
    sa << a.rdbuf();
    sb << b.rdbuf();
    EXPECT_EQ(sa.str(), sb.str()) << kopie;
  }
  EXPECT_GT(texte, 0);
}

// A note reads in the interface language, and no row shows a repository
// that is still a placeholder.
TEST_F(BrueckeLizenzen, NotesReadInTheInterfaceLanguageAndNoPlaceholderIsShown) {
  const std::string vorher = ui::i18n::current();
  for (const char* sprache : {"en", "de"}) {
    ui::i18n::set_language(sprache);
    int noten = 0;
    for (const auto& e : b.lizenzen().toList()) {
      const auto m = e.toMap();
      EXPECT_FALSE(m.value("name").toString().contains("PLATZHALTER")) << m.value("name").toString().toStdString();
      const std::string note = m.value("bearbeitung").toString().toStdString();
      if (note.empty()) continue;
      ++noten;
      const bool deutsch = note.find("Konvertierung") != std::string::npos ||
                           note.find("Quantisierung") != std::string::npos ||
                           note.find("umgewandelt") != std::string::npos || note.find("unverändert") != std::string::npos;
      EXPECT_EQ(deutsch, std::string(sprache) == "de") << sprache << ": " << note;
    }
    EXPECT_GE(noten, 8) << sprache;
  }
  ui::i18n::set_language(vorher);
}

}  // namespace
}  // namespace quorvel::start
