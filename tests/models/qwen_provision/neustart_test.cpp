#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "fixture.h"

namespace quorvel::qwen_provision::testing {
namespace {

class QwenNeustartTest : public QwenTest {
 protected:
  fs::path m() const { return _ordner(); }
  std::vector<std::string> kandidaten(const std::string& variante) const {
    return {(m() / "model.gguf.part").string(), (m() / "mmproj.gguf.part").string(),
            (m() / "modelle.ok.tmp").string(), (m() / (zip_name(variante) + ".part")).string()};
  }
};

TEST_F(QwenNeustartTest, OnlyTheFourUnfinishedFilesOfTheVariantGo) {
  EXPECT_TRUE(restart_partial_download("cpu").empty());

  const std::vector<fs::path> bleiben = {
      m() / "model.gguf", m() / "mmproj.gguf", m() / "modelle.ok", m() / zip_name("cpu"), m() / zip_name("vulkan"),
      m() / (zip_name("vulkan") + ".part"), m() / "runtime-cpu-b11205" / "llama-server.exe",
      m() / "runtime-cpu-b11205" / "installed.ok", m() / "runtime-cpu-b11205" / "ggml.dll.part"};
  for (const auto& pfad : bleiben) write_file(pfad, "x");
  for (const auto& pfad : kandidaten("cpu")) write_file(pfad, "teil");

  EXPECT_EQ(restart_partial_download("cpu"), kandidaten("cpu"));
  for (const auto& pfad : kandidaten("cpu")) EXPECT_FALSE(fs::exists(pfad)) << pfad;
  for (const auto& pfad : bleiben) EXPECT_TRUE(fs::exists(pfad)) << pfad;
  EXPECT_TRUE(fs::exists(m() / "model.gguf.download.lock"));
  EXPECT_TRUE(fs::exists(m() / "runtime-cpu-b11205" / "llama-server.exe.download.lock"));
}

TEST_F(QwenNeustartTest, AFolderWithACandidatesNameStays) {
  fs::create_directories(m() / "mmproj.gguf.part");
  write_file(m() / "model.gguf.part", "teil");
  EXPECT_EQ(restart_partial_download("vulkan"), std::vector<std::string>{(m() / "model.gguf.part").string()});
  EXPECT_TRUE(fs::is_directory(m() / "mmproj.gguf.part"));
}

TEST_F(QwenNeustartTest, AFileThatCannotBeDeletedEndsTheResetThere) {
  for (const auto& pfad : kandidaten("vulkan")) write_file(pfad, "teil");
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path& ziel) {
    return op == file_ops::Op::Remove && ziel.filename() == "mmproj.gguf.part" ? std::make_error_code(std::errc::permission_denied)
                                                                               : std::error_code{};
  });
  try {
    restart_partial_download("vulkan");
    FAIL() << "no error";
  } catch (const downloader::DownloadError& e) {
    EXPECT_STREQ(e.what(), "Die eigene Teildatei lässt sich nicht entfernen.");
    EXPECT_EQ(e.grund, downloader::GRUND_GESPERRT);
  }
  const auto k = kandidaten("vulkan");
  EXPECT_FALSE(fs::exists(k[0]));
  EXPECT_TRUE(fs::exists(k[1]));
  EXPECT_TRUE(fs::exists(k[2]));
  EXPECT_TRUE(fs::exists(k[3]));
}

// The reset takes the writer's own locks, so it waits for the transfer: the
// writer lets go only once the reset has waited half a (virtual) second.
TEST_F(QwenNeustartTest, TheResetWaitsForTheWriterOfTheModel) {
  write_file(m() / "model.gguf.part", "teil");
  std::promise<void> haelt, los;
  std::once_flag einmal;
  auto loslassen = [&] { std::call_once(einmal, [&] { los.set_value(); }); };
  std::atomic<bool> fertig{false};
  std::thread schreiber([&] {
    model_manager::_thread_download sperre(model_path(), {});
    model_manager::_fanout(model_path(), {}).report(1, 2);
    haelt.set_value();
    los.get_future().wait();
    fertig = true;
  });
  haelt.get_future().wait();
  std::atomic<bool> nach_dem_schreiber{false};
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path&) {
    if (op == file_ops::Op::Remove) nach_dem_schreiber = fertig.load();
    return std::error_code{};
  });
  uhr->schedule_after(platform::Micros{500'000}, loslassen);
  auto geloescht = restart_partial_download("vulkan");
  loslassen();
  schreiber.join();
  EXPECT_EQ(geloescht, std::vector<std::string>{(m() / "model.gguf.part").string()});
  EXPECT_TRUE(nach_dem_schreiber);
}

}  // namespace
}  // namespace quorvel::qwen_provision::testing
