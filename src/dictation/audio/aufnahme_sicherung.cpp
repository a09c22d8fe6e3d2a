#include "dictation/audio/aufnahme_sicherung.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/schreibsperre.h"

namespace quorvel::aufnahme_sicherung {
namespace {

namespace fs = std::filesystem;
constexpr double POLL_S = 0.25;
constexpr double FSYNC_ALLE_S = 0.5;

std::mutex META_LOCK;
std::mutex aktiv_lock;
std::vector<std::weak_ptr<Sicherung>> AKTIV;
std::function<void()> BREMSE;  // test seam: runs before the writer takes an item

double wanduhr() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }
double monoton() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::string uuid_hex() {
  std::random_device zufall;
  std::uint8_t b[16];
  for (auto& x : b) x = static_cast<std::uint8_t>(zufall());
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (auto x : b) {
    out += HEX[x >> 4];
    out += HEX[x & 15];
  }
  return out;
}

void alles_schreiben(int fd, const void* daten, std::size_t n) {
  const auto* p = static_cast<const char*>(daten);
  while (n > 0) {
    const ssize_t r = ::write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) throw std::system_error(errno, std::generic_category());
    p += r;
    n -= static_cast<std::size_t>(r);
  }
}

void pruefe(int rc) {
  if (rc != 0) throw std::system_error(errno, std::generic_category());
}

// A wrapper the recorder owns; the backup itself is shared with the registry.
class Griff final : public audio::Sicherung {
 public:
  explicit Griff(std::shared_ptr<aufnahme_sicherung::Sicherung> s) : s_(std::move(s)) {}
  void block(const audio::BlockRef& b) noexcept override { s_->block(b); }
  void anhalten() override { s_->anhalten(); }
  void abgeschlossen() override { s_->abgeschlossen(); }
  void journal_setzen(const std::string& kennung) override { s_->journal_setzen(kennung); }
  bool fertig_abwarten(double sekunden, platform::Clock& uhr) override { return s_->fertig_abwarten(sekunden, uhr); }

 private:
  std::shared_ptr<aufnahme_sicherung::Sicherung> s_;
};

}  // namespace

Sicherung::Sicherung(fs::path roh_, fs::path meta_, int sample_rate, const std::string& owner_key)
    : roh(std::move(roh_)), meta(std::move(meta_)) {
  daten_ = std::make_unique<nlohmann::ordered_json>(nlohmann::ordered_json{{"sample_rate", sample_rate},
                                                                           {"begonnen", wanduhr()},
                                                                           {"abgeschlossen", false},
                                                                           {"journal", ""},
                                                                           {"owner_key", owner_key}});
}

std::shared_ptr<Sicherung> Sicherung::starten(int sample_rate, const fs::path& ordner, const std::string& owner_key) {
  if (auto ec = file_ops::create_directories(ordner)) throw fs::filesystem_error("backup folder", ordner, ec);
  const std::string stamm = "aufnahme-" + uuid_hex();
  auto s = std::make_shared<Sicherung>(ordner / (stamm + ".raw"), ordner / (stamm + ".json"), sample_rate, owner_key);
  schreibsperre::pruefen(s->roh);
  const int fd = ::open(s->roh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw fs::filesystem_error("backup file", s->roh, {errno, std::generic_category()});
  ::close(fd);
  s->meta_schreiben();
  s->_faden = std::jthread([raw = s.get()] {
    pthread_setname_np(pthread_self(), "aufnahme-sicher");
    raw->_schreiben();
  });
  std::lock_guard l(aktiv_lock);
  std::erase_if(AKTIV, [](const auto& w) { return w.expired(); });
  AKTIV.push_back(s);
  return s;
}

Sicherung::~Sicherung() {
  _annahme = false;
  schlange_cv_.notify_all();
}

void Sicherung::meta_schreiben() {
  std::string text;
  {
    std::lock_guard l(daten_lock_);
    json_text::DumpOptions roh_text;
    roh_text.ensure_ascii = false;
    text = json_text::dump(*daten_, roh_text);
  }
  std::lock_guard l(META_LOCK);
  if (auto ec = atomic_file::replace(meta, text)) throw std::system_error(ec, "side file");
}

bool Sicherung::einreihen(Eintrag e, std::optional<double> warten) {
  std::unique_lock l(schlange_lock_);
  if (_schlange.size() >= MAX_SCHLANGE) {
    if (!warten) return false;
    if (!schlange_cv_.wait_for(l, std::chrono::duration<double>(*warten),
                               [this] { return _schlange.size() < MAX_SCHLANGE; })) {
      return false;
    }
  }
  _schlange.push_back(std::move(e));
  l.unlock();
  schlange_cv_.notify_all();
  return true;
}

std::optional<Sicherung::Eintrag> Sicherung::nehmen(double sekunden) {
  std::unique_lock l(schlange_lock_);
  if (!schlange_cv_.wait_for(l, std::chrono::duration<double>(sekunden), [this] { return !_schlange.empty(); })) {
    return std::nullopt;
  }
  Eintrag e = std::move(_schlange.front());
  _schlange.pop_front();
  l.unlock();
  schlange_cv_.notify_all();
  return e;
}

void set_schreib_bremse(std::function<void()> bremse) { BREMSE = std::move(bremse); }

void Sicherung::block(const audio::BlockRef& b) noexcept {
  if (!_annahme || _fehler || !b) return;
  try {
    if (!einreihen({b, nullptr}, std::nullopt)) _fehler = true;  // the file keeps an unbroken prefix
  } catch (...) {
    _fehler = true;
  }
}

void Sicherung::_schreiben() noexcept {
  int fd = -1;
  try {
    fd = ::open(roh.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category());
    double gespuelt = monoton();
    std::vector<float> erster;
    for (;;) {
      if (BREMSE) BREMSE();
      auto e = nehmen(POLL_S);
      if (!e) {
        if (_annahme) continue;
        break;
      }
      if (e->spuelung) {
        pruefe(::fsync(fd));
        gespuelt = monoton();
        e->spuelung->setzen();
        continue;
      }
      if (!e->block) break;
      const audio::Block& b = *e->block;
      erster.resize(b.frames);
      for (std::size_t f = 0; f < b.frames; ++f) erster[f] = b.erster(f);
      alles_schreiben(fd, erster.data(), erster.size() * sizeof(float));
      if (monoton() - gespuelt >= FSYNC_ALLE_S) {
        pruefe(::fsync(fd));
        gespuelt = monoton();
      }
    }
    pruefe(::fsync(fd));
    const int zu = fd;
    fd = -1;
    pruefe(::close(zu));
  } catch (...) {
    if (fd >= 0) ::close(fd);
    _fehler = true;
  }
  _fertig.setzen();
  if (_loeschen) _entfernen(roh, meta);
}

void Sicherung::journal_setzen(const std::string& kennung) {
  {
    std::lock_guard l(daten_lock_);
    (*daten_)["journal"] = kennung;
  }
  try {
    meta_schreiben();
  } catch (const std::system_error&) {
  }
}

void Sicherung::anhalten() {
  _annahme = false;
  einreihen({nullptr, nullptr},
            std::nullopt);  // a full queue: the writer ends once it ran empty
}

void Sicherung::abgeschlossen() {
  _annahme = false;
  _loeschen = true;
  {
    std::lock_guard l(daten_lock_);
    (*daten_)["abgeschlossen"] = true;
  }
  try {
    meta_schreiben();
  } catch (const std::system_error&) {
  }
  if (_fertig.gesetzt()) _entfernen(roh, meta);
}

bool Sicherung::sitzung_sichern(const std::string& grund, double zeit_s) noexcept {
  bool ergebnis = false;
  try {
    if (!_fertig.gesetzt()) {
      auto marke = std::make_shared<audio::Ereignis>();
      if (einreihen({nullptr, marke}, std::max(0.05, std::min(zeit_s, 0.5)))) {
        ergebnis = marke->warten(std::max(0.05, zeit_s));
      }
    }
    bool fertig_markiert;
    {
      std::lock_guard l(daten_lock_);
      fertig_markiert = (*daten_)["abgeschlossen"] == true;
      if (!fertig_markiert) {
        (*daten_)["unterbrochen"] = grund;
        (*daten_)["unterbrochen_um"] = wanduhr();
      }
    }
    if (!fertig_markiert) {
      try {
        meta_schreiben();
      } catch (const std::system_error&) {
      }
    }
    return ergebnis;
  } catch (...) {
    return false;
  }
}

bool Sicherung::sitzung_fortgesetzt() noexcept {
  try {
    {
      std::lock_guard l(daten_lock_);
      if (!daten_->contains("unterbrochen") || (*daten_)["abgeschlossen"] == true) return false;
      daten_->erase("unterbrochen");
      daten_->erase("unterbrochen_um");
    }
    meta_schreiben();
    return true;
  } catch (...) {
    return false;
  }
}

std::vector<std::shared_ptr<Sicherung>> aktive() {
  std::vector<std::shared_ptr<Sicherung>> out;
  std::lock_guard l(aktiv_lock);
  for (const auto& w : AKTIV) {
    if (auto s = w.lock(); s && !s->beendet()) out.push_back(std::move(s));
  }
  return out;
}

void _entfernen(const fs::path& roh, const fs::path& meta) noexcept {
  for (const fs::path* p : {&roh, &meta}) {
    try {
      (void)file_ops::remove(*p);
    } catch (...) {
    }
  }
}

audio::SicherungFabrik fabrik(std::function<fs::path()> ordner, std::function<std::string()> owner) {
  return [ordner = std::move(ordner), owner = std::move(owner)](int sample_rate) -> std::unique_ptr<audio::Sicherung> {
    return std::make_unique<Griff>(Sicherung::starten(sample_rate, ordner(), owner()));
  };
}

}  // namespace quorvel::aufnahme_sicherung
