#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "sessions/sitzung_erkennung/saetze.h"

// How fast this machine recognises: seconds of computing per second of
// audio, learnt from every recognised segment and kept per kind of run
// (graphics card or not, or a model) in a small shared file.
namespace quorvel::sitzung_erkennung {

inline constexpr double STARTFAKTOR_GPU = 0.06;
inline constexpr double STARTFAKTOR_CPU = 0.67;
inline constexpr const char* TEMPO_DATEI = "erkennung-tempo.json";

double startfaktor(bool grafikkarte);
// Expected seconds; a negative or unreadable value counts as 0.
double schaetze_s(double sprech_s, double faktor);

class Tempo {
 public:
  explicit Tempo(std::optional<std::filesystem::path> datei, bool grafikkarte = false, std::string kennung = {});

  double faktor() const { return faktor_.load(); }
  bool gemessen() const { return gemessen_.load(); }
  const std::string& kennung() const { return kennung_; }
  // One measurement; pairs with a value ≤ 0 are ignored. A failed write is
  // logged ("Tempo nicht schreibbar"); the factor holds in memory.
  void merke(double rechen_s, double ton_s);

 private:
  Json _lies() const;

  std::optional<std::filesystem::path> datei_;
  std::string kennung_;
  double start_;
  std::mutex schloss_;
  std::atomic<bool> gemessen_{false};
  std::atomic<double> faktor_{0.0};
};

}  // namespace quorvel::sitzung_erkennung
