#include "models/models_catalog.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "core/file_ops.h"
#include "data_folders.h"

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

TEST(ModelsCatalogTest, EnglishRunsOnQwenInBothProfiles) {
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

// The shipped data file carries the exact sizes, and every value that only
// the real release can fill in is marked as a placeholder.
TEST(ModelsCatalogTest, ShippedPinsHoldTheExactSizesAndMarkedPlaceholders) {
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
  for (const std::string& wert : {k.FULL_V3_SHA256, k.MULTILINGUAL_SHA256, k.FULL_V3_CT2_REVISION, k.FULL_V3_CT2,
                                  k.HUB_BASIS, weck.ggml_sha256, k.PARAKEET_HF_STAND, k.PARAKEET_LIZENZ_URL}) {
    EXPECT_NE(wert.find("PLATZHALTER"), std::string::npos) << wert;
  }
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
