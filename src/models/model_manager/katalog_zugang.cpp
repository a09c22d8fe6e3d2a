#include "models/model_manager.h"

// The catalogue's per-language values, with their defaults for entries that
// lack them; always the current profile.
namespace quorvel::model_manager {

std::string prompt_prefix(Lang lang) {
  return models_catalog::get(lang).prompt_prefix.value_or("Vocabulary:");
}

std::vector<std::string> fillers(Lang lang) {
  return models_catalog::get(lang).fillers.value_or(std::vector<std::string>{});
}

bool is_dedicated(Lang lang) { return models_catalog::get(lang).dedicated.value_or(false); }

}  // namespace quorvel::model_manager
