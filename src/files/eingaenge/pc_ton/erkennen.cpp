#include <openssl/rand.h>

#include <climits>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "core/call_stack.h"
#include "core/logging.h"
#include "files/eingaenge/pc_ton/zustand.h"

// The other half of the run: the recognition worker behind dictation, the
// sentence list and its texts, saving and discarding.
namespace quorvel::eingaenge::pc_ton {

namespace fs = std::filesystem;

namespace {

logging::Channel& log() { return logging::get("quorvel.eingaenge"); }

// Length of the UTF-8 white-space character at `i`, or 0.
std::size_t leerraum(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) return 1;
  const auto b = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) return 3;
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

std::string zeilen_crlf(const std::string& t) {
  std::string aus;
  for (char c : t) {
    if (c == '\n') aus += '\r';
    aus += c;
  }
  return aus;
}

}  // namespace

std::string text_aus(const Ergebnis& ergebnis) {
  std::string roh;
  if (const auto* t = std::get_if<std::string>(&ergebnis)) {
    roh = *t;
  } else if (const auto* stuecke = std::get_if<std::vector<Stueck>>(&ergebnis)) {
    for (std::size_t i = 0; i < stuecke->size(); ++i) {
      if (i) roh += ' ';
      const auto& s = (*stuecke)[i];
      roh += !s.text.empty() ? s.text : s.wort;
    }
  }
  std::string aus;
  bool luecke = false;
  for (std::size_t i = 0; i < roh.size();) {
    if (const auto n = leerraum(roh, i)) {
      luecke = true;
      i += n;
      continue;
    }
    if (luecke && !aus.empty()) aus += ' ';
    luecke = false;
    aus += roh[i++];
  }
  return aus;
}

std::string zeit_text(double sekunden) {
  const auto s = std::isfinite(sekunden) && sekunden > 0 ? static_cast<std::int64_t>(std::floor(sekunden)) : 0;
  return fmt::format("{:02}:{:02}:{:02}", s / 3600, (s / 60) % 60, s % 60);
}

void PcTonMitschrift::Zustand::erkennen(const std::shared_ptr<Lauf>& lp) {
  Lauf& l = *lp;
  const auto takt = std::chrono::duration<double>(opt.takt_s);
  for (;;) {
    std::optional<std::pair<double, std::vector<float>>> eintrag;
    {
      std::lock_guard g(l.sperre);
      if (!l.schlange.empty()) {
        eintrag = std::move(l.schlange.front());
        l.schlange.pop_front();
      } else if (l.ton_ende || l.halt.is_set()) {
        return;
      }
    }
    if (!eintrag) {
      l.halt.wait_for(takt);
      continue;
    }
    // Dictation first, asked anew for every section.
    while (!l.halt.is_set()) {
      bool darf = true;
      try {
        darf = !opt.darf_weiter || opt.darf_weiter();
      } catch (...) {
        darf = false;
      }
      if (darf) break;
      l.halt.wait_for(takt);
    }
    if (l.halt.is_set()) return;
    std::string text;
    try {
      text = text_aus(erkenne(eintrag->second));
    } catch (const std::exception& e) {
      log().warning("PC-Ton: Erkennung fehlgeschlagen ({})", call_stack::type_name(e));
      code_setzen("erkennung", false);
      text.clear();
    } catch (...) {
      log().warning("PC-Ton: Erkennung fehlgeschlagen");
      code_setzen("erkennung", false);
      text.clear();
    }
    {
      std::lock_guard g(l.sperre);
      l.rueckstand = std::max(0.0, l.rueckstand - static_cast<double>(eintrag->second.size()) / RATE);
    }
    if (!text.empty()) satz_hinzu(eintrag->first, text, false);
  }
}

std::string PcTonMitschrift::Zustand::text_locked() const {
  std::string aus;
  for (const auto& s : saetze) {
    if (s.text.empty()) continue;
    if (!aus.empty()) aus += ' ';
    aus += s.text;
  }
  return aus;
}

void PcTonMitschrift::Zustand::satz_hinzu(double start_s, const std::string& text, bool luecke) {
  Satz satz{start_s, text, luecke};
  std::string alles;
  {
    std::lock_guard g(satz_m);
    saetze.push_back(satz);
    alles = text_locked();
  }
  if (!opt.bei_satz || abgemeldet.load()) return;
  try {
    opt.bei_satz(satz, alles);
  } catch (const std::exception& e) {
    log().error("PC-Ton: Rückruf Satz ({})", call_stack::type_name(e));
  } catch (...) {
    log().error("PC-Ton: Rückruf Satz");
  }
}

std::vector<Satz> PcTonMitschrift::saetze() const {
  std::lock_guard g(z_->satz_m);
  return z_->saetze;
}

std::string PcTonMitschrift::text() const {
  std::lock_guard g(z_->satz_m);
  return z_->text_locked();
}

std::string PcTonMitschrift::text_mit_zeiten() const {
  std::lock_guard g(z_->satz_m);
  std::string aus;
  for (const auto& s : z_->saetze) {
    if (!aus.empty()) aus += '\n';
    aus += "[" + zeit_text(s.start) + "] " + s.text;
  }
  return aus;
}

Gespeichert PcTonMitschrift::speichern(const fs::path& ordner, std::function<double()> jetzt) {
  bool neu = false;
  Gespeichert g = speichern_vormerken(ordner, neu, std::move(jetzt));
  if (neu) speichern_abschliessen();
  std::lock_guard l(z_->z_m);
  return z_->gespeichert.value_or(g);
}

namespace {

fs::path teil_name(const fs::path& ordner) {
  unsigned char b[4] = {};
  RAND_bytes(b, sizeof b);
  return ordner / fmt::format(".pc-ton-{:02x}{:02x}{:02x}{:02x}.teil", b[0], b[1], b[2], b[3]);
}

// The first free name of `name`, claimed by an empty file of its own.
std::error_code beanspruchen(const std::function<fs::path(int)>& name, fs::path& ziel) {
  std::error_code ec;
  for (int nr = 1; nr < INT_MAX; ++nr) {
    ziel = name(nr);
    bool angelegt = false;
    ec = file_ops::write_new(ziel, {}, false, angelegt);
    if (ec != std::errc::file_exists) return ec;
  }
  return ec;
}

}  // namespace

Gespeichert PcTonMitschrift::speichern_vormerken(const fs::path& ordner, bool& neu, std::function<double()> jetzt) {
  auto& z = *z_;
  neu = false;
  {
    std::lock_guard g(z.z_m);
    if (z.zustand != FERTIG) throw MitschriftFehler("nicht_bereit");
    if (z.gespeichert) return *z.gespeichert;
  }
  if (auto ec = file_ops::create_directories(ordner)) throw std::system_error(ec, "Ordner");
  const double t = jetzt ? jetzt()
                         : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::time_t sek = static_cast<std::time_t>(std::floor(t));
  std::tm lokal{};
  ::localtime_r(&sek, &lokal);
  char stempel[32];
  std::strftime(stempel, sizeof stempel, "%Y-%m-%d-%H%M%S", &lokal);
  const std::string stamm = std::string("pc-ton-") + stempel;
  const auto name = [&](const std::string& endung) {
    return std::function<fs::path(int)>([&ordner, &stamm, endung](int nr) {
      return ordner / (nr == 1 ? stamm + endung : stamm + " (" + std::to_string(nr) + ")" + endung);
    });
  };

  PcTonMitschrift::Zustand::Vorgemerkt v;
  v.ordner = ordner;
  {
    std::lock_guard l(z.z_m);
    if (z.wav_pfad) v.roh = *z.wav_pfad;
  }
  Gespeichert g;
  std::error_code ec;
  // Never over an existing file: each name is the first one nobody has.
  if (!v.roh.empty() && fs::exists(v.roh, ec)) {
    ec = beanspruchen(name(".wav"), v.wav);
    if (ec) throw std::system_error(ec, "Aufnahme");
    g.wav = v.wav.string();
  } else {
    v.roh.clear();
  }
  if (!text().empty()) {
    v.text = zeilen_crlf(text_mit_zeiten() + "\n");
    ec = beanspruchen(name(".txt"), v.txt);
    if (ec) {
      if (!v.wav.empty()) (void)file_ops::remove(v.wav);
      throw std::system_error(ec, "Abschrift");
    }
    g.txt = v.txt.string();
  }
  std::lock_guard l(z.z_m);
  z.gespeichert = g;
  z.vorgemerkt = std::move(v);
  neu = true;
  return g;
}

void PcTonMitschrift::speichern_abschliessen() {
  auto& z = *z_;
  std::optional<PcTonMitschrift::Zustand::Vorgemerkt> v;
  {
    std::lock_guard l(z.z_m);
    v = std::move(z.vorgemerkt);
    z.vorgemerkt.reset();
  }
  if (!v) return;
  const auto zurueckgeben = [&](bool wav, bool txt) {
    if (wav && !v->wav.empty()) (void)file_ops::remove(v->wav);
    if (txt && !v->txt.empty()) (void)file_ops::remove(v->txt);
    std::lock_guard l(z.z_m);
    if (!z.gespeichert) return;
    if (wav) z.gespeichert->wav.clear();
    if (txt) z.gespeichert->txt.clear();
    if (z.gespeichert->wav.empty() && z.gespeichert->txt.empty()) z.gespeichert.reset();
  };
  std::error_code ec;
  if (!v->roh.empty()) {
    // Onto its own claimed name; across disks a copy goes to a part file first,
    // so the name never shows half a recording.
    ec = file_ops::rename(v->roh, v->wav);
    if (ec == std::errc::cross_device_link) {
      const fs::path teil = teil_name(v->ordner);
      ec = file_ops::copy_file(v->roh, teil, file_ops::Existing::Fail);
      if (!ec) ec = file_ops::rename(teil, v->wav);
      if (ec) {
        (void)file_ops::remove(teil);
      } else {
        (void)file_ops::remove(v->roh);
      }
    }
    if (ec) {
      zurueckgeben(true, true);
      throw std::system_error(ec, "Aufnahme");
    }
    std::lock_guard l(z.z_m);
    z.wav_pfad.reset();
  }
  if (!v->txt.empty()) {
    const fs::path teil = teil_name(v->ordner);
    bool angelegt = false;
    ec = file_ops::write_new(teil, v->text, true, angelegt);
    if (!ec) ec = file_ops::rename(teil, v->txt);
    if (ec) {
      if (angelegt) (void)file_ops::remove(teil);
      zurueckgeben(false, true);
      throw std::system_error(ec, "Abschrift");
    }
  }
}

void PcTonMitschrift::verwerfen() {
  auto& z = *z_;
  std::shared_ptr<Lauf> l;
  {
    std::lock_guard g(z.z_m);
    z.gespeichert.reset();
    l = z.lauf;
  }
  l->abgebrochen = true;
  l->halt.set();
  z.quelle_stoppen();
  z.wav_schliessen(*l);
  z.aufraeumen_datei();
  {
    std::lock_guard g(z.satz_m);
    z.saetze.clear();
  }
  z.setze(BEREIT);
}

}  // namespace quorvel::eingaenge::pc_ton
