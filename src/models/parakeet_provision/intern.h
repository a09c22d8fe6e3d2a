#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/asr_integrity.h"

namespace quorvel::parakeet_provision {

// The environment variable `name`, trimmed; "" when unset.
std::string _umgebung(std::string_view name);

// The done marker's object for these members: "asset", then "members".
nlohmann::ordered_json _marker_inhalt(std::string_view asset,
                                      const std::vector<std::pair<std::string, std::int64_t>>& mitglieder);

// Whether the ONNX runtime loads without a package (the probe seam, else
// the engine's own test).
bool _laufzeit_laedt(const std::string& ordner);

// The cross-process lock of one package target (its untagged path), so two
// processes of one user never share its buffer, build and old copy. `warten`
// false tries once and gives none while another holder has it; waiting
// raises DownloadError "blockiert" after the usual stall limit. The thread
// that holds it is remembered, so the swap repair inside the run does not
// try again.
class Paketsperre {
 public:
  static std::unique_ptr<Paketsperre> nehmen(const std::filesystem::path& ziel, bool warten,
                                             const downloader::Progress& progress = {});
  ~Paketsperre();
  Paketsperre(const Paketsperre&) = delete;
  Paketsperre& operator=(const Paketsperre&) = delete;

  // Whether this thread holds the lock of `ziel`.
  static bool gehalten(const std::filesystem::path& ziel);

 private:
  explicit Paketsperre(std::filesystem::path ziel);
  std::filesystem::path ziel_;
  std::unique_ptr<asr_integrity::process_lock> sperre_;
};

}  // namespace quorvel::parakeet_provision
