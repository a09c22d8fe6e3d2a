#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sessions/screen/bild_aufnahme/aufnahme.h"

// The recorder's state, shared by its owner and its capture thread, which
// keeps its own share so a thread that outlives a bounded wait never
// touches freed memory. Fields marked "capture thread" are touched by that
// thread alone; the rest are read and written under `lock`.
namespace quorvel::bild_aufnahme {

struct BildAufnahme::Zustand {
  Zustand(std::filesystem::path pfad_, Einstellungen e_, int bildrate_, bool echt_)
      : pfad(std::move(pfad_)), e(std::move(e_)), bildrate(bildrate_), echt(echt_), takt(bildrate_),
        mit_zeiger(e.mit_zeiger) {}

  const std::filesystem::path pfad;
  const Einstellungen e;
  const int bildrate;
  const bool echt;

  mutable std::recursive_mutex lock;
  Signal halt, bereit, fertig;
  std::thread::id faden;

  std::optional<BildUhr> uhr;
  Takt takt;  // capture thread, but its slot length is fixed
  std::unique_ptr<Quelle> quelle;  // swapped under the lock, used by the capture thread
  bool offen = false;
  std::optional<bild_aufnahme_daza::Schreiber> schreiber;  // capture thread
  std::exception_ptr startfehler;
  std::int64_t letzte = -1;
  bool hat_bild = false;  // capture thread
  std::atomic<bool> erzwinge{false};
  bool pause_marke = false;
  std::int64_t weg_seit = 0;
  bild_aufnahme_daza::ZeigerForm zeiger_form;         // capture thread
  std::shared_ptr<const ZeigerBild> zeiger_bild;      // capture thread
  bool zeiger_war = false;                            // capture thread
  std::atomic<bool> mit_zeiger;
  bool zugeschnitten = false;
  std::optional<std::int64_t> abweichung;
  std::int64_t bitrate_wirksam = 0;

  std::optional<Bildschirm> bildschirm;
  bool ersetzt = false;
  int breite = 0, hoehe = 0, aus_breite = 0, aus_hoehe = 0;
  std::string kodierer;
  bool hardware = false, gpu = false, fragmentiert = false;
  std::int64_t bilder = 0, wiederholt = 0, ausgelassen = 0, schritte = 0, neu_geoeffnet = 0;
  std::string zustand = "bereit";
  std::string grund;
  std::exception_ptr fehler;

  std::int64_t jetzt() const { return e.daza->jetzt_100ns(); }

  // The capture thread's body and its parts.
  void lauf();
  void oeffne();
  void nimm_schreiber(bild_aufnahme_daza::Schreiber s);
  void schluss(const std::string& grund, std::exception_ptr fehler = nullptr);
  void raeume();
  void melde(const std::string& name, const nlohmann::json& daten = nlohmann::json::object());
  // One pass; the seconds to wait before the next.
  double schritt();
  void schreibe(std::int64_t stempel);
  void schreibe_einmal(std::int64_t stempel);
  void fuelle(std::uint8_t* ziel, int schritt);
  void halte_bis(std::int64_t zeit);
  std::optional<std::pair<bild_aufnahme_daza::Zeiger, std::shared_ptr<const ZeigerBild>>> zeiger_jetzt();
  void quelle_weg(std::int64_t jetzt, std::int64_t zeit, const std::string& grund);
  double versuche_neu(std::int64_t jetzt, std::int64_t zeit);
};

// "fehler: " and the error's text.
std::string fehler_grund(const std::exception_ptr& e);
// The error's text alone.
std::string text_von(const std::exception_ptr& e);

}  // namespace quorvel::bild_aufnahme
