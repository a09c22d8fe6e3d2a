#include <gtest/gtest.h>

#include <thread>

#include "core/sha256.h"
#include "fake_model_host.h"
#include "fixture.h"
#include "models/asr_integrity.h"
#include "models/engine_provision/gepinnt.h"

namespace quorvel::engine_provision::testing {
namespace {

using Host = quorvel::testing::FakeModelHost;
using Json = nlohmann::ordered_json;

const std::string HTTPS = "https://runtime.example/";

class GepinntTest : public EngineProvisionTest {
 protected:
  void SetUp() override {
    EngineProvisionTest::SetUp();
    set_lock_datei(work() / "lock.json");
    // The lock's https addresses reach the loopback host.
    wege.download = [this](const std::string& url, const std::string& dest, const downloader::Optionen& optionen) {
      auto o = optionen;
      o.uhr = uhr;
      return downloader::download(host.url("/" + url.substr(HTTPS.size())), dest, o);
    };
  }
  void TearDown() override {
    set_lock_datei({});
    EngineProvisionTest::TearDown();
  }
  // Packs `mitglieder` as the variant's archive, serves it and writes a lock
  // that pins it.
  Json anbieten(const std::vector<Mitglied>& mitglieder, const std::string& variant = "vulkan",
                const std::string& runtime_id = "wr-1") {
    fs::create_directories(work());
    fs::path zip = work() / ("paket-" + variant + ".zip");
    zip_bauen(zip, mitglieder);
    std::string bytes = lesen(zip);
    host.inhalt("/" + variant + ".zip", bytes);
    Json members = Json::object();
    std::int64_t summe = 0;
    for (const auto& m : mitglieder) {
      if (m.name.back() == '/') continue;
      members[_basisname(m.name)] = static_cast<std::int64_t>(m.inhalt.size());
      summe += static_cast<std::int64_t>(m.inhalt.size());
    }
    Json entry = {{"asset", asset_name(variant)}, {"url", HTTPS + variant + ".zip"},
                  {"size", static_cast<std::int64_t>(bytes.size())}, {"unpacked_size", summe},
                  {"members", members}, {"sha256", sha256::hex(bytes)}};
    Json lock = {{"schema_version", 1}, {"runtime_id", runtime_id}, {"assets", {{variant, entry}}}};
    schreiben(work() / "lock.json", lock.dump());
    return lock;
  }
  std::vector<Mitglied> standard() const {
    return {{"bin/whisper-server", "server-bytes"}, {"bin/ggml.dll", "ggml-bytes"}, {"docs/", ""}};
  }
  fs::path eigen_pinned(const std::string& variant = "vulkan") const {
    return localappdata() / "Quorvel" / "whisper-pinned" / "wr-1" / variant;
  }
  fs::path gemeinsam_pinned(const std::string& variant = "vulkan") const {
    return programdata() / "Quorvel" / "whisper-pinned" / "wr-1" / variant;
  }
  std::string installieren(const std::string& variant = "vulkan") { return ensure_engine(variant, {}, wege, true); }

  Host host;
  Installation wege;
};

TEST_F(GepinntTest, TheLockIsValidatedRuleByRule) {
  Json gut = anbieten(standard());
  EXPECT_EQ(pinned_runtime_info("vulkan")["runtime_id"], "wr-1");
  struct Fall {
    std::string was;
    std::function<void(Json&)> aendern;
  };
  auto e = [](Json& l) -> Json& { return l["assets"]["vulkan"]; };
  std::vector<Fall> faelle = {
      {"schema 2", [](Json& l) { l["schema_version"] = 2; }},
      {"no schema", [](Json& l) { l.erase("schema_version"); }},
      {"65-character id", [](Json& l) { l["runtime_id"] = std::string(65, 'a'); }},
      {"id with a dot", [](Json& l) { l["runtime_id"] = "a.b"; }},
      {"size 1.0", [&e](Json& l) { e(l)["size"] = 1.0; }},
      {"size true", [&e](Json& l) { e(l)["size"] = true; }},
      {"http address", [&e](Json& l) { e(l)["url"] = "http://x/y.zip"; }},
      {"other asset", [&e](Json& l) { e(l)["asset"] = "whisper-cpu.zip"; }},
      {"folder in a name", [&e](Json& l) {
         e(l)["members"].erase("ggml.dll");
         e(l)["members"]["lib/ggml.dll"] = 10;
       }},
      {"backslash in a name", [&e](Json& l) {
         e(l)["members"].erase("ggml.dll");
         e(l)["members"]["lib\\ggml.dll"] = 10;
       }},
      {"sizes one off", [&e](Json& l) { e(l)["unpacked_size"] = e(l)["unpacked_size"].get<int>() + 1; }},
      {"no server", [&e](Json& l) { e(l)["members"].erase("whisper-server"); }},
      {"upper-case hex", [&e](Json& l) {
         auto s = e(l)["sha256"].get<std::string>();
         s[0] = 'A';
         e(l)["sha256"] = s;
       }},
      {"no entry", [](Json& l) { l["assets"].erase("vulkan"); }},
      {"not json", [](Json& l) { l = "kaputt"; }},
  };
  for (const auto& f : faelle) {
    Json lock = gut;
    f.aendern(lock);
    schreiben(work() / "lock.json", lock.is_string() ? "{kaputt" : lock.dump());
    EXPECT_EQ(grund([] { pinned_runtime_info("vulkan"); }),
              "beschaedigt: Die geprüften Laufzeitangaben fehlen oder sind ungültig.")
        << f.was;
    EXPECT_FALSE(is_installed("vulkan", true)) << f.was;
  }
  fs::remove(work() / "lock.json");
  EXPECT_EQ(grund([] { pinned_runtime_info("vulkan"); }).substr(0, 11), "beschaedigt");
  EXPECT_THROW(pinned_runtime_info("metal"), std::invalid_argument);
  EXPECT_THROW(whisper_dir_gepinnt(""), std::invalid_argument);

  Json lock = gut;
  lock["runtime_id"] = std::string(64, 'Z');
  lock["assets"]["vulkan"]["extra"] = {{"kept", true}};
  lock["assets"]["vulkan"]["runtime_id"] = "overwritten";
  schreiben(work() / "lock.json", lock.dump());
  auto spec = pinned_runtime_info("vulkan");
  EXPECT_EQ(spec["runtime_id"], std::string(64, 'Z'));
  EXPECT_EQ(spec["extra"], Json({{"kept", true}}));
}

TEST_F(GepinntTest, TheBuildsOwnLockFailsUntilRealDataExist) {
  set_lock_datei(fs::path(QUORVEL_TEST_SOURCE_ROOT) / "assets" / std::string(LOCK_DATEI));
  EXPECT_EQ(grund([] { pinned_runtime_info("cuda"); }).substr(0, 11), "beschaedigt");
}

TEST_F(GepinntTest, InstallsVerifiesAndIsReadyFromReceipts) {
  anbieten(standard());
  std::string exe = installieren();
  EXPECT_EQ(exe, (gemeinsam_pinned() / "whisper-server").string());
  EXPECT_EQ(server_exe_path("vulkan", true), exe);
  EXPECT_TRUE(is_installed("vulkan", true));
  EXPECT_EQ(fs::status(exe).permissions(), fs::perms(0755));
  std::string marker = lesen(gemeinsam_pinned() / _INSTALLED_MARKER);
  EXPECT_EQ(marker, R"({"archive_sha256": ")" + pinned_runtime_info("vulkan")["sha256"].get<std::string>() +
                        R"(", "files": {"ggml.dll": {"sha256": ")" + sha256::hex("ggml-bytes") +
                        R"(", "size": 10}, "whisper-server": {"sha256": ")" + sha256::hex("server-bytes") +
                        R"(", "size": 12}}, "runtime_id": "wr-1", "schema_version": 1, "variant": "vulkan"})");
  for (const char* rest : {".tmp", ".dl"}) EXPECT_FALSE(fs::exists(paths::neben(gemeinsam_pinned().string(), rest)));

  // Installed: no request, no lock taken.
  auto vorher = host.anfragen().size();
  EXPECT_EQ(installieren(), exe);
  EXPECT_EQ(host.anfragen().size(), vorher);

  // A touched file loses its receipt; verifying hashes it once more.
  auto spec = pinned_runtime_info("vulkan");
  fs::last_write_time(gemeinsam_pinned() / "ggml.dll", fs::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_FALSE(_pinned_ready(gemeinsam_pinned(), "vulkan", spec));
  EXPECT_TRUE(verify_existing("vulkan"));
  EXPECT_TRUE(_pinned_ready(gemeinsam_pinned(), "vulkan", spec));

  // A second install of the same archive writes the same marker.
  fs::remove_all(programdata());
  fs::remove_all(_runtime_receipts());
  unsicher_vergessen();
  paths::schreibprobe_vergessen();
  installieren();
  EXPECT_EQ(lesen(gemeinsam_pinned() / _INSTALLED_MARKER), marker);
}

TEST_F(GepinntTest, ACopiedRuntimeDllGetsItsOwnRecordAShippedOneNoSecond) {
  schreiben(work() / "app" / "vcomp140.dll", "omp");
  schreiben(work() / "app" / "msvcp140.dll", "from the app");
  anbieten({{"whisper-server", "s"}, {"msvcp140.dll", "shipped"}});
  installieren();
  Json files = Json::parse(lesen(gemeinsam_pinned() / _INSTALLED_MARKER))["files"];
  EXPECT_EQ(files["vcomp140.dll"], Json({{"sha256", sha256::hex("omp")}, {"size", 3}}));
  EXPECT_EQ(files["msvcp140.dll"], Json({{"sha256", sha256::hex("shipped")}, {"size", 7}}));
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(lesen(gemeinsam_pinned() / "msvcp140.dll"), "shipped");
}

TEST_F(GepinntTest, BadArchivesAreRefusedAndTheWorkFolderWiped) {
  struct Fall {
    std::vector<Mitglied> mitglieder;
    std::string grund;
  };
  const std::string namen = "beschaedigt: Das Laufzeitpaket enthält ungültige Dateinamen.";
  std::vector<Fall> faelle = {
      {{{"a/whisper-server", "x"}, {"b/WHISPER-SERVER", "y"}}, namen},
      {{{"whisper-server", "x"}, {"installed.ok", "{}"}}, namen},
      {{{"whisper-server", "x"}, {"leer.dll", ""}}, namen},
      {{{"whisper-server", "x"}, {"a/..", "y"}}, namen},
      {{{"ggml.dll", "x"}, {"other.dll", "y"}}, "unvollstaendig: Im Laufzeitpaket fehlt die Erkennung."},
  };
  for (const auto& f : faelle) {
    anbieten(f.mitglieder);
    Json lock = Json::parse(lesen(work() / "lock.json"));
    // The lock itself must be valid for the archive to be reached.
    lock["assets"]["vulkan"]["members"] = {{"whisper-server", 1}};
    lock["assets"]["vulkan"]["unpacked_size"] = 1;
    schreiben(work() / "lock.json", lock.dump());
    EXPECT_EQ(grund([this] { installieren(); }), f.grund);
    EXPECT_FALSE(fs::exists(paths::neben(gemeinsam_pinned().string(), ".tmp")));
    EXPECT_FALSE(fs::exists(gemeinsam_pinned()));
    fs::remove_all(paths::neben(gemeinsam_pinned().string(), ".dl"));
  }
}

TEST_F(GepinntTest, AMemberShorterThanDeclaredIsIncomplete) {
  Json lock = anbieten({{"whisper-server", "server-bytes", 0644, false, true}});
  // Both headers announce one byte more than the member holds.
  std::string bytes = lesen(work() / "paket-vulkan.zip");
  auto groesse_setzen = [&bytes](std::size_t stelle) { bytes[stelle] = static_cast<char>(bytes[stelle] + 1); };
  groesse_setzen(22);
  groesse_setzen(bytes.find("PK\x01\x02") + 24);
  host.inhalt("/vulkan.zip", bytes);
  lock["assets"]["vulkan"]["sha256"] = sha256::hex(bytes);
  schreiben(work() / "lock.json", lock.dump());
  EXPECT_EQ(grund([this] { installieren(); }), "unvollstaendig: Die Laufzeitdatei ist unvollständig.");
  EXPECT_FALSE(fs::exists(paths::neben(gemeinsam_pinned().string(), ".tmp")));
}

TEST_F(GepinntTest, RecordsMustMatchTheLock) {
  anbieten(standard());
  installieren();
  const fs::path ordner = gemeinsam_pinned();
  const std::string gut = lesen(ordner / _INSTALLED_MARKER);
  auto spec = pinned_runtime_info("vulkan");
  struct Fall {
    std::string was;
    std::function<void(Json&, Json&)> aendern;  // marker, spec
    bool gilt;
  };
  std::string hex = std::string(64, 'a');
  std::vector<Fall> faelle = {
      {"as installed", [](Json&, Json&) {}, true},
      {"old list form", [](Json& m, Json&) { m = Json::array({"whisper-server"}); }, false},
      {"previous build", [&hex](Json& m, Json&) { m["archive_sha256"] = hex; }, false},
      {"runtime dll", [&hex](Json& m, Json&) { m["files"]["vcomp140.dll"] = {{"sha256", hex}, {"size", 3}}; }, true},
      {"other extra file", [&hex](Json& m, Json&) { m["files"]["x.dll"] = {{"sha256", hex}, {"size", 3}}; }, false},
      {"marker record", [&hex](Json& m, Json&) { m["files"]["installed.ok"] = {{"sha256", hex}, {"size", 3}}; }, false},
      {"size off", [](Json& m, Json&) { m["files"]["ggml.dll"]["size"] = 11; }, false},
      {"pin differs", [&hex](Json&, Json& s) { s["member_sha256"] = {{"ggml.dll", hex}}; }, false},
      {"pin holds", [](Json&, Json& s) { s["member_sha256"] = {{"ggml.dll", sha256::hex("ggml-bytes")}}; }, true},
      {"pins no object", [](Json&, Json& s) { s["member_sha256"] = Json::array(); }, false},
  };
  for (const auto& f : faelle) {
    Json marker = Json::parse(gut);
    Json s = spec;
    f.aendern(marker, s);
    schreiben(ordner / _INSTALLED_MARKER, marker.dump());
    EXPECT_EQ(_pinned_records(ordner, "vulkan", s).has_value(), f.gilt) << f.was;
  }
  EXPECT_FALSE(_pinned_records(ordner, "cuda", spec).has_value());
}

TEST_F(GepinntTest, ThePlanQuotesWhatIsLeft) {
  // An archive of exactly 1000 bytes: one stored member padded to fit.
  std::string inhalt(1000, 'x');
  anbieten({{"whisper-server", inhalt}});
  std::int64_t zip_size = pinned_runtime_info("vulkan")["size"];
  std::vector<Mitglied> m = {{"whisper-server", std::string(static_cast<std::size_t>(1000 - (zip_size - 1000)), 'x')}};
  anbieten(m);
  Json spec = pinned_runtime_info("vulkan");
  ASSERT_EQ(spec["size"], 1000);
  Json plan = pinned_download_plan("vulkan");
  fs::path part = plan["part"].get<std::string>();
  EXPECT_EQ(part, fs::path(paths::neben(gemeinsam_pinned().string(), ".dl")) / "whisper-vulkan.zip.part");
  std::int64_t rest = downloader::PLATZ_RESERVE + spec["unpacked_size"].get<std::int64_t>() + 4096 * (1 + 8);
  struct Fall {
    std::int64_t gepuffert, remaining;
  };
  for (auto f : {Fall{-1, 1000}, Fall{100, 900}, Fall{1000, 1000}, Fall{1200, 1000}}) {
    fs::remove(part);
    if (f.gepuffert >= 0) schreiben(part, std::string(static_cast<std::size_t>(f.gepuffert), 'p'));
    plan = pinned_download_plan("vulkan");
    EXPECT_EQ(plan["remaining"], f.remaining) << f.gepuffert;
    EXPECT_EQ(plan["disk"], f.remaining + rest) << f.gepuffert;
    EXPECT_EQ(plan["ready"], false);
  }
  installieren();
  plan = pinned_download_plan("vulkan");
  EXPECT_EQ(plan, Json({{"total", 1000}, {"remaining", 0}, {"disk", 0}, {"unpacked", spec["unpacked_size"]},
                        {"ready", true}, {"path", (gemeinsam_pinned() / "whisper-server").string()}}));
}

TEST_F(GepinntTest, AWorkFolderThatIsALinkIsRefusedWithNothingDeleted) {
  anbieten(standard());
  fs::path fremd = work() / "fremd";
  schreiben(fremd / "wichtig.txt", "bleibt");
  fs::path tmp = paths::neben(gemeinsam_pinned().string(), ".tmp");
  fs::create_directories(fs::path(tmp).parent_path());
  fs::create_directory_symlink(fremd, tmp);
  // The shared folder refuses with "gesperrt": the own folder takes over.
  EXPECT_EQ(installieren(), (eigen_pinned() / "whisper-server").string());
  EXPECT_EQ(lesen(fremd / "wichtig.txt"), "bleibt");
  EXPECT_EQ(grund([&] { _safe_pinned_wipe_workdir(tmp, gemeinsam_pinned()); }),
            "gesperrt: Die Laufzeit-Arbeitsablage ist nicht sicher.");
  EXPECT_EQ(grund([&] { _safe_pinned_wipe_workdir(gemeinsam_pinned(), gemeinsam_pinned()); }),
            "gesperrt: Die Laufzeit-Arbeitsablage ist nicht sicher.");
  EXPECT_TRUE(fs::exists(fremd / "wichtig.txt"));
}

TEST_F(GepinntTest, AFailedSwapRestoresTheOldRuntime) {
  anbieten(standard());
  installieren();
  std::string alt = lesen(gemeinsam_pinned() / _INSTALLED_MARKER);
  // A new archive of the same runtime id: the old folder fails the records.
  anbieten({{"whisper-server", "server-bytes-2"}, {"ggml.dll", "ggml-bytes"}});
  ASSERT_FALSE(is_installed("vulkan", true));
  // It exists in the shared folder, so the own copy is built; the swap
  // there is made to fail after an own runtime is in place.
  fs::create_directories(eigen_pinned());
  schreiben(eigen_pinned() / "whisper-server", "older own runtime");
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path& quelle) {
    bool umzug = op == file_ops::Op::Rename && quelle.extension() == ".tmp";
    return umzug ? std::make_error_code(std::errc::io_error) : std::error_code{};
  });
  EXPECT_THROW(installieren(), std::system_error);
  EXPECT_EQ(lesen(eigen_pinned() / "whisper-server"), "older own runtime");
  EXPECT_EQ(lesen(gemeinsam_pinned() / _INSTALLED_MARKER), alt);
  for (const auto& e : fs::directory_iterator(eigen_pinned().parent_path())) {
    EXPECT_EQ(e.path().filename().string().find(".previous-"), std::string::npos) << e.path();
  }

  file_ops::set_fault_injector({});
  EXPECT_EQ(installieren(), (eigen_pinned() / "whisper-server").string());
  EXPECT_EQ(lesen(eigen_pinned() / "whisper-server"), "server-bytes-2");
  for (const auto& e : fs::directory_iterator(eigen_pinned().parent_path())) {
    EXPECT_EQ(e.path().filename().string().find(".previous-"), std::string::npos) << e.path();
  }
}

TEST_F(GepinntTest, TwoThreadsMakeOneDownload) {
  anbieten(standard());
  std::string a, b;
  std::thread eins([&] { a = installieren(); });
  std::thread zwei([&] { b = installieren(); });
  eins.join();
  zwei.join();
  EXPECT_EQ(a, b);
  std::size_t n = 0;
  for (const auto& r : host.anfragen()) n += r.path == "/vulkan.zip";
  EXPECT_EQ(n, 1u);
}

}  // namespace
}  // namespace quorvel::engine_provision::testing
