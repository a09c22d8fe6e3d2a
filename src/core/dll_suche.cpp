#include "core/dll_suche.h"

#include "core/paths.h"
#include "core/text/utf8_text.h"
#include "platform/known_folders.h"

namespace quorvel::dll_suche {
namespace {

constexpr const char* SCHALTER = "QUORVEL_DLL_SUCHE";

std::string switch_value(const Optionen& optionen) {
  if (optionen.umgebung) {
    auto found = optionen.umgebung->find(SCHALTER);
    return found == optionen.umgebung->end() ? std::string() : found->second;
  }
  return platform::raw_environment_variable(SCHALTER).value_or("");
}

}  // namespace

bool sichern(const Optionen& optionen) noexcept {
  try {
    if (optionen.nur_gefroren && !paths::is_frozen()) return false;
    if (text::lower_ascii(text::strip_utf8(switch_value(optionen))) == "standard") {
      return false;
    }
    platform::DllSearch& kernel = optionen.kernel ? *optionen.kernel : platform::dll_search();
    auto result = kernel.SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    return result.value;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::dll_suche
