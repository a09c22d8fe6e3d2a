#pragma once

#include <chrono>
#include <atomic>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The flight recorder of one dictation: the last stations it passed, each
// with its time since the key release, and its one end state. Recording never
// fails a dictation; the report explains a failure from the log alone.
namespace quorvel::diktat_codes {

// One `key=value` item of a station's data. Floating-point values are written
// with four significant digits ("%.4g"), truth values as True/False, the rest
// in their plain text form.
class Feld {
 public:
  template <class T>
    requires std::is_arithmetic_v<T>
  Feld(std::string_view schluessel, T wert) {
    if constexpr (std::is_same_v<T, bool>) {
      setze(schluessel, wert ? "True" : "False");
    } else if constexpr (std::is_floating_point_v<T>) {
      setze(schluessel, kurz(static_cast<double>(wert)));
    } else {
      setze(schluessel, std::to_string(wert));
    }
  }
  Feld(std::string_view schluessel, std::string_view wert) { setze(schluessel, wert); }
  Feld(std::string_view schluessel, const char* wert) { setze(schluessel, wert); }
  Feld(std::string_view schluessel, const std::string& wert) { setze(schluessel, wert); }

  const std::string& text() const { return text_; }

 private:
  static std::string kurz(double wert);
  void setze(std::string_view schluessel, std::string_view wert);

  std::string text_;
};

struct Station {
  double zeit = 0.0;  // seconds since the key release
  std::string name;
  std::string daten;  // the `key=value` items, separated by single blanks
};

class Flugschreiber {
 public:
  static constexpr std::size_t GROESSE = 48;
  using Uhr = std::function<std::chrono::steady_clock::time_point()>;

  // An empty id is replaced by a new one from `neue_kennung`. The time mark
  // is taken now (the key release); `uhr` replaces the monotonic clock.
  explicit Flugschreiber(std::string kennung = {}, Uhr uhr = {});
  Flugschreiber(const Flugschreiber&) = delete;
  Flugschreiber& operator=(const Flugschreiber&) = delete;

  // Seconds since the time mark, never below 0; 0 on any failure.
  double dauer() const noexcept;
  // The time mark itself, on the recorder's clock.
  std::chrono::steady_clock::time_point beginn() const noexcept { return t0_; }
  bool beendet() const;

  // Records one station; a failure only loses the station.
  void station(std::string_view name, std::initializer_list<Feld> daten = {}) noexcept;
  std::vector<Station> stationen() const;
  // "+0.000s name k=v | +0.012s ...": every station, oldest first.
  std::string bericht() const;

  // Sets the one end state; false (and nothing changes) when one is set.
  bool beende(std::string_view code);

  std::optional<std::string> code() const;
  std::string ergebnis() const;

  // The journal's id, given by the controller once the journal issued it.
  std::string kennung() const;
  void setze_kennung(std::string kennung);
  // The dictation's audio length, set by the controller.
  double ton_s() const;
  void setze_ton_s(double sekunden);

 private:
  std::chrono::steady_clock::time_point jetzt() const;

  Uhr uhr_;
  std::chrono::steady_clock::time_point t0_;
  mutable std::mutex sperre_;
  std::deque<Station> stationen_;
  std::string kennung_;
  double ton_s_ = 0.0;
  std::optional<std::string> code_;
  std::string ergebnis_;
  std::atomic<bool> beendet_{false};
};

}  // namespace quorvel::diktat_codes
