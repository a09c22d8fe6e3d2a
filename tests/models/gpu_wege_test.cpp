#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "models/hardware_intern.h"
#include "platform/dxgi.h"
#include "platform/registry.h"
#include "platform/utf16.h"
#include "scoped_env.h"

namespace quorvel::hardware {
namespace {

namespace dx = platform::dxgi;
namespace fs = std::filesystem;
using platform::Hive;

dx::SimAdapter sim(const std::u16string& name, std::uint32_t vendor, std::uint64_t bytes, std::uint32_t flags = 0,
                   dx::LUID luid = {}, dx::HRESULT status = dx::S_OK) {
  dx::SimAdapter a;
  std::copy(name.begin(), name.end(), a.desc.Description);
  a.desc.VendorId = vendor;
  a.desc.DedicatedVideoMemory = bytes;
  a.desc.Flags = flags;
  a.desc.AdapterLuid = luid;
  a.desc_status = status;
  return a;
}

TEST(GpuWege, VendorWordsFromIdsAndNames) {
  struct Fall {
    std::string kennung;
    std::optional<std::string> name;
    std::string vendor;
  };
  const Fall faelle[] = {
      {"PCI\\VEN_10DE&DEV_2504", "Irgendwas", "nvidia"},
      {"pci\\ven_1414&dev_008c", std::nullopt, "microsoft"},
      {"pci\\ven_abcd&dev_1", "NVIDIA GeForce", "unbekannt"},  // a well-formed id outside the table
      {"pci\\ven_xy12 ven_1002", "x", "amd"},                   // the first well-formed id
      {"ROOT\\BasicRender", "NVIDIA RTX with Radeon", "nvidia"},  // the first group wins
      {"", "AMD Radeon RX 6600", "amd"},
      {"", "Intel(R) UHD Graphics 630", "intel"},
      {"", "Microsoft Hyper-V Video", "microsoft"},
      {"", "Adreno 690", "qualcomm"},
      {"", "Mali-G78", "arm"},
      {"", "Grafik von AMD", "unbekannt"},  // "amd " wants its blank
      {"", std::nullopt, "unbekannt"},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(_vendor_aus_kennung(f.kennung, f.name), f.vendor) << f.kennung << " / " << f.name.value_or("-");
  }
  EXPECT_EQ(_hersteller_id(0x1AF4), "virtio");
  EXPECT_EQ(_hersteller_id(0x9999), "unbekannt");
}

TEST(GpuWege, MirrorRemoteAndVirtualAdaptersAreNoComputeUnits) {
  for (const char* name : {"Microsoft Remote Display Adapter", "DisplayLink USB Device", "META VIRTUAL MONITOR",
                           "Microsoft Basic Render Driver", "Citrix Indirect Display Adapter"}) {
    EXPECT_TRUE(_ist_spiegeladapter(name)) << name;
  }
  for (const char* name : {"", "NVIDIA GeForce RTX 3060", "AMD Radeon RX 6600"}) EXPECT_FALSE(_ist_spiegeladapter(name)) << name;
}

class Dxgi : public ::testing::Test {
 protected:
  void TearDown() override { dx::set_simulation(std::nullopt); }
};

TEST_F(Dxgi, AdaptersAsDirectXSeesThemEachReleased) {
  dx::Simulation s;
  s.adapter = {
      sim(u"  NVIDIA GeForce RTX 3060 ", 0x10DE, 134217728, 0, {4660, -1}),
      sim(u"kaputt", 0x10DE, 0, 0, {}, dx::E_FAIL),
      sim(u"Microsoft Basic Render Driver", 0x1414, 0, dx::DXGI_ADAPTER_FLAG_SOFTWARE, {50594, 0}),
      sim(u"Microsoft Remote Display Adapter", 0x1414, 4293918720),
      sim(u"", 0x5555, (24ull << 30) - 1),
  };
  dx::set_simulation(s);
  const auto liste = _bestand_dxgi();
  ASSERT_EQ(liste.size(), 4u) << "the adapter whose description fails is left out";
  EXPECT_EQ(liste[0], (Adapter{.name = "NVIDIA GeForce RTX 3060", .vendor = "nvidia", .vram_gb = 0.12,
                               .luid = "0xFFFFFFFF00001234", .rechenwerk = true, .treiber = {}}));
  EXPECT_EQ(liste[1].luid, "0x000000000000C5A2");
  EXPECT_FALSE(liste[1].rechenwerk) << "software flag";
  EXPECT_EQ(liste[1].vendor, "microsoft");
  EXPECT_EQ(liste[2].vram_gb, 4.0);
  EXPECT_FALSE(liste[2].rechenwerk) << "by its name";
  EXPECT_EQ(liste[3].name, "");
  EXPECT_TRUE(liste[3].rechenwerk);
  EXPECT_EQ(liste[3].vendor, "unbekannt");
  EXPECT_EQ(liste[3].vram_gb, 24.0) << "the full 64-bit count";
  EXPECT_EQ(dx::offene_objekte(), 0);
}

TEST_F(Dxgi, WithoutAWorkingFactoryTheWaySaysNothingAndEnumerationStopsAt32) {
  EXPECT_TRUE(_bestand_dxgi().empty()) << "no library";
  dx::Simulation s;
  s.adapter = {sim(u"GPU", 0x1002, 1ull << 33)};
  s.exportiert = false;
  dx::set_simulation(s);
  EXPECT_TRUE(_bestand_dxgi().empty()) << "no entry point";
  s.exportiert = true;
  for (dx::HRESULT status : {dx::E_FAIL, dx::S_FALSE}) {
    s.create_status = status;
    dx::set_simulation(s);
    EXPECT_TRUE(_bestand_dxgi().empty()) << status;
  }
  s.create_status = dx::S_OK;
  s.factory_null = true;
  dx::set_simulation(s);
  EXPECT_TRUE(_bestand_dxgi().empty()) << "no factory";
  s.factory_null = false;
  s.endlos = true;
  dx::set_simulation(s);
  EXPECT_EQ(_bestand_dxgi().size(), 32u);
  EXPECT_EQ(dx::offene_objekte(), 0);
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { platform::clear_registry(); }
  void TearDown() override { platform::clear_registry(); }
  static void wert(const std::string& unter, const std::string& name, platform::RegistryData daten) {
    platform::registry_set_value(Hive::LocalMachine, std::string(KLASSE_ANZEIGE) + "\\" + unter, name, std::move(daten));
  }
};

TEST_F(Registry, NumberedDriverSubkeysWithTheirValues) {
  EXPECT_TRUE(_bestand_registry().empty()) << "no class key";
  wert("0000", "DriverDesc", std::string(" NVIDIA GeForce RTX 4070 "));
  wert("0000", "MatchingDeviceId", std::string("PCI\\VEN_10DE&DEV_2786"));
  wert("0000", "HardwareInformation.qwMemorySize", std::uint64_t{1} << 33);
  wert("0000", "DriverVersion", std::string(" 32.0.15.6094 "));
  wert("0001", "DriverDesc", std::string("Microsoft Basic Display Adapter"));
  wert("0001", "HardwareInformation.qwMemorySize", std::vector<std::uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 9});
  wert("0002", "DriverDesc", std::string("Radeon"));
  wert("0002", "HardwareInformation.qwMemorySize", std::vector<std::uint8_t>{0, 0, 0, 0x40});
  wert("0003", "DriverVersion", std::string("1.0"));  // no description: skipped
  wert("Configuration", "DriverDesc", std::string("Nicht lesen"));
  wert("Properties", "DriverDesc", std::string("Nicht lesen"));
  wert("0004", "DriverDesc", std::string("Gesperrt"));
  platform::registry_deny(Hive::LocalMachine, std::string(KLASSE_ANZEIGE) + "\\0004", true, false);
  const auto liste = _bestand_registry();
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_EQ(liste[0], (Adapter{.name = "NVIDIA GeForce RTX 4070", .vendor = "nvidia", .vram_gb = 8.0, .luid = {},
                               .rechenwerk = true, .treiber = "32.0.15.6094"}));
  EXPECT_EQ(liste[1].vram_gb, 4.0) << "raw bytes little-endian";
  EXPECT_FALSE(liste[1].rechenwerk);
  EXPECT_EQ(liste[1].vendor, "microsoft");
  EXPECT_EQ(liste[2].vram_gb, 0.0) << "four bytes are no count";
  EXPECT_EQ(liste[2].vendor, "amd");
  EXPECT_EQ(liste[2].treiber, "");
}

TEST_F(Registry, TheWalkLooksAtTheFirst64SubkeysOnly) {
  for (int i = 0; i < 69; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "%04d", i);
    wert(name, "DriverDesc", std::string("Karte ") + name);
  }
  wert("000A", "DriverDesc", std::string("kein Treiber"));  // listed among the first 64, and counted
  const auto liste = _bestand_registry();
  ASSERT_EQ(liste.size(), 63u);
  EXPECT_EQ(liste.back().name, "Karte 0062");
}

class Prozesse : public ::testing::Test {
 protected:
  void SetUp() override {
    ordner_ = fs::temp_directory_path() / ("gpu_wege_" + std::to_string(::getpid()));
    fs::create_directories(ordner_);
    ::setenv("PATH", (ordner_.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(ordner_); }
  // A fake powershell that prints `ausgabe` (or runs `rumpf`).
  void skript(const std::string& name, const std::string& rumpf) {
    const fs::path p = ordner_ / name;
    std::ofstream(p) << "#!/bin/sh\n" << rumpf << "\n";
    fs::permissions(p, fs::perms::owner_all);
  }
  testing::EnvRestore env_{{"PATH"}};
  fs::path ordner_;
};

TEST_F(Prozesse, CimRecordsBecomeAdapters) {
  EXPECT_TRUE(_bestand_cim().empty()) << "no powershell";
  skript("powershell",
         "printf '%s' 'NVIDIA GeForce GTX 1650#4293918720#PCI\\VEN_10DE&DEV_1F82| Intel UHD 630##|"
         "Meta Virtual Monitor#-5#|Nur Name| #1#|Radeon#viel#|'");
  const auto liste = _bestand_cim();
  ASSERT_EQ(liste.size(), 5u);
  EXPECT_EQ(liste[0], (Adapter{.name = "NVIDIA GeForce GTX 1650", .vendor = "nvidia", .vram_gb = 4.0, .luid = {},
                               .rechenwerk = true, .treiber = {}}));
  EXPECT_EQ(liste[1].name, "Intel UHD 630");
  EXPECT_EQ(liste[1].vram_gb, 0.0);
  EXPECT_EQ(liste[1].vendor, "intel");
  EXPECT_FALSE(liste[2].rechenwerk);
  EXPECT_EQ(liste[2].vram_gb, 0.0) << "negative memory";
  EXPECT_EQ(liste[3].name, "Nur Name");
  EXPECT_EQ(liste[4].vram_gb, 0.0) << "no integer";
  EXPECT_EQ(liste[4].vendor, "amd");
}

TEST_F(Prozesse, TheRunnerGivesTrimmedOutputOrNothing) {
  skript("scheitert", "printf '  gedruckt \\r\\n'; echo fehler >&2; exit 3");
  skript("haengt", "echo teil; exec sleep 30");
  skript("kaputt", "printf 'a\\377b'");
  EXPECT_EQ(_run({"scheitert"}), "gedruckt") << "the exit code is ignored";
  EXPECT_EQ(_run({"gibt-es-nicht"}), "");
  EXPECT_EQ(_run({}), "");
  EXPECT_EQ(_run({"haengt"}, 0.3), "") << "past its time";
  EXPECT_EQ(_run({"kaputt"}), "a\xEF\xBF\xBD" "b") << "bad bytes replaced";
}

}  // namespace
}  // namespace quorvel::hardware
