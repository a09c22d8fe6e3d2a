#pragma once

#include "phone/handy/relay.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

// The PC's side of the notes cloud on the relay: one request per call, every
// HTTP status back to the caller, and only a missing answer (no connection,
// time-out, an address refused, an answer over the cap) as Offline.
namespace quorvel::sprachnotizen::notizen_cloud {

inline constexpr double ZEITGRENZE = 15.0;
inline constexpr std::size_t AUDIO_MAX = 4194304;
inline constexpr std::size_t LISTE_MAX = 67108864;

// No answer came; the text names the kind of failure, never an address or key.
class Offline : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Json = nlohmann::ordered_json;
using Antwort = std::pair<int, Json>;

class CloudApi {
 public:
  // No I/O. The PC's id and the record ids go into paths, so calls refuse
  // (std::invalid_argument, nothing sent) an id outside their character set.
  CloudApi(std::string url, std::string pc_id, std::string lese, handy::relay::AnfrageFn anfrage = {});

  const std::string basis;

  Antwort stand();
  Antwort konto(const std::string& token);
  Antwort liste(long long seit);
  Antwort speichern(const std::string& cloud_id, const Json& felder, std::optional<long long> basis_rev,
                    bool wiederherstellen);
  Antwort loeschen(const std::string& cloud_id);
  Antwort text(const std::string& text, const std::string& diktat_id, bool drei_hoechste);
  Antwort wartet();
  // The recording's bytes on 200, else the answer object.
  std::pair<int, std::variant<Json, std::string>> wartet_holen(const std::string& id);
  Antwort wartet_loeschen(const std::string& id);

 private:
  std::pair<int, std::variant<Json, std::string>> ruf(std::string_view methode, const std::string& pfad,
                                                      const Json* obj, const std::map<std::string, std::string>& extra,
                                                      bool roh, std::size_t max_bytes);
  Antwort ruf_objekt(std::string_view methode, const std::string& pfad, const Json* obj = nullptr,
                     const std::map<std::string, std::string>& extra = {}, std::size_t max_bytes = AUDIO_MAX);

  std::string pc_id_;
  std::string lese_;
  handy::relay::AnfrageFn anfrage_;
};

}  // namespace quorvel::sprachnotizen::notizen_cloud
