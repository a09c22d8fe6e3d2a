// The update reports of signed-in installations: what happened to an update
// (announced, loaded, installed, failed, ...), never any content.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string_view>

#include "konto/dienst_intern.h"
#include "konto/eingabe.h"

namespace quorvel::konto {

namespace {

constexpr std::array<std::string_view, 7> ERGEBNISSE = {
    "angekuendigt", "geladen", "installiert", "fehlgeschlagen", "hash_abweichung", "aufgeschoben", "vorwarnung"};
// Reports per account and day; the client sends each event at most daily.
constexpr int64_t BERICHTE_PRO_TAG = 200;

bool fassung(std::string_view t) {
  int teile = 0;
  std::size_t laenge = 0;
  for (char c : t) {
    if (c == '.') {
      if (laenge == 0 || ++teile > 2) return false;
      laenge = 0;
    } else if (c >= '0' && c <= '9' && ++laenge <= 4) {
    } else {
      return false;
    }
  }
  return teile == 2 && laenge > 0;
}

bool zeichen(std::string_view t, std::string_view sonder) {
  return std::all_of(t.begin(), t.end(), [&](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           sonder.find(c) != std::string_view::npos;
  });
}

Antwort bericht(Kontext& k, const Anfrage& a) {
  auto wer = angemeldet(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& [konto, sitzung] = std::get<Angemeldet>(wer);
  if (auto d = drossel(k, "update_bericht:" + konto.id, BERICHTE_PRO_TAG, 86400)) return *d;
  const auto ergebnis = eingabe::text(a.body, "ergebnis", 32);
  const auto von = eingabe::text(a.body, "von", 16);
  const auto nach = eingabe::text(a.body, "nach", 16);
  const auto code = a.body.contains("code") ? eingabe::text(a.body, "code", 40) : std::optional<std::string>("");
  const auto richtlinie =
      a.body.contains("richtlinie") ? eingabe::text(a.body, "richtlinie", 40) : std::optional<std::string>("");
  if (!ergebnis || std::find(ERGEBNISSE.begin(), ERGEBNISSE.end(), *ergebnis) == ERGEBNISSE.end() || !von ||
      !fassung(*von) || !nach || !fassung(*nach) || !code || !zeichen(*code, "_.:-") || !richtlinie ||
      !zeichen(*richtlinie, "._-"))
    return fehler(400, "update_report_invalid");
  const nlohmann::json satz{
      {"ergebnis", *ergebnis}, {"von", *von}, {"nach", *nach}, {"code", *code}, {"richtlinie", *richtlinie}};
  k.db->bericht_ablegen(sitzung.id, "update", satz.dump(), k.jetzt());
  return Antwort{200, {{"ok", true}}};
}

}  // namespace

std::vector<Pfad> pfade_update() {
  return {
      {"POST", "/update/bericht", bericht},
  };
}

}  // namespace quorvel::konto
