#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "ci_pflicht.h"
#include "core/atomic_file.h"
#include "data_folders.h"
#include "files/rechtsklick/desktop_menue.h"
#include "files/rechtsklick/explorer_menue.h"
#include "files/rechtsklick/menue_texte.h"
#include "files/rechtsklick/programm.h"
#include "platform/registry.h"
#include "scoped_env.h"
#include "test_files.h"

namespace quorvel::rechtsklick {
namespace {

namespace fs = std::filesystem;

konverter::ziele::Faehigkeiten alle() {
  konverter::ziele::Faehigkeiten f;
  f.h264 = "libx264";
  f.mpeg4 = f.vp9 = f.aac = f.opus = f.mp3 = f.flac = f.pcm = f.webp = f.avif = f.av_da = true;
  f.av1 = "libsvtav1";
  return f;
}

int laufen(const std::string& befehl, std::string& ausgabe) {
  ausgabe.clear();
  FILE* p = ::popen((befehl + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  char puffer[4096];
  while (std::fgets(puffer, sizeof puffer, p) != nullptr) ausgabe += puffer;
  return ::pclose(p);
}

class DesktopMenueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    menue_texte::katalog_ordner_setzen(quorvel::testing::fresh_directory("ohne_kataloge"));
    home_ = quorvel::testing::fresh_directory("xdg_daten");
    desktop_menue::mime_typen_setzen({});
  }
  void TearDown() override {
    atomic_file::set_fault_injector(nullptr);
    menue_texte::katalog_ordner_setzen(std::nullopt);
    desktop_menue::mime_typen_setzen({});
  }
  menue_plan::Plan plan(std::optional<std::vector<std::string>> endungen = std::nullopt) {
    return menue_plan::plan_bauen("de", {.endungen = endungen, .faehig = alle(), .gesperrt = std::nullopt});
  }
  std::vector<fs::path> dateien() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(home_ / "applications")) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path home_;
  const std::vector<std::string> teile_{"/opt/Quorvel Live/Quorvel-Daza", "/opt/skript $1.sh"};
};

TEST_F(DesktopMenueTest, JedeDateiBestehtDiePruefung) {
  std::string aus;
  if (laufen("desktop-file-validate --help", aus) != 0) QUORVEL_SKIP_OR_FAIL_IN_CI("desktop-file-validate fehlt: " << aus);
  ASSERT_FALSE(desktop_menue::mime_typen().empty()) << "shared-mime-info's globs2 not found";
  const auto p = plan();
  const auto e = desktop_menue::schreiben(home_, p, teile_, "", "Mit Quorvel umwandeln", "0123456789abcdef");
  EXPECT_EQ(e.fehler, 0) << e.grund;
  EXPECT_GT(e.geschrieben, 20);
  for (const auto& datei : dateien()) {
    EXPECT_EQ(laufen("desktop-file-validate '" + datei.string() + "'", aus), 0) << datei.filename() << ": " << aus;
  }
}

TEST_F(DesktopMenueTest, DateitypenAusDenGlobsDesSystems) {
  // Each planned extension's type from shared-mime-info stands in its
  // group's entry, so a file manager offers it on that extension.
  const auto p = plan(std::vector<std::string>{".mp3", ".mov", ".txt", ".pptx", ".JPG"});
  desktop_menue::schreiben(home_, p, teile_, "", "T", "s");
  const auto typen = desktop_menue::mime_typen();
  for (const auto& [endung, fmt] : p.endungen) {
    std::string klein = endung;
    for (char& c : klein) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto it = typen.find(klein);
    ASSERT_NE(it, typen.end()) << endung;
    const auto inhalt = quorvel::testing::read_file(desktop_menue::eintrag_pfad(home_, fmt));
    EXPECT_NE(inhalt.find(it->second + ";"), std::string::npos) << endung << " " << it->second;
  }
  EXPECT_EQ(typen.at(".mp3"), "audio/mpeg");
}

TEST_F(DesktopMenueTest, GlobsMitGewichtUndOhneMuster) {
  const fs::path daten = quorvel::testing::fresh_directory("mime_daten");
  fs::create_directories(daten / "mime");
  quorvel::testing::write_file(daten / "mime" / "globs2",
                               "# kommentar\n80:audio/x-eins:*.abc\n50:audio/x-zwei:*.abc\n50:text/x-gross:*.ABC\n"
                               "50:text/x-muster:*.a?c\n50:text/x-name:README\n50:image/x-fall:*.xyz:cs\n");
  quorvel::testing::ScopedEnv dirs("XDG_DATA_DIRS", daten.string());
  quorvel::testing::ScopedEnv data_home("XDG_DATA_HOME", home_.string());
  desktop_menue::mime_typen_setzen({});
  const std::map<std::string, std::string> soll{{".abc", "audio/x-eins"}, {".xyz", "image/x-fall"}};
  EXPECT_EQ(desktop_menue::mime_typen(), soll);
}

TEST_F(DesktopMenueTest, ExecNimmtEineDateiUndQuotetDieTeile) {
  desktop_menue::mime_typen_setzen({{".mp3", "audio/mpeg"}, {".pptx", "application/x-pptx"}});
  desktop_menue::schreiben(home_, plan(std::vector<std::string>{".mp3", ".pptx"}), teile_, "/opt/q.png", "Mit \"Q\"", "abc");
  const auto mp3 = quorvel::testing::read_file(desktop_menue::eintrag_pfad(home_, "mp3"));
  // File managers fill %f with the clicked file; "%1" would reach the
  // program as a literal argument.
  EXPECT_EQ(mp3.find("%1"), std::string::npos);
  EXPECT_NE(mp3.find("Exec=\"/opt/Quorvel Live/Quorvel-Daza\" \"/opt/skript \\\\$1.sh\" --umwandeln-nach \"m4a\" %f\n"),
            std::string::npos)
      << mp3;
  EXPECT_NE(mp3.find("Exec=\"/opt/Quorvel Live/Quorvel-Daza\" \"/opt/skript \\\\$1.sh\" --umwandeln %f\n"), std::string::npos);
  EXPECT_NE(mp3.find("Name=Mit \"Q\"\n"), std::string::npos);
  EXPECT_NE(mp3.find("Icon=/opt/q.png\n"), std::string::npos);
  EXPECT_NE(mp3.find("\nX-Quorvel-Stand=abc\n"), std::string::npos);
  EXPECT_NE(mp3.find("NoDisplay=true\n"), std::string::npos);
  EXPECT_EQ(desktop_menue::exec_argument("50%"), "\"50%%\"");
  const auto pptx = quorvel::testing::read_file(desktop_menue::eintrag_pfad(home_, "pptx"));
  EXPECT_NE(pptx.find("Actions=mehr;\n"), std::string::npos);
}

TEST_F(DesktopMenueTest, UnveraendertBleibtUnberuehrtUndVeraltetesGeht) {
  desktop_menue::mime_typen_setzen({{".mp3", "audio/mpeg"}, {".mov", "video/quicktime"}});
  quorvel::testing::write_file(home_ / "applications" / "fremd.desktop", "[Desktop Entry]\n");
  const auto beide = plan(std::vector<std::string>{".mp3", ".mov"});
  EXPECT_EQ(desktop_menue::schreiben(home_, beide, teile_, "", "T", "eins").geschrieben, 2);
  int schritte = 0;
  atomic_file::set_fault_injector([&](atomic_file::Step, const fs::path&) {
    ++schritte;
    return std::error_code();
  });
  EXPECT_EQ(desktop_menue::schreiben(home_, beide, teile_, "", "T", "eins").geschrieben, 0);
  EXPECT_EQ(schritte, 0);
  const auto e = desktop_menue::schreiben(home_, plan(std::vector<std::string>{".mp3"}), teile_, "", "T", "zwei");
  EXPECT_EQ(e.geschrieben, 1);
  EXPECT_EQ(e.geloescht, 1);
  EXPECT_EQ(desktop_menue::staende(home_), (std::set<std::string>{"zwei"}));
  EXPECT_EQ(desktop_menue::entfernen(home_).geloescht, 1);
  EXPECT_EQ(dateien(), (std::vector<fs::path>{home_ / "applications" / "fremd.desktop"}));
}

TEST_F(DesktopMenueTest, UnschreibbarerOrdnerGibtDenFehlerDesBefunds) {
  desktop_menue::mime_typen_setzen({{".mp3", "audio/mpeg"}});
  atomic_file::set_fault_injector([](atomic_file::Step, const fs::path&) {
    return std::make_error_code(std::errc::permission_denied);
  });
  const auto e = desktop_menue::schreiben(home_, plan(std::vector<std::string>{".mp3"}), teile_, "", "T", "s");
  EXPECT_EQ(e.fehler, 1);
  EXPECT_EQ(e.geschrieben, 0);
  EXPECT_NE(e.grund.find("schreiben: "), std::string::npos);
  atomic_file::set_fault_injector(nullptr);
  EXPECT_TRUE(dateien().empty());  // no partial file left
}

TEST_F(DesktopMenueTest, EinUndAusschaltenZiehenDieDateienMit) {
  platform::clear_registry();
  platform::registry_accept_writes(true);
  desktop_menue::mime_typen_setzen({{".mp3", "audio/mpeg"}});
  const auto wurzel = std::string("Software\\Probe");
  explorer_menue::Einschalten o;
  o.wurzel = wurzel;
  o.titel = "T";
  o.endungen = std::vector<std::string>{".mp3"};
  o.faehig = alle();
  o.paket_ordner = home_;
  EXPECT_TRUE(explorer_menue::einschalten("\"/opt/q\"", o).ok);
  ASSERT_EQ(dateien().size(), 1u);
  EXPECT_EQ(desktop_menue::staende(home_).size(), 1u);
  explorer_menue::ausschalten({.wurzel = wurzel, .endungen = std::nullopt, .reg = nullptr, .paket_ordner = home_});
  EXPECT_TRUE(dateien().empty());
  platform::clear_registry();
}

// ---- the program and its icon

TEST(Programm, LaufzeitNamen) {
  for (const auto& [name, laufzeit] : std::vector<std::pair<std::string, bool>>{
           {"python.exe", true}, {"PythonW.EXE", true}, {"py.exe", true}, {"pyw3.12.exe", true}, {"python3.exe", true},
           {"pythonx.exe", false}, {"mypython.exe", false}, {"python.exe.bak", false}, {"python3..1.exe", false},
           {"Quorvel-Live.exe", false}, {"", false}}) {
    EXPECT_EQ(programm::ist_laufzeit_programm(name), laufzeit) << name;
  }
}

TEST(Programm, BasisSymbolUndFehlendesProgramm) {
  const fs::path wurzel = quorvel::testing::fresh_directory("app_wurzel");
  EXPECT_EQ(programm::symbol_fuer("", wurzel), "");
  EXPECT_EQ(programm::symbol_fuer("/opt/Quorvel Live/Quorvel-Live.exe", wurzel), "/opt/Quorvel Live/Quorvel-Live.exe");
  EXPECT_EQ(programm::symbol_fuer("/usr/bin/pythonw.exe", wurzel), "");
  fs::create_directories(wurzel / "assets");
  quorvel::testing::write_file(wurzel / "assets" / "quorvel.ico", "ico");
  EXPECT_EQ(programm::symbol_fuer("/usr/bin/pythonw.exe", wurzel), (wurzel / "assets" / "quorvel.ico").string());

  const auto eins = programm::programm_basis([] { return std::vector<fs::path>{"/opt/Quorvel Live/Quorvel-Daza"}; });
  ASSERT_TRUE(eins);
  EXPECT_EQ(eins->basis, "\"/opt/Quorvel Live/Quorvel-Daza\"");
  EXPECT_EQ(eins->symbol, "/opt/Quorvel Live/Quorvel-Daza");
  const auto zwei = programm::programm_basis([] { return std::vector<fs::path>{"/a/pyw.exe", "/b/main.py"}; });
  ASSERT_TRUE(zwei);
  EXPECT_EQ(zwei->basis, "\"/a/pyw.exe\" \"/b/main.py\"");
  EXPECT_FALSE(programm::programm_basis([]() -> std::vector<fs::path> { throw std::runtime_error("fehlt"); }));
  EXPECT_FALSE(programm::programm_basis([] { return std::vector<fs::path>{}; }));
}

}  // namespace
}  // namespace quorvel::rechtsklick

namespace quorvel::rechtsklick {
namespace {

// Where no other program reads the registry, the file managers' entries are
// the whole menu: written, read back, reconciled and removed as such.
TEST_F(DesktopMenueTest, OhneWirksameRegistrierungIstDasMenueDieEintraege) {
  platform::clear_registry();  // refuses writes, as on a real run here
  desktop_menue::mime_typen_setzen({{".mp3", "audio/mpeg"}, {".mov", "video/quicktime"}, {".pptx", "application/x-pptx"}});
  const fs::path programm = quorvel::testing::fresh_directory("prog") / "Quorvel-Daza";
  quorvel::testing::write_file(programm, "#!");
  const std::string wurzel = "Software\\Probe";
  const std::vector<std::string> endungen{".mp3", ".mov", ".pptx", ".aac"};
  explorer_menue::Abgleich a;
  a.sprache = "de";
  a.wurzel = wurzel;
  a.endungen = endungen;
  a.faehig = alle();
  a.paket_ordner = home_;
  a.teile = [programm] { return std::vector<fs::path>{programm}; };
  a.sperrdatei = home_ / "rechtsklick.lock";
  const auto erst = explorer_menue::abgleichen(true, a);
  ASSERT_TRUE(erst);
  EXPECT_EQ(erst->zeile(), "ok=True geschrieben=3 geloescht=0 fehler=0");  // .aac has no known type here
  const auto z = explorer_menue::zustand({.wurzel = wurzel, .endungen = endungen, .reg = nullptr, .zerlege = {}, .paket_ordner = home_});
  EXPECT_TRUE(z.an());
  EXPECT_EQ(z.eingetragen, 3);
  int schritte = 0;
  atomic_file::set_fault_injector([&](atomic_file::Step, const fs::path&) {
    ++schritte;
    return std::error_code();
  });
  EXPECT_EQ(explorer_menue::abgleichen(true, a)->zeile(), "ok=True geschrieben=0 geloescht=0 fehler=0");
  EXPECT_EQ(schritte, 0);
  atomic_file::set_fault_injector(nullptr);
  fs::remove(programm);
  EXPECT_TRUE(explorer_menue::zustand({.wurzel = wurzel, .endungen = endungen, .reg = nullptr, .zerlege = {}, .paket_ordner = home_})
                  .teilweise());
  const auto aus = explorer_menue::ausschalten({.wurzel = wurzel, .endungen = std::nullopt, .reg = nullptr, .paket_ordner = home_});
  EXPECT_EQ(aus.zeile(), "ok=True geschrieben=0 geloescht=3 fehler=0");
  EXPECT_TRUE(dateien().empty());
}

TEST_F(DesktopMenueTest, ProgrammAusDerExecZeileZurueckgelesen) {
  desktop_menue::mime_typen_setzen({{".mp3", "audio/mpeg"}});
  desktop_menue::schreiben(home_, plan(std::vector<std::string>{".mp3"}), {"/opt/a \"b\" \\c $d 50%"}, "", "T", "s1");
  const auto d = desktop_menue::datei_stand(home_, "mp3");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->programm, "/opt/a \"b\" \\c $d 50%");
  EXPECT_EQ(d->stand, "s1");
  EXPECT_FALSE(desktop_menue::datei_stand(home_, "mov"));
}

}  // namespace
}  // namespace quorvel::rechtsklick
