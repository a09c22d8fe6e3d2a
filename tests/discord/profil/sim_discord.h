#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "discord/profil/umgebung.h"

// A simulated Discord on a virtual clock: processes of an install that end
// when ended (or, when told, when asked to close), a start through the
// updater that brings a process and, after a delay, its window.
namespace quorvel::discord::profil::testing {

namespace fs = std::filesystem;

struct SimProzess {
  int pid;
  std::string name;
  std::optional<fs::path> exe;
  bool laeuft = true;
  bool folgt_bitte = false;  // ends when asked to close
  bool unsterblich = false;  // ignores even the forced end
};

class SimDiscord : public Umgebung {
 public:
  explicit SimDiscord(fs::path lokal, fs::path roaming) : lokal_(std::move(lokal)), roaming_(std::move(roaming)) {}

  fs::path install() const { return lokal_ / "Discord"; }
  fs::path exe_pfad() const { return install() / "app-1.0.9" / "Discord.exe"; }

  int starte(const std::string& name, std::optional<fs::path> exe, bool folgt = false) {
    const std::lock_guard l(m);
    ps.push_back({naechste_pid++, name, std::move(exe), true, folgt, false});
    return ps.back().pid;
  }
  int starte_discord(bool mit_fenster = true) {
    const int pid = starte("Discord.exe", exe_pfad());
    if (mit_fenster) {
      const std::lock_guard l(m);
      fenster.insert(pid);
    }
    return pid;
  }
  std::vector<int> laufende() {
    const std::lock_guard l(m);
    std::vector<int> out;
    for (const auto& p : ps) {
      if (p.laeuft) out.push_back(p.pid);
    }
    return out;
  }
  double zeit() {
    const std::lock_guard l(m);
    return zeit_;
  }

  std::vector<Prozess> prozesse() override {
    const std::lock_guard l(m);
    ++scans;
    if (scan_fehler) throw ProzessInfoFehler("refused");
    std::vector<Prozess> out;
    for (const auto& p : ps) {
      if (p.laeuft) out.push_back({p.pid, p.name, p.exe, nullptr});
    }
    return out;
  }
  void schliessen_bitten(const Prozess& p) override {
    const std::lock_guard l(m);
    ++bitten;
    for (auto& s : ps) {
      if (s.pid == p.pid && s.folgt_bitte) ende(s);
    }
  }
  void beenden(const Prozess& p) override {
    std::function<void()> hook;
    {
      const std::lock_guard l(m);
      beendet.push_back(p.pid);
      for (auto& s : ps) {
        if (s.pid == p.pid && !s.unsterblich) ende(s);
      }
      hook = bei_ende;
    }
    if (hook) hook();
  }
  bool warten(const std::vector<Prozess>& warte, double sekunden) override {
    const std::lock_guard l(m);
    const auto alle_weg = [&] {
      for (const auto& w : warte) {
        for (const auto& s : ps) {
          if (s.pid == w.pid && s.laeuft) return false;
        }
      }
      return true;
    };
    if (alle_weg()) return true;
    zeit_ += sekunden;
    fenster_reif();
    return alle_weg();
  }
  std::set<int> sichtbare_fenster() override {
    const std::lock_guard l(m);
    fenster_reif();
    return fenster;
  }
  void starten(const std::vector<std::string>& befehl, const fs::path& ordner, bool ausbrechen) override {
    std::function<void()> hook;
    {
      const std::lock_guard l(m);
      starts.push_back({befehl, ordner, ausbrechen, zeit_});
      if (ausbrechen && ausbrechen_verboten) throw StartFehler("breakaway refused");
      if (start_fehler) throw StartFehler("refused");
      ps.push_back({naechste_pid++, "Discord.exe", exe_pfad(), true, false, false});
      if (fenster_nach_start) reifend[ps.back().pid] = zeit_ + fenster_verzoegerung;
      hook = bei_start;
    }
    if (hook) hook();
  }
  double jetzt() override {
    const std::lock_guard l(m);
    return zeit_;
  }
  void schlafen(double s) override {
    std::function<void()> hook;
    {
      const std::lock_guard l(m);
      zeit_ += s;
      fenster_reif();
      hook = beim_schlafen;
    }
    if (hook) hook();
  }
  std::optional<fs::path> installed_exe() override {
    const std::lock_guard l(m);
    return exe;
  }
  fs::path roaming_folder() override { return roaming_; }
  bool available() override { return verfuegbar; }

  struct Start {
    std::vector<std::string> befehl;
    fs::path ordner;
    bool ausbrechen;
    double zeit;
  };

  std::mutex m;
  std::vector<SimProzess> ps;
  std::set<int> fenster;
  std::map<int, double> reifend;
  std::vector<Start> starts;
  std::vector<int> beendet;
  std::optional<fs::path> exe;
  std::function<void()> bei_start, bei_ende, beim_schlafen;
  bool fenster_nach_start = true;
  double fenster_verzoegerung = 2.0;
  bool ausbrechen_verboten = false;
  bool start_fehler = false;
  bool scan_fehler = false;
  bool verfuegbar = true;
  int scans = 0;
  int bitten = 0;

 private:
  void ende(SimProzess& s) {
    s.laeuft = false;
    fenster.erase(s.pid);
    reifend.erase(s.pid);
  }
  void fenster_reif() {
    for (auto it = reifend.begin(); it != reifend.end();) {
      if (it->second <= zeit_) {
        fenster.insert(it->first);
        it = reifend.erase(it);
      } else {
        ++it;
      }
    }
  }
  fs::path lokal_, roaming_;
  double zeit_ = 1000.0;
  int naechste_pid = 100;
};

}  // namespace quorvel::discord::profil::testing
