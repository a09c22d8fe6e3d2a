#include <chrono>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/gerundet.h"
#include "core/json_lose.h"
#include "core/json_text.h"
#include "core/sha256.h"
#include "core/text/utf8_text.h"
#include "core/zufall.h"
#include "files/sprecher/cloud/cloud.h"

namespace quorvel::sprecher::cloud {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr std::string_view HINWEIS_DE =
    "Für die Sprechertrennung in der Cloud lädt Quorvel den Ton dieser Datei (verkleinert, als MP3) mit deinem "
    "eigenen API-Schlüssel direkt zu OpenAI hoch. OpenAI erkennt dort den Text und unterscheidet die Stimmen. Namen "
    "werden nicht erraten. OpenAI kann übermittelte Inhalte in Missbrauchsprotokollen bis zu 30 Tage speichern. "
    "Dabei entstehen Kosten in deinem OpenAI-API-Konto, ungefähr 0,006 US-Dollar je Minute Ton. Lade nur Aufnahmen "
    "hoch, für die du berechtigt bist, besonders wenn andere Personen zu hören sind. Die Zustimmung ist freiwillig "
    "und jederzeit in den Einstellungen widerrufbar. Ohne sie bleibt die lokale Sprechertrennung verfügbar.";
constexpr std::string_view HINWEIS_EN =
    "For cloud speaker separation, Quorvel uploads this file's audio (reduced, as MP3) directly to OpenAI using your "
    "own API key. OpenAI transcribes it and tells the voices apart. Names are never guessed. OpenAI may retain "
    "submitted content in abuse-monitoring logs for up to 30 days. Your OpenAI API account is charged, roughly 0.006 "
    "US dollars per minute of audio. Only upload recordings you are allowed to share, especially when other people "
    "can be heard. Consent is optional and can be withdrawn in Settings at any time. Local speaker separation stays "
    "available without it.";

// More minutes than any recording has; keeps the count a whole number.
constexpr double MINUTEN_MAX = 1e15;

std::string mit_komma(std::string s) {
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

}  // namespace

std::string_view hinweis(std::string_view sprache) {
  if (sprache == "de") return HINWEIS_DE;
  if (sprache == "en") return HINWEIS_EN;
  throw std::out_of_range("hinweis");
}

std::string hinweis_sprache(std::string_view sprache) {
  const std::string kurz(text::utf8_prefix(text::lower_utf8(sprache), 2));
  return kurz == "de" ? "de" : "en";
}

std::string hinweis_hash(std::string_view sprache) { return sha256::hex(hinweis(sprache)); }

Kosten kosten_schaetzung(double sekunden, std::string_view sprache) {
  const double d = std::isfinite(sekunden) ? std::max(0.0, sekunden) : 0.0;
  Kosten k;
  if (d > 0) k.minuten = static_cast<long long>(std::max(1.0, std::min(std::ceil(d / 60.0), MINUTEN_MAX)));
  k.usd = zahl::gerundet(static_cast<double>(k.minuten) * USD_JE_MINUTE, 3);
  if (hinweis_sprache(sprache) == "de") {
    k.text = fmt::format("ca. {} US-Dollar ({} min \u00d7 {})", mit_komma(fmt::format("{:.2f}", k.usd)), k.minuten,
                         mit_komma(fmt::format("{:.3f}", USD_JE_MINUTE)));
  } else {
    k.text = fmt::format("approx. {:.2f} US dollars ({} min \u00d7 {:.3f})", k.usd, k.minuten, USD_JE_MINUTE);
  }
  return k;
}

Kosten kosten_schaetzung(const Json& sekunden, std::string_view sprache) {
  double d = 0.0;
  if (sekunden.is_number() || sekunden.is_string()) d = json_lose::als_zahl(sekunden).value_or(0.0);
  return kosten_schaetzung(d, sprache);
}

CloudZustimmung::CloudZustimmung(fs::path ordner, std::string konto, std::string anbieter)
    : ordner_(std::move(ordner)), konto_(std::move(konto)), anbieter_(std::move(anbieter)) {}

fs::path CloudZustimmung::_datei() const {
  const std::string h = sha256::hex("sprecher-cloud/" + konto_ + "/" + anbieter_);
  return ordner_ / ("sprecher-cloud-" + h.substr(0, 24) + ".json");
}

bool CloudZustimmung::erteilt() const noexcept {
  try {
    std::string roh;
    if (file_ops::read(_datei(), roh)) return false;
    const Json d = json_text::parse_or_discarded(roh);
    if (!d.is_object()) return false;
    auto text = [&](const char* k) -> std::string {
      const auto it = d.find(k);
      return it != d.end() && it->is_string() ? it->get<std::string>() : std::string("\x01");
    };
    const auto e = d.find("erteilt");
    if (e == d.end() || *e != Json(true)) return false;
    if (text("fassung") != HINWEIS_FASSUNG) return false;
    const std::string sprache = text("sprache");
    if (sprache != "de" && sprache != "en") return false;
    if (text("hinweis_sha256") != hinweis_hash(sprache)) return false;
    return d.find("anbieter") != d.end() && d["anbieter"].is_string() && d["anbieter"] == anbieter_;
  } catch (...) {
    return false;
  }
}

void CloudZustimmung::erteilen(std::string_view sprache) {
  const std::string s = hinweis_sprache(sprache);
  if (const auto ec = file_ops::create_directories(ordner_)) throw std::system_error(ec, "sprecher-zustimmung");
  Json d = Json::object();
  d["erteilt"] = true;
  d["fassung"] = HINWEIS_FASSUNG;
  d["sprache"] = s;
  d["hinweis_sha256"] = hinweis_hash(s);
  d["anbieter"] = anbieter_;
  d["zeit"] = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
  atomic_file::Options o;
  o.partial = ordner_ / (".zust-" + zufall::hex(8) + ".tmp");
  o.partial_exclusive = true;
  if (const auto ec = atomic_file::replace(_datei(), json_text::dump(d), o))
    throw std::system_error(ec, "sprecher-zustimmung");
}

void CloudZustimmung::widerrufen() {
  const auto ec = file_ops::remove(_datei());
  if (ec && ec != std::errc::no_such_file_or_directory) throw std::system_error(ec, "sprecher-zustimmung");
}

ZustimmungW3::ZustimmungW3(CloudErlaubt cloud_erlaubt, std::string_view anbieter)
    : cloud_erlaubt_(std::move(cloud_erlaubt)), anbieter_(text::lower_utf8(anbieter)) {}

bool ZustimmungW3::verfuegbar(const CloudErlaubt& cloud_erlaubt) noexcept { return static_cast<bool>(cloud_erlaubt); }

bool ZustimmungW3::erteilt() const noexcept {
  try {
    return cloud_erlaubt_ && cloud_erlaubt_(FUNKTION, anbieter_);
  } catch (...) {
    return false;
  }
}

void ZustimmungW3::erteilen(std::string_view) {
  throw std::runtime_error("Zustimmung erteilt die Brücke Modellwahl (W3)");
}

void ZustimmungW3::widerrufen() { throw std::runtime_error("Zustimmung widerruft die Brücke Modellwahl (W3)"); }

std::shared_ptr<Zustimmung> zustimmung_fuer(const fs::path& ordner, const std::string& konto,
                                            const CloudErlaubt& cloud_erlaubt) {
  if (ZustimmungW3::verfuegbar(cloud_erlaubt)) return std::make_shared<ZustimmungW3>(cloud_erlaubt, "openai");
  return std::make_shared<CloudZustimmung>(ordner, konto, "openai");
}

}  // namespace quorvel::sprecher::cloud
