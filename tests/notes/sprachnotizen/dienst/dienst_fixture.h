#pragma once

#include "ablage_attrappe.h"
#include "data_folders.h"
#include "notes/sprachnotizen/dienst/dienst.h"
#include "notes/sprachnotizen/hoeren/lauf.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <vector>

// The service on a fake storage, watch and usage measurement, with a
// microphone stand-in, recording every callback it makes.
namespace quorvel::sprachnotizen::dienst {

namespace fs = std::filesystem;
using testdienst::AblageAttrappe;

// The service makes its own changes known from its jobs while it may be
// stopping the watch on another thread: the trace is written under a lock.
class WacheAttrappe final : public Ordnerwache {
 public:
  WacheAttrappe(std::vector<std::string>& spur, std::mutex& lock) : spur_(spur), lock_(lock) {}
  void starten() override { schreiben("starten"); }
  void bekannt_machen() override { schreiben("bekannt"); }
  void stoppen() override { schreiben("stoppen"); }

 private:
  void schreiben(const char* was) {
    std::lock_guard l(lock_);
    spur_.push_back(was);
  }
  std::vector<std::string>& spur_;
  std::mutex& lock_;
};

class VerbrauchAttrappe final : public Verbrauch {
 public:
  void titel_genutzt() override { ++genutzt; }
  void titel_einstellen(const std::string& a, const std::string& m) override { eingestellt.emplace_back(a, m); }
  void schliessen() override { ++geschlossen; }
  void server_melden(const std::string& schluessel, std::function<std::optional<int>()> pid) override {
    std::lock_guard l(lock);
    server[schluessel] = std::move(pid);
  }
  void aktiv(bool an) override {
    std::lock_guard l(lock);
    aktiv_spur.push_back(an);
  }
  void diktat(bool laeuft) override {
    std::lock_guard l(lock);
    diktat_spur.push_back(laeuft);
  }
  std::mutex lock;
  std::map<std::string, std::function<std::optional<int>()>> server;
  std::vector<bool> aktiv_spur;
  std::vector<bool> diktat_spur;
  int geschlossen = 0;
  int genutzt = 0;
  std::vector<std::pair<std::string, std::string>> eingestellt;
  VerbrauchAuftrag auftrag;
};

class Dienst : public testing::DataFolderTest {
 protected:
  SprachnotizDienst::Optionen optionen() {
    SprachnotizDienst::Optionen o;
    o.ordner = work() / "notizen";
    o.daten = work() / "daten";
    o.bei_aenderung = [this] { spur.push_back("aenderung"); };
    o.bei_zustand = [this](const std::string& z) { spur.push_back("zustand " + z); };
    o.bei_meldung = [this](const std::string& art, const std::string& text) {
      meldungen.emplace_back(art, text);
    };
    Umgebung u;
    u.quelle = [] { return std::shared_ptr<hoeren::Audioquelle>(); };
    o.umgebung = std::move(u);
    return o;
  }
  SprachnotizDienst::Bausteine bausteine() {
    return {ablage, [this](const fs::path& ordner, std::function<void()> geaendert) {
              wache_ordner = ordner;
              von_aussen = std::move(geaendert);
              return std::make_unique<WacheAttrappe>(spur, spur_lock);
            },
            [this](const VerbrauchAuftrag& a) {
              verbrauch->auftrag = a;
              return verbrauch;
            },
            {}};
  }
  std::shared_ptr<SprachnotizDienst> bauen(SprachnotizDienst::Optionen o) {
    return SprachnotizDienst::bauen(std::move(o), bausteine());
  }
  std::shared_ptr<SprachnotizDienst> bauen() { return bauen(optionen()); }
  static std::shared_ptr<const Einstellungen> mit(const std::function<void(Einstellungen&)>& f) {
    auto e = std::make_shared<Einstellungen>();
    f(*e);
    return e;
  }
  std::string log() {
    const fs::path p = work() / "daten" / "protokoll.txt";
    return fs::exists(p) ? testing::read_file(p) : "";
  }

  std::shared_ptr<AblageAttrappe> ablage = std::make_shared<AblageAttrappe>();
  std::shared_ptr<VerbrauchAttrappe> verbrauch = std::make_shared<VerbrauchAttrappe>();
  std::vector<std::string> spur;
  std::mutex spur_lock;
  std::vector<std::pair<std::string, std::string>> meldungen;
  fs::path wache_ordner;
  std::function<void()> von_aussen;
};

}  // namespace quorvel::sprachnotizen::dienst
