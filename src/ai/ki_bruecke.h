#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "ai/ki_types.h"

// What the dictation asks of the AI side when it plans a recording's
// correction: the settings bridge of the main window and the catalogue of
// pinned AI files. Until those land, no window offers a bridge and the
// catalogue is empty, so no dictation is planned for AI correction.
namespace quorvel::ki_bruecke {

// The cloud pilot, when the bridge offers one.
class Pilot {
 public:
  virtual ~Pilot() = default;
  virtual bool is_selected(const std::string& account_id) const = 0;
  virtual std::string model() const = 0;
  virtual long long generation() const = 0;
  // The pilot's own provider resolver; empty while it offers none.
  virtual ki_types::ProviderResolver resolve() const { return {}; }
};

// The AI correction bridge. Every read may raise.
class KorrekturBruecke {
 public:
  virtual ~KorrekturBruecke() = default;
  // The signed-in account that may use AI now; empty when none may.
  virtual std::string execution_access_account_id() const = 0;
  // The account's AI settings: correction_mode, correction_local_model,
  // correction_openai_model.
  virtual nlohmann::ordered_json settings_snapshot(const std::string& account_id) const = 0;
  // The released model identifiers.
  virtual std::vector<std::string> correctionLocalModels() const = 0;
  virtual std::vector<std::string> correctionOpenAiModels() const = 0;
  // None when the pilot is not offered.
  virtual const Pilot* groq_pilot() const { return nullptr; }
  // The provider resolver for local and OpenAI models; empty while none.
  virtual ki_types::ProviderResolver providers() const { return {}; }
};

// One pinned AI file of the catalogue.
struct KiDatei {
  std::string id;
  bool quality_approved = false;
};

// The catalogue by identifier.
inline const std::map<std::string, KiDatei>& MODELS() {
  static const std::map<std::string, KiDatei> leer;
  return leer;
}

}  // namespace quorvel::ki_bruecke
