#include "notes/sprachnotizen/groq/cloud.h"

#include "core/http_client.h"
#include "core/json_text.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "notes/sprachnotizen/prioritaet.h"
#include "notes/sprachnotizen/titel.h"
#include "notes/sprachnotizen/wav.h"

#include <nlohmann/json.hpp>

namespace quorvel::sprachnotizen::groq {
namespace {

constexpr std::size_t KOERPER_HOECHSTENS = 8u << 20;

std::string ohne_schraegstriche(std::string_view a) {
  while (!a.empty() && a.back() == '/') a.remove_suffix(1);
  return std::string(a);
}

bool erfolg(long s) { return s >= 200 && s <= 299; }

}  // namespace

std::pair<long, std::string> anfrage(const std::string& url, const Geheimnis& g, const Anfrage& a) {
  http::Anfrage h;
  h.url = url;
  h.methode = a.daten ? "POST" : "GET";
  h.body = a.daten;
  h.kopf = {{"Authorization", "Bearer " + g.offen()}};
  if (!a.typ.empty()) h.kopf.emplace_back("Content-Type", a.typ);
  h.frist_s = a.frist;
  h.hoechstens_bytes = KOERPER_HOECHSTENS;
  h.umgebungs_proxy = true;
  http::Antwort antwort = http::senden(h);
  return {antwort.status, std::move(antwort.body)};
}

std::pair<std::string_view, std::string> schluessel_pruefen(std::string_view basis, const GeheimnisPtr& g) {
  if (!g) return {OFFEN, "Kein Schlüssel gespeichert"};
  long status = 0;
  try {
    status = anfrage(ohne_schraegstriche(basis) + "/models", *g, {std::nullopt, "", 15.0}).first;
  } catch (const std::exception& e) {
    return {OFFEN, "Groq ist nicht erreichbar, der Schlüssel wurde nicht geprüft (" + maskieren(e.what(), g) + ")"};
  }
  if (erfolg(status) || status == 429) return {GUELTIG, "Der Schlüssel ist gültig"};
  if (status == 401 || status == 403) return {ABGELEHNT, "Groq lehnt den Schlüssel ab"};
  return {OFFEN, "Groq antwortet mit Fehler " + std::to_string(status)};
}

GroqErkennung::GroqErkennung(std::string_view basis, std::string modell, GeheimnisPtr g, double frist_s)
    : basis_(ohne_schraegstriche(basis)), modell_(std::move(modell)), g_(std::move(g)), frist_s_(frist_s) {}

erkennung::Erkennung GroqErkennung::transkribieren(std::span<const float> audio, const std::string& sprache) {
  if (audio.size() < MIN_SAMPLES) return {"", std::nullopt};
  if (!g_) throw erkennung::ErkennungFehler("Groq: kein Schlüssel");
  std::vector<std::pair<std::string, std::string>> felder = {
      {"model", modell_}, {"response_format", "verbose_json"}, {"temperature", "0"}};
  if (!sprache.empty() && sprache != "auto") felder.emplace_back("language", sprache);
  auto [typ, koerper] = erkennung::multipart(felder, "audio.wav", wav::wav_bytes(audio));
  std::pair<long, std::string> antwort;
  try {
    antwort = anfrage(basis_ + "/audio/transcriptions", *g_, {std::move(koerper), typ, frist_s_});
  } catch (const std::exception& e) {
    // Not chained: the cause's own text could carry what masking missed.
    throw erkennung::ErkennungFehler("Groq nicht erreichbar: " + maskieren(e.what(), g_));
  }
  const long status = antwort.first;
  if (status == 401 || status == 403) throw erkennung::ErkennungFehler("Groq lehnt den Schlüssel ab");
  if (status == 429) throw erkennung::ErkennungFehler("Groq: Kontingent erschöpft, später wieder");
  if (!erfolg(status)) throw erkennung::ErkennungFehler("Groq antwortet mit Fehler " + std::to_string(status));
  return erkennung::verbose_json_lesen(text::repair_utf8(antwort.second));
}

RueckfallErkennung::RueckfallErkennung(erkennung::Transkribierer& haupt, erkennung::Transkribierer& reserve,
                                       std::string reserve_name)
    : haupt_(haupt), reserve_(reserve), reserve_name_(reserve_name.empty() ? "lokal" : std::move(reserve_name)) {}

erkennung::Erkennung RueckfallErkennung::transkribieren(std::span<const float> audio, const std::string& sprache) {
  std::string erster;
  try {
    return haupt_.transkribieren(audio, sprache);
  } catch (const erkennung::ErkennungFehler& e) {
    erster = e.what();
  }
  try {
    return reserve_.transkribieren(audio, sprache);
  } catch (const erkennung::ErkennungFehler& e) {
    throw erkennung::ErkennungFehler(erster + "; Reserve (" + reserve_name_ + "): " + e.what());
  }
}

GroqTitelgeber::GroqTitelgeber(std::string_view basis, std::string modell, GeheimnisPtr g, double frist_s)
    : basis_(ohne_schraegstriche(basis)), modell_(std::move(modell)), g_(std::move(g)), frist_s_(frist_s) {}

std::optional<std::string> GroqTitelgeber::letzter_fehler() const {
  std::lock_guard lock(lock_);
  return letzter_fehler_;
}

titelgeber::TitelVorschlag GroqTitelgeber::vorschlagen(std::string_view wortlaut) {
  const auto explizit = prioritaet::ausdruecklich(wortlaut);
  std::optional<titelgeber::Auswertung> ki;
  std::optional<std::string> fehler;
  if (text::is_blank(text::from_utf8(wortlaut))) {
    fehler = "leerer Wortlaut";
  } else if (!g_) {
    fehler = "kein Schlüssel";
  } else {
    try {
      const std::string body = json_text::dump(titelgeber::anfrage_json(modell_, wortlaut));
      const auto [status, antwort] =
          anfrage(basis_ + "/chat/completions", *g_, {body, "application/json", frist_s_});
      if (!erfolg(status)) throw std::runtime_error("HTTP " + std::to_string(status));
      json_text::ParseOptions wie;
      wie.reject_bom = false;
      const auto j = json_text::parse(antwort, wie);
      const auto& inhalt = j.at("choices").at(0).at("message").at("content");
      if (inhalt.is_string()) ki = titelgeber::inhalt_auswerten(inhalt.get<std::string>());
      if (!ki) fehler = "Antwort ohne brauchbaren Titel";
    } catch (const std::exception& e) {
      fehler = "Titel-KI: " + maskieren(e.what(), g_);
    }
  }
  {
    std::lock_guard lock(lock_);
    letzter_fehler_ = fehler;
  }
  const std::string titel_text = ki ? titel::kuerzen(ki->titel) : titel::notfall(wortlaut);
  const auto p = explizit ? *explizit : (ki && ki->prioritaet ? *ki->prioritaet : typen::PRIORITAET_STANDARD);
  return {titel_text, p};
}

}  // namespace quorvel::sprachnotizen::groq
