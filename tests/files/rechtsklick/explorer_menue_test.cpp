#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <filesystem>

#include "core/paths.h"
#include "data_folders.h"
#include "files/rechtsklick/explorer_menue.h"
#include "files/rechtsklick/menue_texte.h"
#include "platform/registry.h"
#include "scoped_env.h"
#include "test_files.h"
#include "test_registrierung.h"

// While set, no thread of this process can be started, as when the system
// has none left to give.
std::atomic<bool> faeden_verweigert{false};

extern "C" int pthread_create(pthread_t* faden, const pthread_attr_t* art, void* (*lauf)(void*), void* arg) {
  using Echt = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto echt = reinterpret_cast<Echt>(dlsym(RTLD_NEXT, "pthread_create"));
  if (faeden_verweigert.load()) return EAGAIN;
  return echt(faden, art, lauf, arg);
}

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
    return zustand({.wurzel = W, .endungen = endungen, .reg = reg_, .zerlege = {}, .paket_ordner = std::nullopt});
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

TEST(MenueLayout, EineLeereMarkeIstKeinTest) {
  testing::ScopedEnv leer(std::string(paths::TESTLAUF_MARKE), std::string());
  EXPECT_FALSE(layout::im_test());
  EXPECT_NO_THROW(layout::schutz("software\\CLASSES"));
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

namespace quorvel::rechtsklick {
namespace {

namespace fs = std::filesystem;
using namespace explorer_menue;
using platform::Hive;

// ---- reconciliation

class AbgleichTest : public ExplorerMenueTest {};

TEST_F(AbgleichTest, WunschAusTutNichts) {
  einschalten(basis(), opt());
  reg_->spur_leeren();
  EXPECT_FALSE(abgleichen(false, abgleich_opt()));
  EXPECT_TRUE(reg_->spur().empty());
  EXPECT_TRUE(da(layout::pfad(W, ".mp3")));  // removing is not the reconciliation's
}

TEST_F(AbgleichTest, EchteWurzelImTestUndKeinProgramm) {
  for (const std::string wurzel : {"Software\\Classes", "SOFTWARE\\classes"}) {
    auto a = abgleich_opt();
    a.wurzel = wurzel;
    a.reg = nullptr;
    const auto b = abgleichen(true, a);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->zeile(), "ok=False geschrieben=0 geloescht=0 fehler=0 grund=test_echte_registry");
  }
  auto a = abgleich_opt();
  a.teile = []() -> std::vector<fs::path> { throw std::runtime_error("nichts startbar"); };
  EXPECT_EQ(abgleichen(true, a)->grund, "kein_ziel");
  EXPECT_TRUE(reg_->spur().empty());
}

TEST_F(AbgleichTest, NurEinUnterschiedSchreibt) {
  const auto erst = abgleichen(true, abgleich_opt());
  ASSERT_TRUE(erst);
  EXPECT_EQ(erst->zeile(), "ok=True geschrieben=3 geloescht=0 fehler=0");
  reg_->spur_leeren();
  EXPECT_EQ(abgleichen(true, abgleich_opt())->zeile(), "ok=True geschrieben=0 geloescht=0 fehler=0");
  EXPECT_TRUE(reg_->spur().empty());
  // A stale fingerprint on one extension rewrites the whole menu.
  platform::registry_write_value(Hive::CurrentUser, layout::pfad(W, ".mov"), "QuorvelStand", std::string("alt"));
  EXPECT_EQ(abgleichen(true, abgleich_opt())->geschrieben, 3);
  // So does another language, and a program that moved.
  EXPECT_EQ(abgleichen(true, abgleich_opt("en"))->geschrieben, 3);
  EXPECT_EQ(text(layout::pfad(W, ".mp3"), "MUIVerb"), menue_texte::titel_fuer("en"));
  const fs::path neu = ordner_ / "neu" / "Quorvel-Daza";
  fs::create_directories(neu.parent_path());
  quorvel::testing::write_file(neu, "#!");
  auto a = abgleich_opt("en");
  a.teile = [neu] { return std::vector<fs::path>{neu}; };
  EXPECT_EQ(abgleichen(true, a)->geschrieben, 3);
  EXPECT_EQ(text(layout::menue_pfad(W, "mov") + "\\shell\\01_mp4\\command", ""),
            "\"" + neu.string() + "\" --umwandeln-nach mp4 \"%1\"");
}

TEST_F(AbgleichTest, ImHintergrundWirdEinFehlerZumBefund) {
  auto a = abgleich_opt();
  reg_->fehler = [](const std::string&, const std::string&) -> std::uint32_t { throw std::logic_error("weg"); };
  auto zukunft = abgleichen_im_hintergrund(true, a);
  const auto b = zukunft.get();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->zeile(), "ok=False geschrieben=0 geloescht=0 fehler=1 grund=logic_error: weg");
}

TEST_F(AbgleichTest, InstallHakenFolgtDerEinstellung) {
  const fs::path datei = ordner_ / "config.json";
  struct Fall {
    std::optional<std::string> inhalt;  // none: no file
    bool befund;
    bool ok;
    std::string grund_teil;
  };
  for (const auto& f : {Fall{R"({"eingaenge/rechtsklick": false})", false, false, ""},
                        Fall{R"({"eingaenge/rechtsklick": 0})", false, false, ""},
                        Fall{R"([1, 2])", true, false, "config.json ist kein Objekt"},
                        Fall{R"({"eingaenge/rechtsklick": tr)", true, false, "ParseError"},
                        Fall{std::nullopt, true, true, ""},
                        Fall{R"({"ui_language": "de", "eingaenge/rechtsklick": true})", true, true, ""}}) {
    SCOPED_TRACE(f.inhalt.value_or("(keine Datei)"));
    platform::clear_registry();
    platform::registry_accept_writes(true);
    reg_->spur_leeren();
    fs::remove(datei);
    if (f.inhalt) quorvel::testing::write_file(datei, *f.inhalt);
    const auto b = nach_installation([&] { return config_lesen(datei); }, abgleich_opt());
    ASSERT_EQ(b.has_value(), f.befund);
    if (!b) {
      EXPECT_TRUE(reg_->spur().empty());
      continue;
    }
    EXPECT_EQ(b->ok, f.ok);
    if (!f.ok) {
      EXPECT_EQ(b->fehler, 1);
      EXPECT_NE(b->grund.find(f.grund_teil), std::string::npos) << b->grund;
      EXPECT_TRUE(reg_->spur().empty());
    } else {
      EXPECT_EQ(b->geschrieben, 3);
    }
  }
}

TEST(WunschAusConfig, Wahrheitswerte) {
  for (const auto& [text, an] : std::vector<std::pair<std::string, bool>>{
           {"{}", true}, {"[]", true}, {"kaputt", true}, {R"({"eingaenge/rechtsklick": null})", false},
           {R"({"eingaenge/rechtsklick": ""})", false}, {R"({"eingaenge/rechtsklick": []})", false},
           {R"({"eingaenge/rechtsklick": "ja"})", true}, {R"({"eingaenge/rechtsklick": 2})", true}}) {
    EXPECT_EQ(wunsch_aus_config(text), an) << text;
  }
}

TEST_F(AbgleichTest, ZehnSprachwechselGebenEinenWeiterenAbgleich) {
  struct Tor {
    std::mutex m;
    std::condition_variable cv;
    int aufrufe = 0;
    bool offen = false;
  };
  auto tor = std::make_shared<Tor>();
  std::function<void(const std::string&)> hoerer;
  sprach_anmeldung_setzen([&](auto h) { hoerer = std::move(h); },
                          [tor] {
                            std::unique_lock l(tor->m);
                            ++tor->aufrufe;
                            tor->cv.notify_all();
                            tor->cv.wait(l, [&] { return tor->offen; });
                            return std::pair<std::string, std::optional<std::string>>{"{}", std::nullopt};
                          },
                          abgleich_opt());
  bei_sprachwechsel("de");
  {
    std::unique_lock l(tor->m);
    ASSERT_TRUE(tor->cv.wait_for(l, std::chrono::seconds(60), [&] { return tor->aufrufe == 1; }));
  }
  for (int i = 0; i < 9; ++i) bei_sprachwechsel("fr");
  bei_sprachwechsel("en");
  {
    std::lock_guard l(tor->m);
    tor->offen = true;
  }
  tor->cv.notify_all();
  {
    std::unique_lock l(tor->m);
    ASSERT_TRUE(tor->cv.wait_for(l, std::chrono::seconds(60), [&] { return tor->aufrufe == 2; }));
  }
  // The worker marks itself idle only after its last reconciliation.
  const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (sprach_arbeiter_laeuft() && std::chrono::steady_clock::now() < frist) std::this_thread::yield();
  EXPECT_FALSE(sprach_arbeiter_laeuft());
  EXPECT_EQ(tor->aufrufe, 2);
  EXPECT_EQ(text(layout::pfad(W, ".mp3"), "MUIVerb"), menue_texte::titel_fuer("en"));
  sprach_zuruecksetzen();
}

// The system refuses the follow-up its worker: the change is not lost to a
// worker that never ran, the next change starts one and the menu follows.
TEST_F(AbgleichTest, EinSprachwechselOhneArbeiterSperrtDenNaechstenNicht) {
  auto gelesen = std::make_shared<std::atomic<int>>(0);
  sprach_anmeldung_setzen([](auto) {},
                          [gelesen] {
                            ++*gelesen;
                            return std::pair<std::string, std::optional<std::string>>{"{}", std::nullopt};
                          },
                          abgleich_opt());
  faeden_verweigert = true;
  EXPECT_NO_THROW(bei_sprachwechsel("de"));
  faeden_verweigert = false;
  EXPECT_FALSE(sprach_arbeiter_laeuft());
  EXPECT_EQ(gelesen->load(), 0);
  bei_sprachwechsel("en");
  const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((gelesen->load() < 1 || sprach_arbeiter_laeuft()) && std::chrono::steady_clock::now() < frist) {
    std::this_thread::yield();
  }
  EXPECT_EQ(gelesen->load(), 1);
  EXPECT_FALSE(sprach_arbeiter_laeuft());
  EXPECT_EQ(text(layout::pfad(W, ".mp3"), "MUIVerb"), menue_texte::titel_fuer("en"));
  sprach_zuruecksetzen();
}

TEST_F(AbgleichTest, BeobachterMeldetSichEinmalAnUndNachEinemFehlerWieder) {
  int anmeldungen = 0;
  bool scheitern = true;
  sprach_anmeldung_setzen(
      [&](auto) {
        ++anmeldungen;
        if (scheitern) throw std::runtime_error("nein");
      },
      {}, {});
  sprache_beobachten();
  scheitern = false;
  sprache_beobachten();
  sprache_beobachten();
  EXPECT_EQ(anmeldungen, 2);
  sprach_zuruecksetzen();
}

}  // namespace
}  // namespace quorvel::rechtsklick

namespace quorvel::rechtsklick {
namespace {

using namespace explorer_menue;

// A group named as written that the plan does not hold keeps none of its
// entries (and the sweep does not trip over the missing list).
TEST_F(ExplorerMenueTest, FegenMitGruppeAusserhalbDesPlans) {
  einschalten(basis(), opt());
  const std::string alt = layout::menue_pfad(W, "mov") + "\\shell\\01_mp4";
  ASSERT_TRUE(da(alt));
  EXPECT_EQ(veraltetes_entfernen(*reg_, W, plan({".mp3"}), {".mp3"}, {"mp3", "mov"}), 3);
  EXPECT_FALSE(da(alt));
  EXPECT_TRUE(da(layout::menue_pfad(W, "mp3") + "\\shell\\99_mehr"));
}

}  // namespace
}  // namespace quorvel::rechtsklick
