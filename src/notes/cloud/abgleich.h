#pragma once

#include "notes/cloud/abgleich_regeln.h"
#include "notes/cloud/aktionen.h"
#include "notes/cloud/cloud_api.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// One reconciliation pass between the notes folder and the notes cloud,
// note by note against the last state both shared, kept in the sync state
// file of the work folder.
namespace quorvel::sprachnotizen::notizen_cloud {

inline constexpr std::string_view ZUSTAND_DATEI = "notizen_cloud.json";
inline constexpr std::string_view BEREIT = "bereit";
inline constexpr std::string_view CLOUD_VOLL = "cloud_voll";
inline constexpr std::string_view ORDNER_AUFFAELLIG = "ordner_auffaellig";
inline constexpr std::string_view STOERUNG = "stoerung";

// The server does not want the pass to go on; the state it ends with.
class Stopp : public std::runtime_error {
 public:
  explicit Stopp(std::string zustand) : std::runtime_error(zustand), zustand(std::move(zustand)) {}
  std::string zustand;
};

// The server answers every caller tells apart: 401, 403 aus/einwilligung/
// konto, 429 tagesgrenze, 500 and above end the pass with their state; a
// 403 "konto" also makes the binding due again.
void fehler_pruefen(int status, const nlohmann::ordered_json& antwort,
                    const std::optional<std::string>& konto_zustand = std::nullopt,
                    const std::function<void()>& binden_faellig = {});

class Abgleich {
 public:
  explicit Abgleich(std::filesystem::path daten) : daten_(std::move(daten)) {}

  // Runs one pass; "bereit", "cloud_voll" or "ordner_auffaellig". Raises
  // Stopp, Offline, or whatever else went wrong.
  std::string notizen(CloudApi& api, const std::string& pc_id, const std::filesystem::path& ordner);

  nlohmann::ordered_json zustand_laden(const std::string& pc_id, const std::filesystem::path& ordner) const;
  void zustand_speichern(const nlohmann::ordered_json& zustand) const;

  bool erster = true;  // until the first pass that ends cleanly: complete lists
  std::function<void()> melden;
  std::function<void(int, const nlohmann::ordered_json&)> pruefen = [](int s, const nlohmann::ordered_json& a) {
    fehler_pruefen(s, a);
  };

 private:
  std::filesystem::path daten_;
};

}  // namespace quorvel::sprachnotizen::notizen_cloud
