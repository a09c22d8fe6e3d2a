#include "sessions/screen/bild_kind/bild_kind.h"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>

#include "core/logging.h"
#include "platform/backend.h"
#include "sessions/screen/bild_aufnahme_daza/fehler.h"
#include "sessions/screen/bild_kind/segmente.h"

namespace quorvel::bild_kind {

namespace {

using nlohmann::json;
namespace ba = bild_aufnahme;

logging::Channel& log() { return logging::get("bild_kind"); }

double monoton() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int64_t ganz(const json& z, const char* k) {
  if (!z.is_object() || !z.contains(k) || !z[k].is_number()) return 0;
  return z[k].get<std::int64_t>();
}

std::string text(const json& z, const char* k) {
  if (!z.is_object() || !z.contains(k) || !z[k].is_string()) return "";
  return z[k].get<std::string>();
}

bool wahr(const json& z, const char* k) { return z.is_object() && z.contains(k) && z[k].is_boolean() && z[k].get<bool>(); }

constexpr const char* SUMMEN[] = {"bilder", "wiederholt", "ausgelassen", "neu_geoeffnet"};

}  // namespace

struct BildKind::Zustand {
  Zustand(std::filesystem::path p, KindEinstellungen e_) : pfad(std::move(p)), e(std::move(e_)) {
    const char* hw = std::getenv(HARDWARE_ENV);
    hardware = e.hardware && hw && std::string(hw) == "1";
    if (e.kind_argv.empty()) e.kind_argv = kind_befehl();
    lage = e.lage;
    fragmentiert = e.fragmentiert;
  }

  const std::filesystem::path pfad;
  KindEinstellungen e;
  bool hardware;
  mutable std::recursive_mutex lock;
  ba::Signal halt;
  std::optional<ba::BildUhr> uhr;
  std::shared_ptr<Kind> kind;
  int nr = 0;
  std::int64_t ab = 0;
  std::int64_t summe[4] = {0, 0, 0, 0};
  json letzte_zahlen = json::object();
  int neustarts = 0;
  int folge = 0;
  std::atomic<double> stueck_seit{monoton()};
  std::deque<std::string> tode;
  std::optional<ba::Lage> lage;
  std::string zustand = "bereit", grund, kodierer;
  bool fragmentiert = true, hw_bericht = false, gpu = false;

  std::int64_t jetzt() const {
    return e.jetzt ? e.jetzt() : bild_aufnahme_daza::jetzt_100ns(*platform::clock());
  }

  void tod(const std::string& t) {
    std::lock_guard l(lock);
    tode.push_back(t);
    while (tode.size() > 30) tode.pop_front();
  }

  void melde(const std::string& name, const json& daten = json::object()) {
    if (!e.auf_ereignis) return;
    try {
      e.auf_ereignis(name, daten);
    } catch (const std::exception& f) {
      log().log(logging::Level::Error, "auf_ereignis hat geworfen", f.what());
    }
  }

  void starte_stueck(int stueck, std::int64_t beginn, bool mit_hardware) {
    const auto piece = segment_pfad(pfad, stueck);
    if (stueck > 1) {
      std::ofstream seite(std::filesystem::path(piece).replace_extension(".ab"), std::ios::binary | std::ios::trunc);
      seite << beginn;
    }
    std::int64_t null = 0;
    {
      std::lock_guard l(lock);
      null = uhr->anfang + beginn;
    }
    if (stueck > 1) null = jetzt();
    nlohmann::ordered_json p;
    p["pfad"] = piece.string();
    if (const auto* s = std::get_if<ba::Bildschirm>(&e.bildschirm)) p["bildschirm"] = s->name;
    else if (const auto* n = std::get_if<int>(&e.bildschirm)) p["bildschirm"] = *n;
    else if (const auto* t = std::get_if<std::string>(&e.bildschirm)) p["bildschirm"] = *t;
    else p["bildschirm"] = nullptr;
    p["bildrate"] = e.bildrate;
    p["anfang_100ns"] = null;
    p["bitrate"] = e.bitrate;
    p["hoechst_hoehe"] = e.hoechst_hoehe;
    p["mit_zeiger"] = e.mit_zeiger;
    p["hardware"] = mit_hardware;
    p["fragmentiert"] = e.fragmentiert;
    p["lage"] = lage ? nlohmann::ordered_json(*lage) : nlohmann::ordered_json();
    p["sparsam"] = e.sparsam;
    const auto log_pfad = pfad.parent_path() / (pfad.stem().string() + "-kind.log");
    auto k = std::make_shared<Kind>(e.kind_argv, log_pfad, &halt, e.griff, e.env);
    k->sende({{"cmd", "start"}, {"parameter", p}});
    const std::string warum = k->warte_offen(e.griff.start_s, &halt);
    if (!warum.empty()) {
      const std::string t = k->grund_tod();
      k->beende(true);
      throw std::runtime_error(t.empty() || warum.find(t) != std::string::npos ? warum : warum + " (" + t + ")");
    }
    std::optional<std::int64_t> pausiert;
    {
      std::lock_guard l(lock);
      kind = k;
      nr = stueck;
      ab = beginn;
      pausiert = uhr->pause_ab();
    }
    stueck_seit = monoton();
    const json z = *k->zahlen();
    std::lock_guard l(lock);
    if (z.contains("lage") && z["lage"].is_array() && !wahr(z, "ersetzt")) lage = z["lage"].get<ba::Lage>();
    kodierer = text(z, "kodierer");
    hw_bericht = wahr(z, "hardware");
    gpu = wahr(z, "gpu");
    if (z.contains("fragmentiert")) fragmentiert = wahr(z, "fragmentiert");
    // The session's own pause moment, so the new piece stops where the sound did.
    if (pausiert) k->sende({{"cmd", "pause"}, {"jetzt", *pausiert}});
  }

  bool abschluss(const std::shared_ptr<Kind>& k, bool aktiv) {
    if (aktiv && !k->regulaer() && k->lebt()) {
      k->sende({{"cmd", "stop"}});
      const double ende = monoton() + e.stop_s;
      while (!k->regulaer() && k->lebt() && monoton() < ende) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const bool sauber = k->regulaer();
    k->beende(!sauber);
    const json z = sauber && k->ende_zahlen() ? *k->ende_zahlen() : *k->zahlen();
    std::lock_guard l(lock);
    for (int i = 0; i < 4; ++i) summe[i] += ganz(z, SUMMEN[i]);
    letzte_zahlen = z;
    return sauber;
  }

  bool nach_tod(const std::shared_ptr<Kind>& k, const std::string& warum) {
    {
      std::lock_guard l(lock);
      kind.reset();
    }
    tod(warum);
    if (monoton() - stueck_seit.load() > e.stabil_s) folge = 0;
    ++folge;
    log().warning("Bildaufnahme: {}", warum);
    melde("unterbrochen", {{"grund", warum}});
    abschluss(k, false);
    for (int versuch = 0;;) {
      const bool lang = folge + versuch > e.neustarts_max;
      if (halt.warte(lang ? e.neustart_lang_s : e.neustart_abstand_s)) return false;
      std::int64_t beginn = 0;
      {
        std::lock_guard l(lock);
        beginn = uhr->zeit(jetzt());
      }
      try {
        starte_stueck(nr + 1, beginn, false);
        break;
      } catch (const std::exception& f) {
        ++versuch;
        log().warning("Bildaufnahme: Neustart gescheitert ({}): {}", versuch, f.what());
        tod(std::string("Neustart: ") + f.what());
      }
    }
    if (halt.gesetzt()) {
      std::shared_ptr<Kind> neu;
      {
        std::lock_guard l(lock);
        neu = std::exchange(kind, nullptr);
      }
      if (neu) abschluss(neu, true);
      return false;
    }
    json z;
    {
      std::lock_guard l(lock);
      ++neustarts;
      z = kind ? *kind->zahlen() : json::object();
    }
    if (wahr(z, "ersetzt")) melde("unterbrochen", {{"grund", "ersatz: " + text(z, "bildschirm")}});
    else melde("zurueck");
    return true;
  }

  void wache() {
    while (!halt.warte(e.wache_s)) {
      std::shared_ptr<Kind> k;
      bool pause = false;
      {
        std::lock_guard l(lock);
        k = kind;
        pause = zustand == "pause";
      }
      if (!k) return;
      for (const auto& [name, daten] : k->ereignisse_holen()) {
        if (name != "ende") melde(name, daten);
      }
      if (pause) k->setze_aenderung(monoton());
      std::string warum;
      if (k->regulaer()) {
        const json z = k->ende_zahlen() ? *k->ende_zahlen() : json::object();
        std::string g = text(z, "grund");
        if (g.empty()) g = "gestoppt";
        // A screen that is gone ends the picture: a new piece would film
        // another screen or nothing.
        if (text(z, "zustand") == "beendet" && (g == "gestoppt" || g == "bildschirm_weg")) {
          {
            std::lock_guard l(lock);
            kind.reset();
          }
          abschluss(k, false);
          {
            std::lock_guard l(lock);
            zustand = "beendet";
            grund = g;
          }
          melde("ende", {{"grund", g}});
          return;
        }
        warum = text(z, "zustand") == "beendet" ? "Bildschirm: " + g
                                                : "fehler im Kodierer: " + (text(z, "grund").empty() ? "unbekannt" : text(z, "grund"));
      } else if (!k->lebt()) {
        warum = k->grund_tod();
        if (warum.empty()) warum = "Kindprozess weg";
      } else if (monoton() - k->aenderung() > e.haengt_nach_s) {
        warum = "Kindprozess haengt (" + std::to_string(static_cast<int>(e.haengt_nach_s)) + " s ohne Fortschritt)";
      }
      if (!warum.empty() && !nach_tod(k, warum)) return;
    }
  }
};

BildKind::BildKind(std::filesystem::path p, KindEinstellungen e)
    : pfad(std::move(p)), z_(std::make_shared<Zustand>(pfad, std::move(e))) {}

BildKind::~BildKind() {
  z_->halt.setze();
  if (wache_.joinable()) wache_.join();
  std::shared_ptr<Kind> k;
  {
    std::lock_guard l(z_->lock);
    k = std::exchange(z_->kind, nullptr);
  }
  if (k) z_->abschluss(k, true);
}

std::unique_ptr<BildKind> BildKind::von(const ba::BildAufnahme& a) {
  const auto p = a.parameter();
  if (!p) throw std::invalid_argument("Nachbau");
  KindEinstellungen e;
  const auto& w = (*p)["bildschirm"];
  if (w.is_string()) e.bildschirm = w.get<std::string>();
  else if (w.is_number_integer()) e.bildschirm = w.get<int>();
  e.bildrate = (*p)["bildrate"].get<int>();
  if (!(*p)["anfang_100ns"].is_null()) e.anfang_100ns = (*p)["anfang_100ns"].get<std::int64_t>();
  e.bitrate = (*p)["bitrate"].get<std::int64_t>();
  e.hoechst_hoehe = (*p)["hoechst_hoehe"].get<int>();
  e.mit_zeiger = (*p)["mit_zeiger"].get<bool>();
  e.hardware = (*p)["hardware"].get<bool>();
  e.fragmentiert = (*p)["fragmentiert"].get<bool>();
  if (!(*p)["lage"].is_null()) e.lage = (*p)["lage"].get<ba::Lage>();
  e.sparsam = (*p)["sparsam"].get<bool>();
  e.auf_ereignis = a.ereignis();
  return std::make_unique<BildKind>((*p)["pfad"].get<std::string>(), std::move(e));
}

void BildKind::start() {
  {
    std::lock_guard l(z_->lock);
    if (z_->zustand != "bereit") throw std::runtime_error("Bildaufnahme laeuft schon oder ist beendet");
    z_->uhr.emplace(z_->e.anfang_100ns ? *z_->e.anfang_100ns : z_->jetzt());
    z_->zustand = "laeuft";
  }
  const auto scheitern = [this](const std::string& warum) {
    std::lock_guard l(z_->lock);
    z_->zustand = "fehler";
    z_->grund = "fehler: " + warum;
  };
  try {
    try {
      z_->starte_stueck(1, 0, z_->hardware);
    } catch (const KindStartFehler&) {
      throw;  // the owner records in its own process: never retried here
    } catch (const std::runtime_error& f) {
      const std::string warum = f.what();
      if (!z_->hardware || warum.rfind("Kindprozess", 0) != 0) throw;
      log().warning("Bildaufnahme: {}, versuche Software-Kodierung", warum);
      z_->tod(warum);
      z_->starte_stueck(1, 0, false);
    }
  } catch (const std::exception& f) {
    scheitern(f.what());
    throw;
  }
  wache_ = std::thread([z = z_] { z->wache(); });
}

void BildKind::pause(std::optional<std::int64_t> jetzt_100ns) {
  std::shared_ptr<Kind> k;
  std::int64_t jetzt = 0;
  {
    std::lock_guard l(z_->lock);
    if (z_->zustand != "laeuft") return;
    jetzt = jetzt_100ns ? *jetzt_100ns : z_->jetzt();
    z_->uhr->pause(jetzt);
    z_->zustand = "pause";
    k = z_->kind;
  }
  if (k) k->sende({{"cmd", "pause"}, {"jetzt", jetzt}});
}

void BildKind::weiter(std::optional<std::int64_t> jetzt_100ns, std::optional<std::int64_t> bildzeit_100ns) {
  std::shared_ptr<Kind> k;
  std::int64_t jetzt = 0, ab = 0;
  {
    std::lock_guard l(z_->lock);
    if (z_->zustand != "pause") return;
    jetzt = jetzt_100ns ? *jetzt_100ns : z_->jetzt();
    z_->uhr->weiter(jetzt, bildzeit_100ns);
    z_->zustand = "laeuft";
    k = z_->kind;
    ab = z_->ab;
  }
  if (!k) return;
  nlohmann::ordered_json c{{"cmd", "weiter"}, {"jetzt", jetzt}};
  c["bildzeit"] = bildzeit_100ns ? nlohmann::ordered_json(std::max<std::int64_t>(0, *bildzeit_100ns - ab)) : nlohmann::ordered_json();
  k->sende(c);
}

void BildKind::abbrechen() { z_->halt.setze(); }

nlohmann::json BildKind::stop() {
  z_->halt.setze();
  if (wache_.joinable() && wache_.get_id() != std::this_thread::get_id()) wache_.join();
  std::shared_ptr<Kind> k;
  {
    std::lock_guard l(z_->lock);
    k = std::exchange(z_->kind, nullptr);
  }
  if (k) {
    const bool sauber = z_->abschluss(k, true);
    std::lock_guard l(z_->lock);
    const json& z = z_->letzte_zahlen;
    if (sauber && text(z, "zustand") == "beendet") {
      z_->zustand = "beendet";
      z_->grund = text(z, "grund").empty() ? "gestoppt" : text(z, "grund");
    } else {
      z_->zustand = "fehler";
      const std::string t = k->grund_tod();
      z_->grund = "fehler: " + (sauber ? text(z, "grund") : (t.empty() ? "Kodierer beendet sich nicht" : t));
    }
  }
  {
    std::lock_guard l(z_->lock);
    if (z_->zustand == "laeuft" || z_->zustand == "pause" || z_->zustand == "bereit") {
      z_->zustand = "beendet";
      if (z_->grund.empty()) z_->grund = "gestoppt";
    }
  }
  return zahlen();
}

nlohmann::json BildKind::zahlen() const {
  std::lock_guard l(z_->lock);
  json z = z_->letzte_zahlen;
  json live = z_->kind ? *z_->kind->zahlen() : json::object();
  if (!live.empty()) z = live;
  if (!z.is_object()) z = json::object();
  for (int i = 0; i < 4; ++i) z[SUMMEN[i]] = z_->summe[i] + (live.empty() ? 0 : ganz(live, SUMMEN[i]));
  z["zustand"] = z_->zustand;
  z["grund"] = z_->grund;
  z["fragmentiert"] = z_->fragmentiert;
  z["neustarts"] = z_->neustarts;
  z["segmente"] = z_->nr;
  z["kind"] = true;
  std::string tode;
  for (const auto& t : z_->tode) tode += (tode.empty() ? "" : "; ") + t;
  z["kind_grund"] = tode;
  return z;
}

}  // namespace quorvel::bild_kind
