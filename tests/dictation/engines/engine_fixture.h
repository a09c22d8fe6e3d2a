#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "data_folders.h"
#include "dictation/engines/dienste.h"
#include "platform/tcp.h"
#include "port_vorrat.h"

// Engine tests get their own app-data folder, the services at their
// defaults, and helpers for engine folders that hold our fake server.
namespace quorvel::testing {

inline std::string lesen(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A port that nobody listens on, held for this test: a port merely found
// free may be taken by another test (or a client's source port) before the
// program the test starts binds it.
inline int freier_port() { return gehaltener_port(); }

inline std::filesystem::path echter_server(const std::string& name) {
  auto cache = std::filesystem::path(QUORVEL_DEPS_CACHE);
  return name == "whisper-server" ? cache / "whisper.cpp-1.9.1/bin/whisper-server"
                                  : cache / "llama.cpp-0.9.0/bin/llama-server";
}

inline std::filesystem::path test_modell() {
  return std::filesystem::path(QUORVEL_TEST_MODELS) / "ggml-tiny-random.bin";
}

class EngineTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    engines::dienste_zuruecksetzen();
    app_ = appdata() / "Quorvel";
    std::filesystem::create_directories(app_);
    engines::set_appdata_dir([d = app_] { return d; });
  }
  void TearDown() override {
    engines::dienste_zuruecksetzen();
    DataFolderTest::TearDown();
  }

  const std::filesystem::path& app() const { return app_; }
  std::string app_log() const { return lesen(app_ / "quorvel.log"); }

  // An engine folder with the fake server as `name` and its behaviour.
  std::filesystem::path fake_ordner(const nlohmann::json& verhalten, const std::string& name = "whisper-server",
                                    const std::string& unterordner = "engine") {
    auto ordner = work() / unterordner;
    std::filesystem::create_directories(ordner);
    std::filesystem::copy_file(QUORVEL_FAKE_SERVER, ordner / name,
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(ordner / "fake.json") << verhalten.dump();
    return ordner / name;
  }

  // The form fields of every recognition request the fake received.
  static std::vector<nlohmann::json> anfragen(const std::filesystem::path& exe) {
    std::vector<nlohmann::json> liste;
    std::ifstream in(exe.parent_path() / "anfragen.jsonl");
    for (std::string zeile; std::getline(in, zeile);) liste.push_back(nlohmann::json::parse(zeile));
    return liste;
  }

 private:
  std::filesystem::path app_;
};

}  // namespace quorvel::testing
