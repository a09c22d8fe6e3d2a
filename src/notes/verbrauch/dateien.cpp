#include "notes/verbrauch/dateien.h"

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/kaputt_sicherung.h"

#include <nlohmann/json.hpp>

#include <string>

namespace quorvel::sprachnotizen::verbrauch {

std::error_code atomar(const std::filesystem::path& pfad, std::string_view text) {
  if (pfad.has_parent_path()) {
    if (auto ec = file_ops::create_directories(pfad.parent_path())) return ec;
  }
  atomic_file::Options o;
  o.partial = std::filesystem::path(pfad.string() + ".tmp");
  return atomic_file::replace(pfad, text, o);
}

void beiseite(const std::filesystem::path& pfad, std::string_view grund) noexcept {
  try {
    const std::string name = pfad.filename().string();
    kaputt_sicherung::Benennung nummern{
        [name](int n) { return name + ".kaputt-" + std::to_string(n); }, 999, std::string()};
    nummern.verschieben = true;
    (void)kaputt_sicherung::beiseite(pfad, grund, std::nullopt, nummern);
  } catch (...) {
    // Setting aside is best effort; the owner starts empty either way.
  }
}

}  // namespace quorvel::sprachnotizen::verbrauch
