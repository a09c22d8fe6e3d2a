#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/ducking/daza.h"
#include "audio/ton_regeln.h"
#include "audio/tonsteuerung.h"
#include "platform/clock.h"

// The ducking controller: the calling thread only queues jobs; one audio
// thread of its own ("Ton"), started by the first lowering in an active mode,
// does all of the audio work, remembers what it changed and brings it back.
// A failure here never disturbs a dictation: every public operation catches
// everything, logs one line and returns.
namespace quorvel::daempfung {

struct Optionen {
  // Empty: journal_pfad().
  std::filesystem::path pfad;
  // None: the platform's clock at construction.
  std::shared_ptr<platform::Clock> uhr;
  // 0: this process.
  long long eigene_pid = 0;
  // Whether a lowering that writes a journal also starts the guardian
  // process; none: where this executable can be one.
  std::optional<bool> waechter;
  // Starts the audio thread; none: a plain std::thread. Tests make it fail.
  std::function<std::thread(std::function<void()>)> faden_starten = {};
};

// The device question's answer for the settings page.
struct Geraetelage {
  std::string name;
  bool virtuell = false;
};

class Tonsteuerung final : public tonsteuerung::Tonsteuerung {
 public:
  explicit Tonsteuerung(Optionen optionen = {});
  ~Tonsteuerung() override;
  Tonsteuerung(const Tonsteuerung&) = delete;
  Tonsteuerung& operator=(const Tonsteuerung&) = delete;

  void configure(const nlohmann::ordered_json& data) override;
  bool aktiv() const;
  void absenken() override;
  void zurueck() override;
  void sofort_zurueck() override;
  void beenden(double frist = BEENDEN_FRIST_S) override;
  // Which device the device mode would lower, asked without touching audio
  // on the calling thread.
  Geraetelage geraete_lage(double frist = 2.0);

  // For diagnosis: the audio thread's last failure, and whether the current
  // lowering changed anything.
  std::string letzter_fehler() const;
  bool hat_gewirkt() const { return hat_gewirkt_.load(); }
  const std::filesystem::path& pfad() const { return pfad_; }
  // Audio thread: whether the guardian started earlier still watches.
  bool waechter_lebt() const;

 private:
  struct LageFrage;
  struct Auftrag {
    std::string art;
    long long gen = 0;
    std::string modus;
    int absenkung = ton_regeln::STANDARD_ABSENKUNG;
    bool rest_leiser = false;
    std::vector<std::string> ausnahmen;
    std::shared_ptr<LageFrage> frage;
  };
  struct SitzungsEintrag {
    long long pid = 0;
    std::string exe;
    double alt = 1.0;
    bool mute = false;
    Sitzung s;
  };
  struct GeraeteEintrag {
    std::string id;
    std::string name;
    double alt = 1.0;
    bool mute = false;
  };
  struct Merker {
    std::vector<SitzungsEintrag> sitzungen;
    std::optional<GeraeteEintrag> geraet;
  };

  // Calling thread.
  void _sicherstellen();
  static Auftrag auftrag(std::string art, long long gen = 0);
  void einreihen(Auftrag auftrag);
  void queue_restore(const char* art, const char* fehlertext) noexcept;
  bool laeuft() const { return laeuft_.load(); }
  Geraetelage _geraete_lage_ueber_thread(double frist);
  Geraetelage _geraete_lage_hilfsfaden(double frist);

  // Audio thread.
  void _lauf();
  void ausfuehren(const Auftrag& a);
  bool _ueberholt(long long gen) const { return wache_.gen() != gen; }
  void _tu_absenken(long long gen, const std::string& modus, int absenkung, bool rest_leiser,
                    const std::vector<std::string>& ausnahmen);
  void merke_sitzungen(const std::string& modus, bool rest_leiser, const std::vector<std::string>& ausnahmen,
                       const std::vector<std::string>& quellen, Merker& neu);
  void merke_geraet(Merker& neu);
  std::vector<Medium> pausiere_spieler(const std::string& modus, const std::vector<Medium>& alle);
  void schreibe_journal_vorher(const std::string& modus);
  void _anfahren(long long gen, const std::string& modus, int absenkung, bool sofort);
  void _tu_zurueck(long long gen, bool sofort = false, bool erzwingen = false);
  bool halten(long long gen);
  // Ramps from the current level (the remembered one when unreadable) to
  // `nach`; false when `abbrechen` stopped it after a step.
  bool fahre(const std::function<double()>& lesen, const std::function<void(double)>& setzen, double alt,
             double nach, int dauer_ms, const std::function<bool()>& abbrechen);
  void _nachlesen(const std::function<double()>& lesen, const std::function<void(double)>& setzen, double soll,
                  const std::string& was);
  void _aufraeumen(bool journal_weg = true);
  void _not_zurueck();
  void _tu_lage(LageFrage& frage);
  std::optional<ton_regeln::EndpunktZeile> _ohren_endpunkt();
  void schlafen_ms(int ms);
  void _starte_waechter() noexcept;
  void ende_melden();

  // Made and used on the audio thread only.
  std::unique_ptr<Daza> daza_;
  const std::filesystem::path pfad_;
  const std::shared_ptr<platform::Clock> uhr_;
  const long long eigene_pid_;
  const bool waechter_an_;
  const std::function<std::thread(std::function<void()>)> faden_starten_;
  // The audio thread's own: the guardian as far as known, and when it was
  // last started (seconds on our clock; 0: never).
  long long waechter_pid_ = 0;
  double waechter_angestossen_ = 0.0;

  // Settings: written by configure, copied into each lowering job. The
  // program's hooks may duck from a dictation worker while the interface
  // thread applies saved settings, so they are taken under a lock.
  mutable std::mutex einstellungen_mutex_;
  std::string modus_{ton_regeln::MODUS_AUS};
  int absenkung_ = ton_regeln::STANDARD_ABSENKUNG;
  bool rest_leiser_ = false;
  std::vector<std::string> ausnahmen_;

  ton_regeln::Wache wache_;

  // The audio thread's own.
  std::optional<Merker> merker_;
  std::vector<Sitzung> sitzungen_;
  std::vector<Medium> medien_;
  std::optional<Regler> regler_;
  std::atomic<bool> hat_gewirkt_{false};

  std::mutex q_mutex_;
  std::condition_variable q_cv_;
  std::deque<Auftrag> q_;

  std::mutex start_lock_;
  std::thread faden_;
  std::vector<std::jthread> hilfsfaeden_;
  std::atomic<bool> laeuft_{false};
  // A sound server that is missing stays missing for most of a run: it is
  // told once, not at every dictation.
  std::atomic<bool> startfehler_gemeldet_{false};
  // Set by the destructor: the loop ends after the end job whatever happens.
  std::atomic<bool> stopp_{false};
  std::mutex ende_mutex_;
  std::condition_variable ende_cv_;

  mutable std::mutex fehler_mutex_;
  std::string letzter_fehler_;
};

}  // namespace quorvel::daempfung
