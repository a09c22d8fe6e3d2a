#include <future>
#include <thread>

#include "fixture.h"
#include "models/asr_integrity.h"

namespace quorvel::qwen_provision::testing {
namespace {

downloader::Progress mitschreiben(std::vector<Bericht>& berichte) {
  return {[&berichte](std::int64_t done, std::int64_t total) { berichte.emplace_back(done, total); }, {}, {}};
}

TEST_F(QwenTest, PathsAndAddressFollowTheModelFolder) {
  const fs::path m = paths::data_root() / "models" / "qwen3-asr-1.7b-q8";
  EXPECT_EQ(_ordner(), m);
  EXPECT_EQ(model_path(), (m / "model.gguf").string());
  EXPECT_EQ(mmproj_path(), (m / "mmproj.gguf").string());
  EXPECT_EQ(model_url("model.gguf"), host->url("") + "/models/qwen3-asr-1.7b-q8/model.gguf");
  EXPECT_FALSE(fs::exists(m));
}

TEST_F(QwenTest, AFirstRunFetchesBothFilesAndWritesTheMarkerLast) {
  bedienen();
  std::vector<Bericht> berichte;
  EXPECT_EQ(ensure_models(mitschreiben(berichte)), model_path());

  const fs::path m = _ordner();
  const auto groesse1 = static_cast<std::int64_t>(modell[0].second.size());
  const auto total = groesse1 + static_cast<std::int64_t>(modell[1].second.size());
  EXPECT_EQ(read_file(m / "model.gguf"), modell[0].second);
  EXPECT_EQ(read_file(m / "mmproj.gguf"), modell[1].second);
  EXPECT_EQ(read_file(m / "LICENSE.txt"), "Apache License 2.0\n");
  EXPECT_EQ(read_file(m / "NOTICE.txt"), "Qwen3-ASR notice\n");
  const std::string erwartet = "{\"model.gguf\": [" + std::to_string(groesse1) + ", \"" +
                               sha256::hex(modell[0].second) + "\", " + std::to_string(mtime(m / "model.gguf")) +
                               "], \"mmproj.gguf\": [" + std::to_string(modell[1].second.size()) + ", \"" +
                               sha256::hex(modell[1].second) + "\", " + std::to_string(mtime(m / "mmproj.gguf")) + "]}";
  EXPECT_EQ(read_file(m / "modelle.ok"), erwartet);
  EXPECT_FALSE(fs::exists(m / "modelle.ok.tmp"));
  EXPECT_TRUE(modelle_da());

  // One bar over both files: the second one never reports below the first.
  ASSERT_FALSE(berichte.empty());
  EXPECT_EQ(berichte.back(), Bericht(total, total));
  EXPECT_NE(std::find(berichte.begin(), berichte.end(), Bericht(groesse1, total)), berichte.end());
  auto erster_fertig = std::find(berichte.begin(), berichte.end(), Bericht(groesse1, total));
  for (auto it = erster_fertig; it != berichte.end(); ++it) EXPECT_GE(it->first, groesse1);
  for (const auto& b : berichte) EXPECT_EQ(b.second, total);
}

// The pinned sizes give the bar its total before a byte arrives; sparse
// files stand in for the real model.
TEST_F(QwenTest, TheRealPinsGiveTheWorkedProgressFigures) {
  set_pins_datei(fs::path(QUORVEL_TEST_SOURCE_ROOT) / "assets" / "qwen_pins.json");
  auto sparsam = [](const std::string&, const std::string& dest, const downloader::Optionen& o) {
    { std::ofstream(dest, std::ios::binary); }
    fs::resize_file(dest, static_cast<std::uintmax_t>(*o.expected_size));
    o.progress.report(*o.expected_size / 2, *o.expected_size);
    return dest;
  };
  std::vector<Bericht> berichte;
  ensure_models(mitschreiben(berichte), sparsam);
  EXPECT_EQ(berichte, (std::vector<Bericht>{{1082517504, 2520744384},
                                            {2165035008, 2520744384},
                                            {2165035008 + 177854688, 2520744384},
                                            {2520744384, 2520744384}}));
  EXPECT_TRUE(modelle_da());
}

TEST_F(QwenTest, TheReadyCheckAcceptsOnlyAMarkerThatMatchesBothFiles) {
  bedienen();
  ensure_models();
  const fs::path m = _ordner();
  const Json echt = json_text::parse(read_file(m / "modelle.ok"));
  auto mit = [&](const std::function<void(Json&)>& aendern) {
    Json j = echt;
    aendern(j);
    return j.dump();
  };
  const auto zeit = echt["model.gguf"][2].get<std::int64_t>();
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {"other key order", "{\"mmproj.gguf\": " + echt["mmproj.gguf"].dump() + ", \"model.gguf\": " + echt["model.gguf"].dump() + "}"},
      {"member missing", mit([](Json& j) { j.erase("mmproj.gguf"); })},
      {"two elements", mit([](Json& j) { j["model.gguf"].erase(2); })},
      {"four elements", mit([](Json& j) { j["model.gguf"].push_back(1); })},
      {"other digest", mit([](Json& j) { j["model.gguf"][1] = std::string(64, 'a'); })},
      {"other size", mit([](Json& j) { j["mmproj.gguf"][0] = 1; })},
      {"other time", mit([&](Json& j) { j["model.gguf"][2] = zeit + 1; })},
      {"time as a fraction", mit([&](Json& j) { j["model.gguf"][2] = static_cast<double>(zeit); })},
      {"size as text", mit([](Json& j) { j["model.gguf"][0] = j["model.gguf"][0].dump(); })},
      {"empty", ""},
      {"truncated", echt.dump().substr(0, 20)},
      {"not json", "modelle"},
      {"an array", "[1, 2]"},
      {"a number", "7"},
      {"null", "null"},
  };
  for (const auto& [fall, marker] : faelle) {
    write_file(m / "modelle.ok", marker);
    EXPECT_EQ(modelle_da(), fall == "other key order") << fall;
  }
  write_file(m / "modelle.ok", echt.dump());
  EXPECT_TRUE(modelle_da());
  fs::remove(m / "model.gguf");
  EXPECT_FALSE(modelle_da());
}

TEST_F(QwenTest, ATouchedFileIsVerifiedAgainWithoutATransfer) {
  bedienen();
  ensure_models();
  const fs::path m = _ordner();
  mtime_verschieben(m / "mmproj.gguf");
  EXPECT_FALSE(modelle_da());
  const auto vorher = host->anfragen().size();

  ensure_models();
  EXPECT_EQ(host->anfragen().size(), vorher);
  EXPECT_TRUE(modelle_da());
  EXPECT_EQ(json_text::parse(read_file(m / "modelle.ok"))["mmproj.gguf"][2].get<std::int64_t>(), mtime(m / "mmproj.gguf"));
}

TEST_F(QwenTest, ABlankLicenceStopsTheRunBeforeAnyDownload) {
  bedienen();
  for (const std::string blank : {"", " \t\r\n\v\f"}) {
    write_file(work() / "licenses" / "Apache-2.0.txt", blank);
    EXPECT_EQ(fehler([] { ensure_models(); }), "Qwen-Lizenzbeilage ist leer: Apache-2.0.txt");
  }
  fs::remove(work() / "licenses" / "NOTICE.txt");
  write_file(work() / "licenses" / "Apache-2.0.txt", "Apache License 2.0\n");
  EXPECT_THROW(ensure_models(), std::system_error);
  EXPECT_FALSE(fs::exists(_ordner() / "LICENSE.txt"));
  EXPECT_FALSE(fs::exists(_ordner() / "NOTICE.txt"));
  EXPECT_TRUE(host->anfragen().empty());
}

TEST_F(QwenTest, LicenceCopiesAreRewrittenOnlyWhenTheyDiffer) {
  const fs::path m = _ordner();
  fs::create_directories(m);
  write_file(m / "LICENSE.txt", "Apache License 2.0\n");
  write_file(m / "NOTICE.txt", "an older notice");
  mtime_verschieben(m / "LICENSE.txt");
  const auto gleich = mtime(m / "LICENSE.txt");

  _beilagen();
  EXPECT_EQ(mtime(m / "LICENSE.txt"), gleich);
  EXPECT_EQ(read_file(m / "NOTICE.txt"), "Qwen3-ASR notice\n");
  EXPECT_TRUE(reste(m, BEILAGE_PRAEFIX).empty());

  // A failed write leaves the old copy and no temporary file.
  write_file(m / "NOTICE.txt", "an older notice");
  atomic_file::set_fault_injector([](atomic_file::Step step, const fs::path&) {
    return step == atomic_file::Step::Rename ? std::make_error_code(std::errc::io_error) : std::error_code{};
  });
  EXPECT_THROW(_beilagen(), std::system_error);
  EXPECT_EQ(read_file(m / "NOTICE.txt"), "an older notice");
  EXPECT_TRUE(reste(m, BEILAGE_PRAEFIX).empty());
}

TEST_F(QwenTest, ACancelDuringTheFirstFileEndsTheRunAndFreesBothLocks) {
  bedienen();
  host->fehler(modell_pfad("model.gguf"), {quorvel::testing::FakeModelHost::abbrechen_nach(4)});
  downloader::Progress abbrechen{[](std::int64_t done, std::int64_t) {
                                   if (done > 0) throw model_manager::Abgebrochen();
                                 },
                                 {}, {}};
  EXPECT_THROW(ensure_models(abbrechen), model_manager::Abgebrochen);
  EXPECT_FALSE(fs::exists(_ordner() / "modelle.ok"));
  EXPECT_FALSE(modelle_da());

  // Both locks are free again: a second run goes through at once.
  EXPECT_EQ(ensure_models(), model_path());
  EXPECT_TRUE(modelle_da());
}

TEST_F(QwenTest, AWaitingThreadSeesTheProgressAndFindsBothFilesDone) {
  bedienen();
  model_manager::_set_uhr(platform::system_clock());  // the waiter sleeps until the writer lets go
  Aufhalter erster_lauf;
  std::thread erster([&] { ensure_models({}, erster_lauf.download(1, 2)); });
  erster_lauf.warten_bis_drin();
  std::vector<Bericht> berichte;
  EXPECT_EQ(ensure_models(erster_lauf.zuschauer(berichte)), model_path());
  erster.join();
  std::size_t geladen = 0;
  for (const auto& pfad : angefragt()) geladen += pfad.starts_with("/models/");
  EXPECT_EQ(geladen, 2U);
  ASSERT_FALSE(berichte.empty());
  EXPECT_EQ(berichte.front().first, 1);  // the writer's own report, mapped onto both files
  EXPECT_TRUE(modelle_da());
}

TEST_F(QwenTest, AnotherHolderOfTheLockFileIsGivenUpOnAfterItsSilence) {
  bedienen();
  asr_integrity::process_lock anderer(model_path());
  std::vector<Bericht> berichte;
  try {
    ensure_models(mitschreiben(berichte));
    FAIL() << "no error";
  } catch (const downloader::DownloadError& e) {
    EXPECT_STREQ(e.what(), "Ein anderer Modell-Ladevorgang blockiert noch.");
    EXPECT_EQ(e.grund, downloader::GRUND_BLOCKIERT);
  }
  ASSERT_FALSE(berichte.empty());
  EXPECT_EQ(berichte.front(), Bericht(0, 1));
  EXPECT_TRUE(host->anfragen().empty());
}

}  // namespace
}  // namespace quorvel::qwen_provision::testing
