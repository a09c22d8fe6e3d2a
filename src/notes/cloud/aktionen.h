#pragma once

#include "notes/cloud/abbildung.h"
#include "notes/cloud/cloud_api.h"
#include "notes/cloud/ordner.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

// What one reconciliation decision does to one note. Each action finishes
// or raises Einzel (this note failed now; the pass goes on); a missing
// answer (Offline) and the pass's stop states pass through unchanged.
// Nothing is overwritten unchecked, nothing deleted hard, and when both
// sides changed a note both versions survive whatever step an abort hits.
namespace quorvel::sprachnotizen::notizen_cloud {

class Einzel : public std::exception {
 public:
  const char* what() const noexcept override { return "Einzel"; }
};

// A fresh version-4 UUID in canonical lower-case form.
std::string neue_kennung();

struct Aktionen {
  CloudApi& api;
  std::filesystem::path ordner;
  std::map<std::string, Basis>& basis;
  // Ends the pass with a state for the answers it knows, else returns.
  std::function<void(int status, const nlohmann::ordered_json& antwort)> fehler_pruefen;
  // The folder was changed by the pass.
  std::function<void()> melden;
  bool voll = false;  // the cloud refused an upload: it holds as many notes as it may

  void hoch(const std::string& u, const Lokal& L, std::optional<long long> basis_rev, bool wieder);
  void konflikt(const std::string& u, const Lokal& L, const nlohmann::ordered_json& C);
  void lokal_setzen(const std::string& u, const Lokal& L, const nlohmann::ordered_json& C);
  void lokal_neu(const std::string& u, const nlohmann::ordered_json& C);
  void lokal_in_korb(const Lokal& L);
  void aus_korb(const std::string& u, const std::string& korb_name, const nlohmann::ordered_json& C);
  void cloud_loeschen(const std::string& u);

 private:
  void hoch_intern(const std::string& u, const Lokal& L, std::optional<long long> basis_rev, bool wieder,
                   bool aus_konflikt);
};

}  // namespace quorvel::sprachnotizen::notizen_cloud
