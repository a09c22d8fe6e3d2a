#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "core/http_client.h"
#include "core/json_text.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "discord/bot/modelle.h"
#include "discord/bot_kern/lokal.h"
#include "platform/known_folders.h"

namespace quorvel::discord_bot::modelle {
namespace {

namespace fs = std::filesystem;

std::string klein(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string_view ohne(std::string_view s, std::string_view zeichen) {
  while (!s.empty() && zeichen.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && zeichen.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}
constexpr std::string_view BLANKS = " \t\r\n\v\f";

struct Stand {
  double zeit;
  std::vector<Eintrag> funde;
};

std::mutex funde_mutex;
std::map<std::string, Stand>& funde_stand() {
  static std::map<std::string, Stand> stand;
  return stand;
}
std::function<double()>& uhr() {
  static std::function<double()> u;
  return u;
}
double jetzt() {
  {
    std::lock_guard lock(funde_mutex);
    if (uhr()) return uhr()();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool beginnt_mit_gguf(const fs::path& pfad) {
  std::ifstream datei(pfad, std::ios::binary);
  char kopf[4] = {};
  return datei.read(kopf, 4) && std::string_view(kopf, 4) == "GGUF";
}

int rang(const std::string& quelle) { return quelle == "Ollama" ? 0 : quelle == "LM Studio" ? 1 : 2; }

// The scan of one home folder.
class Suche {
 public:
  void dazu(const std::string& name, const std::string& quelle, const fs::path& pfad, std::int64_t bytes) {
    auto schluessel = klein(pfad.string());
    std::replace(schluessel.begin(), schluessel.end(), '/', '\\');
    if (gesehen_.contains(schluessel) || kein_sprachmodell(name) || bytes < MIN_GGUF_BYTES) return;
    if (!ist_gguf(pfad)) return;
    gesehen_.insert(schluessel);
    funde_.push_back({"datei:" + pfad.string(), name, quelle, pfad.string(), bytes / 1048576});
  }
  // Adds the GGUF files below `ordner`; false once `grenze` entries are in.
  void ordner(const fs::path& ordner, const std::string& quelle, std::size_t grenze) {
    gguf_dateien(ordner, [&](const fs::path& pfad) {
      std::error_code ec;
      const auto groesse = fs::file_size(pfad, ec);
      if (ec) return true;
      dazu(pfad.stem().string(), quelle, pfad, static_cast<std::int64_t>(groesse));
      return funde_.size() < grenze;
    });
  }
  std::vector<Eintrag> ergebnis() {
    std::stable_sort(funde_.begin(), funde_.end(), [](const Eintrag& a, const Eintrag& b) {
      if (rang(a.quelle) != rang(b.quelle)) return rang(a.quelle) < rang(b.quelle);
      return klein(a.name) < klein(b.name);
    });
    if (funde_.size() > MAX_FUNDE) funde_.resize(MAX_FUNDE);
    return funde_;
  }

 private:
  std::vector<Eintrag> funde_;
  std::set<std::string> gesehen_;
};

}  // namespace

fs::path home() {
  auto profil = platform::raw_environment_variable("USERPROFILE");
  if (profil && !profil->empty()) return *profil;
  return platform::home_folder();
}

fs::path ollama_ordner(const fs::path& h) {
  const auto wert = platform::raw_environment_variable("OLLAMA_MODELS").value_or("");
  const auto ordner = ohne(ohne(wert, BLANKS), "\"");
  if (!ordner.empty()) return fs::path(std::string(ordner));
  return h / ".ollama" / "models";
}

std::optional<Manifest> manifest_lesen(const fs::path& datei, const fs::path& basis, std::string name) noexcept {
  try {
    std::ifstream ein(datei, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
    const auto json = json_text::parse(text);
    if (!json.is_object()) return std::nullopt;
    const auto& schichten = json.contains("layers") ? json.at("layers") : nlohmann::ordered_json::array();
    for (const auto& schicht : schichten) {
      const auto typ = schicht.contains("mediaType") && schicht["mediaType"].is_string()
                           ? schicht["mediaType"].get<std::string>()
                           : std::string();
      if (!typ.ends_with("image.model")) continue;
      auto digest = schicht.at("digest").get<std::string>();
      std::replace(digest.begin(), digest.end(), ':', '-');
      std::int64_t groesse = 0;
      if (schicht.contains("size") && !schicht["size"].is_null()) groesse = schicht["size"].get<std::int64_t>();
      return Manifest{std::move(name), basis / "blobs" / digest, groesse};
    }
  } catch (...) {
    // A manifest of another shape is no model.
  }
  return std::nullopt;
}

std::vector<Manifest> ollama_manifeste(const fs::path& h) {
  std::vector<Manifest> aus;
  const auto basis = ollama_ordner(h);
  const auto wurzel = basis / "manifests";
  std::vector<fs::path> dateien;
  try {
    std::error_code ec;
    if (!fs::is_directory(wurzel, ec)) return aus;
    for (fs::recursive_directory_iterator it(wurzel, ec), ende; !ec && it != ende; it.increment(ec)) {
      if (it->is_regular_file(ec)) dateien.push_back(it->path());
    }
    if (ec) return aus;
  } catch (const std::exception&) {
    return aus;
  }
  for (const auto& datei : dateien) {
    try {
      std::vector<std::string> teile;
      for (const auto& t : datei.lexically_relative(wurzel)) teile.push_back(t.string());
      if (teile.size() < 3) continue;
      std::string modell;
      if (teile[1] == "library") {
        modell = teile[teile.size() - 2];
      } else {
        for (std::size_t i = 1; i + 1 < teile.size(); ++i) modell += (i > 1 ? "/" : "") + teile[i];
      }
      std::string name = modell + ":" + teile.back();
      if (teile[0] != OLLAMA_REGISTRY) name = teile[0] + "/" + name;
      if (auto m = manifest_lesen(datei, basis, std::move(name))) aus.push_back(std::move(*m));
    } catch (const std::exception&) {
      // A broken manifest is skipped.
    }
  }
  return aus;
}

void gguf_dateien(const fs::path& ordner, const std::function<bool(const fs::path&)>& weiter) {
  try {
    std::error_code ec;
    if (!fs::is_directory(ordner, ec)) return;
    for (fs::recursive_directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
      if (!klein(it->path().filename().string()).ends_with(".gguf")) continue;
      if (!weiter(it->path())) return;
    }
  } catch (const std::exception&) {
  }
}

bool kein_sprachmodell(std::string_view name) {
  static const text::Regex muster(
      U"embed|mmproj|(?<![a-z])(bge|minilm|rerank|reranker|whisper|clip|tts|vision-adapter)(?![a-z])");
  return muster.search(text::from_utf8(klein(std::string(name)))).has_value();
}

bool ist_gguf(const fs::path& pfad, std::int64_t mindestens, std::optional<std::int64_t> hoechstens) noexcept {
  try {
    std::error_code ec;
    const std::int64_t groesse =
        fs::is_regular_file(pfad, ec) ? static_cast<std::int64_t>(fs::file_size(pfad, ec)) : -1;
    if (ec || groesse < mindestens || (hoechstens && groesse > *hoechstens)) return false;
    if (!lokal::ist_lokal(pfad)) return false;
    return beginnt_mit_gguf(pfad);
  } catch (...) {
    return false;
  }
}

std::string datei_fehler(std::string_view pfad_text) noexcept {
  try {
    const std::string text(ohne(ohne(ohne(pfad_text, BLANKS), "\""), BLANKS));
    if (text.empty()) return "Gib den Pfad zu einer GGUF-Datei ein.";
    if (text.starts_with("\\\\") || text.starts_with("//")) return "Nur Dateien auf diesem PC.";
    const fs::path pfad(text);
    if (!pfad.is_absolute()) return "Gib den ganzen Pfad an.";
    std::error_code ec;
    const bool datei = fs::is_regular_file(pfad, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return "Kein Zugriff auf diese Datei.";
    if (!datei) return "Diese Datei gibt es nicht.";
    const auto groesse = fs::file_size(pfad, ec);
    if (ec) return "Kein Zugriff auf diese Datei.";
    if (!lokal::ist_lokal(pfad)) return "Die Datei liegt nur in der Cloud.";
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) return "Kein Zugriff auf diese Datei.";
    char kopf[4] = {};
    if (!ein.read(kopf, 4) || std::string_view(kopf, 4) != "GGUF") return "Das ist keine GGUF-Datei.";
    if (static_cast<std::int64_t>(groesse) < MIN_GGUF_BYTES) return "Zu klein für ein Sprachmodell.";
    if (kein_sprachmodell(pfad.filename().string())) return "Das ist kein Sprachmodell.";
    return "";
  } catch (...) {
    return "Kein Zugriff auf diese Datei.";
  }
}

std::vector<Eintrag> gefundene(const std::optional<fs::path>& gegeben) {
  const auto h = gegeben ? *gegeben : home();
  const auto schluessel = h.string();
  const double nun = jetzt();
  {
    std::lock_guard lock(funde_mutex);
    auto it = funde_stand().find(schluessel);
    if (it != funde_stand().end() && nun - it->second.zeit < MERKEN_S) return it->second.funde;
  }
  Suche suche;
  for (const auto& m : ollama_manifeste(h)) suche.dazu(m.name, "Ollama", m.blob, m.bytes);
  for (const auto& ordner : {h / ".lmstudio" / "models", h / ".cache" / "lm-studio" / "models"}) {
    suche.ordner(ordner, "LM Studio", SIZE_MAX);
  }
  suche.ordner(h / ".cache" / "huggingface" / "hub", "Hugging Face", MAX_FUNDE);
  auto funde = suche.ergebnis();
  const double nun_nach = jetzt();
  std::lock_guard lock(funde_mutex);
  funde_stand()[schluessel] = Stand{nun_nach, funde};
  return funde;
}

void set_uhr(std::function<double()> neu) {
  std::lock_guard lock(funde_mutex);
  uhr() = std::move(neu);
}

std::optional<std::vector<Eintrag>> ollama_modelle(std::string_view url, double zeit, const Oeffner& oeffnen) {
  try {
    std::string basis(url);
    while (!basis.empty() && basis.back() == '/') basis.pop_back();
    GetAntwort antwort;
    if (oeffnen) {
      antwort = oeffnen(basis + "/api/tags", zeit);
      if (antwort.body.size() > OLLAMA_MAX_BYTES) antwort.body.resize(OLLAMA_MAX_BYTES);
    } else {
      http::Anfrage an;
      an.url = basis + "/api/tags";
      an.frist_s = zeit;
      an.hoechstens_bytes = OLLAMA_MAX_BYTES;
      auto roh = http::senden(an);
      antwort = {roh.status, std::move(roh.body)};
    }
    if (antwort.status < 200 || antwort.status >= 300) return std::nullopt;
    const auto json = json_text::parse(text::to_utf8(text::from_utf8(antwort.body)));
    std::vector<Eintrag> aus;
    if (!json.is_object() || !json.contains("models") || !json["models"].is_array()) return aus;
    for (const auto& m : json["models"]) {
      if (!m.is_object()) continue;
      auto text_von = [&](const nlohmann::ordered_json& o, const char* k) {
        return o.contains(k) && o[k].is_string() ? o[k].get<std::string>() : std::string();
      };
      std::string name = text_von(m, "name");
      if (name.empty()) name = text_von(m, "model");
      const std::string familie =
          m.contains("details") && m["details"].is_object() ? text_von(m["details"], "family") : std::string();
      if (name.empty() || kein_sprachmodell(name) || klein(familie).find("bert") != std::string::npos) continue;
      const std::int64_t groesse =
          m.contains("size") && m["size"].is_number_integer() ? m["size"].get<std::int64_t>() : 0;
      aus.push_back({"ollama:" + name, name, "Ollama läuft", "", groesse / 1048576});
    }
    std::stable_sort(aus.begin(), aus.end(), [](const Eintrag& a, const Eintrag& b) { return klein(a.name) < klein(b.name); });
    if (aus.size() > MAX_FUNDE) aus.resize(MAX_FUNDE);
    return aus;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quorvel::discord_bot::modelle
