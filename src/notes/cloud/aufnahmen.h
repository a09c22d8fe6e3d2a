#pragma once

#include "notes/cloud/cloud_api.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

// Recordings that wait in the notes cloud: fetched, kept, transcribed here,
// the text handed to the cloud, and deleted on the server only afterwards.
// The local files remember how far each got, so nothing is lost or done twice.
namespace quorvel::sprachnotizen::notizen_cloud {

inline constexpr std::size_t WARTE_JE_LAUF = 5;
inline constexpr std::string_view AUFNAHMEN = "cloud_aufnahmen";
inline constexpr std::string_view NICHT_VERSTANDEN = "nicht-verstanden";
inline constexpr std::size_t TEXT_MAX_ZEICHEN = 20000;

// The file ending of a recording by its media type; ".bin" for others.
std::string endung(const nlohmann::ordered_json& typ);

struct Aufnahmen {
  CloudApi& api;
  std::filesystem::path daten;
  std::function<std::string(const std::filesystem::path&, std::stop_token)> abschreiben;
  std::function<bool()> drei_hoechste;
  // Asked between recordings and passed to the transcriber for between pieces.
  std::stop_token halt;
  std::function<void(int, const nlohmann::ordered_json&)> pruefen;
  std::function<void()> melden;

  // Up to five recordings; true when every valid one was finished.
  bool wartende();
  // One recording; true when it is finished (filed or set aside and gone
  // on the server, or already gone there).
  bool eine(const std::filesystem::path& ordner, const nlohmann::ordered_json& w);
  bool server_weg(const std::string& id);
};

}  // namespace quorvel::sprachnotizen::notizen_cloud
