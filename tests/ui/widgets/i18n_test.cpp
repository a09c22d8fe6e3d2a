#include "ui/widgets/i18n.h"

#include <gtest/gtest.h>

#include "core/diktat_codes.h"

#include <nlohmann/json.hpp>

#include <QLocale>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "data_folders.h"
#include "platform/systemworte.h"
#include "test_files.h"

namespace quorvel::ui::i18n {
namespace {
namespace fs = std::filesystem;

const fs::path QUELLE = QUORVEL_TEST_SOURCE_ROOT;

class Kataloge : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::fresh_directory("locale");
    schreibe("en", R"({"gruss": "Hello {name}", "nur_en": "English", "leer_de": "Kept", "leer_en": "",
                       "zahl": "x={x}", "klammern": "{{a}} {n}", "fehlt": "{gibt_es_nicht} {n}"})");
    schreibe("de", R"({"gruss": "Hallo {name}", "leer_de": "", "nur_de": "Nur deutsch", "verschachtelt": {"a": "b"}})");
    schreibe("pt", R"({"gruss": "Olá {name}"})");
    schreibe("fr", R"({"gruss": "Bonjour {name}"})");
    _set_locale_dir_for_tests(dir_);
  }
  void TearDown() override { _set_locale_dir_for_tests(QUELLE / "assets" / "locale"); }
  void schreibe(const std::string& lang, const std::string& json) { testing::write_file(dir_ / (lang + ".json"), json); }

  fs::path dir_;
};

TEST_F(Kataloge, LookupFallsBackToEnglishThenToTheKey) {
  EXPECT_EQ(init("de"), "de");
  EXPECT_EQ(t("gruss"), "Hallo {name}");
  EXPECT_EQ(t("leer_de"), "Kept");
  EXPECT_EQ(t("nur_de"), "Nur deutsch");
  EXPECT_EQ(t("nur_en"), "English");
  EXPECT_EQ(t("verschachtelt"), "verschachtelt");
  EXPECT_EQ(t("gar.nicht.da"), "gar.nicht.da");
  EXPECT_EQ(t("key {n}", {{"n", std::int64_t{2}}}), "key 2");
  EXPECT_TRUE(hat("leer_en"));
  EXPECT_FALSE(hat("gar.nicht.da"));
  init("en");
  EXPECT_EQ(t("nur_de"), "nur_de");
}

// A text's variant for this system takes the text's place within its own
// catalogue; a language without the variant keeps its own text, not the
// English variant; variant keys are never looked up themselves.
TEST_F(Kataloge, TheSystemsVariantOfATextTakesItsPlaceWithinItsCatalogue) {
  const std::string v = std::string("@") + platform::TEXTVARIANTE;
  schreibe("en", R"({"gruss": "Hello", "ort": "Windows place", "ort)" + v + R"(": "System place", "nur": "Windows only",
                     "nur)" + v + R"(": "System only", "fremd@beos": "Be"})");
  schreibe("de", R"({"ort": "Windows-Ort", "ort)" + v + R"(": "Ort des Systems", "nur": "Nur Windows"})");
  init("en");
  EXPECT_EQ(t("ort"), "System place");
  EXPECT_EQ(t("nur"), "System only");
  EXPECT_EQ(t("gruss"), "Hello");
  EXPECT_FALSE(hat("ort" + v));
  EXPECT_FALSE(hat("fremd@beos"));
  EXPECT_FALSE(hat("fremd")) << "another system's variant stays out";
  init("de");
  EXPECT_EQ(t("ort"), "Ort des Systems");
  EXPECT_EQ(t("nur"), "Nur Windows") << "its own language, not the English variant";
}

TEST_F(Kataloge, LanguageChoice) {
  struct Fall {
    std::optional<std::string> bevorzugt;
    const char* erwartet;
  };
  const Fall faelle[] = {{"pt-BR", "pt"}, {"DE", "de"}, {"de_DE", "en"}, {"xx", "en"}, {"fr", "fr"}};
  for (const Fall& f : faelle) EXPECT_EQ(init(f.bevorzugt), f.erwartet) << f.bevorzugt.value_or("-");
  EXPECT_EQ(current(), "fr");
  EXPECT_EQ(available(), (std::vector<std::string>{"de", "en", "fr", "pt"}));
  // Without a preference the system's language decides.
  std::string system = system_lang();
  std::string erwartet = std::set<std::string>{"de", "en", "fr", "pt"}.count(system) ? system : "en";
  EXPECT_EQ(init(std::nullopt), erwartet);
  EXPECT_EQ(init(""), erwartet);
}

TEST_F(Kataloge, PlaceholdersAndDecimals) {
  init("de");
  EXPECT_EQ(t("zahl"), "x={x}");
  EXPECT_EQ(t("zahl", {{"x", 4.2}}), "x=4,20");
  EXPECT_EQ(t("zahl", {{"x", std::int64_t{4}}}), "x=4");
  EXPECT_EQ(t("klammern"), "{{a}} {n}");
  EXPECT_EQ(t("klammern", {{"n", std::int64_t{3}}, {"unbenutzt", "z"}}), "{a} 3");
  EXPECT_EQ(t("fehlt", {{"n", std::int64_t{3}}}), "{gibt_es_nicht} {n}");
  init("en");
  EXPECT_EQ(t("zahl", {{"x", 4.2}}), "x=4.20");
  EXPECT_EQ(t("zahl", {{"x", -0.005}}), "x=-0.01");
}

TEST(Fuellen, BraceRulesAndFormatSpecifications) {
  const Werte w{{"n", std::int64_t{7}}, {"s", std::string("ab")}, {"f", std::string("4,20")}};
  struct Fall {
    const char* text;
    std::optional<std::string> erwartet;
  };
  const Fall faelle[] = {
      {"{n}/{s}", "7/ab"},      {"{n:03d}", "007"},     {"{s:>4}", "  ab"},   {"{{}}", "{}"},
      {"{}", std::nullopt},     {"{0}", std::nullopt},  {"{n", std::nullopt}, {"n}", std::nullopt},
      {"{f:.1f}", std::nullopt}, {"{n:q}", std::nullopt}, {"{a.b}", std::nullopt},
  };
  for (const Fall& f : faelle) EXPECT_EQ(fuellen(f.text, w), f.erwartet) << f.text;
  // A decimal arrives as text: a numeric format directive on it fails.
  EXPECT_EQ(fuellen("{x:.1f}", {{"x", 4.2}}), std::nullopt);
  EXPECT_EQ(fuellen("{x:>6}", {{"x", 4.2}}, "de"), "  4,20");
}

TEST_F(Kataloge, BrokenCataloguesReadAsEmpty) {
  struct Fall {
    const char* name;
    std::string inhalt;
  };
  const Fall faelle[] = {{"array", R"(["a"])"},
                         {"bom", "\xEF\xBB\xBF{\"a\": \"b\"}"},
                         {"utf8", "{\"a\": \"\xC3\x28\"}"},
                         {"json", "{\"a\": "},
                         {"zahl", "3"}};
  for (const Fall& f : faelle) {
    schreibe(f.name, f.inhalt);
    EXPECT_TRUE(_read(f.name).empty()) << f.name;
  }
  EXPECT_TRUE(_read("nicht_da").empty());
  // A code never reaches a file outside the folder.
  testing::write_file(dir_.parent_path() / "aussen.json", R"({"a": "b"})");
  EXPECT_TRUE(_read("../aussen").empty());
  schreibe("en", R"(["x"])");
  load("en");
  EXPECT_EQ(t("gruss"), "gruss");
  EXPECT_FALSE(hat("gruss"));
}

TEST_F(Kataloge, WithoutAFolderOnlyEnglishAndKeys) {
  _set_locale_dir_for_tests(dir_ / "fehlt");
  EXPECT_EQ(available(), std::vector<std::string>{"en"});
  EXPECT_EQ(t("gruss"), "gruss");
  EXPECT_FALSE(hat("gruss"));
}

TEST_F(Kataloge, SwitchingCallsEveryListenerAgainAndSkipsAThrowingOne) {
  std::vector<std::string> gehoert;
  QObject context;
  on_change([&](const std::string& l) { gehoert.push_back("a" + l); }, &context);
  on_change([](const std::string&) { throw std::runtime_error("x"); }, &context);
  on_change([&](const std::string& l) { gehoert.push_back("c" + l); }, &context);
  set_language("de");
  schreibe("de", R"({"gruss": "Servus {name}"})");
  set_language("de");
  set_language("pt-BR");
  EXPECT_EQ(gehoert, (std::vector<std::string>{"ade", "cde", "ade", "cde", "apt", "cpt"}));
  EXPECT_EQ(current(), "pt");
  set_language("de");
  EXPECT_EQ(t("gruss"), "Servus {name}");
}

// Readers during switches see one whole catalogue or the other.
TEST_F(Kataloge, LookupDuringSwitchesSeesWholeCatalogues) {
  std::atomic<bool> ende{false};
  std::atomic<int> falsch{0};
  std::thread leser([&] {
    while (!ende) {
      std::string text = t("gruss", {{"name", "X"}});
      if (text != "Hallo X" && text != "Olá X" && text != "Hello X") ++falsch;
    }
  });
  for (int i = 0; i < 200; ++i) set_language(i % 2 ? "de" : "pt");
  ende = true;
  leser.join();
  EXPECT_EQ(falsch, 0);
}

// Every key the code and the QML name: the arguments of the translation
// calls and every other dotted literal (constants, tables of keys and
// fallbacks, QML labels), since those reach a lookup just as well, whatever
// area they belong to. Only file names, key prefixes the code completes, and
// the dotted names below, which are no keys, stay out; a new dotted name
// that is no key belongs in that list.
struct CodeTexte {
  std::vector<std::string> texte;
  CodeTexte() {
    for (const char* ordner : {"src", "qml"}) {
      for (const auto& e : fs::recursive_directory_iterator(QUELLE / ordner)) {
        auto ext = e.path().extension();
        if (ext == ".cpp" || ext == ".h" || ext == ".qml") texte.push_back(testing::read_file(e.path()));
      }
    }
  }
};

const CodeTexte& code_texte() {
  static const CodeTexte alle;
  return alle;
}

bool kein_schluessel(const std::string& name) {
  // A last part that is a file ending makes a file name.
  static const std::set<std::string> datei_endungen{"exe",  "json", "jsonl", "log", "txt",  "dll", "qml",
                                                    "bin",  "gif",  "png",   "ico", "wav",  "bmp", "tmp",
                                                    "sqlite", "onnx", "gguf", "qvv", "so",  "ok",
                                                    "cpp", "zip", "mp4", "m4a", "f32", "xml", "jpg", "moc"};
  // Areas of dotted names that are never keys: the program's QML modules
  // and log channels, D-Bus and desktop ids, sound-server and ONNX Runtime
  // properties, the uninstall window's own file keys (which map to keys).
  static const std::set<std::string> fremde_bereiche{"quorvel", "org", "device", "application", "session", "step", "ask"};
  static const std::set<std::string> namen{
      // places that log lines and failure records name
      "ablage.melder", "autostart.apply", "autostart.start", "wegwahl.apply", "engine.delete",
      "qml_vorwaermer.beenden", "parakeet.laufzeit", "sprachnotizen.dienst", "ui_qml.backend",
      "ui_qml.discord_settings", "ui.fehlerfenster", "dictation.guards", "dictation.correct",
      "ui_qml.bildschirm_vorschau", "ui_qml.sitzung_steuerung",
      // a session folder's lock and preview marker files, a closing line recognisers invent
      "sitzung.sperre", "vorschau.fehler", "amara.org",
      // a settings name, files without a known ending at their end
      "cleanup.sprosse", "geraet.id", "user.key", "sq.version", "current.alt", "current.neu", "lauf.json.neu",
      "libportaudio.so.2", "libcurl.so.4",
      // the converter workshop's log channel
      "konverter.ziele_tonwerk",
      // a transcription folder's run lock, the transcript search's index
      "abschrift.sperre", "suchindex.db",
      // the cloud speaker separation's upload name and host
      "ton.mp3", "api.openai.com",
      // a file system type of the mount table
      "fuse.sshfs",
      // the voice bot's file names and a model store's registry and layer kind
      "index.js", "registry.ollama.ai", "image.model", "memory.db",
      // the workshop OCR's log channel
      "tonwerk.ocr",
      // the session AI bridge's log channel, its result file's neighbour and its tool id
      "ui_qml.sitzung_ki_steuerung", "zusammenfassung.json.teil", "assistant.chat",
      // the library bridge's log channel
      "ui_qml.sitzung_bibliothek_steuerung",
      // the text follow-up's log channels
      "abschrift_weiter.daza", "abschrift_weiter.ablaeufe", "abschrift_weiter.dienst",
      // the stem of the voice-notes settings' numbered backups
      "einstellungen.kaputt",
      // the tool the follow-up names in its AI requests
      "assistant.chat",
      // the stem of the voice-notes settings' numbered backups, the older notes app's lock file
      "einstellungen.kaputt", "instanz.sperre",
      "assistant.chat",
      // the domains of the chat service's attachment hosts
      "discord.com", "discordapp.com", "discordapp.net",
      // the system font files the subtitle painter falls back on
      "segoeuib.ttf", "arialbd.ttf",
      // the translation model's tokeniser files
      "source.spm", "target.spm",
      // the Windows 11 menu handler's file, the right-click menu writers' lock file
      "explorer_befehl.ini", "rechtsklick.lock"};
  return datei_endungen.contains(name.substr(name.rfind('.') + 1)) || name.back() == '_' ||
         fremde_bereiche.contains(name.substr(0, name.find('.'))) || namen.contains(name);
}

std::set<std::string> schluessel_im_code() {
  const std::regex literal(R"re("([a-z][a-z0-9_]*(?:\.[a-z0-9_]+)+)")re");
  std::set<std::string> out;
  for (const std::string& text : code_texte().texte) {
    for (std::sregex_iterator it(text.begin(), text.end(), literal), ende; it != ende; ++it) {
      if (!kein_schluessel((*it)[1])) out.insert((*it)[1]);
    }
  }
  return out;
}

// The prefixes the code completes into keys ("set.pk.err." + a kind).
std::set<std::string> praefixe_im_code() {
  const std::regex praefix(R"re("([a-z][a-z0-9_]*(?:\.[a-z0-9_]+)*\.)"\s*\+)re");
  std::set<std::string> out;
  for (const std::string& text : code_texte().texte) {
    for (std::sregex_iterator it(text.begin(), text.end(), praefix), ende; it != ende; ++it) out.insert((*it)[1]);
  }
  return out;
}

TEST(KeyCheck, TellsKeysFromOtherDottedNames) {
  struct Fall {
    const char* name;
    bool schluessel;
  };
  const Fall faelle[] = {{"mic.pruef.ton", true},       {"fehlerziel.konto", true},  {"speicher.knapp.schritt", true},
                         {"konto.ok.signup", true},     {"config.json", false},      {"lauf.json.neu", false},
                         {"libportaudio.so.2", false},  {"quorvel.fenster", false},  {"zuhoeren.an_", false},
                         {"ablage.melder", false}};
  for (const Fall& f : faelle) EXPECT_EQ(!kein_schluessel(f.name), f.schluessel) << f.name;
}

std::set<std::string> platzhalter(const std::string& text) {
  std::set<std::string> out;
  const std::regex muster(R"(\{([A-Za-z_][A-Za-z0-9_]*)[^{}]*\})");
  for (std::sregex_iterator it(text.begin(), text.end(), muster), ende; it != ende; ++it) out.insert((*it)[1]);
  return out;
}

TEST(ShippedCatalogues, CoverEveryKeyWithTheEnglishPlaceholders) {
  const fs::path ordner = QUELLE / "assets" / "locale";
  nlohmann::json en = nlohmann::json::parse(testing::read_file(ordner / "en.json"));
  for (const std::string& key : schluessel_im_code()) EXPECT_TRUE(en.contains(key)) << key;
  for (const std::string& vorn : praefixe_im_code()) {
    EXPECT_TRUE(std::any_of(en.items().begin(), en.items().end(),
                            [&](const auto& e) { return e.key().rfind(vorn, 0) == 0; }))
        << vorn;
  }
  const std::set<std::string> sprachen{"ar", "de", "en", "es", "fr", "hi", "id", "it", "ja", "ko",
                                       "nl", "pl", "pt", "ru", "sv", "th", "tr", "uk", "vi", "zh"};
  std::set<std::string> gefunden;
  for (const auto& e : fs::directory_iterator(ordner)) gefunden.insert(e.path().stem().string());
  EXPECT_EQ(gefunden, sprachen);
  for (const std::string& lang : sprachen) {
    std::string bytes = testing::read_file(ordner / (lang + ".json"));
    ASSERT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0U) << lang;
    nlohmann::json cat = nlohmann::json::parse(bytes);
    ASSERT_TRUE(cat.is_object()) << lang;
    for (const auto& [key, text] : en.items()) {
      ASSERT_TRUE(cat.contains(key) && cat[key].is_string()) << lang << " " << key;
      EXPECT_EQ(platzhalter(cat[key].get<std::string>()), platzhalter(text.get<std::string>())) << lang << " " << key;
    }
    for (const auto& [key, text] : cat.items()) EXPECT_TRUE(text.is_string()) << lang << " " << key;
  }
}

// The catalogues' texts name Windows, its keys and its settings pages; this
// build shows each of them in its own desktop's words. Only the buttons to a
// Windows settings page, which this build does not show, have none.
TEST(ShippedCatalogues, EveryTextThatNamesWindowsHasThisDesktopsWords) {
  if (*platform::TEXTVARIANTE == '\0') GTEST_SKIP() << "a Windows build shows the texts as they are";
  const std::set<std::string> nicht_gezeigt{"onb.probe.windows", "mikro.seite.windows_ton",
                                            "mikro.regler.handlung.windows_ton"};
  const std::string endung = std::string("@") + platform::TEXTVARIANTE;
  const std::regex windows(R"(\bWindows\b)");
  const fs::path ordner = QUELLE / "assets" / "locale";
  std::size_t gesehen = 0;
  for (const auto& e : fs::directory_iterator(ordner)) {
    const std::string lang = e.path().stem().string();
    const nlohmann::json cat = nlohmann::json::parse(testing::read_file(e.path()));
    for (const auto& [key, text] : cat.items()) {
      if (key.find('@') != std::string::npos || !std::regex_search(text.get<std::string>(), windows)) continue;
      if (nicht_gezeigt.count(key)) continue;
      ++gesehen;
      ASSERT_TRUE(cat.contains(key + endung)) << lang << " " << key << ": " << text;
      const std::string variante = cat[key + endung].get<std::string>();
      EXPECT_FALSE(std::regex_search(variante, windows)) << lang << " " << key << ": " << variante;
      EXPECT_EQ(platzhalter(variante), platzhalter(text.get<std::string>())) << lang << " " << key;
    }
    for (const auto& [key, text] : cat.items()) {
      const auto at = key.find('@');
      if (at == std::string::npos) continue;
      EXPECT_TRUE(cat.contains(key.substr(0, at))) << lang << " " << key << " varies no text";
    }
  }
  EXPECT_GT(gesehen, 0u);
  // And the lookup shows them so.
  _set_locale_dir_for_tests(ordner);
  for (const char* lang : {"en", "de", "ar"}) {
    init(lang);
    for (const char* key : {"set.mic.default", "set.autostart.schalter", "look.bewegung.windows", "inject.weg.taste"}) {
      EXPECT_FALSE(std::regex_search(t(key), windows)) << lang << " " << key << ": " << t(key);
    }
  }
  init("en");
  EXPECT_EQ(t("set.autostart.schalter"), "Start when I sign in");
  EXPECT_EQ(t("mikro.regler.standard"), "System default");
}

// The pill's short sentences are looked up by code, so no literal key in
// the code names them: every ending code has its own, beside the general
// ones (the test above carries each English key into every language).
TEST(ShippedCatalogues, HaveAPillSentenceForEveryDictationCode) {
  nlohmann::json en = nlohmann::json::parse(testing::read_file(QUELLE / "assets" / "locale" / "en.json"));
  for (const char* key : {"diktat.pille.wiederholen", "diktat.pille.fehler", "diktat.pille.klicken"}) {
    EXPECT_TRUE(en.contains(key)) << key;
  }
  for (const auto& c : diktat_codes::CODES) {
    if (c.code == diktat_codes::OK) continue;
    EXPECT_TRUE(en.contains("diktat.pille." + std::string(c.code))) << c.code;
  }
}

}  // namespace
}  // namespace quorvel::ui::i18n
