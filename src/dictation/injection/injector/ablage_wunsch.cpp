#include "dictation/injection/injector/ablage_wunsch.h"

#include <nlohmann/json.hpp>

#include <atomic>

#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"

namespace quorvel::injector {
namespace {

// -1: not set; 0 / 1: the answer.
std::atomic<int> wunsch_test{-1};

bool wahrheitswert(const nlohmann::ordered_json& wert) {
  if (wert.is_boolean()) return wert.get<bool>();
  if (wert.is_number()) return wert.get<double>() != 0.0;
  if (wert.is_string()) return !wert.get_ref<const std::string&>().empty();
  if (wert.is_array() || wert.is_object()) return !wert.empty();
  return false;
}

}  // namespace

bool diktat_in_ablage() {
  if (const int test = wunsch_test.load(); test >= 0) return test == 1;
  try {
    std::string inhalt;
    if (file_ops::read(config::CONFIG_PATH(), inhalt)) return false;
    const auto json = json_text::parse(inhalt);
    if (!json.is_object() || !json.contains(ABLAGE_SCHLUESSEL)) return false;
    return wahrheitswert(json.at(ABLAGE_SCHLUESSEL));
  } catch (...) {
    return false;
  }
}

void setze_ablage_wunsch_test(std::optional<bool> wunsch) {
  wunsch_test.store(wunsch ? static_cast<int>(*wunsch) : -1);
}

}  // namespace quorvel::injector
