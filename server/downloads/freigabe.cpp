#include "downloads/freigabe.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/sha256.h"
#include "downloads/dienst.h"
#include "downloads/schluessel.h"

namespace quorvel::downloads {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr std::string_view PLATZHALTER = "PLATZHALTER";
constexpr std::size_t LESEBLOCK = 1 << 20;

// The public model files the program asks its own server for, with the
// hub file each one is and where the pins hold its repository, revision,
// size and digest (JSON pointers into model_pins.json).
struct HubDatei {
  std::string_view pfad;
  std::string_view repo_stand;  // an object with "repo" and "revision"
  std::string_view hub_name;
  std::string_view pin;         // an object with "size" and "sha256"
};
constexpr std::array<HubDatei, 3> HUB_DATEIEN = {{
    {"models/multilingual/ggml-large-v3-turbo.bin", "/whisper_ggml", "ggml-large-v3-turbo-q5_0.bin",
     "/multilingual/ggml"},
    {"models/multilingual/ggml-large-v3.bin", "/whisper_ggml", "ggml-large-v3.bin", "/whisper_ggml/large_v3"},
    {"models/ggml-base.bin", "/whisper_ggml", "ggml-base.bin", "/whisper_ggml/base"},
}};

bool hex_der_laenge(const std::string& t, std::size_t n) {
  return t.size() == n && std::all_of(t.begin(), t.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Repository and file names go into an address unescaped: only the
// characters hub names use, so no pin can bend the address or its header.
bool name_gut(const std::string& t, bool mit_schraegstrich) {
  const auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  if (t.empty() || !alnum(t.front()) || t.back() == '/' || t.find("..") != std::string::npos ||
      t.find("//") != std::string::npos)
    return false;
  return std::all_of(t.begin(), t.end(),
                     [&](char c) { return alnum(c) || c == '.' || c == '_' || c == '-' || (mit_schraegstrich && c == '/'); });
}

Json json_lesen(const fs::path& datei) {
  std::string inhalt;
  if (const auto ec = file_ops::read(datei, inhalt))
    throw std::runtime_error("[downloads] pins unreadable: " + file_ops::reason(ec));
  Json j = Json::parse(inhalt, nullptr, false);
  if (!j.is_object()) throw std::runtime_error("[downloads] pins are no JSON object");
  return j;
}

std::string text_bei(const Json& j, const std::string& zeiger) {
  const Json::json_pointer p(zeiger);
  if (!j.contains(p) || !j.at(p).is_string()) return {};
  return j.at(p).get<std::string>();
}

// https, or plain http on this machine only (a test's fake hub): a model
// never comes over plain http from anywhere else.
void hub_pruefen(const std::string& basis) {
  const bool sicher = basis.rfind("https://", 0) == 0;
  const bool lokal = basis.rfind("http://127.0.0.1:", 0) == 0 || basis.rfind("http://[::1]:", 0) == 0 ||
                     basis.rfind("http://localhost:", 0) == 0;
  if (!echter_wert(basis) || (!sicher && !lokal) || basis.find_first_of(" \"\\") != std::string::npos)
    throw std::runtime_error("[downloads] the pins' hub address is no https address");
}

class Tabelle {
 public:
  Tabelle(std::string hub, Freigabebericht& bericht) : hub_(std::move(hub)), bericht_(bericht) {}

  // One row; left out, with the reason, when any value is not a real one.
  void eintragen(const std::string& pfad, const std::string& repo, const std::string& revision,
                 const std::string& hub_name, const Json& pin) {
    const std::string sha = pin.is_object() && pin.value("sha256", Json()).is_string() ? pin["sha256"].get<std::string>() : "";
    const auto groesse = pin.is_object() ? pin.value("size", Json()) : Json();
    std::string warum;
    if (!echter_wert(repo)) warum = "repository is a placeholder";
    else if (!name_gut(repo, true) || !name_gut(hub_name, false)) warum = "repository or file name not usable";
    else if (!hex_der_laenge(revision, 40)) warum = "revision is no commit id";
    else if (!hex_der_laenge(sha, 64)) warum = "SHA-256 is a placeholder";
    else if (!groesse.is_number_integer() || groesse.get<std::int64_t>() <= 0) warum = "size missing";
    if (!warum.empty()) {
      bericht_.ausgelassen.push_back(pfad + ": " + warum);
      return;
    }
    zeilen_[pfad] = Json{{"url", hub_ + "/" + repo + "/resolve/" + revision + "/" + hub_name},
                         {"size", groesse},
                         {"sha256", sha}};
    bericht_.umgeleitet.push_back(pfad);
  }

  const Json& zeilen() const { return zeilen_; }

 private:
  std::string hub_;
  Freigabebericht& bericht_;
  Json zeilen_ = Json::object();
};

Json tabelle_bauen(const Json& pins, Freigabebericht& bericht) {
  const std::string hub = text_bei(pins, "/hub_basis");
  hub_pruefen(hub);
  Tabelle t(hub, bericht);
  for (const auto& d : HUB_DATEIEN) {
    const std::string stand(d.repo_stand);
    const Json::json_pointer pin{std::string(d.pin)};
    t.eintragen(std::string(d.pfad), text_bei(pins, stand + "/repo"), text_bei(pins, stand + "/revision"),
                std::string(d.hub_name), pins.contains(pin) ? pins.at(pin) : Json());
  }
  // Parakeet's single files: the program's mirror path names the revision.
  const std::string pk_repo = text_bei(pins, "/parakeet/hf_repo");
  const std::string pk_stand = text_bei(pins, "/parakeet/hf_stand");
  const Json::json_pointer pk_dateien("/parakeet/hf_dateien");
  if (pins.contains(pk_dateien) && pins.at(pk_dateien).is_object()) {
    for (const auto& [name, pin] : pins.at(pk_dateien).items()) {
      t.eintragen("parakeet/einzeln/" + pk_stand + "/" + name, pk_repo, pk_stand, name, pin);
    }
  }
  return t.zeilen();
}

std::string datei_sha256(const fs::path& datei, std::int64_t& groesse) {
  std::ifstream ein(datei, std::ios::binary);
  if (!ein) throw std::runtime_error("[downloads] package unreadable");
  sha256::Stream s;
  std::string block(LESEBLOCK, '\0');
  groesse = 0;
  while (ein) {
    ein.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto n = static_cast<std::size_t>(ein.gcount());
    if (n == 0) break;
    s.update(std::string_view(block.data(), n));
    groesse += static_cast<std::int64_t>(n);
  }
  if (ein.bad()) throw std::runtime_error("[downloads] package unreadable");
  return s.hex();
}

void schreiben(const fs::path& ziel, const std::string& text) {
  if (const auto ec = file_ops::create_directories(ziel.parent_path()))
    throw std::runtime_error("[downloads] release folder not made: " + file_ops::reason(ec));
  if (const auto ec = atomic_file::replace(ziel, text))
    throw std::runtime_error("[downloads] release file not written: " + file_ops::reason(ec));
}

// A package is copied beside its final name and renamed over it, so a
// download under way never sees a half-copied file.
void kopieren(const fs::path& quelle, const fs::path& ziel) {
  if (const auto ec = file_ops::create_directories(ziel.parent_path()))
    throw std::runtime_error("[downloads] release folder not made: " + file_ops::reason(ec));
  const fs::path teil = ziel.string() + ".neu";
  std::error_code ec;
  fs::copy_file(quelle, teil, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(teil, ziel, ec);
  if (ec) {
    fs::remove(teil, ec);
    throw std::runtime_error("[downloads] package not copied");
  }
}


Json notiz(const Freigabeauftrag& a, const Json& paket) {
  Json p = Json::object();
  p["purpose"] = "killswitch";
  p["epoch"] = a.jetzt;
  p["ausgestellt"] = a.jetzt;
  p["shattered"] = Json::array();
  p["forced"] = Json::array();
  p["min_supported"] = "0.0.0";
  p["offline_deadline_days"] = 0;
  p["safe"] = a.version;
  p["latest"] = paket.is_object() ? paket["version"] : Json(a.version);
  if (paket.is_object()) p["latest_sha256"] = paket["sha256"];
  return p;
}

}  // namespace

bool echter_wert(const std::string& wert) { return !wert.empty() && wert.rfind(PLATZHALTER, 0) != 0; }

Freigabebericht freigabe_machen(const Freigabeauftrag& a, const Freigabeschluessel& schluessel) {
  Freigabebericht bericht;
  const Json pins = json_lesen(a.model_pins);
  const Json tabelle = tabelle_bauen(pins, bericht);
  if (!a.qwen_pins.empty()) (void)json_lesen(a.qwen_pins);  // its files are served from the folder itself
  if (const auto ec = file_ops::create_directories(a.ordner))
    throw std::runtime_error("[downloads] release folder not made: " + file_ops::reason(ec));

  Json manifest = Json::object();
  for (const auto& paket : a.engine_pakete) {
    const std::string name = paket.filename().string();
    if (!name_gut(name, false)) throw std::runtime_error("[downloads] engine package name not usable");
    std::int64_t groesse = 0;
    const std::string sha = datei_sha256(paket, groesse);
    kopieren(paket, a.ordner / "engines" / name);
    manifest[name] = Json{{"sha256", sha}, {"size", groesse}};
  }
  if (!manifest.empty()) schreiben(a.ordner / "engines" / "manifest.json", manifest.dump(2) + "\n");

  Json feed;
  if (a.update_paket) {
    const std::string name = a.update_paket->filename().string();
    if (!name_gut(name, false)) throw std::runtime_error("[downloads] update package name not usable");
    std::int64_t groesse = 0;
    const std::string sha = datei_sha256(*a.update_paket, groesse);
    kopieren(*a.update_paket, a.ordner / name);
    feed = Json{{"version", a.version}, {"datei", name}, {"groesse", groesse}, {"sha256", sha}};
    schreiben(a.ordner / "feed.json", feed.dump() + "\n");
  }
  Json versionen = Json::array();
  versionen.push_back(Json{{"version", a.version}});
  schreiben(a.ordner / "versions.json", Json{{"versionen", versionen}}.dump(2) + "\n");

  const std::string nutzlast = notiz(a, feed).dump();
  const std::string sig = base64(schluessel.signieren(nutzlast));
  const Json umschlag{{"payload", base64(nutzlast)}, {"sig", sig}, {"sig2", sig}};
  schreiben(a.ordner / "killswitch.json", umschlag.dump() + "\n");

  // The table last: an instance that sees it sees the rest already.
  schreiben(a.ordner / UMLEITUNGEN, tabelle.dump(2) + "\n");
  return bericht;
}

}  // namespace quorvel::downloads
