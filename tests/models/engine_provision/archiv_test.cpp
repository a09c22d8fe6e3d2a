#include <gtest/gtest.h>

#include <chrono>

#include "fake_model_host.h"
#include "fixture.h"
#include "models/engine_provision/zip_lesen.h"

namespace quorvel::engine_provision::testing {
namespace {

using Host = quorvel::testing::FakeModelHost;

class ArchivTest : public EngineProvisionTest {
 protected:
  fs::path zip() const { return work() / "a.zip"; }
  fs::path ziel() const {
    fs::create_directories(work() / "ziel");
    return work() / "ziel";
  }
  static std::vector<std::string> dateien(const fs::path& ordner) {
    std::vector<std::string> namen;
    for (const auto& e : fs::recursive_directory_iterator(ordner)) {
      namen.push_back(fs::relative(e.path(), ordner).string());
    }
    std::sort(namen.begin(), namen.end());
    return namen;
  }
};

TEST_F(ArchivTest, ArchiveNameAndAddressOfEachVariant) {
  downloader::set_netzeinstellungen({"https://dl.example", {}});
  struct Fall {
    std::string variant, name;
  };
  for (const auto& f : std::vector<Fall>{{"cuda", "whisper-cuda.zip"},
                                         {"vulkan", "whisper-vulkan.zip"},
                                         {"cpu", "whisper-cpu.zip"},
                                         {"", "whisper-cpu.zip"},
                                         {"Vulkan", "whisper-cpu.zip"},
                                         {"metal", "whisper-cpu.zip"}}) {
    EXPECT_EQ(asset_name(f.variant), f.name) << f.variant;
    EXPECT_EQ(asset_url(f.variant), "https://dl.example/engines/" + f.name) << f.variant;
  }
}

TEST_F(ArchivTest, BaseNamesFollowTheWindowsPathRules) {
  struct Fall {
    std::string name, basis;
  };
  for (const auto& f : std::vector<Fall>{{"bin/whisper-server", "whisper-server"},
                                         {"../../x.dll", "x.dll"},
                                         {"C:\\Windows\\x.dll", "x.dll"},
                                         {"C:x.dll", "x.dll"},
                                         {"a\\b.dll", "b.dll"},
                                         {"docs/", ""},
                                         {"plain.txt", "plain.txt"}}) {
    EXPECT_EQ(_basisname(f.name), f.basis) << f.name;
  }
}

TEST_F(ArchivTest, ADigestIsSixtyFourLowerCaseHexDigits) {
  const std::string lang(64, 'a');
  struct Fall {
    Manifest wert;
    bool gilt;
  };
  for (const auto& f : std::vector<Fall>{{"0123456789abcdef" + std::string(48, 'f'), true},
                                         {std::string(64, 'A'), false},  // our records write lower case
                                         {std::string(63, 'a') + "F", false},
                                         {lang.substr(1), false},
                                         {lang + "a", false},
                                         {std::string(63, 'a') + "g", false},
                                         {std::string(63, 'a') + " ", false},
                                         {Manifest(), false},
                                         {Manifest(12), false}}) {
    EXPECT_EQ(ist_sha256(f.wert), f.gilt) << f.wert.dump();
  }
}

TEST_F(ArchivTest, UnpacksFlatWithModeBitsAndNothingOutside) {
  zip_bauen(zip(), {{"bin/whisper-server", "exe", 0600},
                    {"bin/ggml.dll", "ggml", 0640},
                    {"docs/", ""},
                    {"../../x.dll", "eins"},
                    {"C:\\Windows\\x.dll", "zwei"},
                    {"a/readme.txt", "a"},
                    {"b/readme.txt", "b"}});
  auto dest = ziel();
  _unpack_flat(zip(), dest);
  EXPECT_EQ(dateien(dest), (std::vector<std::string>{"ggml.dll", "readme.txt", "whisper-server", "x.dll"}));
  EXPECT_EQ(lesen(dest / "x.dll"), "zwei");
  EXPECT_EQ(lesen(dest / "readme.txt"), "b");
  EXPECT_EQ(dateien(work()), (std::vector<std::string>{"a.zip", "ziel", "ziel/ggml.dll", "ziel/readme.txt",
                                                       "ziel/whisper-server", "ziel/x.dll"}));
  EXPECT_EQ(fs::status(dest / "whisper-server").permissions(), fs::perms(0755));
  EXPECT_EQ(fs::status(dest / "ggml.dll").permissions(), fs::perms(0640));
  EXPECT_EQ(_expected_members(zip()),
            (std::vector<std::string>{"whisper-server", "ggml.dll", "x.dll", "readme.txt"}));
  EXPECT_EQ(_entpackte_groesse(zip()), 3 + 4 + 4 + 4 + 1 + 1);
}

TEST_F(ArchivTest, DamagedArchivesAreRefused) {
  struct Fall {
    std::string was;
    std::function<void(const fs::path&)> bauen;
    bool liste_leer;
  };
  std::vector<Fall> faelle = {
      {"not a zip", [](const fs::path& p) { schreiben(p, "PK? no archive at all"); }, true},
      {"link entry", [](const fs::path& p) { zip_bauen(p, {{"ok.dll", "x"}, {"evil.dll", "/etc/passwd", 0777, true}}); }, true},
      {"crc error",
       [](const fs::path& p) {
         zip_bauen(p, {{"whisper-server", "ORIGINAL-CONTENT"}});
         std::string bytes = lesen(p);
         bytes.replace(bytes.find("ORIGINAL-CONTENT"), 8, "SPOILED!");
         schreiben(p, bytes);
       },
       false},
      {"dot", [](const fs::path& p) { zip_bauen(p, {{"a/.", "x"}}); }, false},
      {"dot dot", [](const fs::path& p) { zip_bauen(p, {{"a/..", "x"}}); }, false},
  };
  for (const auto& f : faelle) {
    f.bauen(zip());
    auto dest = ziel();
    EXPECT_ANY_THROW(_unpack_flat(zip(), dest)) << f.was;
    EXPECT_EQ(_expected_members(zip()).empty(), f.liste_leer) << f.was;
    if (f.liste_leer) {
      EXPECT_EQ(_entpackte_groesse(zip()), 0) << f.was;
    }
    EXPECT_TRUE(fs::exists(work() / "ziel")) << f.was;
    fs::remove_all(dest);
  }
  // A link entry and a CRC failure are the archive's fault, named as such.
  zip_bauen(zip(), {{"evil.dll", "/etc/passwd", 0777, true}});
  EXPECT_THROW(_unpack_flat(zip(), ziel()), zipdatei::Beschaedigt);
}

TEST_F(ArchivTest, ALinkInTheTargetFolderIsNeverWrittenThrough) {
  schreiben(work() / "draussen.txt", "bleibt");
  auto dest = ziel();
  fs::create_symlink(work() / "draussen.txt", dest / "ggml.dll");
  zip_bauen(zip(), {{"ggml.dll", "fremd"}});
  EXPECT_THROW(_unpack_flat(zip(), dest), std::system_error);
  EXPECT_EQ(lesen(work() / "draussen.txt"), "bleibt");
}

TEST_F(ArchivTest, MissingMembersAreNamedInOrder) {
  auto dest = ziel();
  schreiben(dest / "voll.dll", "x");
  schreiben(dest / "leer.dll", "");
  fs::create_directories(dest / "ordner.dll");
  EXPECT_EQ(_fehlende_mitglieder(dest, {"voll.dll", "leer.dll", "weg.dll", "ordner.dll"}),
            (std::vector<std::string>{"leer.dll", "weg.dll", "ordner.dll"}));
  EXPECT_TRUE(_fehlende_mitglieder(dest, {}).empty());
}

TEST_F(ArchivTest, RuntimeDllsJoinTheServerWithoutReplacingItsOwn) {
  fs::path app = work() / "app";
  set_app_ordner(app);
  for (auto name : {"vcruntime140.dll", "msvcp140.dll", "vcomp140.dll"}) schreiben(app / name, std::string("app:") + name);
  auto dest = ziel();
  schreiben(dest / "msvcp140.dll", "mitgebracht");
  _vc_laufzeit_beilegen(dest);
  EXPECT_EQ(lesen(dest / "vcruntime140.dll"), "app:vcruntime140.dll");
  EXPECT_EQ(lesen(dest / "vcomp140.dll"), "app:vcomp140.dll");
  EXPECT_EQ(lesen(dest / "msvcp140.dll"), "mitgebracht");
  EXPECT_FALSE(fs::exists(dest / "msvcp140_1.dll"));
}

TEST_F(ArchivTest, WipeAndEngineTest) {
  auto dest = ziel();
  _wipe(dest / "gibt-es-nicht");
  schreiben(dest / "datei", "x");
  _wipe(dest / "datei");
  EXPECT_FALSE(fs::exists(dest / "datei"));
  schreiben(dest / "baum" / "tief" / "x", "x");
  _wipe(dest / "baum");
  EXPECT_FALSE(fs::exists(dest / "baum"));

  EXPECT_FALSE(_engine_da(work() / "fehlt"));
  EXPECT_FALSE(_engine_da(dest));
  schreiben(dest / _EXE_NAME, "");
  EXPECT_FALSE(_engine_da(dest));
  schreiben(dest / _EXE_NAME, "x");
  EXPECT_TRUE(_engine_da(dest));
}

class ManifestTest : public EngineProvisionTest {
 protected:
  void SetUp() override {
    EngineProvisionTest::SetUp();
    downloader::set_netzeinstellungen({host.url(""), {}});
  }
  std::size_t anfragen() const { return host.anfragen().size(); }
  double sekunden() const { return std::chrono::duration<double>(uhr->now()).count(); }
  Host host;
};

TEST_F(ManifestTest, AnObjectIsReturnedAtOnce) {
  host.inhalt("/engines/manifest.json", R"({"whisper-cuda.zip": {"sha256": "ab", "size": 7}, "x": 1})");
  auto m = fetch_manifest();
  EXPECT_EQ(m["whisper-cuda.zip"]["size"], 7);
  EXPECT_EQ(m["x"], 1);
  ASSERT_EQ(anfragen(), 1u);
  EXPECT_EQ(host.anfragen()[0].user_agent, "Quorvel-Desktop");
}

TEST_F(ManifestTest, FailuresAreRetriedWithGrowingPauses) {
  struct Fall {
    std::string was;
    std::function<void(Host&)> einrichten;
    int versuche;
    std::size_t anfragen;
    double pausen;
  };
  std::vector<Fall> faelle = {
      {"404", [](Host&) {}, 3, 3, 3.0},
      {"500", [](Host& h) {
         h.inhalt("/engines/manifest.json", "{}");
         h.fehler("/engines/manifest.json", {Host::status(500), Host::status(500), Host::status(500)});
       }, 3, 3, 3.0},
      {"garbage", [](Host& h) { h.inhalt("/engines/manifest.json", "{not json"); }, 3, 3, 3.0},
      {"bad utf-8", [](Host& h) { h.inhalt("/engines/manifest.json", "{\"a\": \"\xff\"}"); }, 3, 3, 3.0},
      {"one attempt", [](Host&) {}, 1, 1, 0.0},
      {"zero attempts", [](Host&) {}, 0, 1, 0.0},
      {"empty body", [](Host& h) { h.inhalt("/engines/manifest.json", ""); }, 3, 1, 0.0},
      {"array", [](Host& h) { h.inhalt("/engines/manifest.json", "[1, 2]"); }, 3, 1, 0.0},
  };
  for (const auto& f : faelle) {
    Host eigener;
    downloader::set_netzeinstellungen({eigener.url(""), {}});
    f.einrichten(eigener);
    double vorher = sekunden();
    EXPECT_EQ(fetch_manifest(f.versuche, 15.0), Manifest::object()) << f.was;
    EXPECT_EQ(eigener.anfragen().size(), f.anfragen) << f.was;
    EXPECT_DOUBLE_EQ(sekunden() - vorher, f.pausen) << f.was;
  }
}

TEST_F(ManifestTest, NoServerGivesEmptyAfterThreeAttempts) {
  int port = host.port();
  std::vector<std::pair<int, std::string>> gemeldet;
  {
    Host weg;
    port = weg.port();
  }
  auto m = manifest_holen("http://127.0.0.1:" + std::to_string(port) + "/engines/manifest.json", 3, 5.0,
                          [&gemeldet](int versuch, const std::string& art) { gemeldet.emplace_back(versuch, art); });
  EXPECT_EQ(m, Manifest::object());
  EXPECT_DOUBLE_EQ(sekunden(), 3.0);
  EXPECT_EQ(gemeldet, (std::vector<std::pair<int, std::string>>{{1, "netz"}, {2, "netz"}, {3, "netz"}}));
}

}  // namespace
}  // namespace quorvel::engine_provision::testing
