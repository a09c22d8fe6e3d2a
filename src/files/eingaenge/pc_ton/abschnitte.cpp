#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/wav.h"
#include "files/eingaenge/pc_ton/zustand.h"
#include "platform/disk_space.h"

// From captured blocks to queued speech sections: the raw recording, the cut
// at pauses or at the quietest moment, silence dropped, the backlog bounded
// by gap marks, and the orderly end at low disk space or the length limit.
namespace quorvel::eingaenge::pc_ton {

namespace fs = std::filesystem;

double rms(const float* x, std::size_t n) {
  if (n == 0) return 0.0;
  double summe = 0.0;
  for (std::size_t i = 0; i < n; ++i) summe += static_cast<double>(x[i]) * static_cast<double>(x[i]);
  return std::sqrt(summe / static_cast<double>(n));
}

std::optional<std::size_t> pause_ende(const std::vector<float>& ton, double pause_s) {
  const auto pause_r = std::max<std::size_t>(1, static_cast<std::size_t>(pause_s * RATE) / RAHMEN);
  const std::size_t n_r = ton.size() / RAHMEN;
  if (n_r < pause_r + 2) return std::nullopt;
  for (std::size_t r = n_r - pause_r; r < n_r; ++r) {
    if (!(rms(ton.data() + r * RAHMEN, RAHMEN) < STILLE_ABS)) return std::nullopt;
  }
  return n_r * RAHMEN;
}

std::size_t erzwungener_schnitt(const std::vector<float>& ton) {
  const auto such = static_cast<std::size_t>(SUCHFENSTER_S * RATE);
  const std::size_t lo = std::max<std::size_t>(RAHMEN, ton.size() > such ? ton.size() - such : 0);
  if (ton.size() < lo + RAHMEN) return ton.size();
  const std::size_t n_r = (ton.size() - lo) / RAHMEN;
  std::size_t beste = 0;
  double leiseste = rms(ton.data() + lo, RAHMEN);
  for (std::size_t r = 1; r < n_r; ++r) {
    const double w = rms(ton.data() + lo + r * RAHMEN, RAHMEN);
    if (w < leiseste) leiseste = w, beste = r;
  }
  return lo + beste * RAHMEN + RAHMEN / 2;
}

void Faden::starten(const char* name, std::function<void()> tun) {
  std::lock_guard l(m_);
  auto ende = std::make_shared<Ende>();
  ende_ = ende;
  t_ = std::jthread([ende, tun = std::move(tun)] {
    try {
      tun();
    } catch (...) {
      // every body catches its own errors; nothing may end the process here
    }
    std::lock_guard e(ende->m);
    ende->fertig = true;
    ende->cv.notify_all();
  });
  id_ = t_.get_id();
  ::pthread_setname_np(t_.native_handle(), name);
}

bool Faden::ist_dieser() const {
  std::lock_guard l(m_);
  return ende_ && id_ == std::this_thread::get_id();
}

bool Faden::beenden(std::optional<double> s) {
  std::shared_ptr<Ende> ende;
  {
    std::lock_guard l(m_);
    if (!ende_) return true;
    if (id_ == std::this_thread::get_id()) return false;
    ende = ende_;
  }
  {
    std::unique_lock e(ende->m);
    const auto fertig = [&] { return ende->fertig; };
    if (s) {
      if (!ende->cv.wait_for(e, std::chrono::duration<double>(*s), fertig)) return false;
    } else {
      ende->cv.wait(e, fertig);
    }
  }
  std::lock_guard l(m_);
  if (ende_ == ende && t_.joinable()) t_.join();
  return true;
}

void Faden::loslassen() {
  if (beenden(0.0)) return;
  std::lock_guard l(m_);
  if (t_.joinable() && id_ != std::this_thread::get_id()) t_.detach();
}

// ---- the raw recording

namespace {

std::string wav_kopf(std::uint32_t daten) { return ::quorvel::wav::kopf16(daten, RATE); }

}  // namespace

std::error_code WavSchreiber::oeffnen(const fs::path& pfad) {
  pfad_ = pfad;
  bool angelegt = false;
  if (auto ec = file_ops::write_new(pfad, wav_kopf(0), false, angelegt)) return ec;
  if (auto ec = w_.open(pfad, true, false)) return ec;
  offen_ = true;
  return {};
}

std::error_code WavSchreiber::schreiben(const std::vector<float>& ton) {
  std::string b(ton.size() * 2, '\0');
  for (std::size_t i = 0; i < ton.size(); ++i) {
    const float x = std::clamp(ton[i], -1.0f, 1.0f);
    const auto s = static_cast<std::int16_t>(static_cast<double>(x) * 32767.0);
    b[2 * i] = static_cast<char>(s & 0xFF);
    b[2 * i + 1] = static_cast<char>((s >> 8) & 0xFF);
  }
  if (auto ec = w_.write(b)) return ec;
  bytes_ += b.size();
  return {};
}

void WavSchreiber::schliessen() noexcept {
  if (!offen_) return;
  offen_ = false;
  (void)w_.close();
  // The lengths go in last, so an interrupted recording still reads as far
  // as it got.
  const int fd = ::open(pfad_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  const auto daten = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes_, 0xFFFFFFFFu - 36));
  const std::string k = wav_kopf(daten);
  (void)!::pwrite(fd, k.data() + 4, 4, 4);
  (void)!::pwrite(fd, k.data() + 40, 4, 40);
  ::close(fd);
}

// ---- the capture side

void PcTonMitschrift::Zustand::auf_ton(const std::shared_ptr<Lauf>& lp, const float* block, std::size_t n) {
  if (n == 0) return;
  {
    std::lock_guard l(z_m);
    if (lauf != lp || (zustand != STARTET && zustand != LAEUFT)) return;
  }
  // A sample that is no number is silence, not a poisoned section.
  std::vector<float> b(block, block + n);
  for (auto& x : b) {
    if (!std::isfinite(x)) x = 0.0f;
  }
  Lauf& l = *lp;
  std::lock_guard g(l.sperre);
  if (opt.bei_pegel && !abgemeldet.load()) {
    try {
      opt.bei_pegel(std::min(1.0, 6.0 * rms(b.data(), b.size())));
    } catch (...) {
      // the level is a display only
    }
  }
  l.roh.insert(l.roh.end(), b.begin(), b.end());
  if (l.roh.size() >= static_cast<std::size_t>(SCHREIB_ZAHL)) roh_abgeben(l);
  l.gesamt_n += static_cast<std::int64_t>(n);
  l.puffer.insert(l.puffer.end(), b.begin(), b.end());
  abschnitt_pruefen(l);
  if (static_cast<double>(l.gesamt_n) / RATE >= opt.max_dauer_s) {
    stopp_anfordern(lp);
  } else if (l.gesamt_n >= l.platz_pruefen_ab) {
    l.platz_pruefen_ab = l.gesamt_n + 10 * RATE;
    {
      std::lock_guard s(l.schreib_m);
      l.platz_faellig = true;
    }
    l.schreib_cv.notify_all();
  }
}

void PcTonMitschrift::Zustand::abschnitt_pruefen(Lauf& l) {
  const double n_s = static_cast<double>(l.puffer.size()) / RATE;
  if (n_s < opt.min_abschnitt_s) return;
  std::optional<std::size_t> schnitt = pause_ende(l.puffer, opt.pause_s);
  if (!schnitt && n_s >= opt.max_abschnitt_s) schnitt = erzwungener_schnitt(l.puffer);
  if (!schnitt) return;
  const std::size_t cut = std::min(*schnitt, l.puffer.size());
  std::vector<float> vorn(l.puffer.begin(), l.puffer.begin() + static_cast<std::ptrdiff_t>(cut));
  l.puffer.erase(l.puffer.begin(), l.puffer.begin() + static_cast<std::ptrdiff_t>(cut));
  abschnitt_ablegen(l, std::move(vorn));
}

void PcTonMitschrift::Zustand::abschnitt_ablegen(Lauf& l, std::vector<float> ton) {
  const std::int64_t start_n = l.puffer_start_n;
  l.puffer_start_n += static_cast<std::int64_t>(ton.size());
  if (ton.empty() || rms(ton.data(), ton.size()) < STILLE_ABS) return;
  l.rueckstand += static_cast<double>(ton.size()) / RATE;
  l.schlange.emplace_back(static_cast<double>(start_n) / RATE, std::move(ton));
  while (l.rueckstand > opt.rueckstand_max_s && l.schlange.size() > 1) {
    auto alt = std::move(l.schlange.front());
    l.schlange.pop_front();
    l.rueckstand -= static_cast<double>(alt.second.size()) / RATE;
    satz_hinzu(alt.first, std::string(LUECKE), true);
  }
}

void PcTonMitschrift::Zustand::abschnitt_schneiden(Lauf& l) {
  if (l.puffer.empty()) return;
  std::vector<float> alles = std::move(l.puffer);
  l.puffer.clear();
  abschnitt_ablegen(l, std::move(alles));
}

void PcTonMitschrift::Zustand::roh_abgeben(Lauf& l) {
  if (l.roh.empty()) return;
  {
    std::lock_guard s(l.schreib_m);
    l.schreib_auftraege.push_back(std::move(l.roh));
  }
  l.roh.clear();
  l.schreib_cv.notify_all();
}

void PcTonMitschrift::Zustand::schreiben_lauf(const std::shared_ptr<Lauf>& lp) {
  Lauf& l = *lp;
  for (;;) {
    std::vector<float> stapel;
    bool platz = false;
    {
      std::unique_lock s(l.schreib_m);
      l.schreib_cv.wait(s, [&] { return !l.schreib_auftraege.empty() || l.platz_faellig || l.schreib_ende; });
      if (!l.schreib_auftraege.empty()) {
        stapel = std::move(l.schreib_auftraege.front());
        l.schreib_auftraege.pop_front();
      } else if (l.platz_faellig) {
        platz = true;
        l.platz_faellig = false;
      } else {
        return;
      }
    }
    if (!stapel.empty()) {
      std::error_code ec;
      {
        std::lock_guard w(l.wav_m);
        if (!l.wav_zu) ec = l.wav.schreiben(stapel);
      }
      if (ec) {
        code_setzen("platte_voll", true);
        l.halt.set();
        stopp_anfordern(lp);
      }
    }
    if (platz) {
      std::int64_t frei = -1;
      try {
        if (opt.freier_platz) {
          frei = opt.freier_platz(zordner);
        } else {
          std::error_code ec;
          const auto b = platform::free_bytes(zordner, ec);
          if (!ec) frei = static_cast<std::int64_t>(std::min<std::uint64_t>(b, INT64_MAX));
        }
      } catch (...) {
        frei = -1;  // an unanswered query never ends the run
      }
      if (frei >= 0 && frei < opt.platz_min_bytes) {
        code_setzen("platte_voll", true);
        stopp_anfordern(lp);
      }
    }
  }
}

void PcTonMitschrift::Zustand::stopp_anfordern(const std::shared_ptr<Lauf>& lp) {
  std::lock_guard g(lp->sperre);
  if (lp->stopp_verlangt) return;
  lp->stopp_verlangt = true;
  // Never on the capture thread: stop ends the capture and waits for it.
  std::weak_ptr<Zustand> schwach = weak_from_this();
  lp->grenze.starten("pcton-grenze", [schwach, lp] {
    auto z = schwach.lock();
    if (!z) return;
    {
      std::lock_guard l(z->z_m);
      if (z->lauf != lp) return;
    }
    z->stop();
  });
}

void PcTonMitschrift::Zustand::wav_schliessen(Lauf& l) {
  std::lock_guard w(l.wav_m);
  if (l.wav_zu) return;
  l.wav_zu = true;
  l.wav.schliessen();
}

void PcTonMitschrift::Zustand::aufraeumen_datei() {
  std::optional<fs::path> p;
  {
    std::lock_guard l(z_m);
    p = std::move(wav_pfad);
    wav_pfad.reset();
  }
  if (p) (void)file_ops::remove(*p);
}

fs::path freier_name(const fs::path& ordner, const std::string& stamm, const std::string& endung) {
  const auto frei = [](const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::not_found;
  };
  fs::path p = ordner / (stamm + endung);
  for (int n = 2; !frei(p); ++n) p = ordner / (stamm + " (" + std::to_string(n) + ")" + endung);
  return p;
}

}  // namespace quorvel::eingaenge::pc_ton
