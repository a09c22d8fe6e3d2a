#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/file_ops.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "data_folders.h"
#include "models/downloader.h"
#include "models/engine_provision/engine_provision.h"
#include "platform/clock.h"
#include "platform/security.h"

namespace quorvel::engine_provision::testing {

namespace fs = std::filesystem;

struct Mitglied {
  std::string name;
  std::string inhalt;
  unsigned modus = 0644;
  bool link = false;
  bool gepackt = false;  // deflated, else stored
};

// Writes a zip archive with libzip; members are stored uncompressed unless
// `gepackt`, so a test can find and spoil their bytes.
inline void zip_bauen(const fs::path& pfad, const std::vector<Mitglied>& mitglieder) {
  int fehler = 0;
  zip_t* z = zip_open(pfad.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &fehler);
  ASSERT_NE(z, nullptr);
  for (const auto& m : mitglieder) {
    zip_int64_t index;
    if (!m.name.empty() && m.name.back() == '/') {
      index = zip_dir_add(z, m.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      zip_source_t* quelle = zip_source_buffer(z, m.inhalt.data(), m.inhalt.size(), 0);
      index = zip_file_add(z, m.name.c_str(), quelle, ZIP_FL_ENC_RAW);
      ASSERT_GE(index, 0) << m.name;
      zip_set_file_compression(z, static_cast<zip_uint64_t>(index), m.gepackt ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    ASSERT_GE(index, 0) << m.name;
    unsigned art = m.link ? S_IFLNK : (m.name.back() == '/' ? S_IFDIR : S_IFREG);
    zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>((art | m.modus) << 16));
  }
  ASSERT_EQ(zip_close(z), 0);
}

inline std::string lesen(const fs::path& pfad) {
  std::ifstream in(pfad, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void schreiben(const fs::path& pfad, const std::string& inhalt) {
  fs::create_directories(pfad.parent_path());
  std::ofstream(pfad, std::ios::binary) << inhalt;
}

// "reason: text" of what `tun` raised, "" when it returned.
inline std::string grund(const std::function<void()>& tun) {
  try {
    tun();
  } catch (const std::exception& e) {
    return downloader::grund_von(e) + ": " + e.what();
  }
  return "";
}

// The whisper.cpp server tools/build-engines.sh built.
inline fs::path echter_server() {
  const char* cache = std::getenv("QUORVEL_DEPS_CACHE");
  fs::path basis = cache && *cache ? fs::path(cache) : fs::path(QUORVEL_DEPS_CACHE);
  return basis / "whisper.cpp-1.9.1" / "bin" / "whisper-server";
}

// The installed program, with an own and a shared folder below the test's
// data folders and a virtual clock for every wait.
class EngineProvisionTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    paths::set_frozen_for_tests(true);
    paths::schreibprobe_vergessen();
    unsicher_vergessen();
    uhr = std::make_shared<platform::VirtualClock>();
    set_uhr(uhr);
    // No runtime DLLs unless a test lays them out.
    set_app_ordner(work() / "app");
  }
  void TearDown() override {
    file_ops::set_fault_injector({});
    downloader::set_netzeinstellungen(downloader::standard_netzeinstellungen());
    platform::clear_security_for_tests();
    set_uhr({});
    set_app_ordner({});
    unsicher_vergessen();
    paths::schreibprobe_vergessen();
    paths::set_frozen_for_tests(std::nullopt);
    DataFolderTest::TearDown();
  }
  fs::path eigen() const { return localappdata() / "Quorvel" / "whisper"; }
  fs::path gemeinsam() const { return programdata() / "Quorvel" / "whisper"; }

  // An engine folder as the installation leaves it.
  static void engine_ablegen(const fs::path& ordner, const std::string& variant,
                             const std::vector<std::string>& weitere = {"ggml.dll"}) {
    schreiben(ordner / _EXE_NAME, "server");
    nlohmann::ordered_json members = nlohmann::ordered_json::array({std::string(_EXE_NAME)});
    for (const auto& name : weitere) {
      schreiben(ordner / name, "dll");
      members.push_back(name);
    }
    nlohmann::ordered_json marker = {{"variant", variant}, {"members", members}};
    schreiben(ordner / _INSTALLED_MARKER, marker.dump());
  }

  std::shared_ptr<platform::VirtualClock> uhr;
};

}  // namespace quorvel::engine_provision::testing
