#include "models/asr_integrity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <thread>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "data_folders.h"

namespace quorvel::asr_integrity {
namespace {

namespace fs = std::filesystem;

const std::string DIGEST(64, 'a');

class AsrIntegrityTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
    datei_ = work() / "ggml-model.bin";
    schreiben(datei_, "abc");
  }
  void TearDown() override {
    atomic_file::set_fault_injector({});
    file_ops::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  static void schreiben(const fs::path& pfad, const std::string& inhalt) {
    std::ofstream(pfad, std::ios::binary) << inhalt;
  }
  fs::path belege() const { return root() / "models" / ".verified"; }
  std::string beleg_text(const fs::path& pfad) const {
    std::string inhalt;
    EXPECT_FALSE(file_ops::read(_receipt(pfad, belege()), inhalt));
    return inhalt;
  }
  std::size_t stage_dateien() const {
    std::size_t n = 0;
    if (!fs::exists(belege())) return 0;
    for (const auto& e : fs::directory_iterator(belege())) n += e.path().extension() == ".tmp";
    return n;
  }
  fs::path datei_;
};

TEST_F(AsrIntegrityTest, EverySpellingOfOnePathSharesItsReceipt) {
  fs::path kanonisch = _receipt(datei_, belege());
  EXPECT_EQ(_receipt(work() / "sub" / ".." / "." / "ggml-model.bin", belege()), kanonisch);
  EXPECT_EQ(_receipt(fs::relative(datei_, fs::current_path()), belege()), kanonisch);
  EXPECT_EQ(kanonisch.parent_path(), belege());
  EXPECT_TRUE(std::regex_match(kanonisch.filename().string(), std::regex("[0-9a-f]{64}\\.json")));
  // This platform tells letter cases apart: another spelling is another file.
  EXPECT_NE(_receipt(work() / "GGML-model.bin", belege()), kanonisch);
}

TEST_F(AsrIntegrityTest, ARecordedReceiptMakesTheFileReadyInTheFixedForm) {
  EXPECT_FALSE(ready(datei_, 3, DIGEST, belege()));
  ASSERT_TRUE(record_verified(datei_, 3, DIGEST, belege()));
  EXPECT_TRUE(ready(datei_, 3, DIGEST, belege()));
  EXPECT_FALSE(ready(datei_, 4, DIGEST, belege()));
  EXPECT_FALSE(ready(datei_, 3, std::string(64, 'b'), belege()));
  EXPECT_FALSE(ready(datei_, 3, std::string(64, 'A'), belege()));  // letter case counts

  Fingerprint f = _fingerprint(datei_);
  EXPECT_EQ(f.size, 3);
  EXPECT_EQ(beleg_text(datei_),
            "{\"fingerprint\": {\"change_time\": " + std::to_string(f.change_time) +
                ", \"ctime_ns\": " + std::to_string(f.ctime_ns) + ", \"inode\": " + std::to_string(f.inode) +
                ", \"mtime_ns\": " + std::to_string(f.mtime_ns) + ", \"size\": 3}, \"sha256\": \"" + DIGEST +
                "\", \"size\": 3, \"version\": 1}");
  EXPECT_EQ(stage_dateien(), 0u);
}

TEST_F(AsrIntegrityTest, ADamagedOrForeignReceiptIsNoReceipt) {
  ASSERT_TRUE(record_verified(datei_, 3, DIGEST, belege()));
  auto gut = nlohmann::ordered_json::parse(beleg_text(datei_));
  std::vector<std::string> faelle = {"", "[]", "{", "\xef\xbb\xbf" + gut.dump()};
  for (auto aenderung : std::vector<std::function<void(nlohmann::ordered_json&)>>{
           [](nlohmann::ordered_json& j) { j["version"] = 2; },
           [](nlohmann::ordered_json& j) { j["version"] = "1"; },
           [](nlohmann::ordered_json& j) { j["size"] = "3"; },
           [](nlohmann::ordered_json& j) { j["sha256"] = std::string(64, 'A'); },
           [](nlohmann::ordered_json& j) { j.erase("fingerprint"); },
           [](nlohmann::ordered_json& j) { j["fingerprint"]["device"] = 1; },
           [](nlohmann::ordered_json& j) { j["fingerprint"]["inode"] = "1"; },
           [](nlohmann::ordered_json& j) { j["fingerprint"]["mtime_ns"] = j["fingerprint"]["mtime_ns"].get<std::int64_t>() + 1; },
       }) {
    auto j = gut;
    aenderung(j);
    faelle.push_back(j.dump());
  }
  for (const std::string& inhalt : faelle) {
    schreiben(_receipt(datei_, belege()), inhalt);
    EXPECT_FALSE(ready(datei_, 3, DIGEST, belege())) << inhalt;
  }
  schreiben(_receipt(datei_, belege()), gut.dump());
  EXPECT_TRUE(ready(datei_, 3, DIGEST, belege()));  // any valid JSON text reads
}

TEST_F(AsrIntegrityTest, AnyChangeOfTheFileOutdatesItsReceipt) {
  ASSERT_TRUE(record_verified(datei_, 3, DIGEST, belege()));
  ASSERT_EQ(::chmod(datei_.c_str(), 0600), 0);  // metadata only: the change time moves
  EXPECT_FALSE(ready(datei_, 3, DIGEST, belege()));

  ASSERT_TRUE(record_verified(datei_, 3, DIGEST, belege()));
  fs::path anderer = work() / "anderer.bin";
  schreiben(anderer, "abc");
  fs::rename(anderer, datei_);  // another file at the path
  EXPECT_FALSE(ready(datei_, 3, DIGEST, belege()));

  fs::remove(datei_);
  EXPECT_FALSE(ready(datei_, 3, DIGEST, belege()));
  EXPECT_FALSE(record_verified(datei_, 3, DIGEST, belege()));
}

TEST_F(AsrIntegrityTest, AFolderHasNoFingerprint) {
  fs::path ordner = work() / "ordner";
  fs::create_directories(ordner);
  try {
    _fingerprint(ordner);
    ADD_FAILURE();
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), EISDIR);
    EXPECT_NE(std::string(e.what()).find("Model fingerprint unavailable"), std::string::npos);
  }
  EXPECT_FALSE(record_verified(ordner, 0, DIGEST, belege()));
  EXPECT_FALSE(ready(ordner, 0, DIGEST, belege()));
}

TEST_F(AsrIntegrityTest, ARecordOnlyForTheExpectedSizeAndNeverHalfWritten) {
  EXPECT_FALSE(record_verified(datei_, 4, DIGEST, belege()));
  EXPECT_FALSE(fs::exists(_receipt(datei_, belege())));

  ASSERT_TRUE(record_verified(datei_, 3, DIGEST, belege()));
  std::string vorher = beleg_text(datei_);
  schreiben(datei_, "xyz");
  atomic_file::set_fault_injector([](atomic_file::Step step, const fs::path&) {
    return step == atomic_file::Step::Rename ? std::make_error_code(std::errc::no_space_on_device)
                                             : std::error_code{};
  });
  EXPECT_FALSE(record_verified(datei_, 3, DIGEST, belege()));
  EXPECT_THROW(_write_receipt(datei_, 3, DIGEST, belege(), _fingerprint(datei_)), std::system_error);
  EXPECT_EQ(beleg_text(datei_), vorher);
  EXPECT_EQ(stage_dateien(), 0u);
}

// Sizes beyond 32 bits: a sparse file as large as the full model.
TEST_F(AsrIntegrityTest, LargeFilesKeepTheirExactSize) {
  constexpr std::int64_t GROESSE = 3095033483;
  fs::path gross = work() / "ggml-large-v3.bin";
  schreiben(gross, "");
  fs::resize_file(gross, GROESSE);
  ASSERT_TRUE(record_verified(gross, GROESSE, DIGEST, belege()));
  EXPECT_TRUE(ready(gross, GROESSE, DIGEST, belege()));
  EXPECT_NE(beleg_text(gross).find("\"size\": 3095033483"), std::string::npos);
}

TEST_F(AsrIntegrityTest, AMoveCarriesOnlyAMatchingReceipt) {
  fs::path ziel = work() / "ziel.bin";
  move_verified(datei_, ziel, 3, DIGEST, belege());  // no receipt: a plain rename
  EXPECT_TRUE(fs::exists(ziel));
  EXPECT_FALSE(fs::exists(datei_));
  EXPECT_FALSE(fs::exists(_receipt(ziel, belege())));

  schreiben(datei_, "abc");
  ASSERT_TRUE(record_verified(datei_, 3, DIGEST, belege()));
  move_verified(datei_, ziel, 3, DIGEST, belege());  // replaces the old target
  EXPECT_TRUE(ready(ziel, 3, DIGEST, belege()));
  EXPECT_FALSE(ready(datei_, 3, DIGEST, belege()));
  EXPECT_TRUE(fs::exists(_receipt(datei_, belege())));  // the source's receipt stays
}

TEST_F(AsrIntegrityTest, AFailedMoveRaisesAndChangesNoReceipt) {
  fs::path ziel = work() / "ziel.bin";
  ASSERT_TRUE(record_verified(datei_, 3, DIGEST, belege()));
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Rename ? std::make_error_code(std::errc::permission_denied) : std::error_code{};
  });
  EXPECT_THROW(move_verified(datei_, ziel, 3, DIGEST, belege()), std::system_error);
  EXPECT_TRUE(ready(datei_, 3, DIGEST, belege()));
  EXPECT_FALSE(fs::exists(_receipt(ziel, belege())));
  EXPECT_FALSE(fs::exists(ziel));
}

TEST_F(AsrIntegrityTest, ConcurrentWritersLeaveOneCompleteReceipt) {
  ASSERT_TRUE(record_verified(datei_, 3, DIGEST, belege()));
  std::vector<std::thread> schreiber;
  for (int i = 0; i < 4; ++i) {
    schreiber.emplace_back([&] {
      for (int n = 0; n < 25; ++n) record_verified(datei_, 3, DIGEST, belege());
    });
  }
  for (auto& t : schreiber) t.join();
  EXPECT_TRUE(ready(datei_, 3, DIGEST, belege()));
  EXPECT_EQ(stage_dateien(), 0u);
}

}  // namespace
}  // namespace quorvel::asr_integrity
