#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "sessions/sitzung_ki/rahmen.h"

// The strict checkers of each answer shape and the shapes shown to the AI,
// shared with the text follow-up.
namespace quorvel::sitzung_ki {

extern const std::string_view FORM_TEIL;
extern const std::string_view FORM_VERDICHTET;
extern const std::string_view FORM_FINAL;
extern const std::string_view FORM_AUFGABEN;
extern const std::string_view FORM_KARTEN;
extern const std::string_view FORM_FOLIEN;

std::function<Teil(const Json&)> _pruefer_teil(double dauer_s, double start_s, bool mit_titel);
std::function<Zusammenfassung(const Json&)> _pruefer_final(double dauer_s, std::size_t mindestens,
                                                           std::function<std::string()> ersatz_art);
std::function<std::vector<Aufgabe>(const Json&)> _pruefer_aufgaben(double dauer_s);
std::function<std::vector<Lernkarte>(const Json&)> _pruefer_karten(double dauer_s);
std::function<std::vector<Folie>(const Json&)> _pruefer_folien();

// Notes merged in rounds until they fit `grenze` code points, at most 20.
std::vector<Teil> _verdichte(Lauf& lauf, std::vector<Teil> teile, std::size_t grenze);
// At most `hoechstens` entries spread evenly, order kept.
template <class T>
std::vector<T> _gleichmaessig(const std::vector<T>& liste, std::size_t hoechstens) {
  if (liste.size() <= hoechstens) return liste;
  const double schritt = static_cast<double>(liste.size()) / static_cast<double>(hoechstens);
  std::vector<T> aus;
  for (std::size_t i = 0; i < hoechstens; ++i) aus.push_back(liste[static_cast<std::size_t>(static_cast<double>(i) * schritt)]);
  return aus;
}
// "This is part 2 of 5 of a long session. ", empty for a single piece.
std::string teil_satz(int nr, int n);

}  // namespace quorvel::sitzung_ki
