#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <pulse/channelmap.h>
#include <pulse/def.h>
#include <pulse/volume.h>

struct pa_threaded_mainloop;
struct pa_context;

// One connection to the desktop's sound server (PulseAudio, or PipeWire
// through pipewire-pulse) on a threaded main loop of its own. Every call
// blocks until the server answers or the deadline passes; a server that went
// away makes every later call fail at once. Safe from any thread.

namespace quorvel::platform::pulse {

inline constexpr std::chrono::milliseconds FRIST{2000};

// A sink (render) or source (capture) as the server lists it.
struct Geraet {
  std::uint32_t index = 0;
  std::string name;
  std::string beschreibung;
  std::string bus;          // "device.bus", empty when the driver names none
  std::string bauform;      // "device.form_factor", empty when none
  bool hardware = false;    // false: a virtual device such as a null sink
  bool ist_monitor = false; // a sink's monitor, no microphone
  std::uint8_t kanaele = 0;
  double pegel = 0.0;       // the mean of the channels, as a fraction of 100 %
  bool stumm = false;
  std::uint32_t rate = 0;
  std::string monitor;      // a sink's monitor source, empty for a source
};

// A program's playback stream (sink input).
struct Strom {
  std::uint32_t index = 0;
  std::uint32_t senke = 0;
  std::uint32_t pid = 0;      // 0: the program did not say
  bool gekorkt = false;
  std::uint8_t kanaele = 0;
  double pegel = 0.0;
  bool stumm = false;
  std::string merk_id;        // the stream's entry in the server's volume memory
};

struct ServerLage {
  std::string standard_senke;
  std::string standard_quelle;
};

class Verbindung {
 public:
  // None when no server answers within the deadline; `fehler` says why.
  static std::shared_ptr<Verbindung> oeffnen(std::string* fehler = nullptr);
  ~Verbindung();
  Verbindung(const Verbindung&) = delete;
  Verbindung& operator=(const Verbindung&) = delete;

  bool lebt() const;

  std::optional<ServerLage> lage();
  // The default sink as the server last announced it: kept by its change
  // notices, so asking costs no round trip. None until the first answer.
  std::optional<std::string> gemeldete_senke() const;
  // Counts the default-sink announcements that changed it.
  std::uint64_t senken_wechsel() const;
  std::optional<std::vector<Geraet>> senken();
  std::optional<std::vector<Geraet>> quellen();
  std::optional<std::vector<Strom>> stroeme();
  // None when the stream is gone or the server does not answer; `weg` tells
  // the two apart.
  std::optional<Strom> strom(std::uint32_t index, bool* weg = nullptr);
  bool setze_strom_pegel(std::uint32_t index, double pegel, bool* weg = nullptr);
  bool setze_strom_stumm(std::uint32_t index, bool stumm, bool* weg = nullptr);
  bool setze_senke_pegel(const std::string& name, double pegel);
  bool setze_senke_stumm(const std::string& name, bool stumm);
  // The level the server's volume memory keeps under `merk_id`; none when
  // it keeps none or does not answer.
  std::optional<double> gemerkter_pegel(const std::string& merk_id);

  struct Warten;

 private:
  Verbindung();
  template <class Start>
  bool rufe(Warten& w, Start start);
  // A program's entry in the server's volume memory; no name: none kept.
  struct Eintrag {
    std::string name;
    std::string geraet;
    pa_channel_map karte{};
    pa_cvolume vol{};
    bool stumm = false;
    bool vorhanden() const { return !name.empty(); }
  };
  std::optional<Eintrag> gedaechtnis(const std::string& merk_id);
  void gedaechtnis_zurueck(const Eintrag& vorher);
  void gedaechtnis_loeschen(const std::string& merk_id);
  template <class Setzen>
  bool setze_strom(std::uint32_t index, bool* weg, Setzen setzen);

  pa_threaded_mainloop* schleife_ = nullptr;
  pa_context* kontext_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool bereit_ = false;
  bool tot_ = false;

  void merke_lage(const ServerLage& lage);
  std::optional<std::string> gemeldet_;  // under mutex_
  std::uint64_t wechsel_ = 0;            // under mutex_

  friend void zustand_cb(pa_context*, void*);
  friend void abo_cb(pa_context*, pa_subscription_event_type_t, std::uint32_t, void*);
  friend class Aufnahme;
};

// The level as the server keeps it: a fraction of 100 % in its volume
// units, the same on every channel.
std::uint32_t einheiten(double pegel);

}  // namespace quorvel::platform::pulse
