#include <gtest/gtest.h>

#include <filesystem>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "files/rechtsklick/explorer_menue.h"
#include "files/rechtsklick/explorer_paket.h"
#include "files/rechtsklick/menue_texte.h"
#include "platform/registry.h"
#include "test_files.h"

namespace quorvel::rechtsklick {
namespace {

namespace fs = std::filesystem;
using menue_plan::Eintrag;
using menue_plan::Plan;
namespace paket = explorer_paket;

const std::string KOPF =
    "; Quorvel: Windows-11-Kontextmen\xc3\xbc. Wird von Quorvel neu geschrieben, nicht von Hand \xc3\xa4ndern.\r\n"
    "[quorvel]\r\n";

std::string utf16(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

class ExplorerPaketTest : public ::testing::Test {
 protected:
  void SetUp() override { ordner_ = quorvel::testing::fresh_directory("paket") / "explorer"; }
  void TearDown() override {
    atomic_file::set_fault_injector(nullptr);
    paket::orte_setzen({});
  }
  // Counts the steps of every atomic write from here on.
  int* schritte_zaehlen() {
    auto n = std::make_shared<int>(0);
    zaehler_ = n;
    atomic_file::set_fault_injector([n](atomic_file::Step, const fs::path&) {
      ++*n;
      return std::error_code();
    });
    return n.get();
  }
  fs::path ordner_;
  std::shared_ptr<int> zaehler_;
};

TEST(ExplorerPaketText, LeererPlanGibtDieNeunKopfzeilen) {
  EXPECT_EQ(paket::ini_text(Plan{}, "\"C:\\Q\\q.exe\"", "", "Mit Quorvel umwandeln", "Weitere Ziele in Quorvel"),
            KOPF + "an=1\r\nbefehl=\"C:\\Q\\q.exe\"\r\ntitel=Mit Quorvel umwandeln\r\nsymbol=\r\n"
                   "mehr=Weitere Ziele in Quorvel\r\n\r\n[endungen]\r\n");
}

TEST(ExplorerPaketText, EndungenUndGruppenSortiertMehrFehlt) {
  Plan p;
  p.endungen = {{".MP3", "mp3"}, {".aac", "aac"}, {".pptx", "pptx"}};
  std::vector<Eintrag> mp3;
  for (int i = 1; i <= 10; ++i) mp3.push_back({"s", "z" + std::to_string(i), "T" + std::to_string(i), i == 2});
  mp3.insert(mp3.begin() + 1, Eintrag{"99_mehr", "mehr", "Mehr", false});
  p.gruppen = {{"pptx", {{"99_mehr", "mehr", "Mehr", false}}}, {"mp3", mp3}, {"aac", {{"01_x", "x", "A|B\n  C ", true}}}};
  const std::string t = paket::ini_text(p, "b", "C:\\q.exe", " Titel\t mit\nUmbruch ", "M", false);
  const std::string soll = KOPF +
                           "an=0\r\nbefehl=b\r\ntitel=Titel mit Umbruch\r\nsymbol=C:\\q.exe,0\r\nmehr=M\r\n\r\n"
                           "[endungen]\r\n.MP3=mp3\r\n.aac=aac\r\n.pptx=pptx\r\n"
                           "\r\n[gruppe.aac]\r\n01=x|A/B C|1\r\n"
                           "\r\n[gruppe.mp3]\r\n01=z1|T1|0\r\n02=z2|T2|1\r\n03=z3|T3|0\r\n04=z4|T4|0\r\n05=z5|T5|0\r\n"
                           "06=z6|T6|0\r\n07=z7|T7|0\r\n08=z8|T8|0\r\n09=z9|T9|0\r\n10=z10|T10|0\r\n"
                           "\r\n[gruppe.pptx]\r\n";
  // Extensions are written in lower case, sorted by their key as given.
  std::string erwartet = soll;
  erwartet.replace(erwartet.find(".MP3=mp3"), 8, ".mp3=mp3");
  EXPECT_EQ(t, erwartet);
}

TEST(ExplorerPaketText, Saeubern) {
  for (const auto& [roh, sauber] : std::vector<std::pair<std::string, std::string>>{
           {"a\r\nb|c  d ", "a b/c d"}, {"\xc2\xa0x\xe2\x80\x83y\t", "x y"}, {"", ""}, {" | ", "/"}, {"\xc3\xa4", "\xc3\xa4"}}) {
    EXPECT_EQ(paket::sauber(roh), sauber) << roh;
  }
}

TEST_F(ExplorerPaketTest, IniAlsUtf16MitMarkeUndOhneUnnoetigesSchreiben) {
  ASSERT_TRUE(paket::ini_schreiben(ordner_, "a=\xc3\xbc\r\n"));
  EXPECT_EQ(quorvel::testing::read_file(ordner_ / "explorer_befehl.ini"), std::string("\xFF\xFE" "a\0=\0\xFC\0\r\0\n\0", 12));
  int* n = schritte_zaehlen();
  EXPECT_TRUE(paket::ini_schreiben(ordner_, "a=\xc3\xbc\r\n"));
  EXPECT_EQ(*n, 0);
  EXPECT_FALSE(fs::exists(ordner_ / "explorer_befehl.ini.neu"));
}

TEST_F(ExplorerPaketTest, AusschaltenVerbirgtDenEintrag) {
  EXPECT_FALSE(paket::ausschalten(ordner_));
  EXPECT_FALSE(fs::exists(ordner_));
  ASSERT_TRUE(paket::ini_schreiben(ordner_, "[quorvel]\r\nan=1\r\nbefehl=x\r\n"));
  EXPECT_TRUE(paket::ausschalten(ordner_));
  EXPECT_EQ(quorvel::testing::read_file(ordner_ / "explorer_befehl.ini"), utf16("[quorvel]\r\nan=0\r\nbefehl=x\r\n"));
  int* n = schritte_zaehlen();
  EXPECT_TRUE(paket::ausschalten(ordner_));
  EXPECT_EQ(*n, 0);
  atomic_file::set_fault_injector(nullptr);
  // Without the mark: read as UTF-8, written back with it.
  quorvel::testing::write_file(ordner_ / "explorer_befehl.ini", "[quorvel]\r\nan=1\r\n");
  EXPECT_TRUE(paket::ausschalten(ordner_));
  EXPECT_EQ(quorvel::testing::read_file(ordner_ / "explorer_befehl.ini"), utf16("[quorvel]\r\nan=0\r\n"));
  // An odd number of UTF-16 bytes is no readable file.
  quorvel::testing::write_file(ordner_ / "explorer_befehl.ini", std::string("\xFF\xFE" "a\0b", 5));
  EXPECT_FALSE(paket::ausschalten(ordner_));
}

TEST_F(ExplorerPaketTest, BibliothekWirdNurBeiNeuemInhaltErsetzt) {
  const fs::path quelle = ordner_.parent_path() / "shell" / "QuorvelExplorerBefehl.dll";
  EXPECT_EQ(paket::dll_bereitstellen(std::nullopt, ordner_), "fehlt");
  EXPECT_EQ(paket::dll_bereitstellen(quelle, ordner_), "fehlt");
  EXPECT_FALSE(fs::exists(ordner_));
  fs::create_directories(quelle.parent_path());
  quorvel::testing::write_file(quelle, "MZ eins");
  EXPECT_EQ(paket::dll_bereitstellen(quelle, ordner_), "neu");
  EXPECT_EQ(quorvel::testing::read_file(ordner_ / "QuorvelExplorerBefehl.dll"), "MZ eins");
  fs::last_write_time(ordner_ / "QuorvelExplorerBefehl.dll", fs::file_time_type::clock::now() - std::chrono::hours(5));
  EXPECT_EQ(paket::dll_bereitstellen(quelle, ordner_), "gleich");
  // A library that cannot be replaced (here: a folder in its place, as a
  // loaded one would refuse) stays, and no part file is left.
  const fs::path anderer = quorvel::testing::fresh_directory("gesperrt");
  fs::create_directories(anderer / "QuorvelExplorerBefehl.dll" / "drin");
  EXPECT_EQ(paket::dll_bereitstellen(quelle, anderer), "gesperrt");
  EXPECT_TRUE(fs::is_directory(anderer / "QuorvelExplorerBefehl.dll" / "drin"));
  EXPECT_FALSE(fs::exists(anderer / "QuorvelExplorerBefehl.dll.neu"));
  // The INI is still written beside it.
  EXPECT_TRUE(paket::bereitstellen(Plan{}, "b", "", "t", "m", true, anderer, quelle));
  EXPECT_TRUE(fs::exists(anderer / "explorer_befehl.ini"));
}

TEST_F(ExplorerPaketTest, OhnePaketordnerWirdNichtsGeschrieben) {
  EXPECT_FALSE(paket::bereitstellen(Plan{}, "b", "", "t", "m"));
  EXPECT_FALSE(paket::ausschalten());
  EXPECT_EQ(paket::ordner_fuer("/x/Quorvel/CURRENT/Quorvel.exe"), fs::path("/x/Quorvel/explorer"));
  EXPECT_EQ(paket::ordner_fuer("/x/Quorvel/app-1.2/Quorvel.exe"), fs::path("/x/Quorvel/app-1.2/explorer"));
}

TEST_F(ExplorerPaketTest, RegistrierungUndEntfernen) {
  platform::clear_registry();
  const std::string repo(paket::REPO);
  int laeufe = 0;
  paket::Ausfuehren laeufer = [&](const std::vector<std::string>& argv, double frist) {
    ++laeufe;
    EXPECT_EQ(argv.back(), "Get-AppxPackage -Name 'Quorvel.Explorer' | Remove-AppxPackage");
    EXPECT_EQ(frist, 15.0);
    return paket::Lauf{0};
  };
  EXPECT_FALSE(paket::registriert());
  EXPECT_EQ(paket::entfernen(laeufer), "nicht_da");
  EXPECT_EQ(laeufe, 0);
  platform::registry_set_value(platform::Hive::CurrentUser, repo + "\\Quorvel.ExplorerX_1_x64__a", "n", std::string("x"));
  EXPECT_FALSE(paket::registriert());
  platform::registry_set_value(platform::Hive::CurrentUser, repo + "\\QUORVEL.explorer_1.0.0.0_x64__abc", "n", std::string("x"));
  EXPECT_TRUE(paket::registriert());
  EXPECT_EQ(paket::entfernen(laeufer), "entfernt");
  EXPECT_EQ(paket::entfernen([](auto&, double) { return paket::Lauf{1}; }), "fehler");
  EXPECT_EQ(paket::entfernen([](auto&, double) { return paket::Lauf{std::nullopt}; }), "fehler");  // time ran out
  EXPECT_EQ(paket::entfernen([](auto&, double) -> paket::Lauf { throw std::runtime_error("nicht startbar"); }), "fehler");
  EXPECT_THROW(paket::entfernen(), std::runtime_error);  // a test never runs the real removal
  platform::clear_registry();
}

TEST_F(ExplorerPaketTest, DasMenueZiehtDasPaketMit) {
  platform::clear_registry();
  platform::registry_accept_writes(true);
  menue_texte::katalog_ordner_setzen(quorvel::testing::fresh_directory("ohne_kataloge"));
  explorer_menue::Einschalten o;
  o.wurzel = "Software\\Probe";
  o.titel = "T";
  o.sprache = "de";
  o.endungen = std::vector<std::string>{".mp3"};
  o.paket_ordner = ordner_;
  ASSERT_TRUE(explorer_menue::einschalten("\"/opt/q\"", o).ok);
  const auto ini = quorvel::testing::read_file(ordner_ / "explorer_befehl.ini");
  EXPECT_NE(ini.find(utf16("\r\nan=1\r\nbefehl=\"/opt/q\"\r\n").substr(2)), std::string::npos);
  EXPECT_NE(ini.find(utf16("mehr=Weitere Ziele in Quorvel\r\n").substr(2)), std::string::npos);
  explorer_menue::ausschalten({.wurzel = "Software\\Probe", .endungen = std::nullopt, .reg = nullptr, .paket_ordner = ordner_});
  EXPECT_NE(quorvel::testing::read_file(ordner_ / "explorer_befehl.ini").find(utf16("\r\nan=0\r\n").substr(2)), std::string::npos);
  menue_texte::katalog_ordner_setzen(std::nullopt);
  platform::clear_registry();
}

}  // namespace
}  // namespace quorvel::rechtsklick
