#include "dictation/textrules/dictionary_store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <thread>

#include "account/gast_erbe.h"
#include "core/atomic_file.h"
#include "core/config_appdata.h"
#include "core/crypto_store.h"
#include "core/kaputt_sicherung.h"
#include "data_folders.h"

namespace quorvel::dictionary {
namespace {

namespace fs = std::filesystem;

class DictionaryStore : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    set_account("");
    gast_erbe::vergessen();
  }
  void TearDown() override {
    atomic_file::set_fault_injector({});
    set_account("");
    DataFolderTest::TearDown();
  }
  static fs::path ordner() { return config::appdata_dir(); }
  static std::string roh(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void klartext(const fs::path& p, const std::string& inhalt) {
    std::ofstream(p, std::ios::binary) << inhalt;
  }
  static Record lies(const fs::path& p, const std::string& key) { return crypto_store::read_json(p, nullptr, key); }
  static Record alt() { return Record::parse(R"({"replacements": {"a": "b"}, "terms": ["X1"], "blockwords": []})"); }
};

TEST_F(DictionaryStore, FirstAccountAdoptsPlainDeviceFileAndProtectsIt) {
  klartext(DICT_PATH(), alt().dump());
  set_account("  Konto-A ");
  EXPECT_EQ(current_account(), "konto-a");
  EXPECT_EQ(lies(_legacy_owner_path(), "")["owner"], "konto-a");
  EXPECT_TRUE(roh(ordner() / "dictionary-konto-a.json").starts_with("QVV1"));
  EXPECT_EQ(lies(ordner() / "dictionary-konto-a.json", "konto-a"), alt());
  EXPECT_TRUE(roh(DICT_PATH()).starts_with("QVV1"));
  EXPECT_EQ(load(), alt());

  // A second account finds the owner and starts empty; the device file stays.
  set_account("konto-b");
  EXPECT_EQ(load(), empty_record());
  EXPECT_EQ(lies(DICT_PATH(), ""), alt());

  // The adopter whose file was deleted gets a copy again.
  fs::remove(ordner() / "dictionary-konto-a.json");
  set_account("konto-a");
  EXPECT_EQ(load(), alt());

  // Unbound: nothing shows once the device data has an owner.
  set_account("");
  EXPECT_EQ(load(), empty_record());
}

TEST_F(DictionaryStore, ExistingAccountFileMakesOwnerUnknown) {
  klartext(DICT_PATH(), alt().dump());
  ASSERT_TRUE(crypto_store::write_json_atomic(ordner() / "dictionary-gast.json", empty_record(), "gast"));
  EXPECT_FALSE(_legacy_owner().has_value());
  set_account("konto");
  EXPECT_EQ(_legacy_owner(), "unknown");
  EXPECT_EQ(load(), empty_record());
}

TEST_F(DictionaryStore, AccountFilesAreThoseNamedDictionaryDashJson) {
  klartext(DICT_PATH(), "{}");
  klartext(_legacy_owner_path(), "{}");
  klartext(ordner() / "dictionary.json.tmp", "{}");
  EXPECT_FALSE(_account_file_exists());
  klartext(ordner() / "dictionary-.json", "{}");
  EXPECT_TRUE(_account_file_exists());
}

TEST_F(DictionaryStore, UnboundLoadsDeviceFileOnlyWithoutOwnerOrAccountFiles) {
  klartext(DICT_PATH(), alt().dump());
  EXPECT_EQ(load(), alt());
  klartext(_legacy_owner_path(), "kaputt");
  EXPECT_EQ(_legacy_owner(), "unknown");  // damaged ownership hands nothing over
  EXPECT_EQ(load(), empty_record());
}

TEST_F(DictionaryStore, GuestDictionaryPassesToItsAccount) {
  set_account("gast-1");
  Record g = alt();
  save(g);
  gast_erbe::merke("GAST-1", "konto");
  set_account("konto");
  EXPECT_EQ(load(), alt());
  EXPECT_TRUE(fs::exists(ordner() / "dictionary-gast-1.json"));
  EXPECT_FALSE(fs::exists(_legacy_owner_path()));  // the adoption was skipped
}

TEST_F(DictionaryStore, WrongTypesAreReplacedKeyByKeyAndOtherKeysPass) {
  set_account("k");
  const auto gespeichert = Record::parse(
      R"({"replacements": {"x": "y"}, "terms": "kein", "blockwords": ["b"], "_counts": {"API": 2}})");
  ASSERT_TRUE(crypto_store::write_json_atomic(_path_for("k"), gespeichert, "k"));
  const Record r = load();
  EXPECT_EQ(r["terms"], Record::array());
  EXPECT_EQ(r["replacements"], gespeichert["replacements"]);
  EXPECT_EQ(r["blockwords"], gespeichert["blockwords"]);
  EXPECT_EQ(r["_counts"], gespeichert["_counts"]);
  ASSERT_TRUE(crypto_store::write_json_atomic(_path_for("k"), Record::array({1}), "k"));
  EXPECT_EQ(load(), empty_record());
}

TEST_F(DictionaryStore, SaveCompletesCallerAndCleansOnlyTheCopy) {
  Record data = Record::parse(R"({"replacements": {}, "terms": []})");
  const std::string lose = "a\xED\xA0\x80z";  // a lone high surrogate half
  data["terms"].push_back(lose);
  save(data);
  EXPECT_EQ(data["blockwords"], Record::array());
  EXPECT_EQ(data["terms"][0], lose);
  EXPECT_EQ(lies(DICT_PATH(), "")["terms"][0], "a\uFFFDz");
  EXPECT_EQ((*snapshot())["terms"][0], "a\uFFFDz");
}

TEST_F(DictionaryStore, DamagedOrForeignFileIsSetAsideNeverOverwrittenSilently) {
  set_account("k");
  const fs::path p = _path_for("k");
  ASSERT_TRUE(crypto_store::write_json_atomic(p, alt(), "fremd"));
  const std::string vorher = roh(p);
  EXPECT_EQ(load(), empty_record());
  ASSERT_EQ(kaputt_sicherung::offene_meldungen().size(), 1U);
  EXPECT_EQ(roh(p), vorher);  // kept for the user until a save replaces it
}

TEST_F(DictionaryStore, FailedWriteKeepsPreviousFile) {
  Record eins = alt();
  save(eins);
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Rename ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  Record zwei = empty_record();
  save(zwei);
  atomic_file::set_fault_injector({});
  EXPECT_EQ(lies(DICT_PATH(), ""), alt());
}

TEST_F(DictionaryStore, KeysThatCouldLeaveTheFolderAreRefused) {
  set_account("k");
  for (const char* key : {"../x", "a/b", "a\\b", "..", "x..y"}) {
    EXPECT_THROW(set_account(key), UngueltigerKontoschluessel) << key;
    EXPECT_THROW((void)_path_for(key), UngueltigerKontoschluessel) << key;
  }
  EXPECT_EQ(current_account(), "k");
  EXPECT_EQ(_path_for(" AbC "), ordner() / "dictionary-abc.json");
  EXPECT_EQ(_path_for(""), DICT_PATH());
}

TEST_F(DictionaryStore, RebindingAnExistingFileTouchesNothing) {
  set_account("k");
  Record r = alt();
  save(r);
  klartext(DICT_PATH(), alt().dump());
  set_account("K ");
  EXPECT_FALSE(fs::exists(_legacy_owner_path()));
  EXPECT_EQ(roh(DICT_PATH()), alt().dump());
}

TEST_F(DictionaryStore, ReadersKeepTheirSnapshotWhileASaveChangesIt) {
  Record r = empty_record();
  save(r);
  const auto vorher = snapshot();
  std::jthread schreiber([] {
    for (int i = 0; i < 20; ++i) {
      Record neu = empty_record();
      neu["terms"].push_back("T" + std::to_string(i));
      save(neu);
    }
  });
  for (int i = 0; i < 200; ++i) {
    const auto bild = snapshot();
    EXPECT_TRUE((*bild)["terms"].is_array());
  }
  schreiber.join();
  EXPECT_EQ((*vorher)["terms"], Record::array());
  EXPECT_EQ((*snapshot())["terms"][0], "T19");
}

}  // namespace
}  // namespace quorvel::dictionary
