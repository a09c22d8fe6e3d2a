#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "../engines/engine_fixture.h"
#include "core/http_client.h"

// The real llama-server of the dependency cache with the random-weight model
// the build writes beside the other test models.
namespace quorvel::nachbearbeitung_modell {

inline std::filesystem::path echtes_modell() {
  return std::filesystem::path(QUORVEL_TEST_MODELS) / "nb-tiny-random.gguf";
}

// Why the real server cannot be tried here; empty when it can.
inline std::string echter_server_fehlt() {
  if (!std::filesystem::exists(testing::echter_server("llama-server"))) {
    return "no real llama-server: run tools/build-engines.sh";
  }
  if (!std::filesystem::exists(echtes_modell())) return "no tiny GGUF model: the llama.cpp source tree was missing";
  return {};
}

// Waits for the server's first ready answer, bounded generously so a loaded
// machine only slows the test; false when it never came.
inline bool bis_bereit(int port) {
  const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < frist) {
    try {
      if (http::get("http://127.0.0.1:" + std::to_string(port) + "/health", 1.0).status == 200) return true;
    } catch (const std::exception&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace quorvel::nachbearbeitung_modell
