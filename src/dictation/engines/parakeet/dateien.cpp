#include "dictation/engines/parakeet/dateien.h"

#include "platform/onnx.h"

#include <algorithm>
#include <mutex>

#include "dictation/engines/parakeet/konstanten.h"

namespace quorvel::parakeet {
namespace fs = std::filesystem;

namespace {

bool ist_ordner(const std::optional<std::string>& pfad) {
  std::error_code ec;
  return pfad && !pfad->empty() && fs::is_directory(*pfad, ec);
}

bool vorhanden(const fs::path& datei) {
  std::error_code ec;
  if (!fs::is_regular_file(datei, ec)) {
    return false;
  }
  auto groesse = fs::file_size(datei, ec);
  return !ec && groesse > 0;
}

// Written from the warm-up thread, provisioning and load runs at once.
std::mutex orte_mutex;
std::vector<fs::path> orte;

}  // namespace

std::vector<std::string> fehlende_dateien(const std::optional<std::string>& modell_dir) {
  std::vector<std::string> fehlt;
  bool ordner = ist_ordner(modell_dir);
  for (auto name : MODELL_DATEIEN) {
    if (!ordner || !vorhanden(fs::path(*modell_dir) / name)) {
      fehlt.emplace_back(name);
    }
  }
  return fehlt;
}

bool modell_vollstaendig(const std::optional<std::string>& modell_dir) {
  return fehlende_dateien(modell_dir).empty();
}

void laufzeit_einhaengen(const std::optional<std::string>& laufzeit_dir, platform::DllSearch& lader) {
  if (!ist_ordner(laufzeit_dir)) {
    return;
  }
  std::error_code ec;
  fs::path ordner = fs::absolute(*laufzeit_dir, ec);
  if (ec) {
    return;
  }
  {
    std::lock_guard lock(orte_mutex);
    if (std::find(orte.begin(), orte.end(), ordner) == orte.end()) {
      orte.insert(orte.begin(), ordner);
    }
  }
  fs::path capi = ordner / "onnxruntime" / "capi";
  if (fs::is_directory(capi, ec)) {
    (void)lader.AddDllDirectory(capi);  // a refusal only costs the clearer load error
  }
}

std::vector<fs::path> laufzeit_orte() {
  std::lock_guard lock(orte_mutex);
  return orte;
}

bool laufzeit_da(const std::optional<std::string>& laufzeit_dir) {
  laufzeit_einhaengen(laufzeit_dir);
  try {
    if (!platform::onnx_bereit()) {
      return false;
    }
    Ort::SessionOptions probe;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::parakeet
