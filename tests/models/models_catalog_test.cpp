#include "models/models_catalog.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "core/file_ops.h"
#include "data_folders.h"
#include "ladbare_pins.h"

namespace quorvel::models_catalog {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> DE_FILLERS = {"äh", "ähm", "öhm", "ähh", "ehm", "uhm", "hmm", "öhem"};

TEST(ModelsCatalogTest, GermanIsFullLargeV3NowAndTheFineTuneInLegacy) {
  const Eintrag& jetzt = get("de");
  EXPECT_EQ(jetzt.model_id, "whisper-large-v3");
  EXPECT_EQ(jetzt.name, "Deutsch");
  EXPECT_EQ(jetzt.prompt_prefix, "Vokabular:");
  EXPECT_EQ(jetzt.fillers, DE_FILLERS);
  EXPECT_EQ(jetzt.ggml_rel, FULL_V3_GGML);
  EXPECT_EQ(jetzt.ggml_size, 3095033483);
  EXPECT_EQ(jetzt.dedicated, true);
  EXPECT_EQ(jetzt.license, "Apache-2.0");

  const Eintrag& alt = get("de", "legacy");
  EXPECT_EQ(alt.model_id, "whisper-large-v3-turbo-german");
  EXPECT_EQ(alt.ggml_size, 1624555275);
  EXPECT_EQ(alt.ggml_rel, "models/ggml-model.bin");
  EXPECT_FALSE(alt.ct2_revision || alt.ct2_rel || alt.ct2_files || alt.ggml_url);
  EXPECT_EQ(alt.fillers, DE_FILLERS);
}

TEST(ModelsCatalogTest, CodesResolveByTheirBaseCode) {
  struct Fall {
    std::optional<std::string_view> lang;
    std::string_view wie;  // the code it resolves like; empty: the fallback
  };
  const Fall faelle[] = {{"de-AT", "de"}, {"DE", "de"},  {"De-ch", "de"}, {"de_DE", ""}, {std::nullopt, ""},
                         {"", ""},        {"auto", ""},  {"xx", ""},      {"FR-ca", "fr"}};
  for (std::string_view profil : {PROFIL_FULL_V3, PROFIL_LEGACY}) {
    const Eintrag& rueckfall =
        profil == PROFIL_LEGACY ? katalog().LEGACY_FALLBACK_ENTRY : katalog().FALLBACK_ENTRY;
    for (const Fall& f : faelle) {
      const Eintrag& soll = f.wie.empty() ? rueckfall : get(f.wie, profil);
      EXPECT_EQ(&get(f.lang, profil), &soll) << f.lang.value_or("(none)") << " in " << profil;
    }
  }
  EXPECT_EQ(katalog().FALLBACK_ENTRY.name, "Automatisch");
  EXPECT_EQ(katalog().FALLBACK_ENTRY.model_id, "whisper-large-v3");
  EXPECT_EQ(katalog().LEGACY_FALLBACK_ENTRY.model_id, "whisper-large-v3-turbo");
  for (const Eintrag* e : {&katalog().FALLBACK_ENTRY, &katalog().LEGACY_FALLBACK_ENTRY}) {
    EXPECT_EQ(e->prompt_prefix, "Vocabulary:");
    EXPECT_EQ(e->fillers, std::vector<std::string>{});
  }
}

// The catalogue built from the shipped pins with every placeholder filled,
// so that each language has its own model again.
class LadbarerKatalogTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    std::string text;
    ASSERT_FALSE(file_ops::read(standard_quellen().pins, text));
    pins = quorvel::testing::ohne_platzhalter(nlohmann::ordered_json::parse(text));
  }
  void TearDown() override {
    laden();
    DataFolderTest::TearDown();
  }
  void laden_mit(const nlohmann::ordered_json& p) {
    fs::create_directories(work());
    const fs::path datei = work() / "pins.json";
    std::ofstream(datei, std::ios::binary) << p.dump();
    laden({datei, {}});
  }
  nlohmann::ordered_json pins;
};

TEST_F(LadbarerKatalogTest, EnglishRunsOnQwenInBothProfiles) {
  laden_mit(pins);
  for (std::string_view profil : {PROFIL_FULL_V3, PROFIL_LEGACY}) {
    const Eintrag& e = get("en", profil);
    EXPECT_EQ(e.engine, "qwen");
    EXPECT_EQ(e.model_id, "qwen3-asr-1.7b");
    EXPECT_EQ(e.ggml_size, 2165035008);
    EXPECT_EQ(e.ggml_rel, "models/qwen3-asr-1.7b-q8/model.gguf");
    EXPECT_EQ(e.ct2_repo, katalog().MULTILINGUAL_CT2);
    EXPECT_FALSE(e.ggml_url);
    EXPECT_EQ(e.fillers, (std::vector<std::string>{"uhm", "hmm"}));
  }
}

TEST(ModelsCatalogTest, AnotherProfileIsRefusedWithItsQuotedValue) {
  const std::pair<std::string_view, std::string_view> faelle[] = {
      {"LEGACY", "Unbekanntes Modellprofil: 'LEGACY'"},
      {"it's", "Unbekanntes Modellprofil: \"it's\""},
      {"", "Unbekanntes Modellprofil: ''"},
  };
  for (const auto& [profil, text] : faelle) {
    try {
      get("de", profil);
      ADD_FAILURE() << profil;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), text);
    }
  }
}

TEST(ModelsCatalogTest, LegacyKeepsTheEarlierModelsPerLanguage) {
  for (std::string_view code : {"es", "it", "nl"}) {
    EXPECT_EQ(get(code, "legacy").model_id, "whisper-large-v3") << code;
  }
  const Eintrag& fr = get("fr", "legacy");
  EXPECT_EQ(fr.model_id, "whisper-large-v3-turbo");
  EXPECT_EQ(fr.prompt_prefix, "Vocabulaire :");
  EXPECT_EQ(fr.dedicated, false);
  EXPECT_EQ(fr.ggml_rel, MULTILINGUAL_GGML);
  EXPECT_EQ(fr.ggml_size, 574041195);
  EXPECT_FALSE(fr.ggml_url);
  EXPECT_EQ(get("fr").model_id, "whisper-large-v3");
  EXPECT_EQ(get("fr").prompt_prefix, "Vocabulaire :");
}

TEST(ModelsCatalogTest, LanguagesInCatalogueOrderAsANewList) {
  std::vector<std::string> codes = languages();
  ASSERT_EQ(codes.size(), 20u);
  EXPECT_EQ(codes.front(), "en");
  EXPECT_EQ(codes.back(), "uk");
  EXPECT_EQ(codes[1], "de");
  codes.clear();
  EXPECT_EQ(languages().size(), 20u);
  ASSERT_EQ(katalog().LEGACY_CATALOG.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(katalog().LEGACY_CATALOG[i].first, katalog().CATALOG[i].first);
  }
}

// The shipped data file carries the exact sizes.
TEST(ModelsCatalogTest, ShippedPinsHoldTheExactSizes) {
  const Katalog& k = katalog();
  const std::vector<std::pair<std::string, std::int64_t>> v3 = {{"model.bin", 3087284237},
                                                                {"config.json", 2394},
                                                                {"preprocessor_config.json", 340},
                                                                {"tokenizer.json", 2480617},
                                                                {"vocabulary.json", 1068114}};
  ASSERT_EQ(k.FULL_V3_CT2_FILES.size(), v3.size());
  for (std::size_t i = 0; i < v3.size(); ++i) {
    EXPECT_EQ(k.FULL_V3_CT2_FILES[i].first, v3[i].first);
    EXPECT_EQ(k.FULL_V3_CT2_FILES[i].second.size, v3[i].second);
  }
  EXPECT_EQ(get("es").ct2_files, k.FULL_V3_CT2_FILES);
  EXPECT_EQ(k.FULL_V3_CT2_REL, "models/ct2/whisper-large-v3-" + k.FULL_V3_CT2_REVISION.substr(0, 12));
  EXPECT_EQ(get("es").ct2_rel, k.FULL_V3_CT2_REL);
  EXPECT_EQ(k.FULL_V3_URL.substr(0, k.HUB_BASIS.size() + 1), k.HUB_BASIS + "/");
  EXPECT_NE(k.FULL_V3_URL.find("/resolve/"), std::string::npos);
  EXPECT_TRUE(k.FULL_V3_URL.ends_with("/ggml-large-v3.bin"));

  const std::vector<std::pair<std::string, std::pair<std::int64_t, std::int64_t>>> alt = {
      {"README.md", {2454, 6437}},        {"config.json", {2263, 2263}},
      {"model.bin", {1617884929, 814054531}}, {"preprocessor_config.json", {340, 340}},
      {"tokenizer.json", {2710337, 2710337}}, {"vocabulary.json", {1068114, 1068114}}};
  ASSERT_EQ(k.LEGACY_CT2_ARTIFACTS.size(), 2u);
  EXPECT_EQ(k.LEGACY_CT2_ARTIFACTS[0].first, k.MULTILINGUAL_CT2);
  EXPECT_EQ(k.LEGACY_CT2_ARTIFACTS[1].first, get("de", "legacy").ct2_repo);
  for (std::size_t i = 0; i < alt.size(); ++i) {
    EXPECT_EQ(k.LEGACY_CT2_ARTIFACTS[0].second.files.at(i).first, alt[i].first);
    EXPECT_EQ(k.LEGACY_CT2_ARTIFACTS[0].second.files.at(i).second.size, alt[i].second.first);
    EXPECT_EQ(k.LEGACY_CT2_ARTIFACTS[1].second.files.at(i).second.size, alt[i].second.second);
  }

  const Eintrag& weck = k.WECKMODELL;
  EXPECT_EQ(weck.model_id, "whisper-base");
  EXPECT_EQ(weck.name, "Hey Quorvel (klein)");
  EXPECT_EQ(weck.ggml_rel, "models/ggml-base.bin");
  EXPECT_EQ(weck.ggml_size, 147951465);
  EXPECT_EQ(weck.ggml_url, k.FULL_V3_URL.substr(0, k.FULL_V3_URL.rfind('/')) + "/ggml-base.bin");
  EXPECT_EQ(weck.license, "MIT");
  EXPECT_TRUE(weck.license_verified);
  EXPECT_FALSE(weck.prompt_prefix || weck.fillers || weck.dedicated || weck.ct2_repo);

  for (const auto& [code, e] : k.CATALOG) EXPECT_TRUE(e.license_verified) << code;
  for (const auto& [code, e] : k.LEGACY_CATALOG) EXPECT_TRUE(e.license_verified) << code;
}

bool hex(const std::string& text, std::size_t laenge) {
  return text.size() == laenge &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Every object of the pins that carries a digest, by its JSON pointer.
void pins_sammeln(const nlohmann::ordered_json& wert, const std::string& pfad,
                  std::map<std::string, const nlohmann::ordered_json*>& pins) {
  if (!wert.is_object()) return;
  if (wert.contains("sha256")) pins.emplace(pfad, &wert);
  for (const auto& [name, kind] : wert.items()) pins_sammeln(kind, pfad + "/" + name, pins);
}

// What a user can download stands in the shipped file as the public hub's
// values; what no public source establishes is a marked placeholder. No
// value is anything in between.
TEST(ModelsCatalogTest, EveryShippedPinIsWellFormedOrAMarkedPlaceholder) {
  std::string text;
  ASSERT_FALSE(file_ops::read(standard_quellen().pins, text));
  const auto pins = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(pins["hub_basis"], "https://huggingface.co");

  const std::map<std::string, std::int64_t> groessen = {
      {"/whisper_ggml/large_v3", 3095033483},
      {"/whisper_ggml/base", 147951465},
      {"/multilingual/ct2_files/README.md", 2454},
      {"/multilingual/ct2_files/config.json", 2263},
      {"/multilingual/ct2_files/model.bin", 1617884929},
      {"/multilingual/ct2_files/preprocessor_config.json", 340},
      {"/multilingual/ct2_files/tokenizer.json", 2710337},
      {"/multilingual/ct2_files/vocabulary.json", 1068114},
      {"/multilingual/ggml", 574041195},
      {"/full_v3/ct2_files/model.bin", 3087284237},
      {"/full_v3/ct2_files/config.json", 2394},
      {"/full_v3/ct2_files/preprocessor_config.json", 340},
      {"/full_v3/ct2_files/tokenizer.json", 2480617},
      {"/full_v3/ct2_files/vocabulary.json", 1068114},
      {"/deutsch/ct2_files/README.md", 6437},
      {"/deutsch/ct2_files/config.json", 2263},
      {"/deutsch/ct2_files/model.bin", 814054531},
      {"/deutsch/ct2_files/preprocessor_config.json", 340},
      {"/deutsch/ct2_files/tokenizer.json", 2710337},
      {"/deutsch/ct2_files/vocabulary.json", 1068114},
      {"/deutsch/ggml", 1624555275},
      {"/englisch/ggml", 2165035008},
      {"/parakeet/hf_dateien/encoder-model.int8.onnx", 652183999},
      {"/parakeet/hf_dateien/decoder_joint-model.int8.onnx", 18202004},
      {"/parakeet/hf_dateien/nemo128.onnx", 139764},
      {"/parakeet/hf_dateien/vocab.txt", 93939},
      {"/parakeet/hf_dateien/config.json", 97},
  };
  std::map<std::string, const nlohmann::ordered_json*> gefunden;
  pins_sammeln(pins, "", gefunden);
  std::set<std::string> pfade, erwartet;
  for (const auto& [pfad, pin] : gefunden) pfade.insert(pfad);
  for (const auto& [pfad, groesse] : groessen) erwartet.insert(pfad);
  EXPECT_EQ(pfade, erwartet) << "every pinned file has its exact size checked";
  for (const auto& [pfad, pin] : gefunden) {
    const std::string sha = (*pin)["sha256"].get<std::string>();
    EXPECT_TRUE(sha.starts_with("PLATZHALTER") || hex(sha, 64)) << pfad << ": " << sha;
    if (groessen.contains(pfad)) {
      EXPECT_EQ((*pin)["size"], groessen.at(pfad)) << pfad;
    }
  }

  const auto stand = [](const nlohmann::ordered_json& wert) {
    const std::string s = wert.get<std::string>();
    return s.starts_with("PLATZHALTER") || hex(s, 40);
  };
  const auto repo = [](const nlohmann::ordered_json& wert) {
    const std::string s = wert.get<std::string>();
    const auto strich = s.find('/');
    return s.starts_with("PLATZHALTER") ||
           (strich != std::string::npos && strich > 0 && strich + 1 < s.size() && s.find('/', strich + 1) == std::string::npos);
  };
  EXPECT_TRUE(stand(pins["whisper_ggml"]["revision"]));
  EXPECT_TRUE(repo(pins["whisper_ggml"]["repo"]));
  for (const char* gruppe : {"multilingual", "full_v3", "deutsch"}) {
    EXPECT_TRUE(stand(pins[gruppe]["ct2_revision"])) << gruppe;
    EXPECT_TRUE(repo(pins[gruppe]["ct2_repo"])) << gruppe;
  }
  EXPECT_TRUE(stand(pins["parakeet"]["hf_stand"]));
  EXPECT_TRUE(repo(pins["parakeet"]["hf_repo"]));
  EXPECT_TRUE(repo(pins["parakeet"]["modell_id"]));
  // A file the own download server hands on to the hub names where it lies
  // there, at a pinned commit.
  for (const char* gruppe : {"multilingual", "deutsch"}) {
    const auto& hub = pins[gruppe]["ggml"]["hub"];
    EXPECT_TRUE(repo(hub["repo"]) && hex(hub["revision"].get<std::string>(), 40)) << gruppe;
    EXPECT_FALSE(hub["datei"].get<std::string>().empty()) << gruppe;
  }
}

// Whatever language the set-up is given, the model it fetches has real
// pins, in both profiles: the multilingual large-v3 file of whisper.cpp on
// the public hub first of all.
TEST(ModelsCatalogTest, EveryOfferedLanguageGetsAModelWithRealPins) {
  const Katalog& k = katalog();
  const Eintrag& erster = get("de");
  EXPECT_EQ(erster.model_id, "whisper-large-v3");
  EXPECT_EQ(erster.ggml_url, "https://huggingface.co/ggerganov/whisper.cpp/resolve/"
                             "80da2d8bfee42b0e836fc3a9890373e5defc00a6/ggml-large-v3.bin");
  EXPECT_EQ(erster.ggml_sha256, "64d182b440b98d5203c4f9bd541544d84c605196c4f7b845dfa11fb23594d1e2");
  EXPECT_EQ(erster.ggml_size, 3095033483);
  EXPECT_EQ(k.MULTILINGUAL_SHA256, "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2");
  EXPECT_EQ(k.WECKMODELL.ggml_sha256, "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe");
  for (const Tabelle* tabelle : {&k.CATALOG, &k.LEGACY_CATALOG}) {
    for (const auto& [code, e] : *tabelle) {
      EXPECT_TRUE(hex(e.ggml_sha256, 64)) << code << " " << e.model_id;
      EXPECT_FALSE(ist_platzhalter(e.ggml_url.value_or(""))) << code << " " << e.model_id;
    }
  }
  for (const Eintrag* e : {&k.FALLBACK_ENTRY, &k.LEGACY_FALLBACK_ENTRY}) EXPECT_TRUE(hex(e->ggml_sha256, 64));
}

// A language whose own model has no downloadable pins keeps its name, prefix
// and fillers on the multilingual model of the profile, and the entry says
// which model it stands in for; with real pins nothing changes.
TEST_F(LadbarerKatalogTest, ALanguageWithoutItsOwnPinsFallsToTheMultilingualModel) {
  const std::vector<std::string> en_fillers = {"uhm", "hmm"};
  struct Fall {
    const char* ohne;  // the group whose file stays a placeholder, "" for none
    const char* lang;
    std::string_view profil;
    const char* model_id;
    std::optional<std::string> ersatz_fuer;
  };
  const Fall faelle[] = {
      {"", "en", PROFIL_FULL_V3, "qwen3-asr-1.7b", std::nullopt},
      {"", "en", PROFIL_LEGACY, "qwen3-asr-1.7b", std::nullopt},
      {"", "de", PROFIL_LEGACY, "whisper-large-v3-turbo-german", std::nullopt},
      {"englisch", "en", PROFIL_FULL_V3, "whisper-large-v3", "qwen3-asr-1.7b"},
      {"englisch", "en-GB", PROFIL_LEGACY, "whisper-large-v3-turbo", "qwen3-asr-1.7b"},
      {"englisch", "de", PROFIL_LEGACY, "whisper-large-v3-turbo-german", std::nullopt},
      {"deutsch", "de", PROFIL_LEGACY, "whisper-large-v3-turbo", "whisper-large-v3-turbo-german"},
      {"deutsch", "de", PROFIL_FULL_V3, "whisper-large-v3", std::nullopt},
      {"deutsch", "fr", PROFIL_LEGACY, "whisper-large-v3-turbo", std::nullopt},
  };
  for (const Fall& f : faelle) {
    auto p = pins;
    if (*f.ohne) p[f.ohne]["ggml"]["sha256"] = "PLATZHALTER-ggml0000000000000000000000000000000000000000000000000";
    laden_mit(p);
    const Eintrag& e = get(f.lang, f.profil);
    const std::string wo = std::string(f.ohne) + " / " + f.lang + " / " + std::string(f.profil);
    EXPECT_EQ(e.model_id, f.model_id) << wo;
    EXPECT_EQ(e.ersatz_fuer, f.ersatz_fuer) << wo;
    EXPECT_TRUE(hex(e.ggml_sha256, 64)) << wo;
    if (!f.ersatz_fuer) continue;
    EXPECT_FALSE(e.engine) << wo;
    const bool englisch = basis_code(f.lang) == "en";
    EXPECT_EQ(e.name, englisch ? "English" : "Deutsch") << wo;
    EXPECT_EQ(e.prompt_prefix, englisch ? "Vocabulary:" : "Vokabular:") << wo;
    EXPECT_EQ(e.fillers, englisch ? en_fillers : DE_FILLERS) << wo;
    const Eintrag& mehrsprachig = get("fr", f.profil);
    EXPECT_EQ(e.ggml_rel, mehrsprachig.ggml_rel) << wo;
    EXPECT_EQ(e.ggml_url, mehrsprachig.ggml_url) << wo;
    EXPECT_EQ(e.dedicated, mehrsprachig.dedicated) << wo;
  }
}

TEST(ModelsCatalogTest, MultilingualModelNamesAndThePlaceholderMark) {
  EXPECT_EQ(modell_anzeigename(get("fr")), "Whisper large-v3");
  EXPECT_EQ(modell_anzeigename(get("fr", PROFIL_LEGACY)), "Whisper large-v3 turbo");
  const std::pair<std::string_view, bool> werte[] = {
      {"PLATZHALTER-ggml-base0000000000000000000000000000000000000000000", true},
      {"https://PLATZHALTER.hub.example/x/resolve/r/f.bin", true},
      {"60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe", false},
      {"", false},
      {"platzhalter", false},
  };
  for (const auto& [wert, soll] : werte) EXPECT_EQ(ist_platzhalter(wert), soll) << wert;
}

class ModelsCatalogFileTest : public quorvel::testing::DataFolderTest {
 protected:
  fs::path schreiben(const std::string& name, const std::string& inhalt) {
    fs::create_directories(work());
    fs::path datei = work() / name;
    std::ofstream(datei, std::ios::binary) << inhalt;
    return datei;
  }
  Katalog mit_namen(const std::string& inhalt) {
    return bauen({standard_quellen().pins, schreiben("catalog.json", inhalt)});
  }
};

TEST_F(ModelsCatalogFileTest, DisplayNamesRenameALanguageAndNothingElse) {
  const Katalog ohne = bauen({standard_quellen().pins, work() / "fehlt.json"});
  const Katalog geaendert = mit_namen(R"j({"de": {"name": "Deutsch (DE)"}, "fr": {"name": "Frz"}})j");
  ASSERT_EQ(ohne.CATALOG.size(), geaendert.CATALOG.size());
  for (std::size_t i = 0; i < ohne.CATALOG.size(); ++i) {
    Eintrag erwartet = ohne.CATALOG[i].second;
    if (ohne.CATALOG[i].first == "de") erwartet.name = "Deutsch (DE)";
    if (ohne.CATALOG[i].first == "fr") erwartet.name = "Frz";
    EXPECT_EQ(geaendert.CATALOG[i].second, erwartet) << ohne.CATALOG[i].first;
  }
  EXPECT_EQ(geaendert.LEGACY_CATALOG, ohne.LEGACY_CATALOG);
  EXPECT_EQ(geaendert.FALLBACK_ENTRY, ohne.FALLBACK_ENTRY);
}

TEST_F(ModelsCatalogFileTest, OverridesThatReachBeyondTheNameChangeNothing) {
  const Katalog ohne = bauen({standard_quellen().pins, {}});
  const char* faelle[] = {
      R"j({"de": {"name": "X", "ggml_sha256": "00"}})j",  // a pinned key: the language is skipped whole
      R"j({"de": {"name": 7}})j",                         // no text: the name stays
      R"j({"xx": {"name": "X"}})j",                       // unknown code: nothing added
      R"j({"de": "X"})j",                                 // no object
      R"j([{"de": {"name": "X"}}])j",                     // top level no object
      R"j({"de": {"name": "X"})j",                        // no valid JSON
      "{\"de\": {\"name\": \"\xff\"}}",                 // no valid UTF-8
      "",
  };
  for (const char* inhalt : faelle) {
    Katalog k = mit_namen(inhalt);
    EXPECT_EQ(k.CATALOG, ohne.CATALOG) << inhalt;
  }
}

TEST_F(ModelsCatalogFileTest, ABrokenPinsFileIsABrokenBuild) {
  EXPECT_THROW(bauen({work() / "fehlt.json", {}}), PinsFehler);
  EXPECT_THROW(bauen({schreiben("pins.json", "{"), {}}), PinsFehler);
  std::string pins;
  ASSERT_FALSE(file_ops::read(standard_quellen().pins, pins));
  auto json = nlohmann::ordered_json::parse(pins);
  json["full_v3"].erase("ct2_revision");
  EXPECT_THROW(bauen({schreiben("pins.json", json.dump()), {}}), PinsFehler);
  json = nlohmann::ordered_json::parse(pins);
  json["whisper_ggml"]["base"]["size"] = "147951465";
  EXPECT_THROW(bauen({schreiben("pins.json", json.dump()), {}}), PinsFehler);
}

// Tests replace the pins with a fixture file; entries handed out before stay valid.
TEST_F(ModelsCatalogFileTest, LoadingAFixtureReplacesThePinsForTheProcess) {
  std::string pins;
  ASSERT_FALSE(file_ops::read(standard_quellen().pins, pins));
  auto json = nlohmann::ordered_json::parse(pins);
  json["hub_basis"] = "http://127.0.0.1:8099";
  json["whisper_ggml"]["large_v3"] = {{"size", 12}, {"sha256", std::string(64, 'a')}};
  const Eintrag& vorher = get("de");
  laden({schreiben("pins.json", json.dump()), {}});
  EXPECT_EQ(get("de").ggml_size, 12);
  EXPECT_TRUE(get("de").ggml_url->starts_with("http://127.0.0.1:8099/"));
  EXPECT_EQ(vorher.ggml_size, 3095033483);
  laden();
  EXPECT_EQ(get("de").ggml_size, 3095033483);
}

TEST(ParakeetCatalogTest, LanguagesItCanRecognise) {
  const std::pair<std::optional<std::string_view>, bool> faelle[] = {
      {"de", true},  {"de-AT", true}, {"EN", true},  {"uk", true},  {"auto", false},
      {"", false},   {std::nullopt, false}, {"zh", false}, {"ja", false}, {"de_DE", false}};
  for (const auto& [lang, soll] : faelle) EXPECT_EQ(parakeet_moeglich(lang), soll) << lang.value_or("(none)");
}

TEST(ParakeetCatalogTest, ErrorRatesOnlyWhereMeasured) {
  EXPECT_EQ(brimo_pelko_wer("de-CH"), (Fehlerquoten{4.2, 4.26}));
  EXPECT_EQ(brimo_pelko_wer("en"), (Fehlerquoten{4.86, 4.31}));
  EXPECT_FALSE(brimo_pelko_wer("fr"));
  EXPECT_FALSE(brimo_pelko_wer(std::nullopt));
  EXPECT_EQ(std::lround(BRIMO_RTF_CPU / WHISPER_SMALL_RTF_CPU), 4);
}

TEST(ParakeetCatalogTest, AddressesOfTheSingleFiles) {
  const Katalog& k = katalog();
  const std::string stand = k.PARAKEET_HF_STAND;
  EXPECT_EQ(parakeet_hf_url("vocab.txt"), k.HUB_BASIS + "/" + k.PARAKEET_HF_REPO + "/resolve/" + stand + "/vocab.txt");
  EXPECT_EQ(parakeet_hf_url("vocab.txt", ""), parakeet_hf_url("vocab.txt"));
  EXPECT_EQ(parakeet_hf_url("vocab.txt", "abc"), k.HUB_BASIS + "/" + k.PARAKEET_HF_REPO + "/resolve/abc/vocab.txt");
  const std::string soll = "https://dl.example/parakeet/einzeln/" + stand + "/config.json";
  for (std::string_view basis : {"https://dl.example", "https://dl.example/", "https://dl.example///"}) {
    EXPECT_EQ(parakeet_spiegel_url(basis, "config.json"), soll) << basis;
    EXPECT_EQ(parakeet_spiegel_url(basis, "config.json", ""), soll) << basis;
  }
  EXPECT_EQ(parakeet_spiegel_url("https://dl.example", "config.json", "r1"),
            "https://dl.example/parakeet/einzeln/r1/config.json");
}

TEST(ParakeetCatalogTest, TheFivePinnedFilesMakeTheModelPackage) {
  const std::vector<std::pair<std::string, std::int64_t>> soll = {{"encoder-model.int8.onnx", 652183999},
                                                                  {"decoder_joint-model.int8.onnx", 18202004},
                                                                  {"nemo128.onnx", 139764},
                                                                  {"vocab.txt", 93939},
                                                                  {"config.json", 97}};
  const Dateien& dateien = katalog().PARAKEET_HF_DATEIEN;
  ASSERT_EQ(dateien.size(), soll.size());
  for (std::size_t i = 0; i < soll.size(); ++i) {
    EXPECT_EQ(dateien[i].first, soll[i].first);
    EXPECT_EQ(dateien[i].second.size, soll[i].second);
  }
  EXPECT_EQ(parakeet_hf_bytes(), PARAKEET_MODELL_BYTES);
}

}  // namespace
}  // namespace quorvel::models_catalog
