#include "models/asr_integrity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <thread>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/sha256.h"
#include "data_folders.h"

namespace quorvel::asr_integrity {
namespace {

namespace fs = std::filesystem;

const std::string DIGEST(64, 'a');
const std::string ABC = sha256::hex("abc");

std::string gross(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// What a verification told its callback, in order.
struct Mitschrift {
  std::vector<std::string> ereignisse;
  downloader::Progress callback() {
    downloader::Progress p;
    p.report = [this](std::int64_t d, std::int64_t t) { notiere("report " + zahlen(d, t)); };
    p.phase = [this](const std::string& name) { notiere("phase " + name); };
    p.verify = [this](std::int64_t d, std::int64_t t) { notiere("verify " + zahlen(d, t)); };
    return p;
  }
  void notiere(const std::string& e) { ereignisse.push_back(e); }
  static std::string zahlen(std::int64_t d, std::int64_t t) { return std::to_string(d) + "/" + std::to_string(t); }
};

class Abbruch : public std::exception {};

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

namespace quorvel::asr_integrity {
namespace {

TEST_F(AsrIntegrityTest, VerifyHashesOnceWithASignOfLifeAndKeepsTheDigestAsPassed) {
  Mitschrift mit;
  ASSERT_TRUE(verify(datei_, 3, gross(ABC), belege(), mit.callback()));
  EXPECT_EQ(mit.ereignisse, (std::vector<std::string>{"phase verifying", "verify 3/3", "report 3/3"}));
  EXPECT_TRUE(ready(datei_, 3, gross(ABC), belege()));
  EXPECT_FALSE(ready(datei_, 3, ABC, belege()));  // the receipt keeps the text as passed

  Mitschrift zweite;
  EXPECT_TRUE(verify(datei_, 3, gross(ABC), belege(), zweite.callback()));
  EXPECT_TRUE(zweite.ereignisse.empty());  // the receipt stands in for the hash
  EXPECT_TRUE(verify(datei_, 3, ABC, belege()));  // without a callback, silently
}

TEST_F(AsrIntegrityTest, VerifyRefusesWhatIsNotTheExpectedFileAndWritesNoReceipt) {
  fs::create_directories(work() / "ordner");
  struct Fall {
    fs::path pfad;
    std::int64_t groesse;
    std::string digest;
    std::vector<std::string> ereignisse;
  };
  const std::vector<Fall> faelle = {
      {datei_, 4, ABC, {}},                                                          // other size: nothing read
      {datei_, 3, DIGEST, {"phase verifying", "verify 3/3", "report 3/3"}},          // other digest
      {work() / "fehlt.bin", 3, ABC, {}},
      {work() / "ordner", 3, ABC, {}},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.pfad.string() + " " + std::to_string(fall.groesse));
    Mitschrift mit;
    EXPECT_FALSE(verify(fall.pfad, fall.groesse, fall.digest, belege(), mit.callback()));
    EXPECT_EQ(mit.ereignisse, fall.ereignisse);
    EXPECT_FALSE(fs::exists(_receipt(fall.pfad, belege())));
  }
  EXPECT_TRUE(fs::exists(datei_));  // verify never deletes
}

TEST_F(AsrIntegrityTest, VerifyRejectsAFileThatChangesWhileItIsRead) {
  // Same bytes, new write time: the digest matches, the file moved all the same.
  downloader::Progress schreibend;
  schreibend.report = [this](std::int64_t, std::int64_t) {
    fs::last_write_time(datei_, fs::last_write_time(datei_) - std::chrono::hours(1));
  };
  EXPECT_FALSE(verify(datei_, 3, ABC, belege(), schreibend));
  EXPECT_FALSE(fs::exists(_receipt(datei_, belege())));
}

TEST_F(AsrIntegrityTest, TheCallersCancelLeavesVerifyAndADisplayFaultDoesNot) {
  downloader::Progress abbrechend;
  abbrechend.report = [](std::int64_t, std::int64_t) { throw Abbruch(); };
  EXPECT_THROW(verify(datei_, 3, ABC, belege(), abbrechend), Abbruch);
  EXPECT_FALSE(fs::exists(_receipt(datei_, belege())));

  downloader::Progress fehlerhaft;
  fehlerhaft.report = [](std::int64_t, std::int64_t) { throw std::runtime_error("Zeichnen"); };
  EXPECT_TRUE(verify(datei_, 3, ABC, belege(), fehlerhaft));
}

TEST_F(AsrIntegrityTest, PhaseHooksAreCalledAndRelayedOnlyWhereTheyExist) {
  Mitschrift mit;
  downloader::Progress voll = mit.callback();
  phase(voll, "download");
  phase(downloader::Progress{}, "download");  // nothing to call
  EXPECT_EQ(mit.ereignisse, std::vector<std::string>{"phase download"});

  downloader::Progress nur_phase;
  nur_phase.phase = voll.phase;
  downloader::Progress ziel;
  ziel.verify = [](std::int64_t, std::int64_t) {};
  downloader::Progress weiter = relay_phase(nur_phase, ziel);
  EXPECT_TRUE(weiter.phase);
  EXPECT_TRUE(weiter.verify);  // the target's own hook stays
  EXPECT_FALSE(relay_phase(downloader::Progress{}, downloader::Progress{}).phase);

  downloader::Progress kette = relay_phase(relay_phase(voll, {}), {});
  kette.verify(1, 2);
  EXPECT_EQ(mit.ereignisse.back(), "verify 1/2");
}

}  // namespace
}  // namespace quorvel::asr_integrity
