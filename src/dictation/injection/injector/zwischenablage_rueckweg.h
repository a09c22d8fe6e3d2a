#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "dictation/triggers/zwischenablage/schnappschuss.h"

// What the injector owes the clipboard, for the whole process: one clipboard
// per machine, so every injector object shares the one ledger. It also knows
// which clipboard texts are the injector's own, so an own text of an earlier
// dictation is never taken for the user's copy.
namespace quorvel::injector {

inline constexpr std::size_t PLAETZE = 8;

inline const std::string MELDUNG_ABLAGE_NICHT_ZURUECK =
    "Deine Zwischenablage konnte Quorvel nicht zurückgeben: dort steht jetzt der Diktattext statt "
    "dem, was du vorher kopiert hattest. Ein anderes Programm hat die Zwischenablage die ganze Zeit "
    "festgehalten. Bitte kopiere es noch einmal.";

using SchnappTeil = std::shared_ptr<const zwischenablage::Schnappschuss>;

// Every field is guarded by `lock`, which is also the clipboard lock: orders,
// generation checks, hand-back writes and a dictation's own clipboard write
// all happen under it. Re-entrant, because code holding it calls
// merke_eigenen and ist_unser.
class Rueckweg {
 public:
  std::recursive_mutex lock;
  std::uint64_t gen = 0;                // text hand-back; only grows
  std::optional<std::string> original;  // the user's text still owed back
  std::optional<std::string> letzte;    // the injector's last own clipboard text
  std::deque<std::string> eigene;       // oldest first, at most PLAETZE, no duplicates
  SchnappTeil schnapp;                  // the user's whole clipboard still owed back
  std::uint64_t schnapp_gen = 0;        // snapshot hand-back; only grows

  void merke_eigenen(const std::string& text);
  bool ist_unser(const std::string& text);
};

Rueckweg& _rueckweg();

// The job a thread is carrying out, seen only on that thread.
struct RueckgabeMarke {
  enum class Art { text, schnapp };
  Art art;
  std::uint64_t generation;
};

// Sets the calling thread's marker; the token puts the previous one back.
class RestoreGeneration {
 public:
  explicit RestoreGeneration(RueckgabeMarke marke);
  ~RestoreGeneration();
  RestoreGeneration(const RestoreGeneration&) = delete;
  RestoreGeneration& operator=(const RestoreGeneration&) = delete;

  static std::optional<RueckgabeMarke> aktuell();

 private:
  std::optional<RueckgabeMarke> vorher_;
};

// One write attempt of a hand-back: outside a job it simply runs; inside one
// it runs under the clipboard lock only while the job is still the youngest
// order of its kind, and gives none (superseded) otherwise.
std::optional<bool> _rueckgabe_versuch(const std::function<bool()>& schritt);

// A dictation's own clipboard write. Every hand-back ordered before it is
// superseded under the clipboard lock, so no older job writes between this
// write and the dictation's Ctrl+V; what is owed stays in the ledger for the
// order the writer makes next. The text counts as ours whatever the write
// answered: a write whose read-back failed may still stand there.
bool _ablage_selbst_beschreiben(const std::string& text);

}  // namespace quorvel::injector
