#include <stdexcept>

#include "models/qwen_provision.h"

// Where each runtime variant lies, and whether it is installed: two file
// checks, nothing read, so any thread may ask.
namespace quorvel::qwen_provision {

std::string _variante(const std::string& variant) {
  for (const auto& [name, zip] : RUNTIME_ZIPS) {
    if (name == variant) return variant;
  }
  throw std::invalid_argument("Unbekannte Qwen-Laufzeit: " + variant);
}

std::string runtime_exe(const std::string& variant) {
  return (_ordner() / ("runtime-" + _variante(variant) + "-" + std::string(BUILD)) / EXE).string();
}

bool runtime_da(const std::string& variant) {
  const fs::path exe = runtime_exe(variant);
  std::error_code ec;
  return fs::is_regular_file(exe, ec) && fs::is_regular_file(exe.parent_path() / "installed.ok", ec);
}

}  // namespace quorvel::qwen_provision
