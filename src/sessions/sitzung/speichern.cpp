#include "sessions/sitzung/speichern.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>

#include "core/gerundet.h"
#include "core/logging.h"
#include "dictation/audio/ton_speicher.h"
#include "sessions/audio/sitzung_ton/leser.h"
#include "sessions/audio/sitzung_ton/mischer.h"
#include "sessions/audio/sitzung_ton/pegel.h"
#include "sessions/audio/sitzung_ton/wav_schreiber.h"
#include "sessions/roh_lager.h"
#include "sessions/sitzung/mischung.h"
#include "sessions/sitzung/ordner.h"
#include "sessions/sitzung/ordner_sperre.h"
#include "sessions/sitzung/video_neben.h"

namespace quorvel::sitzung {
namespace fs = std::filesystem;
using nlohmann::ordered_json;
namespace {

logging::Channel& log() { return logging::get("sitzung"); }

std::string text(const ordered_json& a, const char* schluessel) {
  const auto it = a.find(schluessel);
  return it != a.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t ganz(const ordered_json& a, const char* schluessel, std::int64_t sonst) {
  const auto it = a.find(schluessel);
  if (it == a.end() || !it->is_number()) return sonst;
  const auto v = static_cast<std::int64_t>(it->get<double>());
  return v == 0 ? sonst : v;
}

// One stable short name per kind of error, for the reasons kept in the header.
std::string art_von(const std::exception& e) {
  if (dynamic_cast<const audio::SpeicherFehler*>(&e)) return "SpeicherFehler";
  if (dynamic_cast<const std::system_error*>(&e)) return "Systemfehler";
  if (dynamic_cast<const std::invalid_argument*>(&e)) return "Wertfehler";
  if (dynamic_cast<const std::runtime_error*>(&e)) return "Laufzeitfehler";
  return "Fehler";
}

std::string bis_zu(std::string s, std::size_t n) {
  // cut on a character boundary of the UTF-8 text
  if (s.size() <= n) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// The sealed archive of older recordings as a store the readers take.
class ArchivLager : public sitzung_ton::TonLager {
 public:
  explicit ArchivLager(std::shared_ptr<audio::TonSpeicher> s) : s_(std::move(s)) {}
  std::int64_t len() const override { return s_->size(); }
  std::vector<float> read(std::int64_t a, std::int64_t b) override {
    // the archive hands out at most a minute per read
    const std::int64_t stueck = 30LL * 96000;
    std::vector<float> aus;
    b = std::min(b, len());
    for (std::int64_t x = std::max<std::int64_t>(a, 0); x < b; x += stueck) {
      const auto teil = s_->read(x, std::min(b, x + stueck));
      aus.insert(aus.end(), teil.begin(), teil.end());
    }
    return aus;
  }
  void close() { s_->close(); }

 private:
  std::shared_ptr<audio::TonSpeicher> s_;
};

struct Lager {
  std::unique_ptr<roh_lager::RohLager> roh;
  std::unique_ptr<ArchivLager> archiv;
  sitzung_ton::TonLager& ton() { return roh ? static_cast<sitzung_ton::TonLager&>(*roh) : *archiv; }
  void close() noexcept {
    try {
      if (roh) roh->close();
      if (archiv) archiv->close();
    } catch (...) {
    }
  }
};

Lager oeffne_lager(const fs::path& ordner, const std::string& owner, int werte_je_s) {
  Lager l;
  if (roh_lager::ist_roh(ordner)) {
    l.roh = std::make_unique<roh_lager::RohLager>(ordner, owner, roh_lager::Art{werte_je_s, false});
  } else {
    l.archiv = std::make_unique<ArchivLager>(audio::datei_ton_speicher(ordner, owner, werte_je_s, {false, 0}));
  }
  return l;
}

std::function<void(double)> teil(const std::function<void(double)>& f, double von, double bis) {
  if (!f) return {};
  return [f, von, bis](double x) { f(von + (bis - von) * x); };
}

// A WAV target that owns its writer.
class EigenesWav : public MischZiel {
 public:
  explicit EigenesWav(std::unique_ptr<sitzung_ton::WavSchreiber> w) : w_(std::move(w)), z_(*w_) {}
  void schreibe(std::span<const float> b) override { z_.schreibe(b); }
  bool kann_wandeln() const override { return true; }
  std::string wandle(std::span<const float> b) const override { return z_.wandle(b); }
  void schreibe_roh(std::string_view r) override { z_.schreibe_roh(r); }
  void fertig() override { z_.fertig(); }
  void verwirf() override { z_.verwirf(); }

 private:
  std::unique_ptr<sitzung_ton::WavSchreiber> w_;
  WavZiel z_;
};

std::unique_ptr<MischZiel> wav(const fs::path& pfad, int kanaele, int rate, std::int64_t rahmen, int bits) {
  sitzung_ton::WavOptionen o;
  o.bits = bits;
  return std::make_unique<EigenesWav>(
      std::make_unique<sitzung_ton::WavSchreiber>(pfad, kanaele, rate, static_cast<std::uint64_t>(rahmen), o));
}

double db(double x) { return zahl::gerundet(20.0 * std::log10(x), 1); }

}  // namespace

std::string stamm_von(const std::string& b) {
  if (utc_sekunden(b)) return "Sitzung " + b.substr(0, 10) + " " + b.substr(11, 2) + "-" + b.substr(14, 2);
  const std::time_t jetzt = std::time(nullptr);
  std::tm lokal{};
  localtime_r(&jetzt, &lokal);
  char s[64];
  std::strftime(s, sizeof s, "Sitzung %Y-%m-%d %H-%M", &lokal);
  return s;
}

fs::path freier_name(const fs::path& ordner, const std::string& stamm, const std::string& endung) {
  const auto frei = [](fs::path p) {
    std::error_code ec;
    return !fs::exists(p.replace_extension(".wav"), ec) && !fs::exists(p.replace_extension(".m4a"), ec);
  };
  fs::path p = ordner / (stamm + endung);
  for (long nr = 2; !frei(p); ++nr) p = ordner / (stamm + " (" + std::to_string(nr) + ")" + endung);
  return p;
}

fs::path speichere(const fs::path& sitzungsordner, const std::string& owner_key, const fs::path& ziel_ordner,
                   const SpeicherOptionen& o) {
  // A recording session holds its folder; saving it now would read tracks
  // that still grow.
  const OrdnerSperre sperre(sitzungsordner);
  ordered_json angaben = lies_angaben(sitzungsordner);
  fs::create_directories(ziel_ordner);
  const std::string stamm = stamm_von(text(angaben, "begonnen"));
  const int rate = static_cast<int>(ganz(angaben, "aufnahme_rate", TARGET_SR));
  std::vector<std::string> spuren;
  if (auto it = angaben.find("spuren"); it != angaben.end() && it->is_array())
    for (const auto& s : *it)
      if (s.is_string()) spuren.push_back(s.get<std::string>());
  std::map<std::string, int> kanaele;
  for (const auto& s : spuren) {
    kanaele[s] = 1;
    if (auto k = angaben.find("kanaele"); k != angaben.end() && k->is_object() && k->contains(s) &&
                                          (*k)[s].is_number_integer())
      kanaele[s] = (*k)[s].get<int>();
  }

  std::vector<Lager> lager;
  struct Schliesser {
    std::vector<Lager>& l;
    ~Schliesser() {
      for (auto& x : l) x.close();
    }
  } schliesser{lager};
  for (const auto& s : spuren) lager.push_back(oeffne_lager(sitzungsordner / s, owner_key, rate * kanaele[s]));

  const bool neu = std::all_of(lager.begin(), lager.end(), [](const Lager& l) { return l.roh != nullptr; });
  const int prozessoren = o.prozessoren > 0 ? o.prozessoren : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  const int faeden = neu ? std::min(FAEDEN_MAX, prozessoren) : 1;
  const std::string zustand = text(angaben, "zustand");
  const bool laeuft_noch = zustand == "laeuft" || zustand == "pause";

  const fs::path bild = sitzungsordner / BILD_DATEI;
  bool mit_bild = false;
  std::string bild_grund;
  const BildSchritte schritte = o.bild.stuecke ? o.bild : bild_schritte();
  {
    for (const auto& stueck : schritte.stuecke(bild)) {
      const std::string befund = schritte.befund(stueck);
      if (befund.empty()) {
        mit_bild = true;
      } else if (bild_grund.empty()) {
        bild_grund = befund;
      }
    }
  }
  if (mit_bild) bild_grund.clear();
  const fs::path video_ton = sitzungsordner / VIDEO_TON;
  std::string rueckfall;
  fs::path pfad;
  std::int64_t rahmen = 0;
  int kbit = 0;
  double faktor = 1.0;
  double staerkste = 1.0;
  std::int64_t lang_16 = 0;
  bool eigen = false;

  try {
    std::vector<std::unique_ptr<sitzung_ton::Leser>> halter;
    std::vector<sitzung_ton::Leser*> roh_leser;
    sitzung_ton::Leser *mikro = nullptr, *desktop = nullptr;
    std::vector<sitzung_ton::Leser*> spuren_16;
    for (std::size_t i = 0; i < spuren.size(); ++i) {
      halter.push_back(std::make_unique<sitzung_ton::LagerLeser>(lager[i].ton(), kanaele[spuren[i]]));
      if (!neu) halter.push_back(std::make_unique<sitzung_ton::Merker>(*halter.back()));
      sitzung_ton::Leser* grund = halter.back().get();
      halter.push_back(std::make_unique<sitzung_ton::Umgerechnet>(*grund, rate, RATE));
      if (spuren[i] == SPUR_MIKRO) mikro = halter.back().get();
      if (spuren[i] == SPUR_DESKTOP) desktop = halter.back().get();
      roh_leser.push_back(grund);
    }
    if (mikro) {
      sitzung_ton::Mass mass;
      const auto pegel = angaben.find("mikro_pegel");
      const bool gezaehlt = pegel != angaben.end() && pegel->is_object() && pegel->contains("rms") &&
                            (*pegel)["rms"].is_object() && !(*pegel)["rms"].empty();
      if (gezaehlt && !laeuft_noch) {
        mass = sitzung_ton::PegelZaehler(nlohmann::json::parse(pegel->dump())).mass();
      } else {
        mass = sitzung_ton::miss_mikro(*mikro, {o.abbruch, teil(o.fortschritt, 0.0, 0.1)});
      }
      faktor = sitzung_ton::anhebung(mass);
    }
    for (auto* grund : roh_leser) {
      halter.push_back(std::make_unique<sitzung_ton::Mono>(*grund));
      auto* mono = halter.back().get();
      halter.push_back(std::make_unique<sitzung_ton::Umgerechnet>(*mono, rate, ERKENNUNG_RATE));
      spuren_16.push_back(halter.back().get());
      lang_16 = std::max(lang_16, halter.back()->rahmen());
    }
    const fs::path erkennung = sitzungsordner / ERKENNUNG_DATEI;
    const auto n_spuren = static_cast<std::int64_t>(spuren_16.size());
    bool schon_da = false;
    if (neu && !laeuft_noch && lang_16 > 0 && ganz(angaben, "erkennung_rahmen", 0) == lang_16) {
      std::error_code ec;
      const auto groesse = fs::file_size(erkennung, ec);
      schon_da = !ec && groesse == sitzung_ton::wav_kopf(static_cast<int>(n_spuren), ERKENNUNG_RATE,
                                                         static_cast<std::uint64_t>(lang_16), 16)
                                               .size() +
                                       static_cast<std::uint64_t>(lang_16 * n_spuren * 2);
    }
    if (schon_da) spuren_16.clear();
    const std::string frueher = text(angaben, "ziel_pfad");
    const bool vorher_gemerkt = !frueher.empty();

    const auto nutzerdatei = [&](bool als_m4a, const M4aFabrik& art, int n_faeden) {
      sitzung_ton::Mischer mischer(mikro, desktop, faktor);
      const std::string endung = als_m4a ? ".m4a" : ".wav";
      const std::string vorher = text(angaben, "ziel_pfad");
      fs::path ziel;
      if (!vorher.empty() && vorher != "." && fs::path(vorher).extension() == endung &&
          fs::path(vorher).parent_path() == ziel_ordner) {
        ziel = vorher;
      } else {
        ziel = freier_name(ziel_ordner, stamm, endung);
        angaben["ziel_pfad"] = ziel.string();
        try {
          schreibe_angaben(sperre, angaben);
        } catch (const std::system_error&) {
          log().warning("Name der Datei nicht vermerkt");
        }
      }
      std::vector<std::unique_ptr<MischZiel>> geschaffen;  // in the order they finish
      std::unique_ptr<MischZiel> spuren_ziel;
      int k = 0;
      try {
        if (!schon_da) spuren_ziel = wav(erkennung, static_cast<int>(n_spuren), ERKENNUNG_RATE, lang_16, 16);
        if (als_m4a) {
          geschaffen.push_back((art ? art : (o.aac ? o.aac : aac_datei()))(ziel, RATE, 2));
          k = geschaffen.back()->kbit();
        } else {
          geschaffen.push_back(wav(ziel, 2, RATE, mischer.rahmen(), 24));
        }
        if (mit_bild) geschaffen.push_back(wav(video_ton, 2, RATE, mischer.rahmen(), 16));
        std::vector<MischZiel*> ziele;
        for (auto& z : geschaffen) ziele.push_back(z.get());
        MischOptionen mo;
        mo.fortschritt = teil(o.fortschritt, 0.1, 1.0);
        mo.abbruch = o.abbruch;
        mo.faeden = n_faeden;
        schreibe_mischung(mischer, ziele, spuren_16, spuren_ziel.get(), mo);
        for (auto& z : geschaffen) z->fertig();
        if (spuren_ziel) spuren_ziel->fertig();
        k = als_m4a ? geschaffen.front()->kbit() : 0;
      } catch (...) {
        for (auto& z : geschaffen) z->verwirf();
        if (spuren_ziel) spuren_ziel->verwirf();
        throw;
      }
      pfad = ziel;
      rahmen = mischer.rahmen();
      staerkste = mischer.staerkste_absenkung();
      kbit = k;
    };

    if (o.qualitaet == "kompakt") {
      struct Weg {
        std::string name;
        M4aFabrik art;
        int faeden;
      };
      std::vector<Weg> wege{{"Media Foundation", {}, faeden}};
      if (faeden > 1) wege.push_back({"Media Foundation, ein Faden", {}, 1});
      if (!o.aac) wege.push_back({"FFmpeg", aac_ffmpeg(), 1});
      std::vector<std::string> fehler;
      bool geschafft = false;
      for (const auto& w : wege) {
        try {
          nutzerdatei(true, w.art, w.faeden);
          geschafft = true;
          break;
        } catch (const sitzung_ton::SpeichernAbgebrochen&) {
          throw;
        } catch (const std::exception& e) {
          const std::string grund = bis_zu(art_von(e) + ": " + e.what(), 160);
          log().warning("M4A ueber {} nicht geschrieben: {}", w.name, grund);
          fehler.push_back(w.name + ": " + grund);
        }
      }
      if (!geschafft) {
        std::string alle;
        for (const auto& f : fehler) alle += (alle.empty() ? "" : "; ") + f;
        rueckfall = bis_zu(alle, 400);
        log().warning("M4A geht nicht, nehme WAV: {}", rueckfall);
        nutzerdatei(false, {}, 1);
      }
    } else {
      nutzerdatei(false, {}, faeden);
    }
    eigen = vorher_gemerkt && pfad.string() == frueher;
  } catch (...) {
    std::error_code ec;
    fs::remove(video_ton, ec);
    throw;
  }
  for (auto& l : lager) l.close();

  std::string video;
  if (mit_bild) {
    try {
      video = schritte.lege_video(bild, video_ton, pfad, eigen).string();
      angaben["bild_fehler"] = "";
    } catch (const std::exception& e) {
      log().warning("Video nicht gebaut: {}", art_von(e));
      angaben["bild_fehler"] = "vereinen: " + art_von(e);
    }
    std::error_code ec;
    fs::remove(video_ton, ec);
  } else if (!bild_grund.empty()) {
    log().warning("Video nicht gebaut: {}", bild_grund);
    angaben["bild_fehler"] = bild_grund;
  } else {
    const auto gew = angaben.find("bild_gewaehlt");
    const bool gewaehlt = gew != angaben.end() && !gew->is_null() && !(gew->is_string() && gew->get<std::string>().empty()) &&
                          !(gew->is_boolean() && !gew->get<bool>()) && !(gew->is_number() && gew->get<double>() == 0.0);
    if (gewaehlt && text(angaben, "bild_fehler").empty()) angaben["bild_fehler"] = "keine Bilddatei";
  }

  angaben["datei"] = pfad.string();
  angaben["erkennung_datei"] = (sitzungsordner / ERKENNUNG_DATEI).string();
  angaben["video"] = video;
  angaben["ton"] = 2;
  angaben["rate"] = RATE;
  angaben["abtastpunkte"] = rahmen;
  angaben["dauer_s"] = zahl::gerundet(static_cast<double>(rahmen) / RATE, 3);
  angaben["erkennung_rahmen"] = lang_16;
  angaben["ton_format"] = pfad.extension() == ".m4a" ? "m4a" : "wav24";
  angaben["ton_kbit"] = kbit;
  angaben["qualitaet"] = o.qualitaet;
  angaben["qualitaet_rueckfall"] = rueckfall;
  angaben["mikro_anhebung_db"] = db(faktor);
  angaben["begrenzer_db"] = db(std::max(staerkste, 0.000001));
  if (laeuft_noch) angaben["zustand"] = "aufgenommen";
  schreibe_angaben(sperre, angaben);
  return pfad;
}

}  // namespace quorvel::sitzung
