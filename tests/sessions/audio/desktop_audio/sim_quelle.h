#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sessions/audio/desktop_audio/quelle.h"

// A loopback source on a virtual clock: outputs the test adds and removes,
// a default it changes, packets scripted per poll, and a hook per poll.
namespace quorvel::desktop_audio::testing {

using desktop_audio_daza::MitschnittFehler;
using desktop_audio_daza::Paket;
using desktop_audio_daza::QuellFormat;

struct Ausgang {
  std::string name;
  QuellFormat format{48000, 2, 32, true, 8, 0};
  // Packets per poll, in order; polls beyond the list bring nothing.
  std::vector<std::vector<Paket>> polls;
  // The poll at which the output goes away (geraet_weg).
  std::optional<std::size_t> weg_bei;
  std::optional<std::int64_t> start_fehler;
};

inline Ausgang ausgang(std::string name, QuellFormat format = {48000, 2, 32, true, 8, 0}) {
  Ausgang a;
  a.name = std::move(name);
  a.format = format;
  return a;
}

class SimQuelle : public Quelle, public std::enable_shared_from_this<SimQuelle> {
 public:
  explicit SimQuelle(std::shared_ptr<quorvel::platform::VirtualClock> uhr) : uhr_(std::move(uhr)) {}

  void setze(const std::string& id, Ausgang a) {
    std::lock_guard l(m_);
    ausgaenge_[id] = std::move(a);
  }
  void entferne(const std::string& id) {
    std::lock_guard l(m_);
    ausgaenge_.erase(id);
  }
  void standard(const std::string& id) {
    std::lock_guard l(m_);
    standard_ = id;
  }
  // Runs on the capture thread before every poll with the poll's number
  // (counted over all captures).
  std::function<void(std::size_t)> vor_poll;

  void anfang() override {}
  std::int64_t jetzt() override {
    const std::int64_t t = uhr_->now().count() * 10;
    std::lock_guard l(m_);
    letztes_jetzt = t;
    return t;
  }
  std::unique_ptr<Mitschnitt> oeffne(const std::string& geraet_id) override;
  void ende() override { beendet = true; }
  std::optional<std::string> standard_id() override {
    std::lock_guard l(m_);
    return standard_;
  }
  bool standard_gemeldet() const override { return gemeldet; }

  // true: default changes count as announced, as a server that sends them.
  bool gemeldet = false;

  std::int64_t letztes_jetzt = 0;
  int geoeffnet = 0;
  int freigegeben = 0;
  bool beendet = false;
  std::size_t polls = 0;
  std::mutex m_;

 private:
  friend class SimMitschnitt;
  std::shared_ptr<quorvel::platform::VirtualClock> uhr_;
  std::map<std::string, Ausgang> ausgaenge_;
  std::string standard_;
};

class SimMitschnitt : public Mitschnitt {
 public:
  SimMitschnitt(SimQuelle& q, std::string id, Ausgang a) : q_(q), id_(std::move(id)), a_(std::move(a)) {}
  QuellFormat format() const override { return a_.format; }
  std::string name() const override { return a_.name; }
  std::string geraet() const override { return id_; }
  void start() override {
    if (a_.start_fehler) throw MitschnittFehler("Start", *a_.start_fehler);
  }
  std::vector<Paket> lies() override {
    std::size_t n;
    {
      std::lock_guard l(q_.m_);
      n = q_.polls++;
    }
    if (q_.vor_poll) q_.vor_poll(n);
    {
      std::lock_guard l(q_.m_);
      if (!q_.ausgaenge_.count(id_)) throw MitschnittFehler("GetNextPacketSize", 0x88890004);
    }
    if (a_.weg_bei && eigene_ >= *a_.weg_bei) throw MitschnittFehler("GetBuffer", 0x88890004);
    const std::size_t i = eigene_++;
    return i < a_.polls.size() ? a_.polls[i] : std::vector<Paket>{};
  }
  void stop() noexcept override {}
  void frei() noexcept override {
    if (frei_) return;
    frei_ = true;
    std::lock_guard l(q_.m_);
    ++q_.freigegeben;
  }

 private:
  SimQuelle& q_;
  std::string id_;
  Ausgang a_;
  std::size_t eigene_ = 0;
  bool frei_ = false;
};

inline std::unique_ptr<Mitschnitt> SimQuelle::oeffne(const std::string& geraet_id) {
  std::lock_guard l(m_);
  const std::string id = geraet_id.empty() ? standard_ : geraet_id;
  const auto it = ausgaenge_.find(id);
  if (it == ausgaenge_.end()) throw MitschnittFehler("kein Ausgang", desktop_audio_daza::KEIN_AUSGANG);
  ++geoeffnet;
  return std::make_unique<SimMitschnitt>(*this, id, it->second);
}

}  // namespace quorvel::desktop_audio::testing
