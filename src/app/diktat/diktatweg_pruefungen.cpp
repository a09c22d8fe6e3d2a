#include "app/diktat/diktatweg_pruefungen.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/wortzahl.h"
#include "dictation/guards/speech_guard.h"

namespace quorvel::diktat {

std::optional<Ersetzungspaare> ersetzungspaare(const nlohmann::ordered_json& tabelle) {
  if (!tabelle.is_object()) return std::nullopt;
  Ersetzungspaare paare;
  for (const auto& [form, ersatz] : tabelle.items()) {
    if (!ersatz.is_string()) return std::nullopt;
    paare.emplace_back(form, ersatz.get<std::string>());
  }
  return paare;
}

std::string gehaltene_tasten(std::span<const int> unten) {
  std::string text;
  for (const int vk : unten) {
    if (!text.empty()) text += ", ";
    text += fmt::format("0x{:x}", vk);
  }
  return text;
}

std::string modifikatoren_zeile(double gewartet_ms, std::span<const int> unten) {
  return fmt::format("Kuerzel nach {:.0f} ms noch unten (VK {}) - der Text geht trotzdem raus", gewartet_ms,
                     gehaltene_tasten(unten));
}

bool versatz_gilt(const std::vector<MitlaufStueck>& vorab, std::int64_t vorab_bis, std::size_t aufnahme_samples) {
  std::int64_t summe = 0;
  for (const auto& stueck : vorab) summe += stueck.samples;
  return summe == vorab_bis && vorab_bis > 0 && static_cast<std::uint64_t>(vorab_bis) <= aufnahme_samples;
}

std::vector<std::optional<std::span<const float>>> vorab_tonproben(const std::vector<MitlaufStueck>& vorab,
                                                                   std::int64_t vorab_bis,
                                                                   std::span<const float> aufnahme) {
  std::vector<std::optional<std::span<const float>>> proben(vorab.size());
  if (!versatz_gilt(vorab, vorab_bis, aufnahme.size())) return proben;
  std::size_t versatz = 0;
  for (std::size_t i = 0; i < vorab.size(); ++i) {
    const auto laenge = static_cast<std::size_t>(std::max<std::int64_t>(0, vorab[i].samples));
    proben[i] = aufnahme.subspan(versatz, laenge);
    versatz += laenge;
  }
  return proben;
}

std::int64_t lauf_woerter_start(const std::vector<std::string>& erkannt) {
  std::int64_t summe = 0;
  for (const auto& text : erkannt) summe += static_cast<std::int64_t>(wortzahl::zaehle(std::string_view(text)));
  return summe;
}

bool ganz_geisterfloskel(const std::string& roh, const std::optional<std::string>& sprache) {
  std::vector<std::optional<std::string>> sprachen;
  if (sprache && *sprache != "auto") {
    sprachen.emplace_back(sprache);
  } else {
    for (auto& s : speech_guard::hallucination_sprachen()) sprachen.emplace_back(std::move(s));
    if (sprachen.empty()) sprachen.emplace_back(std::nullopt);
  }
  return std::any_of(sprachen.begin(), sprachen.end(),
                     [&](const auto& s) { return speech_guard::is_hallucination(std::string_view(roh), s); });
}

std::vector<serie_aktivitaet::Bericht> aktivitaetsberichte(const std::map<std::string, double>& sprechzeiten) {
  std::vector<double> zeiten;
  for (const auto& [tag, zeit] : sprechzeiten) zeiten.push_back(zeit);
  std::sort(zeiten.begin(), zeiten.end());
  std::vector<serie_aktivitaet::Bericht> berichte;
  for (const double zeit : zeiten) berichte.push_back(serie_aktivitaet::activity_report(zeit));
  return berichte;
}

Buchungsaktivitaet buchungsaktivitaet(const std::map<std::string, double>& sprechzeiten, const std::string& heute,
                                      bool nachtrag) {
  Buchungsaktivitaet b;
  b.nachtrag = nachtrag;
  if (nachtrag) return b;
  try {
    const auto berichte = aktivitaetsberichte(sprechzeiten);
    if (berichte.empty()) {
      b.nachtrag = true;
      b.activity_dictated = -1.0;
      return b;
    }
    b.activity = serie_aktivitaet::als_json(berichte.front());
    if (berichte.size() > 1) {
      auto tage = nlohmann::ordered_json::array();
      for (const auto& bericht : berichte) tage.push_back(serie_aktivitaet::als_json(bericht));
      b.activity["activity_days"] = std::move(tage);
    }
    if (berichte.front().day != heute) {
      b.nachtrag = true;
      b.activity_dictated = berichte.back().activity_at;
    }
  } catch (const std::invalid_argument&) {
    b.activity_dictated = 0.0;
  }
  return b;
}

nlohmann::ordered_json aktivitaetspunkte(std::span<const double> stamps) {
  auto punkte = nlohmann::ordered_json::array();
  for (const double zeit : stamps) {
    auto punkt = serie_aktivitaet::als_json(serie_aktivitaet::activity_report(zeit));
    punkt["words"] = 1;
    punkte.push_back(std::move(punkt));
  }
  return punkte;
}

}  // namespace quorvel::diktat
