#include "sessions/screen/bildschirm_vorschau/schirm_wahl.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace quorvel::bildschirm_vorschau {

namespace {

std::string getrimmt(const std::string& text) {
  const auto leer = [](unsigned char c) { return std::isspace(c) != 0; };
  auto anfang = std::find_if_not(text.begin(), text.end(), leer);
  auto ende = std::find_if_not(text.rbegin(), text.rend(), leer).base();
  return anfang < ende ? std::string(anfang, ende) : std::string();
}

std::string klein(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<Bildschirm> haupt(const std::vector<Bildschirm>& liste) {
  const auto it = std::find_if(liste.begin(), liste.end(), [](const Bildschirm& b) { return b.haupt; });
  return it != liste.end() ? *it : liste.front();
}

std::optional<Bildschirm> nach_nummer(const std::vector<Bildschirm>& liste, long long nummer) {
  const auto it = std::find_if(liste.begin(), liste.end(),
                               [&](const Bildschirm& b) { return b.nummer == nummer; });
  if (it == liste.end()) return std::nullopt;
  return *it;
}

std::optional<Bildschirm> nach_name(const std::vector<Bildschirm>& liste, const std::string& text) {
  const std::string gesucht = klein(getrimmt(text));
  const auto it = std::find_if(liste.begin(), liste.end(),
                               [&](const Bildschirm& b) { return klein(b.name) == gesucht; });
  if (it == liste.end()) return std::nullopt;
  return *it;
}

}  // namespace

std::optional<Bildschirm> waehle_bildschirm(const std::vector<Bildschirm>& liste,
                                            const SchirmWahl& wahl) {
  if (liste.empty()) return std::nullopt;
  if (std::holds_alternative<std::monostate>(wahl)) return haupt(liste);
  if (const auto* b = std::get_if<bool>(&wahl)) {
    if (!*b) return haupt(liste);
    return std::nullopt;
  }
  if (const auto* n = std::get_if<long long>(&wahl)) {
    if (*n == 0) return haupt(liste);
    return nach_nummer(liste, *n);
  }
  if (const auto* d = std::get_if<double>(&wahl)) {
    if (!std::isfinite(*d)) return std::nullopt;
    if (*d == 0) return haupt(liste);
    if (std::trunc(*d) == *d && std::abs(*d) < 1e15) {
      return nach_nummer(liste, static_cast<long long>(*d));
    }
    char text[64];
    const auto [ende, fehler] = std::to_chars(text, text + sizeof text, *d);
    if (fehler != std::errc{}) return std::nullopt;
    return nach_name(liste, std::string(text, ende));
  }
  const std::string text =
      std::holds_alternative<Bildschirm>(wahl) ? std::get<Bildschirm>(wahl).name : std::get<std::string>(wahl);
  if (text.empty()) return haupt(liste);
  const std::string kern = getrimmt(text);
  if (!std::holds_alternative<Bildschirm>(wahl) && !kern.empty() &&
      std::all_of(kern.begin(), kern.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    long long nummer = 0;
    const auto [p, fehler] = std::from_chars(kern.data(), kern.data() + kern.size(), nummer);
    if (fehler != std::errc{} || p != kern.data() + kern.size()) return std::nullopt;
    return nach_nummer(liste, nummer);
  }
  return nach_name(liste, text);
}

}  // namespace quorvel::bildschirm_vorschau
