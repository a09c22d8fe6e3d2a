#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "data_folders.h"
#include "files/rechtsklick/explorer_menue.h"
#include "files/rechtsklick/menue_texte.h"
#include "platform/registry.h"
#include "test_files.h"
#include "test_registrierung.h"

namespace quorvel::rechtsklick {
namespace {

namespace fs = std::filesystem;
using namespace explorer_menue;
using menue_plan::Eintrag;
using menue_plan::Plan;
using platform::Hive;

const std::string W = "Software\\Probe\\Klassen";

konverter::ziele::Faehigkeiten alle() {
  konverter::ziele::Faehigkeiten f;
  f.h264 = "libx264";
  f.mpeg4 = f.vp9 = f.aac = f.opus = f.mp3 = f.flac = f.pcm = f.webp = f.avif = f.av_da = true;
  f.av1 = "libsvtav1";
  return f;
}

std::optional<std::string> text(const std::string& key, const std::string& name) {
  const auto r = platform::registry_read_value(Hive::CurrentUser, key, name);
  if (!r.ok()) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(&r.value)) return *s;
  return std::nullopt;
}

bool da(const std::string& key) { return platform::registry_open_key(Hive::CurrentUser, key).ok(); }

class ExplorerMenueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clear_registry();
    platform::registry_accept_writes(true);
    menue_texte::katalog_ordner_setzen(quorvel::testing::fresh_directory("ohne_kataloge"));
    ordner_ = quorvel::testing::fresh_directory("menue");
    programm_ = ordner_ / "Pro gramm" / "Quorvel-Daza";
    fs::create_directories(programm_.parent_path());
    quorvel::testing::write_file(programm_, "#!");
    reg_ = std::make_shared<testing_reg>();
  }
  void TearDown() override {
    platform::clear_registry();
    menue_texte::katalog_ordner_setzen(std::nullopt);
  }
  using testing_reg = rechtsklick::probe::SpurRegistrierung;

  std::string basis() const { return "\"" + programm_.string() + "\""; }
  Plan plan(std::vector<std::string> endungen = {".mp3", ".mov", ".pptx", ".aac"}) const {
    return menue_plan::plan_bauen("de", {.endungen = endungen, .faehig = alle(), .gesperrt = {}});
  }
  Einschalten opt(std::optional<Plan> p = std::nullopt) const {
    Einschalten o;
    o.wurzel = W;
    o.reg = reg_;
    o.plan = p ? p : plan();
    o.titel = "Mit Quorvel umwandeln";
    return o;
  }
  Zustand lese(std::vector<std::string> endungen = {".mp3", ".mov", ".pptx", ".aac"}) {
    return zustand({.wurzel = W, .endungen = endungen, .reg = reg_, .zerlege = {}});
  }
  Abgleich abgleich_opt(std::optional<std::string> sprache = "de") {
    Abgleich a;
    a.sprache = sprache;
    a.wurzel = W;
    a.reg = reg_;
    a.endungen = std::vector<std::string>{".mp3", ".mov", ".pptx"};
    a.faehig = alle();
    a.teile = [p = programm_] { return std::vector<fs::path>{p}; };
    a.sperrdatei = ordner_ / "rechtsklick.lock";
    return a;
  }

  fs::path ordner_, programm_;
  std::shared_ptr<testing_reg> reg_;
};

// ---- layout

TEST(MenueLayout, PfadeUndBefundzeile) {
  EXPECT_EQ(layout::pfad("R", ".mp3"), "R\\SystemFileAssociations\\.mp3\\shell\\Quorvel.Umwandeln");
  EXPECT_EQ(layout::menue_pfad("R"), "R\\Quorvel.Umwandeln.Menue");
  EXPECT_EQ(layout::menue_pfad("R", "mov"), "R\\Quorvel.Umwandeln.Menue\\mov");
  struct Fall {
    layout::Befund b;
    std::string zeile;
  };
  for (const auto& f : {Fall{{}, "ok=True geschrieben=0 geloescht=0 fehler=0"},
                        Fall{{.ok = false, .geschrieben = 0, .geloescht = 0, .fehler = 1, .grund = "kein_plan"},
                             "ok=False geschrieben=0 geloescht=0 fehler=1 grund=kein_plan"},
                        Fall{{.ok = true, .geschrieben = 12, .geloescht = 3, .fehler = 0, .grund = ""},
                             "ok=True geschrieben=12 geloescht=3 fehler=0"}}) {
    EXPECT_EQ(f.b.zeile(), f.zeile);
  }
}

Plan kleiner_plan(bool umgekehrt) {
  Plan p;
  p.endungen = {{".mp3", "mp3"}, {".aac", "aac"}};
  p.gruppen = {{"mp3", {{"01_m4a", "m4a", "M4A\t", false}, {"99_mehr", "mehr", "Weitere Ziele", true}}},
               {"aac", {{"99_mehr", "mehr", "Weitere Ziele", false}}}};
  if (umgekehrt) {
    std::reverse(p.endungen.begin(), p.endungen.end());
    std::reverse(p.gruppen.begin(), p.gruppen.end());
  }
  return p;
}

TEST(MenueLayout, FingerabdruckIstKanonisch) {
  const std::string b = R"("C:\\Pro gramme\\q.exe")";
  const std::string t = "Umwandeln mit \xc3\x84";
  // Pinned from an independent serialisation (sorted keys, ", " and ": ",
  // raw UTF-8, \t escaped) and its SHA-1.
  EXPECT_EQ(layout::fingerabdruck(kleiner_plan(false), b, "", t), "cf7ab33bc01304bd");
  EXPECT_EQ(layout::fingerabdruck(kleiner_plan(true), b, "", t), "cf7ab33bc01304bd");
  EXPECT_NE(layout::fingerabdruck_text(kleiner_plan(false), b, "", t).find("\"t\": \"Umwandeln mit \xc3\x84\""),
            std::string::npos);
  auto getauscht = kleiner_plan(false);
  std::swap(getauscht.gruppen[0].second[0], getauscht.gruppen[0].second[1]);
  EXPECT_NE(layout::fingerabdruck(getauscht, b, "", t), "cf7ab33bc01304bd");
  EXPECT_EQ(layout::fingerabdruck_text(Plan{}, "", "", ""), R"({"b": "", "e": {}, "g": {}, "s": "", "t": ""})");
}

TEST(MenueLayout, SchutzWeistDieEchteWurzelImTestAb) {
  ASSERT_TRUE(layout::im_test());
  EXPECT_THROW(layout::schutz("software\\CLASSES"), layout::EchteRegistrierungImTest);
  EXPECT_NO_THROW(layout::schutz(W));
  auto reg = std::make_shared<probe::SpurRegistrierung>();
  EXPECT_THROW(einschalten("\"x\"", {.symbol = {}, .titel = "t", .sprache = "de", .wurzel = "Software\\Classes",
                                     .endungen = std::vector<std::string>{".mp3"}, .reg = reg, .plan = std::nullopt,
                                     .faehig = alle(), .paket_ordner = std::nullopt, .teile = std::nullopt}),
               layout::EchteRegistrierungImTest);
  EXPECT_THROW(ausschalten({.wurzel = "Software\\Classes", .endungen = std::nullopt, .reg = reg, .paket_ordner = std::nullopt}),
               layout::EchteRegistrierungImTest);
  EXPECT_TRUE(reg->spur().empty());
  EXPECT_FALSE(aufraeumen("Software\\Classes", reg).ok);
}

// ---- writer

TEST_F(ExplorerMenueTest, OhneBasisOderEndungenWirdNichtsGeschrieben) {
  const auto ohne_basis = einschalten("", opt());
  EXPECT_FALSE(ohne_basis.ok);
  EXPECT_EQ(ohne_basis.grund, "kein_befehl");
  const auto leer = einschalten(basis(), opt(Plan{}));
  EXPECT_EQ(leer.zeile(), "ok=False geschrieben=0 geloescht=0 fehler=0 grund=kein_befehl");
  EXPECT_TRUE(reg_->spur().empty());
}

TEST_F(ExplorerMenueTest, SchreibtVerbenGruppenUndDirekteEintraege) {
  auto o = opt();
  o.symbol = programm_.string();
  const auto b = einschalten(basis(), o);
  EXPECT_EQ(b.zeile(), "ok=True geschrieben=4 geloescht=0 fehler=0");
  const std::string mp3 = layout::pfad(W, ".mp3");
  EXPECT_EQ(text(mp3, "MUIVerb"), "Mit Quorvel umwandeln");
  EXPECT_EQ(text(mp3, "MultiSelectModel"), "Player");
  EXPECT_EQ(text(mp3, "ExtendedSubCommandsKey"), "Quorvel.Umwandeln.Menue\\mp3");
  EXPECT_EQ(text(mp3, "Icon"), "\"" + programm_.string() + "\",0");
  EXPECT_EQ(text(mp3, "QuorvelStand")->size(), 16u);
  EXPECT_FALSE(da(mp3 + "\\command"));
  // PowerPoint has only "more": the command sits on the verb itself.
  const std::string pptx = layout::pfad(W, ".pptx");
  EXPECT_FALSE(text(pptx, "ExtendedSubCommandsKey"));
  EXPECT_EQ(text(pptx + "\\command", ""), basis() + " --umwandeln \"%1\"");
  EXPECT_FALSE(da(layout::menue_pfad(W, "pptx")));
  // Inside the groups the icon stands only on "more"; separators are DWORDs.
  const std::string shell = layout::menue_pfad(W, "mov") + "\\shell\\";
  EXPECT_FALSE(text(shell + "01_mp4", "Icon"));
  EXPECT_TRUE(text(shell + "99_mehr", "Icon"));
  EXPECT_EQ(platform::registry_read_dword(Hive::CurrentUser, shell + "02_klein", "CommandFlags").value, 32u);
  EXPECT_FALSE(platform::registry_read_value(Hive::CurrentUser, shell + "01_mp4", "CommandFlags").ok());
  EXPECT_EQ(text(shell + "01_mp4\\command", ""), basis() + " --umwandeln-nach mp4 \"%1\"");
}

TEST_F(ExplorerMenueTest, ZweitesSchreibenRaeumtIconsUndWechselZwischenDirektUndGruppe) {
  auto mit = opt();
  mit.symbol = programm_.string();
  einschalten(basis(), mit);
  // The group turns direct: its submenu and ExtendedSubCommandsKey go.
  Plan direkt = plan({".mp3"});
  direkt.gruppen[0].second = {{"99_mehr", "mehr", "Weitere", false}};
  const auto b = einschalten(basis(), opt(direkt));
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.geloescht, 3);  // .mov, .pptx and .aac are no longer planned
  const std::string mp3 = layout::pfad(W, ".mp3");
  EXPECT_FALSE(text(mp3, "ExtendedSubCommandsKey"));
  EXPECT_FALSE(text(mp3, "Icon"));
  EXPECT_TRUE(text(mp3 + "\\command", ""));
  EXPECT_FALSE(da(layout::menue_pfad(W, "mp3")));
  EXPECT_FALSE(da(layout::menue_pfad(W, "mov")));
  // And back: the verb's command goes, the submenu returns.
  einschalten(basis(), opt(plan({".mp3"})));
  EXPECT_FALSE(da(mp3 + "\\command"));
  EXPECT_EQ(text(mp3, "ExtendedSubCommandsKey"), "Quorvel.Umwandeln.Menue\\mp3");
}

TEST_F(ExplorerMenueTest, FehlerAmDrittenEintragFegtDieGruppeUndZaehltEinmal) {
  einschalten(basis(), opt());  // an earlier menu with the .mov verb
  reg_->fehler = [](const std::string& op, const std::string& p) -> std::uint32_t {
    return op == "setzen" && p.find("\\mov\\shell\\03_") != std::string::npos ? 5 : 0;
  };
  const auto b = einschalten(basis(), opt());
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.fehler, 1);
  EXPECT_EQ(b.geschrieben, 3);  // the "teilweise" case the settings page shows
  EXPECT_FALSE(da(layout::menue_pfad(W, "mov")));
  EXPECT_FALSE(da(layout::pfad(W, ".mov")));
  EXPECT_TRUE(da(layout::pfad(W, ".mp3")));
}

TEST_F(ExplorerMenueTest, FremdeVerbenUndWerteBleiben) {
  const std::string ext = W + "\\SystemFileAssociations\\";
  platform::registry_set_value(Hive::CurrentUser, ext + ".mp3\\shell\\Fremd\\command", "", std::string("x"));
  platform::registry_set_value(Hive::CurrentUser, ext + ".mov", "", std::string("video/quicktime"));
  platform::registry_set_value(Hive::CurrentUser, ext + ".pptx\\shell", "", std::string("open"));
  platform::registry_set_value(Hive::CurrentUser, ext + "audio\\shell\\Quorvel.Umwandeln", "MUIVerb", std::string("alt"));
  einschalten(basis(), opt());
  const auto b = ausschalten({.wurzel = W, .endungen = std::vector<std::string>{".MP3", ".mov", ".pptx"}, .reg = reg_,
                              .paket_ordner = std::nullopt});
  EXPECT_EQ(b.zeile(), "ok=True geschrieben=0 geloescht=4 fehler=0");  // .aac found in the branch
  EXPECT_TRUE(da(ext + ".mp3\\shell\\Fremd"));
  EXPECT_FALSE(da(layout::pfad(W, ".mp3")));
  EXPECT_TRUE(da(ext + ".mov"));
  EXPECT_FALSE(da(ext + ".mov\\shell"));
  EXPECT_EQ(text(ext + ".pptx\\shell", ""), "open");
  EXPECT_FALSE(da(ext + ".aac"));  // only ours: the extension key went too
  EXPECT_TRUE(da(ext + "audio\\shell\\Quorvel.Umwandeln"));  // no dot: not an extension
  EXPECT_FALSE(da(layout::menue_pfad(W)));
  // Nothing of ours left: nothing counted, still ok.
  EXPECT_EQ(ausschalten({.wurzel = W, .endungen = std::nullopt, .reg = reg_, .paket_ordner = std::nullopt}).zeile(),
            "ok=True geschrieben=0 geloescht=0 fehler=0");
}

TEST_F(ExplorerMenueTest, VerweigerteEndungZaehltEinenFehlerUndDerRestGeht) {
  einschalten(basis(), opt());
  reg_->fehler = [](const std::string& op, const std::string& p) -> std::uint32_t {
    return op == "schluessel_loeschen" && p.find(".mov\\shell\\Quorvel.Umwandeln") != std::string::npos ? 5 : 0;
  };
  const auto b = ausschalten({.wurzel = W, .endungen = std::vector<std::string>{".mp3", ".mov"}, .reg = reg_, .paket_ordner = std::nullopt});
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.fehler, 1);
  EXPECT_EQ(b.geloescht, 3);
  EXPECT_FALSE(da(layout::pfad(W, ".mp3")));
  EXPECT_FALSE(da(layout::menue_pfad(W)));
}

TEST_F(ExplorerMenueTest, AufraeumenWirftNie) {
  reg_->fehler = [](const std::string&, const std::string&) -> std::uint32_t { throw std::logic_error("kaputt"); };
  const auto b = aufraeumen(W, reg_);
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.fehler, 1);
  EXPECT_EQ(b.grund, "logic_error: kaputt");
}

// ---- state

TEST_F(ExplorerMenueTest, ZustandLiestWasWirklichSteht) {
  EXPECT_FALSE(lese().an());
  EXPECT_FALSE(lese().teilweise());
  einschalten(basis(), opt());
  auto z = lese();
  EXPECT_EQ(z.erwartet, 4);
  EXPECT_EQ(z.eingetragen, 4);
  EXPECT_TRUE(z.an());
  EXPECT_FALSE(z.teilweise());
  EXPECT_EQ(z.staende.size(), 1u);
  EXPECT_EQ(*z.staende.begin(), text(layout::pfad(W, ".mp3"), "QuorvelStand"));
  EXPECT_EQ(lese({".mp3", ".zip"}).erwartet, 1);
  EXPECT_FALSE(lese({}).an());
  // Half there.
  platform::registry_delete_value(Hive::CurrentUser, layout::pfad(W, ".pptx"), "QuorvelStand");
  z = lese();
  EXPECT_EQ(z.eingetragen, 3);  // a direct entry without its fingerprint does not count
  EXPECT_TRUE(z.teilweise());
  // A submenu entry without its fingerprint counts with an empty one.
  platform::registry_delete_value(Hive::CurrentUser, layout::pfad(W, ".mp3"), "QuorvelStand");
  EXPECT_TRUE(lese().staende.count(""));
  // Another program's submenu is not ours.
  platform::registry_write_value(Hive::CurrentUser, layout::pfad(W, ".mov"), "ExtendedSubCommandsKey", std::string("Fremd\\mov"));
  EXPECT_EQ(lese().eingetragen, 2);
  // The program gone: everything partial.
  fs::remove(programm_);
  z = lese({".mp3"});
  EXPECT_FALSE(z.ziel_vorhanden);
  EXPECT_TRUE(z.teilweise());
}

TEST_F(ExplorerMenueTest, GruppeOhneBefehlZaehltNicht) {
  platform::registry_set_value(Hive::CurrentUser, layout::pfad(W, ".mp3"), "ExtendedSubCommandsKey", std::string("Quorvel.Umwandeln.Menue\\mp3"));
  platform::registry_set_value(Hive::CurrentUser, layout::menue_pfad(W, "mp3") + "\\shell\\01_m4a", "MUIVerb", std::string("M4A"));
  EXPECT_EQ(lese({".mp3"}).eingetragen, 0);
}

TEST(ZerlegeEinfach, TeileInAnfuehrungszeichen) {
  using V = std::vector<std::string>;
  EXPECT_EQ(zerlege_einfach(R"("/a b/q" "/s.py" --umwandeln-nach mp3 "%1")"), (V{"/a b/q", "/s.py", "--umwandeln-nach", "mp3", "%1"}));
  EXPECT_EQ(zerlege_einfach(""), V{});
  EXPECT_EQ(zerlege_einfach(R"("")"), V{""});
}

}  // namespace
}  // namespace quorvel::rechtsklick
