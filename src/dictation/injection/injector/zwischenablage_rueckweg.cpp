#include "dictation/injection/injector/zwischenablage_rueckweg.h"

#include <algorithm>

#include "dictation/injection/injector/clipboard_setzen.h"

namespace quorvel::injector {
namespace {

thread_local std::optional<RueckgabeMarke> marke_des_fadens;

}  // namespace

void Rueckweg::merke_eigenen(const std::string& text) {
  if (text.empty()) return;
  std::lock_guard guard(lock);
  letzte = text;
  if (std::find(eigene.begin(), eigene.end(), text) != eigene.end()) return;
  eigene.push_back(text);
  while (eigene.size() > PLAETZE) eigene.pop_front();
}

bool Rueckweg::ist_unser(const std::string& text) {
  if (text.empty()) return false;
  std::lock_guard guard(lock);
  return std::find(eigene.begin(), eigene.end(), text) != eigene.end();
}

Rueckweg& _rueckweg() {
  static Rueckweg ledger;
  return ledger;
}

RestoreGeneration::RestoreGeneration(RueckgabeMarke marke) : vorher_(marke_des_fadens) {
  marke_des_fadens = marke;
}

RestoreGeneration::~RestoreGeneration() { marke_des_fadens = vorher_; }

std::optional<RueckgabeMarke> RestoreGeneration::aktuell() { return marke_des_fadens; }

std::optional<bool> _rueckgabe_versuch(const std::function<bool()>& schritt) {
  const auto marke = marke_des_fadens;
  if (!marke) return schritt();
  auto& r = _rueckweg();
  std::lock_guard guard(r.lock);
  const std::uint64_t jetzt = marke->art == RueckgabeMarke::Art::text ? r.gen : r.schnapp_gen;
  if (marke->generation != jetzt) return std::nullopt;
  return schritt();
}

bool _ablage_selbst_beschreiben(const std::string& text) {
  auto& r = _rueckweg();
  std::lock_guard guard(r.lock);
  ++r.gen;
  ++r.schnapp_gen;
  const bool geschrieben = _clipboard_setzen(text);
  r.merke_eigenen(text);
  return geschrieben;
}

}  // namespace quorvel::injector
