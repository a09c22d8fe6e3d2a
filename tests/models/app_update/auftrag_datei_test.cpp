#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data_folders.h"
#include "core/atomic_file.h"
#include "core/config.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "update/app_update/app_update.h"
#include "models/models_catalog.h"

namespace quorvel::app_update {
namespace {

const std::string ID = "0123456789abcdef0123456789abcdef";

class JobStoreTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    pfad = work() / "tief" / "app-update.json";
    store = std::make_unique<JobStore>(pfad);
  }
  void TearDown() override {
    atomic_file::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  void roh_schreiben(const std::string& text) {
    std::filesystem::create_directories(pfad.parent_path());
    atomic_file::replace_or_throw(pfad, text);
  }
  std::string roh_lesen() {
    std::string text;
    EXPECT_FALSE(file_ops::read(pfad, text));
    return text;
  }
  std::vector<std::string> namen() {
    std::vector<std::string> aus;
    for (const auto& e : std::filesystem::directory_iterator(pfad.parent_path())) aus.push_back(e.path().filename());
    return aus;
  }
  static Json gueltig() {
    return {{"schema", 1}, {"id", ID}, {"version", "1.0.50"}, {"includes_pelko", false}};
  }

  std::filesystem::path pfad;
  std::unique_ptr<JobStore> store;
};

TEST_F(JobStoreTest, TheDefaultPathLiesInTheLocalDataFolder) {
  EXPECT_EQ(JobStore().path, localappdata() / "Quorvel" / "app-update.json");
  EXPECT_EQ(job_path(), localappdata() / "Quorvel" / "app-update.json");
}

TEST_F(JobStoreTest, OnlyAValidRecordReadsAsAJob) {
  EXPECT_EQ(store->read(), Json::object()) << "no file";
  struct Fall {
    const char* name;
    std::string text;
  };
  const auto mit = [](const char* key, const Json& wert) {
    Json r = gueltig();
    if (wert.is_discarded()) {
      r.erase(key);
    } else {
      r[key] = wert;
    }
    return r.dump();
  };
  const Json weg = Json(Json::value_t::discarded);
  const std::vector<Fall> ungueltig = {
      {"schema 2", mit("schema", 2)},
      {"schema as text", mit("schema", "1")},
      {"no schema", mit("schema", weg)},
      {"id of 31", mit("id", ID.substr(1))},
      {"id of 33", mit("id", ID + "0")},
      {"upper-case id", mit("id", "0123456789ABCDEF0123456789abcdef")},
      {"id as number", mit("id", 12)},
      {"version 1.0", mit("version", "1.0")},
      {"version v1.0.50", mit("version", "v1.0.50")},
      {"no version", mit("version", weg)},
      {"includes_pelko 1", mit("includes_pelko", 1)},
      {"includes_pelko text", mit("includes_pelko", "true")},
      {"no includes_pelko", mit("includes_pelko", weg)},
      {"array", "[" + gueltig().dump() + "]"},
      {"bare number", "1"},
      {"no JSON", "{\"schema\": 1,"},
      {"byte-order mark", "\xEF\xBB\xBF" + gueltig().dump()},
      {"no UTF-8", "{\"schema\": 1, \"id\": \"" + ID + "\", \"version\": \"1.0.50-\xFF\", \"includes_pelko\": false}"},
  };
  for (const Fall& f : ungueltig) {
    roh_schreiben(f.text);
    EXPECT_EQ(store->read(), Json::object()) << f.name;
  }
  Json mehr = gueltig();
  mehr["was_neues"] = Json{{"a", {1, "b"}}};
  mehr["phase"] = "restart";
  roh_schreiben(mehr.dump());
  EXPECT_EQ(store->read(), mehr) << "unknown keys stay";
}

TEST_F(JobStoreTest, AWriteLeavesOneFileInTheFixedTextForm) {
  Json r = {{"schema", 1},          {"id", ID},          {"version", "1.0.60-beta"}, {"upgrade", "whisper-large-v3-v1"},
            {"fingerprint", "ff"}, {"includes_pelko", true}, {"phase", "Über"}};
  store->write(r);
  EXPECT_EQ(roh_lesen(),
            "{\"fingerprint\": \"ff\", \"id\": \"" + ID +
                "\", \"includes_pelko\": true, \"phase\": \"Über\", \"schema\": 1, \"upgrade\": "
                "\"whisper-large-v3-v1\", \"version\": \"1.0.60-beta\"}");
  EXPECT_EQ(namen(), std::vector<std::string>{"app-update.json"});
  EXPECT_TRUE(json_text::equal_ignoring_order(store->read(), r));

  store->write(Json::object());
  EXPECT_EQ(roh_lesen(), "{}") << "the empty record is confirmed";
  EXPECT_EQ(store->read(), Json::object());
}

TEST_F(JobStoreTest, AnIncompleteRecordIsWrittenButNotConfirmed) {
  store->write(gueltig());
  Json ohne = gueltig();
  ohne.erase("includes_pelko");
  try {
    store->write(ohne);
    FAIL() << "confirmed";
  } catch (const NichtBestaetigt& e) {
    EXPECT_STREQ(e.what(), "Updateauftrag nicht bestätigt");
  }
  EXPECT_EQ(roh_lesen().find("includes_pelko"), std::string::npos) << "the file holds it already";
  EXPECT_EQ(store->read(), Json::object());
  EXPECT_EQ(namen(), std::vector<std::string>{"app-update.json"});
}

TEST_F(JobStoreTest, AFailedReplacementKeepsTheOldJobAndNoTemporaryFile) {
  store->write(gueltig());
  for (atomic_file::Step schritt : {atomic_file::Step::Write, atomic_file::Step::Rename}) {
    atomic_file::set_fault_injector([schritt](atomic_file::Step s, const std::filesystem::path&) {
      return s == schritt ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
    });
    Json neu = gueltig();
    neu["phase"] = "install";
    EXPECT_THROW(store->write(neu), std::system_error);
    EXPECT_TRUE(json_text::equal_ignoring_order(store->read(), gueltig()));
    EXPECT_EQ(namen(), std::vector<std::string>{"app-update.json"});
  }
}

TEST_F(JobStoreTest, TwoWritersEachConfirmTheirOwnRecord) {
  Json a = gueltig();
  a["phase"] = "a";
  Json b = gueltig();
  b["phase"] = "b";
  std::atomic<int> fehler{0};
  const auto schreiber = [&](const Json& r) {
    for (int i = 0; i < 25; ++i) {
      try {
        store->write(r);
      } catch (...) {
        ++fehler;
      }
    }
  };
  {
    std::jthread x(schreiber, a);
    std::jthread y(schreiber, b);
  }
  EXPECT_EQ(fehler.load(), 0);
  const Json ende = store->read();
  EXPECT_TRUE(json_text::equal_ignoring_order(ende, a) || json_text::equal_ignoring_order(ende, b));
  EXPECT_EQ(namen(), std::vector<std::string>{"app-update.json"});
}

TEST(VersionTuple, ThreeLeadingNumbersOrNone) {
  struct Fall {
    Json wert;
    Tupel erwartet;
  };
  const std::vector<Fall> faelle = {
      {"1.0.50", {1, 0, 50}},
      {"1.0.50-rc.1", {1, 0, 50}},
      {"1.0.50+7", {1, 0, 50}},
      {"01.002.3", {1, 2, 3}},
      {"1.0.50-", {1, 0, 50}},
      {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0}},
      {"18446744073709551616.0.0", {}},
      {"1.0.50 ", {}},
      {"1.0.50\n", {}},
      {"1.0.50-a\nb", {}},
      {"", {}},
      {nullptr, {}},
      {"1.0", {}},
      {"v1.0.50", {}},
      {"1.0.5x", {}},
      {"1.\xd9\xa1.0", {}},  // an Arabic-Indic digit is no version digit
      {1, {}},
  };
  for (const Fall& f : faelle) EXPECT_EQ(version_tuple(f.wert), f.erwartet) << f.wert.dump();
  EXPECT_LT(version_tuple("1.0.59"), version_tuple("1.0.60-beta"));
  EXPECT_EQ(version_tuple("1.0.60"), version_tuple("1.0.60-beta"));
}

class Fingerabdruck : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    const std::filesystem::path assets = std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "assets";
    models_catalog::Katalog k = models_catalog::bauen({assets / "model_pins.json", assets / "catalog.json"});
    for (auto& [code, e] : k.CATALOG) {
      if (code != "de") continue;
      e.model_id = "pelko-grün";
      e.ggml_sha256 = std::string(64, 'a');
      for (std::size_t i = 1; i < 64; i += 2) e.ggml_sha256[i] = 'b';
      e.ggml_size = 3095033483;
      e.ct2_repo = "r/ä";
      e.ct2_revision.reset();
      e.ct2_files = models_catalog::Dateien{{"config.json", {}}, {"model.bin", {}}};
    }
    models_catalog::installieren(std::move(k));
  }
  void TearDown() override {
    const std::filesystem::path assets = std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "assets";
    models_catalog::laden({assets / "model_pins.json", assets / "catalog.json"});
    DataFolderTest::TearDown();
  }
  static std::string von(const Json& daten) { return model_fingerprint(config::Config(daten)); }
};

TEST_F(Fingerabdruck, MatchesTheSortedEscapedFormAcrossVersions) {
  // sha256 of json.dumps(..., sort_keys=True) of the same seven members.
  EXPECT_EQ(von({{"language", "de"}}), "392fc3ff63e860e97ffebf47ce2c8c18c61ea6dd625f7bd409ff331f867780eb");
  EXPECT_EQ(von({{"language", "de"}, {"backend", "whispercpp"}}), von({{"language", "de"}}));
}

TEST_F(Fingerabdruck, OnlyTheBackendAndTheLanguageCount) {
  const std::string basis = von({{"language", "de"}, {"asr_profile", "legacy"}, {"model_size", "small"}});
  EXPECT_EQ(von({{"language", "de"}, {"asr_profile", "full_v3"}, {"theme", "dunkel"}}), basis);
  EXPECT_NE(von({{"language", "de"}, {"backend", "faster-whisper"}}), basis);
  EXPECT_NE(von({{"language", "fr"}}), basis);
  EXPECT_EQ(basis.size(), 64u);
}

}  // namespace
}  // namespace quorvel::app_update
