#include "sessions/screen/bild_aufnahme/aufnahme.h"

#include <cmath>
#include <stdexcept>

#include "core/logging.h"
#include "sessions/screen/bild_aufnahme/aufnahme_zustand.h"

namespace quorvel::bild_aufnahme {

namespace {

double gerundet(double wert, double faktor) { return std::nearbyint(wert * faktor) / faktor; }

}  // namespace

BildAufnahme::BildAufnahme(std::filesystem::path pfad_, Einstellungen e)
    : pfad(std::move(pfad_)), bildrate(std::max(1, std::min(60, e.bildrate))) {
  if (e.lage && e.lage->size() != 4) e.lage.reset();
  const bool echt = !e.daza;
  if (!e.daza) e.daza = desktop_kern();
  z_ = std::make_shared<Zustand>(pfad, std::move(e), bildrate, echt);
}

BildAufnahme::~BildAufnahme() {
  z_->halt.setze();
  if (!faden_.joinable()) return;
  // Bounded: a capture thread stuck in the encoder keeps its own share of
  // the state and ends by itself.
  if (faden_.get_id() == std::this_thread::get_id() || !z_->fertig.warte(z_->e.fristen.stop_s)) {
    faden_.detach();
  } else {
    faden_.join();
  }
}

std::optional<nlohmann::ordered_json> BildAufnahme::parameter() const {
  if (!z_->echt) return std::nullopt;
  nlohmann::ordered_json p;
  const Einstellungen& e = z_->e;
  p["pfad"] = pfad.string();
  if (const auto* s = std::get_if<Bildschirm>(&e.bildschirm)) {
    p["bildschirm"] = s->name;
  } else if (const auto* n = std::get_if<int>(&e.bildschirm)) {
    p["bildschirm"] = *n;
  } else if (const auto* t = std::get_if<std::string>(&e.bildschirm)) {
    p["bildschirm"] = *t;
  } else {
    p["bildschirm"] = nullptr;
  }
  p["bildrate"] = bildrate;
  p["anfang_100ns"] = e.anfang_100ns ? nlohmann::ordered_json(*e.anfang_100ns) : nlohmann::ordered_json();
  p["bitrate"] = e.bitrate;
  p["hoechst_hoehe"] = e.hoechst_hoehe;
  p["mit_zeiger"] = e.mit_zeiger;
  p["hardware"] = e.hardware;
  p["fragmentiert"] = e.fragmentiert;
  p["lage"] = e.lage ? nlohmann::ordered_json(*e.lage) : nlohmann::ordered_json();
  p["sparsam"] = e.sparsam;
  return p;
}

const Ereignis& BildAufnahme::ereignis() const { return z_->e.auf_ereignis; }

void BildAufnahme::start() {
  {
    std::lock_guard lock(z_->lock);
    if (z_->zustand != "bereit") throw std::runtime_error("Bildaufnahme laeuft schon oder ist beendet");
    z_->uhr.emplace(z_->e.anfang_100ns ? *z_->e.anfang_100ns : z_->jetzt());
    z_->zustand = "laeuft";
    faden_ = std::jthread([z = z_] { z->lauf(); });
  }
  const bool offen = z_->bereit.warte(z_->e.fristen.start_s);
  std::exception_ptr fehler;
  {
    std::lock_guard lock(z_->lock);
    fehler = z_->startfehler;
  }
  if (offen && !fehler) return;
  z_->halt.setze();
  if (fehler) std::rethrow_exception(fehler);
  throw std::runtime_error("Bildaufnahme hat sich nicht geoeffnet");
}

void BildAufnahme::pause(std::optional<std::int64_t> jetzt_100ns) {
  std::lock_guard lock(z_->lock);
  if (z_->zustand != "laeuft") return;
  z_->uhr->pause(jetzt_100ns ? *jetzt_100ns : z_->jetzt());
  z_->pause_marke = true;
  z_->zustand = "pause";
}

void BildAufnahme::weiter(std::optional<std::int64_t> jetzt_100ns, std::optional<std::int64_t> bildzeit_100ns) {
  std::lock_guard lock(z_->lock);
  if (z_->zustand != "pause") return;
  z_->uhr->weiter(jetzt_100ns ? *jetzt_100ns : z_->jetzt(), bildzeit_100ns);
  z_->erzwinge = true;
  z_->zustand = "laeuft";
}

nlohmann::ordered_json BildAufnahme::stop() {
  z_->halt.setze();
  if (faden_.joinable() && faden_.get_id() != std::this_thread::get_id()) {
    if (z_->fertig.warte(z_->e.fristen.stop_s)) faden_.join();
  }
  return zahlen();
}

nlohmann::ordered_json BildAufnahme::zahlen() const {
  std::lock_guard lock(z_->lock);
  const Zustand& z = *z_;
  const std::int64_t schritt = z.takt.schritt;
  const std::int64_t zeit = z.uhr ? z.uhr->zeit(z_->jetzt()) : 0;
  const std::int64_t ab = z.abweichung ? *z.abweichung : (z.letzte >= 0 ? zeit - (z.letzte + schritt) : zeit);
  nlohmann::ordered_json r;
  r["zustand"] = z.zustand;
  r["grund"] = z.grund;
  r["bildschirm"] = z.bildschirm ? z.bildschirm->name : "";
  if (z.bildschirm) {
    r["lage"] = {z.bildschirm->x, z.bildschirm->y, z.bildschirm->breite, z.bildschirm->hoehe};
  } else {
    r["lage"] = nullptr;
  }
  r["ersetzt"] = z.ersetzt;
  r["breite"] = z.breite;
  r["hoehe"] = z.hoehe;
  r["aus_breite"] = z.aus_breite;
  r["aus_hoehe"] = z.aus_hoehe;
  r["bildrate"] = bildrate;
  r["kodierer"] = z.kodierer;
  r["hardware"] = z.hardware;
  r["gpu"] = z.gpu;
  r["fragmentiert"] = z.fragmentiert;
  r["schritte"] = z.schritte;
  r["bilder"] = z.bilder;
  r["wiederholt"] = z.wiederholt;
  r["ausgelassen"] = z.ausgelassen;
  r["neu_geoeffnet"] = z.neu_geoeffnet;
  r["zugeschnitten"] = z.zugeschnitten;
  r["bildzeit_s"] = z.letzte >= 0 ? gerundet(static_cast<double>(std::max<std::int64_t>(0, z.letzte + schritt)) / 1e7, 1e3)
                                  : 0.0;
  r["abweichung_ms"] = gerundet(static_cast<double>(ab) / 1e4, 10.0);
  return r;
}

}  // namespace quorvel::bild_aufnahme
