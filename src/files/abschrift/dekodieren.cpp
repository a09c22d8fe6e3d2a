#include "files/abschrift/dekodieren.h"

#include "core/file_ops.h"
#include "core/gerundet.h"
#include "core/tonlesen/tonlesen.h"
#include "core/wav.h"

extern "C" {
#include <libavutil/error.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

namespace quorvel::abschrift::dekodieren {

namespace fs = std::filesystem;
using fehler::AbschriftFehler;
using fehler::T;
static_assert(tonlesen::RATE == RATE);

namespace {

T satz_fehlt() { return T("abschrift.m.fehlt", "Die Datei gibt es nicht mehr. Wurde sie verschoben oder gelöscht?"); }

// The source's number among the sources: the technical cause goes to the
// log, which never names a file.
std::string quelle_nr(int nr) { return "Quelle " + std::to_string(nr + 1); }

// The three ways opening or reading a source can fail for the user.
AbschriftFehler oeffnen_fehler(int averror, int nr, const char* art) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(averror, text, sizeof text);
  const std::string technisch = quelle_nr(nr) + ": " + art + ": " + text + " (" + std::to_string(averror) + ")";
  if (averror == AVERROR(EACCES) || averror == AVERROR(EPERM)) {
    return AbschriftFehler(T("abschrift.m.zugriff", "Auf diese Datei darf Quorvel nicht zugreifen."), technisch,
                           "A-ZUGRIFF");
  }
  if (averror == AVERROR(ENOENT)) return AbschriftFehler(satz_fehlt(), technisch, "A-DATEI-FEHLT");
  return AbschriftFehler(
      T("abschrift.m.defekt", "Die Datei ist beschädigt oder in einer Form, die Quorvel nicht lesen kann."),
      technisch, "A-DEFEKT");
}

AbschriftFehler zu_lang() {
  return AbschriftFehler(T("abschrift.m.zuLang", "Das ist länger als {h} Stunden Ton. Teile es in kleinere Stücke.",
                           {{"h", std::int64_t{MAX_STUNDEN}}}),
                         {}, "A-ZU-LANG");
}

class Teildatei {
 public:
  Teildatei(fs::path pfad, std::int64_t max) : pfad_(std::move(pfad)), max_(max) {}
  void oeffne() {
    if (auto ec = w_.open(pfad_, false)) throw std::system_error(ec, "Teildatei");
    schreibe_roh(kopf(0));
  }
  // Samples of the current source; A-PLATZ when the disk refuses them.
  void schreibe(const std::int16_t* daten, std::size_t n, std::int64_t schon, std::int64_t& gesamt) {
    if (n == 0) return;
    schreibe_roh(std::string_view(reinterpret_cast<const char*>(daten), n * sizeof(std::int16_t)));
    gesamt += static_cast<std::int64_t>(n);
    if (schon + gesamt > max_) throw zu_lang();
  }
  void stille(std::int64_t rahmen) {
    static const std::vector<std::int16_t> sekunde(RATE, 0);
    while (rahmen > 0) {
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(rahmen, RATE));
      schreibe_roh(std::string_view(reinterpret_cast<const char*>(sekunde.data()), n * sizeof(std::int16_t)));
      rahmen -= static_cast<std::int64_t>(n);
    }
  }
  // The final header over the placeholder, then to disk.
  void schliesse(std::int64_t rahmen) {
    if (auto ec = w_.close()) throw std::system_error(ec, "Teildatei");
    const int fd = ::open(pfad_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Teildatei");
    const std::string k = kopf(rahmen);
    const bool ok = ::pwrite(fd, k.data(), k.size(), 0) == static_cast<ssize_t>(k.size()) && ::fsync(fd) == 0;
    const int fehler_nr = errno;
    ::close(fd);
    if (!ok) throw std::system_error(fehler_nr, std::generic_category(), "Teildatei");
  }

 private:
  void schreibe_roh(std::string_view bytes) {
    if (auto ec = w_.write(bytes)) {
      const std::system_error ursache(ec, "Schreiben");
      throw AbschriftFehler(T("abschrift.m.platz", "Auf dem Laufwerk ist nicht genug Platz frei."),
                            file_ops::reason(ec), "A-PLATZ", std::make_exception_ptr(ursache));
    }
  }
  fs::path pfad_;
  std::int64_t max_;
  file_ops::Writer w_;
};

struct EineErgebnis {
  std::int64_t rahmen = 0;
  bool hat_video = false;
  bool abgeschnitten = false;
};

// One source's samples into the part file, with the per-frame test seam,
// the cancel question and the progress after each frame.
class Quelle final : public tonlesen::Senke {
 public:
  Quelle(Teildatei& datei, std::int64_t schon, int nr, int n, const Optionen& o)
      : datei_(datei), schon_(schon), nr_(nr), n_(n), o_(o) {}

  void kopf(const tonlesen::Kopf& k) override {
    hat_video = k.hat_video;
    if (k.dauer_us && *k.dauer_us > 0) {
      dauer_ = static_cast<double>(*k.dauer_us) / 1000000.0;
    } else {
      dauer_ = k.strom_dauer_s;
    }
  }
  void* platz(std::size_t n) override {
    puffer_.resize(n);
    return puffer_.data();
  }
  void dazu(std::size_t m) override { datei_.schreibe(puffer_.data(), m, schon_, gesamt); }
  void nach_rahmen(double zeit) override {
    if (o_.nach_frame) o_.nach_frame(nr_, frames_);
    ++frames_;
    fehler::pruefe_abbruch(o_.abbruch);
    if (o_.fortschritt && dauer_ > 0 && zeit >= 0) {
      const double anteil = (nr_ + std::clamp(zeit / dauer_, 0.0, 1.0)) / n_;
      if (anteil - letzte_ >= 0.002) {
        letzte_ = anteil;
        o_.fortschritt(anteil);
      }
    }
  }

  std::int64_t gesamt = 0;
  bool hat_video = false;

 private:
  Teildatei& datei_;
  std::int64_t schon_;
  int nr_;
  int n_;
  const Optionen& o_;
  std::vector<std::int16_t> puffer_;
  double dauer_ = 0.0;
  double letzte_ = -1.0;
  std::int64_t frames_ = 0;
};

// The step of a failed read as the log names it.
const char* art(tonlesen::Schritt s) {
  switch (s) {
    case tonlesen::Schritt::oeffnen:
      return "oeffnen";
    case tonlesen::Schritt::streams:
      return "streams";
    case tonlesen::Schritt::kein_decoder:
    case tonlesen::Schritt::decoder_oeffnen:
      return "decoder";
    case tonlesen::Schritt::lesen:
      return "lesen";
    default:
      return "dekodieren";
  }
}

// A failure before the source's first sample is the source's; after it the
// source ends there and is flagged.
EineErgebnis eine(Teildatei& datei, const fs::path& q, std::int64_t schon, int nr, int n, const Optionen& o) {
  if (const int r = o.oeffnen ? o.oeffnen(nr) : 0; r < 0) throw oeffnen_fehler(r, nr, "oeffnen");
  Quelle quelle(datei, schon, nr, n, o);
  EineErgebnis e;
  try {
    tonlesen::lies(q, tonlesen::Form::s16, quelle);
  } catch (const AbschriftFehler&) {
    throw;
  } catch (const fehler::KonverterAbbruch&) {
    throw;
  } catch (const tonlesen::Fehler& f) {
    if (f.schritt == tonlesen::Schritt::kein_ton) {
      throw AbschriftFehler(T("abschrift.m.keinTon", "In dieser Datei ist kein Ton."), quelle_nr(nr), "A-KEIN-TON");
    }
    if (quelle.gesamt == 0) throw oeffnen_fehler(f.averror, nr, art(f.schritt));
    e.abgeschnitten = true;
  } catch (const std::exception&) {
    if (quelle.gesamt == 0) throw oeffnen_fehler(AVERROR_INVALIDDATA, nr, "dekodieren");
    e.abgeschnitten = true;
  }
  if (quelle.gesamt == 0) {
    throw AbschriftFehler(T("abschrift.m.keinHoerbarerTon", "In dieser Datei ist kein hörbarer Ton."), quelle_nr(nr),
                          "A-KEIN-TON");
  }
  if (o.fortschritt) o.fortschritt(static_cast<double>(nr + 1) / n);
  e.rahmen = quelle.gesamt;
  e.hat_video = quelle.hat_video;
  return e;
}

}  // namespace

std::string kopf(std::int64_t rahmen) {
  return ::quorvel::wav::kopf16(static_cast<std::uint32_t>(2 * rahmen), RATE);
}

Json dekodiere_in_wav(const std::vector<fs::path>& quellen, const fs::path& ziel, const Optionen& o) {
  if (quellen.empty()) throw AbschriftFehler(T("abschrift.m.keineDatei", "Es ist keine Datei ausgewählt."), {}, "A-LEER");
  if (auto ec = file_ops::create_directories(ziel.parent_path())) throw std::system_error(ec, "Zielordner");
  const fs::path teil = ziel.string() + ".teil";
  const auto luecke = static_cast<std::int64_t>(o.luecke_s * RATE);
  std::int64_t rahmen = 0;
  Json teile = Json::array();
  bool abgeschnitten = false;
  try {
    Teildatei datei(teil, o.max_rahmen);
    datei.oeffne();
    const int n = static_cast<int>(quellen.size());
    for (int nr = 0; nr < n; ++nr) {
      const fs::path& q = quellen[static_cast<std::size_t>(nr)];
      fehler::pruefe_abbruch(o.abbruch);
      std::error_code ec;
      if (!fs::is_regular_file(q, ec)) throw AbschriftFehler(satz_fehlt(), quelle_nr(nr), "A-DATEI-FEHLT");
      const auto groesse = fs::file_size(q, ec);
      if (ec) throw std::system_error(ec, "Quellgroesse");
      if (groesse == 0) {
        throw AbschriftFehler(T("abschrift.m.leer", "Die Datei ist leer, es steht nichts darin."), quelle_nr(nr), "A-LEER");
      }
      if (nr > 0 && luecke > 0) {
        datei.stille(luecke);
        rahmen += luecke;
      }
      const std::int64_t versatz = rahmen;
      const EineErgebnis e = eine(datei, q, rahmen, nr, n, o);
      rahmen += e.rahmen;
      if (rahmen > o.max_rahmen) throw zu_lang();
      abgeschnitten = abgeschnitten || e.abgeschnitten;
      Json t = Json::object();
      t["pfad"] = q.string();
      t["dauer_s"] = zahl::gerundet(static_cast<double>(e.rahmen) / RATE, 3);
      t["versatz_s"] = zahl::gerundet(static_cast<double>(versatz) / RATE, 3);
      t["hat_video"] = e.hat_video;
      t["abgeschnitten"] = e.abgeschnitten;
      teile.push_back(std::move(t));
    }
    datei.schliesse(rahmen);
    if (auto ec = file_ops::rename(teil, ziel)) throw std::system_error(ec, "Ziel");
  } catch (...) {
    file_ops::remove(teil);
    throw;
  }
  Json r = Json::object();
  r["dauer_s"] = zahl::gerundet(static_cast<double>(rahmen) / RATE, 3);
  r["rahmen"] = rahmen;
  r["teile"] = std::move(teile);
  r["abgeschnitten"] = abgeschnitten;
  return r;
}

}  // namespace quorvel::abschrift::dekodieren
