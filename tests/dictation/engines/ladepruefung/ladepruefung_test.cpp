#include "dictation/engines/ladepruefung/ladepruefung.h"

#include "../engine_fixture.h"
#include "../pe_bauer.h"
#include "core/atomic_file.h"
#include "platform/error_mode.h"
#include "platform/registry.h"
#include "scoped_env.h"

namespace quorvel::ladepruefung {
namespace {

namespace fs = std::filesystem;
using testing::PeBauer;

const std::vector<std::string> BEDARF{"vkGetInstanceProcAddr", "vkGetPhysicalDeviceFeatures2", "vkCmdCopyBuffer"};

class LadepruefungTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    testing::EngineTest::SetUp();
    windows_ = work() / "Windows";
    fs::create_directories(windows_ / "System32");
    engine_ = work() / "engine";
    fs::create_directories(engine_);
  }
  void TearDown() override {
    platform::clear_registry();
    testing::EngineTest::TearDown();
  }
  void lader(const fs::path& ordner, std::vector<std::string> exporte) {
    PeBauer b;
    b.exporte = std::move(exporte);
    atomic_file::replace(ordner / "vulkan-1.dll", b.bytes());
  }
  void engine_bibliothek(std::vector<std::string> namen) {
    PeBauer b;
    if (!namen.empty()) b.importe = {{"vulkan-1.dll", std::move(namen)}};
    atomic_file::replace(engine_ / "ggml-vulkan.dll", b.bytes());
  }
  fs::path windows_, engine_;
  testing::ScopedEnv windir_{"WINDIR", std::nullopt};
  testing::ScopedEnv root_{"SystemRoot", std::nullopt};
  testing::ScopedEnv path_{"PATH", std::nullopt};
};

TEST_F(LadepruefungTest, AnEngineWithoutVulkanLibraryHasNothingToCheck) {
  EXPECT_TRUE(fehlende_funktionen(engine_.string()).empty());
}

TEST_F(LadepruefungTest, AnOldLoaderLacksTheVulkan11Function) {
  testing::ScopedEnv w("WINDIR", windows_.string());
  engine_bibliothek(BEDARF);
  lader(windows_ / "System32", {"vkGetInstanceProcAddr", "vkCmdCopyBuffer"});
  EXPECT_EQ(fehlende_funktionen(engine_.string()), std::vector<std::string>{"vkGetPhysicalDeviceFeatures2"});
  EXPECT_FALSE(lader_tauglich());
  VulkanUntauglich fehler(fehlende_funktionen(engine_.string()), engine_.string());
  EXPECT_EQ(fehler.technisch(), "vulkan_lader: vkGetPhysicalDeviceFeatures2");
  // A loader beside the engine wins for the engine, never for lader_tauglich.
  lader(engine_, BEDARF);
  EXPECT_TRUE(fehlende_funktionen(engine_.string()).empty());
  EXPECT_FALSE(lader_tauglich());
  // A driver update replaces the loader: a new stamp, a new check.
  lader(windows_ / "System32", {"vkGetInstanceProcAddr", "vkGetPhysicalDeviceFeatures2", "vkCmdCopyBuffer", "vkX"});
  EXPECT_TRUE(lader_tauglich());
}

TEST_F(LadepruefungTest, LoaderSearchOrderEndsInPathAndFallsBackToSystem32) {
  testing::ScopedEnv w("windir", windows_.string());
  auto irgendwo = work() / "irgendwo";
  fs::create_directories(irgendwo);
  EXPECT_EQ(lader_fuer(engine_.string()), (windows_ / "System32" / "vulkan-1.dll").string());
  EXPECT_FALSE(lader_tauglich());
  testing::ScopedEnv p("PATH", ";;" + (work() / "leer").string() + ";" + irgendwo.string());
  lader(irgendwo, BEDARF);
  EXPECT_EQ(lader_fuer(engine_.string()), (irgendwo / "vulkan-1.dll").string());
  EXPECT_TRUE(lader_tauglich());
  lader(windows_, BEDARF);
  EXPECT_EQ(lader_fuer(""), (windows_ / "vulkan-1.dll").string());
}

TEST_F(LadepruefungTest, NoLoaderAnywhere) {
  testing::ScopedEnv w("WINDIR", windows_.string());
  engine_bibliothek({"vkCmdCopyBuffer", "vkGetInstanceProcAddr"});
  EXPECT_EQ(fehlende_funktionen(engine_.string()),
            (std::vector<std::string>{"vkCmdCopyBuffer", "vkGetInstanceProcAddr"}));
  auto zweite = work() / "zweite";
  fs::create_directories(zweite);
  atomic_file::replace(zweite / "ggml-vulkan.dll", PeBauer{}.bytes());
  EXPECT_EQ(fehlende_funktionen(zweite.string()), std::vector<std::string>{"vulkan-1.dll"});
}

TEST_F(LadepruefungTest, AnUnreadableLoaderProvesNothing) {
  testing::ScopedEnv w("WINDIR", windows_.string());
  engine_bibliothek(BEDARF);
  atomic_file::replace(windows_ / "System32" / "vulkan-1.dll", "beschaedigt");
  EXPECT_TRUE(fehlende_funktionen(engine_.string()).empty());
  EXPECT_TRUE(lader_tauglich());
  atomic_file::replace(engine_ / "ggml-vulkan.dll", "auch kaputt");
  EXPECT_TRUE(fehlende_funktionen(engine_.string()).empty());
}

TEST_F(LadepruefungTest, LoaderIdentityNamesTheLoaderAndTheDrivers) {
  testing::ScopedEnv w("WINDIR", windows_.string());
  EXPECT_EQ(lader_kennung(), "#");
  platform::registry_set_value(platform::Hive::LocalMachine, "SOFTWARE\\Khronos\\Vulkan\\Drivers", "C:\\b.json");
  platform::registry_set_value(platform::Hive::LocalMachine, "SOFTWARE\\WOW6432Node\\Khronos\\Vulkan\\Drivers",
                               "C:\\a.json");
  EXPECT_EQ(lader_kennung(), "#C:\\a.json|C:\\b.json");
  lader(windows_ / "System32", BEDARF);
  auto groesse = fs::file_size(windows_ / "System32" / "vulkan-1.dll");
  auto kennung = lader_kennung();
  EXPECT_TRUE(kennung.starts_with(std::to_string(groesse) + "|")) << kennung;
  EXPECT_TRUE(kennung.ends_with("#C:\\a.json|C:\\b.json"));
}

TEST(VulkanAbbruch, BothMarksInOneOfTheLast60Lines) {
  EXPECT_TRUE(vulkan_abbruch_im_protokoll("init\nGGML_VULKAN: ERROR device lost\n"));
  EXPECT_FALSE(vulkan_abbruch_im_protokoll("vulkan device found\nload failed\n"));
  std::string alt = "ggml_vulkan: exception\n";
  for (int i = 0; i < 60; ++i) alt += "ok\n";
  EXPECT_FALSE(vulkan_abbruch_im_protokoll(alt));
  EXPECT_FALSE(vulkan_abbruch_im_protokoll(std::nullopt));
}

TEST_F(LadepruefungTest, GermanOrEnglishAndTheException) {
  engines::set_sprache([] { return std::string("de"); });
  EXPECT_EQ(text_de_en("de", "en"), "de");
  VulkanUntauglich leer;
  EXPECT_TRUE(leer.fehlt().empty());
  EXPECT_EQ(leer.grund(), "vulkan_lader");
  EXPECT_EQ(leer.technisch(), "vulkan_lader: ");
  EXPECT_STREQ(leer.what(), "Die Grafikkarte lässt sich für die Spracherkennung nicht nutzen. Quorvel rechnet "
                            "deshalb auf dem Prozessor.");
  engines::set_sprache([] { return std::string("fr"); });
  EXPECT_EQ(text_de_en("de", "en"), "en");
  engines::set_sprache([]() -> std::string { throw std::runtime_error("x"); });
  EXPECT_EQ(text_de_en("de", "en"), "de");
}

TEST(Fehlermodus, SetsBothFlagsAndKeepsTheCrashBox) {
  platform::set_error_mode(platform::SEM_NOGPFAULTERRORBOX);
  EXPECT_TRUE(fehlermodus_still());
  EXPECT_TRUE(fehlermodus_still());
  EXPECT_EQ(platform::get_error_mode().value, platform::SEM_NOGPFAULTERRORBOX | platform::SEM_FAILCRITICALERRORS |
                                                  platform::SEM_NOOPENFILEERRORBOX);
  platform::set_error_mode(0);
  fehlermodus_still();
  EXPECT_EQ(platform::get_error_mode().value & platform::SEM_NOGPFAULTERRORBOX, 0u);
}

}  // namespace
}  // namespace quorvel::ladepruefung
