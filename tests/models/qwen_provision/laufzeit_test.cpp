#include <sys/stat.h>

#include <future>
#include <thread>

#include "fixture.h"

namespace quorvel::qwen_provision::testing {
namespace {

using engine_provision::testing::Mitglied;

class QwenLaufzeitTest : public QwenTest {
 protected:
  fs::path r(const std::string& variante = "vulkan") const { return fs::path(runtime_exe(variante)).parent_path(); }
  std::size_t zip_anfragen(const std::string& variante = "vulkan") const {
    auto pfade = angefragt();
    return static_cast<std::size_t>(std::count(pfade.begin(), pfade.end(), zip_pfad(variante)));
  }
  // Serves `mitglieder` as the variant's pinned archive.
  void archiv(const std::vector<Mitglied>& mitglieder, const std::string& variante = "vulkan") {
    laufzeit[variante] = laufzeit_zip(variante, mitglieder);
    pins_schreiben();
    bedienen();
  }
};

TEST_F(QwenLaufzeitTest, EveryOperationChecksTheVariantFirst) {
  EXPECT_EQ(runtime_exe("cpu"), (_ordner() / "runtime-cpu-b11205" / "llama-server.exe").string());
  EXPECT_FALSE(fs::exists(_ordner()));
  const std::vector<std::function<void()>> aufrufe = {
      [] { runtime_exe("gpu"); }, [] { runtime_da("gpu"); }, [] { ensure_runtime("gpu"); },
      [] { _runtime_beilagen("gpu"); }, [] { restart_partial_download("gpu"); }};
  for (const auto& aufruf : aufrufe) EXPECT_EQ(fehler(aufruf), "Unbekannte Qwen-Laufzeit: gpu");
  EXPECT_THROW(runtime_exe("Vulkan"), std::invalid_argument);
  EXPECT_FALSE(fs::exists(_ordner()));
}

TEST_F(QwenLaufzeitTest, InstalledMeansTheServerAndItsMarkerAreFiles) {
  const fs::path exe = runtime_exe("cpu");
  EXPECT_FALSE(runtime_da("cpu"));
  write_file(exe, "server");
  EXPECT_FALSE(runtime_da("cpu"));
  write_file(exe.parent_path() / "installed.ok", "irgendwas");
  EXPECT_TRUE(runtime_da("cpu"));
  fs::remove(exe);
  EXPECT_FALSE(runtime_da("cpu"));
  fs::create_directories(exe);
  EXPECT_FALSE(runtime_da("cpu"));
}

TEST_F(QwenLaufzeitTest, AnInstallationFetchesUnpacksCopiesTheNoticesAndMarksLast) {
  bedienen();
  std::vector<std::pair<std::int64_t, std::int64_t>> berichte;
  downloader::Progress progress{[&](std::int64_t d, std::int64_t t) { berichte.emplace_back(d, t); }, {}, {}};
  EXPECT_EQ(ensure_runtime("vulkan", progress), runtime_exe("vulkan"));

  EXPECT_EQ(read_file(runtime_exe("vulkan")), "server-vulkan");
  EXPECT_EQ(read_file(r() / "ggml-base.dll"), "lib-vulkan");
  EXPECT_TRUE(fs::status(runtime_exe("vulkan")).permissions() == (fs::status(runtime_exe("vulkan")).permissions() | fs::perms::owner_exec));
  EXPECT_EQ(read_file(r() / "installed.ok"), "b11205 " + sha256::hex(laufzeit["vulkan"]) + "\n");
  EXPECT_EQ(read_file(_ordner() / zip_name("vulkan")), laufzeit["vulkan"]);
  EXPECT_EQ(read_file(_ordner() / "LICENSE.txt"), "Apache License 2.0\n");
  for (auto name : RUNTIME_NOTICE_NAMEN) EXPECT_EQ(read_file(r() / "licenses" / name), notiz_text(std::string(name)));
  for (auto name : RUNTIME_WEBUI_NOTICE_NAMEN) {
    EXPECT_EQ(read_file(r() / "licenses" / "webui-b11205" / name), notiz_text(std::string(name)));
  }
  EXPECT_FALSE(fs::exists(r("cpu")));
  EXPECT_TRUE(runtime_da("vulkan"));
  ASSERT_FALSE(berichte.empty());
  EXPECT_EQ(berichte.back().first, static_cast<std::int64_t>(laufzeit["vulkan"].size()));

  // Installed: nothing is fetched, checked or repaired again.
  fs::remove(r() / "licenses" / RUNTIME_NOTICE_NAMEN[0]);
  write_file(quelle("qwen-runtime-b11205", std::string(RUNTIME_NOTICE_NAMEN[1])), "changed");
  EXPECT_EQ(ensure_runtime("vulkan"), runtime_exe("vulkan"));
  EXPECT_EQ(zip_anfragen(), 1U);
  EXPECT_FALSE(fs::exists(r() / "licenses" / RUNTIME_NOTICE_NAMEN[0]));
}

TEST_F(QwenLaufzeitTest, ABadShippedNoticeStopsTheInstallationBeforeAnyTransfer) {
  bedienen();
  const std::string name(RUNTIME_WEBUI_NOTICE_NAMEN[3]);
  const fs::path datei = quelle("qwen-webui-b11205", name);
  const std::string veraendert = "Qwen-Laufzeitbeilage fehlt oder ist verändert: " + name;
  const std::vector<std::pair<std::string, std::function<void()>>> faelle = {
      {veraendert, [&] { write_file(datei, " \n\t"); }},
      {veraendert, [&] { write_file(datei, ""); }},
      {veraendert, [&] { write_file(datei, notiz_text(name) + "x"); }},
      {"Qwen-Laufzeitbeilagen passen nicht zum gepinnten Paket",
       [&] { pins_schreiben([](Json& p) { p["runtime_notice_assets"]["vulkan"]["size"] = 1; }); }},
  };
  for (const auto& [meldung, verderben] : faelle) {
    lizenzen_ablegen();
    pins_schreiben();
    verderben();
    EXPECT_EQ(fehler([] { ensure_runtime("vulkan"); }), meldung);
  }
  lizenzen_ablegen();
  pins_schreiben();
  fs::remove(datei);
  EXPECT_THROW(ensure_runtime("vulkan"), std::system_error);
  EXPECT_TRUE(host->anfragen().empty());
  EXPECT_FALSE(fs::exists(r() / "licenses"));
}

TEST_F(QwenLaufzeitTest, NoticeCopiesAreRewrittenOnlyWhenTheyDiffer) {
  const fs::path gleich = r() / "licenses" / RUNTIME_NOTICE_NAMEN[0];
  const fs::path anders = r() / "licenses" / "webui-b11205" / RUNTIME_WEBUI_NOTICE_NAMEN[0];
  write_file(gleich, notiz_text(std::string(RUNTIME_NOTICE_NAMEN[0])));
  write_file(anders, "old");
  mtime_verschieben(gleich);
  const auto zeit = mtime(gleich);
  _runtime_beilagen("vulkan");
  EXPECT_EQ(mtime(gleich), zeit);
  EXPECT_EQ(read_file(anders), notiz_text(std::string(RUNTIME_WEBUI_NOTICE_NAMEN[0])));
  EXPECT_TRUE(reste(r(), ".qwen-runtime-notice-").empty());
}

TEST_F(QwenLaufzeitTest, APackageThatIsNotFlatOrLacksTheServerIsNeverMarked) {
  const std::string pfad = "Laufzeitpaket enthält einen unerwarteten Pfad";
  const std::vector<std::pair<Mitglied, std::string>> faelle = {
      {{"bin/ggml.dll", "x"}, pfad},
      {{"bin\\ggml.dll", "x"}, pfad},
      {{"C:ggml.dll", "x"}, pfad},
      {{"..", "x"}, pfad},
      {{"docs/", ""}, ""},
  };
  for (const auto& [mitglied, meldung] : faelle) {
    fs::remove_all(_ordner());
    archiv({{"llama-server.exe", "server", 0755}, mitglied});
    EXPECT_EQ(fehler([] { ensure_runtime("vulkan"); }), meldung) << mitglied.name;
    EXPECT_EQ(fs::exists(r() / "installed.ok"), meldung.empty()) << mitglied.name;
    EXPECT_TRUE(fs::exists(runtime_exe("vulkan"))) << "members before the bad one stay";
  }
  fs::remove_all(_ordner());
  archiv({{"ggml.dll", "x"}});
  EXPECT_EQ(fehler([] { ensure_runtime("vulkan"); }), "llama-server.exe fehlt im Laufzeitpaket");
  EXPECT_FALSE(fs::exists(r() / "installed.ok"));
  EXPECT_FALSE(fs::exists(work() / ".." / ".." / "ggml.dll"));
}

TEST_F(QwenLaufzeitTest, AFailedUnpackIsRepeatedFromTheKeptArchive) {
  bedienen();
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path& ziel) {
    return op == file_ops::Op::Write && ziel.filename() == "ggml-base.dll" ? std::make_error_code(std::errc::no_space_on_device)
                                                                            : std::error_code{};
  });
  EXPECT_THROW(ensure_runtime("vulkan"), std::system_error);
  EXPECT_FALSE(runtime_da("vulkan"));
  file_ops::set_fault_injector({});
  EXPECT_EQ(ensure_runtime("vulkan"), runtime_exe("vulkan"));
  EXPECT_EQ(zip_anfragen(), 1U);
  EXPECT_TRUE(runtime_da("vulkan"));
}

TEST_F(QwenLaufzeitTest, ACancelPassesUnchangedAndFreesBothLocks) {
  bedienen();
  downloader::Progress abbrechen{[](std::int64_t done, std::int64_t) {
                                   if (done > 0) throw model_manager::Abgebrochen();
                                 },
                                 {}, {}};
  EXPECT_THROW(ensure_runtime("cpu", abbrechen), model_manager::Abgebrochen);
  EXPECT_FALSE(runtime_da("cpu"));
  EXPECT_EQ(ensure_runtime("cpu"), runtime_exe("cpu"));
  EXPECT_TRUE(runtime_da("cpu"));
}

TEST_F(QwenLaufzeitTest, BothVariantsInstallSideBySide) {
  bedienen();
  ensure_runtime("cpu");
  ensure_runtime("vulkan");
  EXPECT_EQ(read_file(runtime_exe("cpu")), "server-cpu");
  EXPECT_EQ(read_file(runtime_exe("vulkan")), "server-vulkan");
  EXPECT_TRUE(fs::exists(r("cpu") / "llama-server.exe.download.lock"));
}

TEST_F(QwenLaufzeitTest, ASecondThreadWaitsAndFindsTheRuntimeInstalled) {
  bedienen();
  model_manager::_set_uhr(platform::system_clock());  // the waiter sleeps until the writer lets go
  Aufhalter erster_lauf;
  std::thread erster([&] { ensure_runtime("vulkan", {}, erster_lauf.download(7, 9)); });
  erster_lauf.warten_bis_drin();
  std::vector<Bericht> berichte;
  EXPECT_EQ(ensure_runtime("vulkan", erster_lauf.zuschauer(berichte)), runtime_exe("vulkan"));
  erster.join();
  EXPECT_EQ(zip_anfragen(), 1U);
  EXPECT_NE(std::find(berichte.begin(), berichte.end(), Bericht(7, 9)), berichte.end());
}

}  // namespace
}  // namespace quorvel::qwen_provision::testing
