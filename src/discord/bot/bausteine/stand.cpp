#include "discord/bot/bausteine/bausteine.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

#include "discord/bot/komponenten.h"
#include "discord/bot/lokales_llm.h"
#include "discord/bot/modelle.h"
#include "models/qwen_provision.h"
#include "platform/disk_space.h"

namespace quorvel::discord_bot::bausteine {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

bool datei(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool groesse_ist(const fs::path& p, std::int64_t bytes) {
  std::error_code ec;
  return datei(p) && static_cast<std::int64_t>(fs::file_size(p, ec)) == bytes && !ec;
}

std::string text_von(const Json& ki, const char* feld) {
  return ki.is_object() && ki.contains(feld) && ki[feld].is_string() ? ki[feld].get<std::string>() : std::string();
}

Json wahl(const Json& ki) {
  if (ki.is_object() && !ki.empty()) return ki;
  return Json{{"art", "stufe"}, {"stufe", "leicht"}, {"pfad", ""}, {"ollama", ""}, {"anzeige", ""}};
}

const modelle::Stufe& stufe_von(const Json& ki) {
  const auto* s = modelle::stufe(text_von(ki, "stufe"));
  return s ? *s : *modelle::stufe("leicht");
}

std::optional<fs::path> ueber_datei(std::string_view variable, bool& gesetzt) {
  auto p = komponenten::env_pfad(variable);
  gesetzt = p.has_value();
  if (p && datei(*p)) return p;
  return std::nullopt;
}

}  // namespace

Bausteine::Bausteine(pfade::Pfade pfade, Sprache sprache) : pfade_(std::move(pfade)), sprache_(std::move(sprache)) {}

std::optional<fs::path> Bausteine::whisper_exe() const {
  return sprache_.whisper_exe ? sprache_.whisper_exe() : std::nullopt;
}

std::optional<fs::path> Bausteine::whisper_modell() const {
  return sprache_.whisper_modell ? sprache_.whisper_modell(pfade_.modell()) : std::nullopt;
}

std::optional<fs::path> Bausteine::paket_ordner() const {
  if (auto ueber = komponenten::env_pfad(pfade::ENV_PAKET)) {
    std::error_code ec;
    if (fs::is_directory(*ueber, ec)) return ueber;
  }
  const auto marke = pfade_.paket() / "installed.ok";
  if (!datei(marke)) return std::nullopt;
  auto quelle = komponenten::paket_quelle();
  if (quelle && (quelle->art == "quellbaum" || quelle->art == "url") && quelle->sha) {
    std::ifstream ein(marke, std::ios::binary);
    if (!ein) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
    const auto anfang = text.find_first_not_of(" \t\r\n");
    const auto ende = text.find_last_not_of(" \t\r\n");
    const auto kennung = anfang == std::string::npos ? std::string() : text.substr(anfang, ende - anfang + 1);
    if (kennung != *quelle->sha) return std::nullopt;
  }
  return pfade_.paket();
}

std::optional<fs::path> Bausteine::node_exe() const {
  bool gesetzt = false;
  auto ueber = ueber_datei(pfade::ENV_NODE, gesetzt);
  if (gesetzt) return ueber;
  auto ordner = paket_ordner();
  if (!ordner) return std::nullopt;
  for (const auto& p : {*ordner / "node" / "node.exe", *ordner / "node.exe"}) {
    if (datei(p)) return p;
  }
  return std::nullopt;
}

std::optional<fs::path> Bausteine::bot_einstieg() const {
  auto ordner = paket_ordner();
  if (!ordner) return std::nullopt;
  for (const auto& p : {*ordner / "app" / "dist" / "index.js", *ordner / "dist" / "index.js"}) {
    if (datei(p)) return p;
  }
  return std::nullopt;
}

std::optional<fs::path> Bausteine::piper_exe() const {
  bool gesetzt = false;
  auto ueber = ueber_datei(pfade::ENV_PIPER, gesetzt);
  if (gesetzt) return ueber;
  const auto exe = pfade_.piper() / "piper.exe";
  if (datei(exe) && datei(pfade_.piper() / "installed.ok")) return exe;
  return std::nullopt;
}

std::optional<fs::path> Bausteine::stimme_onnx() const {
  const std::string name(komponenten::STIMME_NAME);
  if (auto ueber = komponenten::env_pfad(pfade::ENV_STIMME)) {
    if (datei(*ueber) && ueber->extension() == ".onnx") {
      return datei(ueber->string() + ".json") ? ueber : std::nullopt;
    }
    const auto onnx = *ueber / (name + ".onnx");
    if (datei(onnx) && datei(onnx.string() + ".json")) return onnx;
    return std::nullopt;
  }
  const auto onnx = pfade_.stimme() / (name + ".onnx");
  if (groesse_ist(onnx, komponenten::STIMME_ONNX_BYTES) &&
      groesse_ist(pfade_.stimme() / (name + ".onnx.json"), komponenten::STIMME_JSON_BYTES)) {
    return onnx;
  }
  return std::nullopt;
}

std::optional<fs::path> Bausteine::llm_datei(const Json& roh) const {
  bool gesetzt = false;
  auto ueber = ueber_datei(pfade::ENV_LLM, gesetzt);
  if (gesetzt) return ueber;
  const Json ki = wahl(roh);
  const auto art = text_von(ki, "art");
  if (art == "datei") {
    const auto text = text_von(ki, "pfad");
    if (!modelle::datei_fehler(text).empty()) return std::nullopt;
    auto s = std::string_view(text);
    auto trimmen = [&](std::string_view zeichen) {
      while (!s.empty() && zeichen.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
      while (!s.empty() && zeichen.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
    };
    trimmen(" \t\r\n");
    trimmen("\"");
    return fs::path(std::string(s));
  }
  if (art == "ollama") return std::nullopt;
  const auto& stufe = stufe_von(ki);
  const auto eigene = pfade_.modell() / stufe.datei;
  if (groesse_ist(eigene, stufe.bytes)) return eigene;
  if (stufe.id == "leicht") return lokales_llm::vorhandenes_llm();
  return modelle::stufe_vorhanden(stufe);
}

bool Bausteine::ollama_da(const Json& ki) {
  auto liste = modelle::ollama_modelle();
  if (!liste) return false;
  const auto name = text_von(ki, "ollama");
  for (const auto& e : *liste) {
    if (e.name == name) return true;
  }
  return false;
}

std::optional<fs::path> Bausteine::llama_exe(const std::string& variante) const {
  bool gesetzt = false;
  auto ueber = ueber_datei(pfade::ENV_LLAMA, gesetzt);
  if (gesetzt) return ueber;
  try {
    if (!qwen_provision::runtime_da(variante)) return std::nullopt;
    return fs::path(qwen_provision::runtime_exe(variante));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::int64_t Bausteine::runtime_mb(const std::string& variante) {
  try {
    const auto tabelle = qwen_provision::RUNTIME();
    return komponenten::mb(tabelle.at(variante).groesse);
  } catch (const std::exception&) {
    return 35;
  }
}

Teil Bausteine::modell_teil(const Json& roh) const {
  const Json ki = wahl(roh);
  const auto art = text_von(ki, "art");
  if (art == "datei") return {"modell", "Eigenes KI-Modell", 0, llm_datei(ki).has_value(), 0, true};
  if (art == "ollama") return {"modell", "KI-Modell in Ollama", 0, ollama_da(ki), 0, true};
  const auto& stufe = stufe_von(ki);
  return {"modell", "KI-Modell " + stufe.titel + " (Qwen)", komponenten::mb(stufe.bytes), llm_datei(ki).has_value(), 0,
          false};
}

std::vector<Teil> Bausteine::teile(const std::string& variante, const Json& roh) const {
  const Json ki = wahl(roh);
  const bool server = whisper_exe().has_value();
  const bool modell = whisper_modell().has_value();
  std::vector<Teil> liste;
  liste.push_back({"bot", "Discord-Bot-Programm", komponenten::mb(komponenten::PAKET_BYTES),
                   bot_einstieg().has_value() && node_exe().has_value(), komponenten::PAKET_ENTPACKT_MB, false});
  liste.push_back(modell_teil(ki));
  if (text_von(ki, "art") != "ollama") {
    const auto rmb = runtime_mb(variante);
    liste.push_back({"laufzeit", "Rechenprogramm für die KI", rmb, llama_exe(variante).has_value(), rmb, false});
  }
  liste.push_back({"spracherkennung", "Spracherkennung (Whisper)",
                   (server ? 0 : komponenten::WHISPER_LAUFZEIT_MB) + (modell ? 0 : komponenten::mb(komponenten::WHISPER_BYTES)),
                   server && modell, 0, false});
  liste.push_back({"piper", "Sprachausgabe (Piper)", komponenten::mb(komponenten::PIPER_BYTES), piper_exe().has_value(),
                   komponenten::mb(komponenten::PIPER_ENTPACKT_BYTES), false});
  liste.push_back({"stimme", "Deutsche Stimme (Thorsten)",
                   komponenten::mb(komponenten::STIMME_ONNX_BYTES + komponenten::STIMME_JSON_BYTES),
                   stimme_onnx().has_value(), 0, false});
  return liste;
}

Stand Bausteine::stand(const std::string& variante, const Json& ki) const {
  Stand s;
  s.teile = teile(variante, ki);
  s.fertig = true;
  for (auto& t : s.teile) {
    if (!t.da) {
      s.fehlend_mb += t.mb + t.extra_mb;
      s.fertig = false;
    }
    t.extra_mb = 0;
  }
  std::error_code ec;
  const auto frei = platform::free_bytes(pfade::platz_ordner(pfade_.basis()), ec);
  if (!ec) s.platz_frei_mb = static_cast<std::int64_t>(frei / 1048576);
  return s;
}

}  // namespace quorvel::discord_bot::bausteine
