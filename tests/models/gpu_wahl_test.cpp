#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "models/hardware_intern.h"
#include "models/texte.h"
#include "platform/suchpfad.h"
#include "scoped_env.h"

namespace quorvel::hardware {
namespace {

namespace fs = std::filesystem;

Adapter karte(const char* name, double gb, bool rechenwerk = true) {
  return Adapter{.name = name, .vendor = "unbekannt", .vram_gb = gb, .luid = {}, .rechenwerk = rechenwerk, .treiber = {}};
}

// A machine made of fake tools in a folder of its own, a stored inventory
// and a Vulkan loader that is there or not.
class Wahl : public ::testing::Test {
 protected:
  void SetUp() override {
    ordner_ = fs::temp_directory_path() / ("gpu_wahl_" + std::to_string(::getpid()));
    fs::remove_all(ordner_);
    fs::create_directories(ordner_ / "bin");
    ::setenv("PATH", (ordner_ / "bin").c_str(), 1);
    for (const char* v : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)", "WINDIR"}) ::unsetenv(v);
    modelltexte::set_uebersetzer([](std::string_view key, const modelltexte::Werte&) { return "T:" + std::string(key); });
    vulkan(false);
    inventar({});
  }
  void TearDown() override {
    platform::set_bibliotheks_suche({});
    modelltexte::set_uebersetzer({});
    bestand_zuruecksetzen();
    fs::remove_all(ordner_);
  }
  void skript(const fs::path& p, const std::string& rumpf) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n" << rumpf << "\n";
    fs::permissions(p, fs::perms::owner_all);
  }
  void smi(const std::string& rumpf) { skript(ordner_ / "bin" / "nvidia-smi", rumpf); }
  void vulkan(bool da) {
    platform::set_bibliotheks_suche([](std::string_view) { return false; });
    fs::remove(ordner_ / "bin" / "vulkaninfo");
    if (da) skript(ordner_ / "bin" / "vulkaninfo", "exit 0");
  }
  static void inventar(std::vector<Adapter> adapter, std::string weg = "dxgi") {
    bestand_zuruecksetzen(GpuBestand{.adapter = std::move(adapter), .weg = std::move(weg), .dauer_ms = 0.0, .grund = {}});
  }
  testing::EnvRestore env_{{"PATH", "ProgramFiles", "ProgramW6432", "ProgramFiles(x86)", "WINDIR"}};
  fs::path ordner_;
};

TEST_F(Wahl, TheNvidiaToolDecidesWhenItAnswers) {
  struct Fall {
    const char* antwort;
    bool vulkan;
    GpuInfo erwartet;
  };
  const Fall faelle[] = {
      {"NVIDIA GeForce RTX 3060, 12288", false,
       {"nvidia", "NVIDIA GeForce RTX 3060", 12.0, "cuda", "T:hardware.gpu.nvidia_cuda", true}},
      {"Karte, 3584", false, {"nvidia", "Karte", 3.5, "cuda", "T:hardware.gpu.nvidia_cuda", true}},
      {"Karte, 3583", false, {"nvidia", "Karte", 3583 / 1024.0, "cpu", "T:hardware.gpu.nvidia_low_vram", true}},
      {"Karte, 3583", true, {"nvidia", "Karte", 3583 / 1024.0, "vulkan", "T:hardware.gpu.vulkan", true}},
      {"Karte, 0", false, {"nvidia", "Karte", 0.0, "cuda", "T:hardware.gpu.nvidia_cuda", true}},
      {"A, 1, 2", true, {"nvidia", "A, 1, 2", 0.0, "cpu", "T:hardware.gpu.nvidia_low_vram", false}},
      {"Karte, viel", true, {"nvidia", "Karte, viel", 0.0, "cpu", "T:hardware.gpu.nvidia_low_vram", false}},
      {"Erste, 8192\nZweite, 2048", false, {"nvidia", "Erste", 8.0, "cuda", "T:hardware.gpu.nvidia_cuda", true}},
  };
  inventar({karte("AMD Radeon RX 6600", 8.0)});
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.antwort);
    smi(std::string("printf '") + f.antwort + "\\n'");
    vulkan(f.vulkan);
    EXPECT_EQ(detect_gpu(), f.erwartet);
  }
  // Failing, but printing a line: parsed like any answer.
  smi("echo 'NVIDIA-SMI has failed'; exit 9");
  EXPECT_EQ(detect_gpu(), (GpuInfo{"nvidia", "NVIDIA-SMI has failed", 0.0, "cpu", "T:hardware.gpu.nvidia_low_vram", false}));
}

TEST_F(Wahl, TheToolIsAlsoFoundInTheDriversFolder) {
  EXPECT_EQ(_nvidia_smi_pfad(), "");
  const fs::path programme = ordner_ / "Programme";
  const fs::path smi_pfad = programme / "NVIDIA Corporation" / "NVSMI" / "nvidia-smi.exe";
  ::setenv("ProgramFiles", "", 1);
  ::setenv("ProgramW6432", programme.c_str(), 1);
  EXPECT_EQ(_nvidia_smi_pfad(), "");
  skript(smi_pfad, "echo 'RTX, 16384'");
  EXPECT_EQ(_nvidia_smi_pfad(), smi_pfad.string());
  EXPECT_EQ(detect_gpu().engine, "cuda");
  ::setenv("WINDIR", (ordner_ / "win").c_str(), 1);
  skript(ordner_ / "win" / "System32" / "nvidia-smi.exe", "echo x");
  EXPECT_EQ(_nvidia_smi_pfad(), smi_pfad.string()) << "the driver's folder comes before System32";
}

TEST_F(Wahl, WithoutTheToolTheInventoryNamesDecide) {
  struct Fall {
    const char* name;
    std::vector<Adapter> adapter;
    std::string weg;
    bool vulkan;
    GpuInfo erwartet;
  };
  const Fall faelle[] = {
      {"Intel first, AMD second", {karte("Intel(R) UHD Graphics 630", 1.0), karte("AMD Radeon RX 6600", 7.96)}, "dxgi", true,
       {"amd", "Intel(R) UHD Graphics 630", 8.0, "vulkan", "T:hardware.gpu.vulkan", true}},
      {"NVIDIA listed, loader usable", {karte("Intel UHD", 0.0), karte("NVIDIA GeForce GTX 1650", 4.0)}, "dxgi", true,
       {"nvidia", "NVIDIA GeForce GTX 1650", 4.0, "vulkan", "T:hardware.gpu.vulkan", true}},
      {"NVIDIA listed, no loader", {karte("NVIDIA GeForce GTX 1650", 4.0)}, "dxgi", false,
       {"nvidia", "NVIDIA GeForce GTX 1650", VRAM_UNBEKANNT, "cpu", "T:hardware.gpu.nvidia_no_smi", false}},
      {"Intel, no loader", {karte("Intel Arc A770", 16.0)}, "cim", false,
       {"intel", "Intel Arc A770", VRAM_UNBEKANNT, "cpu", "T:hardware.gpu.no_vulkan_driver", false}},
      {"AMD without a memory figure", {karte("Radeon", 0.0)}, "registry", true,
       {"amd", "Radeon", 0.0, "vulkan", "T:hardware.gpu.vulkan", true}},
      {"only a basic adapter: known to have none", {karte("Microsoft Basic Render Driver", 0.0, false)}, "dxgi", true,
       {"none", "T:hardware.gpu.unknown", 0.0, "cpu", "T:hardware.gpu.none", true}},
      {"every way failed: unknown", {}, "", true,
       {"none", "T:hardware.gpu.unknown", 0.0, "cpu", "T:hardware.gpu.none", false}},
      {"unknown vendor", {karte("Matrox G200", 0.0)}, "dxgi", true,
       {"none", "Matrox G200", 0.0, "cpu", "T:hardware.gpu.none", true}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    inventar(f.adapter, f.weg);
    vulkan(f.vulkan);
    EXPECT_EQ(detect_gpu(), f.erwartet);
  }
  // A tool that says nothing, or nothing in time, leaves the choice to the
  // inventory.
  inventar({karte("Radeon", 2.0)});
  for (const char* rumpf : {"exit 0", "exec sleep 30"}) {
    smi(rumpf);
    EXPECT_EQ(detect_gpu().vendor, "amd") << rumpf;
  }
}

TEST(WahlNamen, NameTestsOverTheJoinedNames) {
  struct Fall {
    std::vector<std::string> namen;
    bool amd, intel, nvidia;
    std::optional<std::string> nv_name;
  };
  const Fall faelle[] = {
      {{"AMD Radeon RX 6600"}, true, false, false, std::nullopt},
      {{"Intel(R) UHD Graphics 630", "NVIDIA GeForce RTX 3060"}, false, true, true, "NVIDIA GeForce RTX 3060"},
      {{"Karte RX", "Zweite"}, true, false, false, std::nullopt},  // "rx " across two names
      {{"Quadro", "GeForce"}, false, false, true, "Quadro"},
      {{}, false, false, false, std::nullopt},
  };
  for (const auto& f : faelle) {
    const NamenTest t = _namen_testen(f.namen);
    EXPECT_EQ(t.has_amd, f.amd);
    EXPECT_EQ(t.has_intel, f.intel);
    EXPECT_EQ(t.has_nvidia, f.nvidia);
    EXPECT_EQ(t.nv_name, f.nv_name);
  }
}

}  // namespace
}  // namespace quorvel::hardware
