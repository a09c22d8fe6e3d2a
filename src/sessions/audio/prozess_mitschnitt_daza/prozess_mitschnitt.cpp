#include "sessions/audio/prozess_mitschnitt_daza/prozess_mitschnitt.h"

#include <pthread.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/linux/pulse.h"
#include "platform/linux/pulse_aufnahme.h"

namespace quorvel::prozess_mitschnitt_daza {
namespace {

using desktop_audio_daza::MitschnittFehler;

constexpr auto TAKT = std::chrono::milliseconds(20);
constexpr std::uint32_t GERAET_UNGUELTIG = 0x88890004;

std::uint32_t eltern(std::uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string zeile;
  if (!std::getline(in, zeile)) return 0;
  // The name in parentheses may hold anything, spaces included.
  const auto zu = zeile.rfind(')');
  if (zu == std::string::npos) return 0;
  std::istringstream rest(zeile.substr(zu + 1));
  std::string zustand;
  std::uint32_t ppid = 0;
  rest >> zustand >> ppid;
  return ppid;
}

}  // namespace

bool im_baum(std::uint32_t pid, std::uint32_t wurzel) {
  for (int tiefe = 0; pid > 1 && tiefe < 256; ++tiefe) {
    if (pid == wurzel) return true;
    pid = eltern(pid);
  }
  return pid == wurzel && wurzel != 0;
}

struct ProzessMitschnitt::Strom {
  std::uint32_t index = 0;
  std::unique_ptr<platform::pulse::Aufnahme> aufnahme;
};

ProzessMitschnitt::ProzessMitschnitt(std::shared_ptr<platform::pulse::Verbindung> v, const ProzessWunsch& wunsch)
    : v_(std::move(v)), wunsch_(wunsch) {
  if (!v_ || !v_->lebt() || !v_->stroeme()) throw MitschnittFehler("ActivateAudioInterfaceAsync", GERAET_UNGUELTIG);
}

ProzessMitschnitt::~ProzessMitschnitt() { frei(); }

desktop_audio_daza::QuellFormat ProzessMitschnitt::format() const {
  return {wunsch_.rate, wunsch_.kanaele, 32, true, 4 * wunsch_.kanaele, wunsch_.kanaele == 2 ? 3u : 4u};
}

void ProzessMitschnitt::start() {
  std::lock_guard j(join_lock_);
  if (faden_.joinable()) return;
  {
    std::lock_guard l(lock_);
    beendet_ = false;
  }
  faden_ = std::jthread([this](std::stop_token halt) {
    pthread_setname_np(pthread_self(), "prozess-loopbac");  // 15 bytes of "prozess-loopback"
    pumpe(halt);
    std::lock_guard l(lock_);
    beendet_ = true;
    ende_.notify_all();
  });
}

void ProzessMitschnitt::abgleichen() {
  const auto alle = v_->stroeme();
  const auto senken = v_->senken();
  if (!alle || !senken) throw MitschnittFehler("GetBuffer", GERAET_UNGUELTIG);
  std::map<std::uint32_t, std::string> monitor;
  for (const auto& s : *senken) monitor[s.index] = s.monitor;
  std::vector<std::unique_ptr<Strom>> behalten;
  for (const auto& s : *alle) {
    // A program that does not say its process is nobody's tree.
    const bool drin = s.pid != 0 && im_baum(s.pid, wunsch_.pid);
    if (drin == wunsch_.ausschliessen) continue;
    std::unique_ptr<Strom> da;
    for (auto& alt : stroeme_) {
      if (alt && alt->index == s.index) da = std::move(alt);
    }
    if (!da && monitor.count(s.senke)) {
      auto a = platform::pulse::Aufnahme::oeffnen(
          v_, {monitor[s.senke], s.index, static_cast<std::uint32_t>(wunsch_.rate), static_cast<std::uint8_t>(wunsch_.kanaele)});
      if (a) {
        da = std::make_unique<Strom>();
        da->index = s.index;
        da->aufnahme = std::move(a);
      }
    }
    if (da) behalten.push_back(std::move(da));
  }
  // Streams gone from the list end here, on the pump thread that made them.
  stroeme_ = std::move(behalten);
  std::lock_guard l(lock_);
  anzahl_ = stroeme_.size();
}

void ProzessMitschnitt::pumpe(std::stop_token halt) {
  int takt = 0;
  while (!halt.stop_requested()) {
    if (schritt_) schritt_();
    try {
      // New program streams join once per 10 polls; a stream's own end shows in its read.
      if (takt++ % 10 == 0) abgleichen();
      std::vector<float> summe;
      std::int64_t jetzt_us = 0;
      // Each program's pieces of this poll in a row, the programs on top of
      // each other.
      for (auto& s : stroeme_) {
        bool weg = false;
        std::size_t pos = 0;
        for (auto& stueck : s->aufnahme->hole(&weg)) {
          if (summe.size() < pos + stueck.werte.size()) summe.resize(pos + stueck.werte.size(), 0.0f);
          for (std::size_t i = 0; i < stueck.werte.size(); ++i) summe[pos + i] += stueck.werte[i];
          pos += stueck.werte.size();
          jetzt_us = std::max(jetzt_us, stueck.angekommen_us);
        }
      }
      if (!summe.empty()) {
        desktop_audio_daza::Paket p;
        p.rahmen = static_cast<std::int64_t>(summe.size()) / wunsch_.kanaele;
        p.roh.emplace(reinterpret_cast<const char*>(summe.data()), summe.size() * sizeof(float));
        const std::int64_t ankunft = desktop_audio_daza::in_100ns(jetzt_us, 1'000'000);
        p.qpc = static_cast<std::uint64_t>(std::max<std::int64_t>(0, ankunft - p.rahmen * 10'000'000 / wunsch_.rate));
        std::lock_guard l(lock_);
        fertig_.push_back(std::move(p));
      }
    } catch (...) {
      std::lock_guard l(lock_);
      fehler_ = std::current_exception();
      break;
    }
    std::unique_lock l(lock_);
    wecker_.wait_for(l, halt, TAKT, [] { return false; });
  }
}

std::vector<desktop_audio_daza::Paket> ProzessMitschnitt::lies() {
  std::lock_guard l(lock_);
  std::vector<desktop_audio_daza::Paket> raus;
  raus.swap(fertig_);
  if (raus.empty() && fehler_) std::rethrow_exception(fehler_);
  return raus;
}

void ProzessMitschnitt::stop() noexcept {
  std::lock_guard j(join_lock_);
  if (!faden_.joinable()) return;
  faden_.request_stop();
  wecker_.notify_all();
  bool fertig;
  {
    // The bound is the caller's only: the pump is still joined, in frei().
    std::unique_lock l(lock_);
    fertig = ende_.wait_for(l, stopp_frist_, [this] { return beendet_; });
  }
  if (fertig) faden_.join();
}

void ProzessMitschnitt::frei() noexcept {
  std::lock_guard j(join_lock_);
  if (faden_.joinable()) {
    faden_.request_stop();
    wecker_.notify_all();
    faden_.join();
  }
  // Only now that no pump can read them any more.
  stroeme_.clear();
  std::lock_guard l(lock_);
  anzahl_ = 0;
}

std::size_t ProzessMitschnitt::stroeme() const {
  std::lock_guard l(lock_);
  return anzahl_;
}

bool ProzessMitschnitt::verbunden() const {
  // Asked by the thread that stops, after stop() or frei() returned.
  return !faden_.joinable();
}

}  // namespace quorvel::prozess_mitschnitt_daza
