#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Fills Qt's QML byte-code disk cache in the background after an install or
// an update. Qt keys that cache to each file's full path and time stamp, so
// it cannot be shipped; without help every page would compile on the
// interface thread at its first opening. A fingerprint marker records a warm
// cache, so only the first start after a change costs anything.
namespace quorvel::ui_qml::qml_vorwaermen {

inline constexpr std::string_view _AUSGENOMMEN_PRAEFIX = "tempo_";
inline constexpr std::array<std::string_view, 6> _ZUERST = {"EinstellungenPage", "KontoPage",    "VerlaufPage",
                                                            "NotizenPage",       "RanglistePage", "TextPage"};
inline constexpr std::string_view MARKE_NAME = "qml-vorwaermen.json";

// Every file to compile, most important first; empty when the folder
// cannot be walked.
std::vector<std::string> qml_dateien(const std::filesystem::path& qml_dir);
// SHA-1 over the version, the folder and each file's path, size and
// nanosecond time; 40 lower-case hex digits. Unreadable entries are left out.
std::string fingerabdruck(const std::filesystem::path& qml_dir, std::string_view version);
// Where Qt writes its byte code; empty when no place can be found.
std::string cache_ordner();
int zaehle_cache(const std::string& ordner) noexcept;
// Empty for a missing, unreadable or invalid marker, or one that is no object.
nlohmann::ordered_json marke_lesen(const std::filesystem::path& pfad) noexcept;
// False on an operating-system error; the write lock's refusal passes on.
bool marke_schreiben(const std::filesystem::path& pfad, const nlohmann::ordered_json& daten);
// Cold also for a marker whose cache count is no integer.
bool ist_warm(const std::filesystem::path& qml_dir, std::string_view version, const std::filesystem::path& marke,
              const std::optional<std::string>& cache = std::nullopt);
void _prioritaet(std::string_view stufe) noexcept;

// Compiles one file; true when it reached the status Ready.
using Uebersetzen = std::function<bool(const std::string& pfad)>;

// One run on one owned thread. The thread never outlives the object: the
// destructor asks it to stop and joins it, so nothing detached is left to
// touch a departed application.
class QmlVorwaermer {
 public:
  QmlVorwaermer(std::filesystem::path qml_dir, std::string version, std::filesystem::path marke_pfad,
                std::optional<std::vector<std::string>> dateien = std::nullopt,
                Uebersetzen uebersetzen = nullptr, std::optional<std::string> cache = std::nullopt);
  ~QmlVorwaermer();
  QmlVorwaermer(const QmlVorwaermer&) = delete;
  QmlVorwaermer& operator=(const QmlVorwaermer&) = delete;

  // False when a thread was ever made for this object.
  bool starten();
  bool laeuft() const;
  void abbrechen() noexcept;
  // Stops and waits at most `warte_s` (not on the worker itself); never raises.
  void beenden(double warte_s = 3.0) noexcept;
  // Waits until the run has ended; true when it had within `warte_s`.
  bool warte_fertig(double warte_s) const;

  // Read only after the run ended (warte_fertig).
  int geschafft() const { return geschafft_; }
  int fehler() const { return fehler_; }
  double dauer_s() const { return dauer_s_; }
  bool abgebrochen() const { return abgebrochen_; }
  bool uebersprungen() const { return uebersprungen_; }

 private:
  void _arbeit();

  std::string qml_dir_;
  std::string version_;
  std::string marke_pfad_;
  std::optional<std::vector<std::string>> dateien_;
  Uebersetzen uebersetzen_;
  std::optional<std::string> cache_;
  std::atomic<bool> stop_{false};
  std::thread faden_;
  bool gestartet_ = false;
  mutable std::mutex mu_;
  mutable std::condition_variable fertig_cv_;
  bool fertig_ = false;
  int geschafft_ = 0;
  int fehler_ = 0;
  double dauer_s_ = 0.0;
  bool abgebrochen_ = false;
  bool uebersprungen_ = false;
};

}  // namespace quorvel::ui_qml::qml_vorwaermen
