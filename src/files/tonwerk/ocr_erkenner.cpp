#include "files/tonwerk/ocr_erkenner.h"

#include "files/konverter/bild/skalieren.h"
#include "files/tonwerk/ocr_bild.h"
#include "files/tonwerk/ocr_ctc.h"
#include "files/tonwerk/ocr_reihenfolge.h"
#include "files/tonwerk/ocr_schiefe.h"

#include "platform/onnx.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "core/logging.h"
#include "core/paths_shared.h"

#include <cstdlib>

namespace quorvel::tonwerk::ocr {

namespace bild = konverter::bild;
namespace zt = konverter::ziele_tonwerk;
using zt::OcrNichtBereit;

namespace {
std::string getrimmt(const char* name) {
  const char* e = std::getenv(name);
  std::string s = e ? e : "";
  const auto a = s.find_first_not_of(" \t\r\n\f\v");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n\f\v") + 1 - a);
}
}  // namespace

std::filesystem::path ocr_ordner() {
  if (auto s = getrimmt(OCR_UMGEBUNG); !s.empty()) return std::filesystem::path(s);
  return paths::data_root() / "models" / "tonwerk-ocr";
}

std::filesystem::path dolmetscher_ordner() {
  if (auto s = getrimmt("QUORVEL_DOLMETSCHER_MODELLE"); !s.empty()) return std::filesystem::path(s);
  return paths::data_root() / "models" / "dolmetscher";
}

bool vorhanden(const std::filesystem::path& ordner) {
  std::error_code ec;
  for (const char* n : DATEIEN)
    if (!std::filesystem::is_regular_file(ordner / n, ec)) return false;
  return true;
}

bool ocr_da() noexcept {
  try {
    return vorhanden(ocr_ordner());
  } catch (...) {
    return false;
  }
}

std::pair<int, int> raender(int h) {
  return {static_cast<int>(std::nearbyint(h * REC_RAND_V)), static_cast<int>(std::nearbyint(h * REC_RAND_H))};
}

int zeilenbreite(int w, int h) {
  const auto b = static_cast<int>(std::ceil(static_cast<double>(REC_HOEHE) * w / h));
  return std::clamp(b, 8, REC_MAX_BREITE);
}

bool aufrecht_stellen(int w, int h) { return h > 1.5 * w && h > 40; }

int schritte_fuer(int T, int w, int breite) {
  return std::max(1, static_cast<int>(std::nearbyint(static_cast<double>(T) * w / breite)));
}

namespace {

std::mutex lader_schloss;
LaufzeitLader& lader_platz() {
  static LaufzeitLader l;
  return l;
}

// The C API of the version we were built against; a library of another
// version answers null and nothing of it may be called.
void laufzeit_pruefen() {
  if (!platform::onnx_bereit()) throw std::runtime_error("ONNX Runtime nicht ladbar oder mit einer anderen API-Version");
}

class OrtSitzung : public Sitzung {
 public:
  OrtSitzung(Ort::Env& env, const std::string& pfad, int faeden) {
    Ort::SessionOptions opt;
    opt.SetIntraOpNumThreads(faeden);
    opt.SetInterOpNumThreads(1);
    opt.AddConfigEntry("session.intra_op.allow_spinning", "0");
    opt.AddConfigEntry("session.inter_op.allow_spinning", "0");
    s_ = Ort::Session(env, pfad.c_str(), opt);
    Ort::AllocatorWithDefaultOptions alloc;
    ein_ = s_.GetInputNameAllocated(0, alloc).get();
    for (std::size_t i = 0; i < s_.GetOutputCount(); ++i) aus_.push_back(s_.GetOutputNameAllocated(i, alloc).get());
  }
  std::vector<Tensor> laufe(const Tensor& t) override {
    const auto mem = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    auto wert = Ort::Value::CreateTensor<float>(mem, const_cast<float*>(t.daten.data()), t.daten.size(),
                                                t.form.data(), t.form.size());
    const char* ein = ein_.c_str();
    std::vector<const char*> aus;
    for (const auto& a : aus_) aus.push_back(a.c_str());
    auto erg = s_.Run(Ort::RunOptions{nullptr}, &ein, &wert, 1, aus.data(), aus.size());
    std::vector<Tensor> r;
    for (auto& v : erg) {
      const auto info = v.GetTensorTypeAndShapeInfo();
      Tensor o;
      o.form = info.GetShape();
      const float* p = v.GetTensorData<float>();
      o.daten.assign(p, p + info.GetElementCount());
      r.push_back(std::move(o));
    }
    return r;
  }

 private:
  Ort::Session s_{nullptr};
  std::string ein_;
  std::vector<std::string> aus_;
};

// Bicubic sample (a = -0.5) at pixel-centre coordinates; outside: none.
double kubisch(double t) {
  t = std::fabs(t);
  if (t < 1) return (1.5 * t - 2.5) * t * t + 1;
  if (t < 2) return ((-0.5 * t + 2.5) * t - 4) * t + 2;
  return 0;
}

// The page turned by `grad` (positive counter-clockwise) on an enlarged
// canvas, the uncovered corners in the page's mean colour.
bild::Raster gedreht(const bild::Raster& im, double grad) {
  double summe[3] = {0, 0, 0};
  const std::size_t n = static_cast<std::size_t>(im.breite) * static_cast<std::size_t>(im.hoehe);
  for (std::size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) summe[c] += im.daten[3 * i + static_cast<std::size_t>(c)];
  std::uint8_t fuell[3];
  for (int c = 0; c < 3; ++c) fuell[c] = static_cast<std::uint8_t>(summe[c] / static_cast<double>(std::max<std::size_t>(n, 1)));
  const double w = grad * std::numbers::pi / 180.0, co = std::cos(w), si = std::sin(w);
  const int nb = static_cast<int>(std::ceil(std::fabs(im.breite * co) + std::fabs(im.hoehe * si) - 1e-9));
  const int nh = static_cast<int>(std::ceil(std::fabs(im.breite * si) + std::fabs(im.hoehe * co) - 1e-9));
  bild::Raster aus(bild::Modus::RGB, nb, nh);
  const double cx = im.breite / 2.0, cy = im.hoehe / 2.0, ncx = nb / 2.0, ncy = nh / 2.0;
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nb; ++x) {
      const double xo = x + 0.5 - ncx, yo = y + 0.5 - ncy;
      const double xs = xo * co - yo * si + cx - 0.5, ys = xo * si + yo * co + cy - 0.5;
      std::uint8_t* ziel = aus.px(x, y);
      if (xs < -0.5 || ys < -0.5 || xs > im.breite - 0.5 || ys > im.hoehe - 0.5) {
        std::copy(fuell, fuell + 3, ziel);
        continue;
      }
      const int x0 = static_cast<int>(std::floor(xs)), y0 = static_cast<int>(std::floor(ys));
      double acc[3] = {0, 0, 0};
      for (int j = -1; j <= 2; ++j) {
        const double wy = kubisch(ys - (y0 + j));
        const int yy = std::clamp(y0 + j, 0, im.hoehe - 1);
        for (int i = -1; i <= 2; ++i) {
          const double wx = kubisch(xs - (x0 + i)) * wy;
          const std::uint8_t* q = im.px(std::clamp(x0 + i, 0, im.breite - 1), yy);
          for (int c = 0; c < 3; ++c) acc[c] += wx * q[c];
        }
      }
      for (int c = 0; c < 3; ++c) ziel[c] = static_cast<std::uint8_t>(std::clamp(std::nearbyint(acc[c]), 0.0, 255.0));
    }
  return aus;
}

bild::Raster ausschnitt(const bild::Raster& im, int l, int o, int r, int u) {
  bild::Raster a(bild::Modus::RGB, r - l, u - o);
  for (int y = o; y < u; ++y) std::copy(im.px(l, y), im.px(l, y) + 3 * (r - l), a.px(0, y - o));
  return a;
}

bild::Raster viertel_links(const bild::Raster& im) {
  bild::Raster a(bild::Modus::RGB, im.hoehe, im.breite);
  for (int y = 0; y < a.hoehe; ++y)
    for (int x = 0; x < a.breite; ++x) std::copy(im.px(im.breite - 1 - y, x), im.px(im.breite - 1 - y, x) + 3, a.px(x, y));
  return a;
}

Karte karte_von(Sitzung& det, const bild::Raster& seite, double& fx, double& fy) {
  const DetEingabe d = vorbereiten_det(seite);
  fx = d.fx;
  fy = d.fy;
  Tensor t{{1, 3, d.nh, d.nb}, d.daten};
  const auto aus = det.laufe(t);
  if (aus.empty() || aus[0].form.size() != 4 || aus[0].form[2] != d.nh || aus[0].form[3] != d.nb)
    throw std::runtime_error("Detektor liefert eine andere Form");
  Karte k{d.nb, d.nh, {}};
  k.werte.assign(aus[0].daten.begin(), aus[0].daten.begin() + static_cast<std::ptrdiff_t>(d.nb) * d.nh);
  return k;
}

std::vector<Zeile> lesen(Sitzung& rec, const std::vector<std::string>& zeichen, const bild::Raster& seite,
                         const std::vector<Kasten>& kaesten, const std::function<void()>& pruefen,
                         const std::function<void(double)>& melde) {
  if (kaesten.empty()) return {};
  struct Schnipsel {
    int breite;
    std::vector<float> daten;  // 3 × 48 × breite
  };
  std::vector<Schnipsel> s;
  for (const auto& k : kaesten) {
    const auto [ph, pb] = raender(k.unten - k.oben);
    const int l = std::max(0, k.links - pb), o = std::max(0, k.oben - ph);
    const int r = std::min(seite.breite, k.rechts + pb), u = std::min(seite.hoehe, k.unten + ph);
    bild::Raster a = ausschnitt(seite, l, o, std::max(r, l + 1), std::max(u, o + 1));
    if (aufrecht_stellen(a.breite, a.hoehe)) a = viertel_links(a);
    const int b = zeilenbreite(a.breite, a.hoehe);
    const bild::Raster z = bild::skaliert_auf(a, b, REC_HOEHE, bild::Filter::BICUBIC);
    Schnipsel sn{b, std::vector<float>(static_cast<std::size_t>(3 * REC_HOEHE * b))};
    const std::size_t ebene = static_cast<std::size_t>(REC_HOEHE) * static_cast<std::size_t>(b);
    for (std::size_t i = 0; i < ebene; ++i)
      for (std::size_t c = 0; c < 3; ++c) sn.daten[c * ebene + i] = (z.daten[3 * i + c] / 255.0F - 0.5F) / 0.5F;
    s.push_back(std::move(sn));
  }
  std::vector<std::size_t> ord(s.size());
  for (std::size_t i = 0; i < ord.size(); ++i) ord[i] = i;
  std::stable_sort(ord.begin(), ord.end(), [&](std::size_t a, std::size_t b) { return s[a].breite < s[b].breite; });
  std::vector<Zeile> zeilen(kaesten.size());
  std::size_t fertig = 0;
  for (std::size_t von = 0; von < ord.size(); von += 8) {
    pruefen();
    const std::size_t n = std::min<std::size_t>(8, ord.size() - von);
    int breite = 0;
    for (std::size_t j = 0; j < n; ++j) breite = std::max(breite, s[ord[von + j]].breite);
    Tensor t{{static_cast<std::int64_t>(n), 3, REC_HOEHE, breite},
             std::vector<float>(n * 3 * REC_HOEHE * static_cast<std::size_t>(breite), 0.0F)};
    for (std::size_t j = 0; j < n; ++j) {
      const auto& sn = s[ord[von + j]];
      for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t y = 0; y < static_cast<std::size_t>(REC_HOEHE); ++y)
          std::copy_n(sn.daten.begin() + static_cast<std::ptrdiff_t>((c * REC_HOEHE + y) * static_cast<std::size_t>(sn.breite)),
                      sn.breite,
                      t.daten.begin() + static_cast<std::ptrdiff_t>(((j * 3 + c) * REC_HOEHE + y) * static_cast<std::size_t>(breite)));
    }
    const auto aus = rec.laufe(t);
    if (aus.empty() || aus[0].form.size() != 3 || aus[0].form[0] != static_cast<std::int64_t>(n))
      throw std::runtime_error("Zeilenleser liefert eine andere Form");
    const auto T = static_cast<std::size_t>(aus[0].form[1]), C = static_cast<std::size_t>(aus[0].form[2]);
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t idx = ord[von + j];
      const auto t_j = std::min<std::size_t>(T, static_cast<std::size_t>(schritte_fuer(static_cast<int>(T), s[idx].breite, breite)));
      const auto [text, k] = ctc_entschluesseln(
          std::span<const float>(aus[0].daten.data() + j * T * C, t_j * C), t_j, C, zeichen);
      const auto& b = kaesten[idx];
      zeilen[idx] = Zeile{{b.links, b.oben, b.rechts, b.unten}, text, k};
    }
    fertig += n;
    melde(static_cast<double>(fertig) / static_cast<double>(ord.size()));
  }
  return zeilen;
}

}  // namespace

void setze_laufzeit_lader(LaufzeitLader lader) {
  std::lock_guard<std::mutex> g(lader_schloss);
  lader_platz() = std::move(lader);
}

Texterkenner::Texterkenner(std::filesystem::path ordner, int faeden, SitzungsFabrik fabrik)
    : ordner_(std::move(ordner)), faeden_(std::max(1, faeden)), fabrik_(std::move(fabrik)) {}

void Texterkenner::laden() {
  if (det_) return;
  if (!vorhanden(ordner_)) throw OcrNichtBereit("modell_fehlt");
  SitzungsFabrik fabrik = fabrik_;
  if (!fabrik) {
    Ort::Env* env = nullptr;
    try {
      LaufzeitLader lader;
      {
        std::lock_guard<std::mutex> g(lader_schloss);
        lader = lader_platz();
      }
      if (lader) lader();
      laufzeit_pruefen();
      static Ort::Env umgebung(ORT_LOGGING_LEVEL_ERROR, "tonwerk-ocr");
      env = &umgebung;
    } catch (...) {
      throw OcrNichtBereit("paket_fehlt");
    }
    const int faeden = faeden_;
    fabrik = [env, faeden](const std::string& pfad) { return std::make_shared<OrtSitzung>(*env, pfad, faeden); };
  }
  try {
    std::ifstream in(ordner_ / "dict.txt", std::ios::binary);
    if (!in) throw std::runtime_error("dict.txt nicht lesbar");
    std::stringstream ss;
    ss << in.rdbuf();
    zeichen_ = zeichen_liste(ss.str());
    det_ = fabrik((ordner_ / "det.onnx").string());
    rec_ = fabrik((ordner_ / "rec.onnx").string());
  } catch (const OcrNichtBereit&) {
    det_.reset(), rec_.reset();
    throw;
  } catch (const std::exception&) {
    det_.reset(), rec_.reset();
    // The cause may name a path; the log only says that loading failed.
    logging::get("tonwerk.ocr").warning("OCR-Modelle nicht ladbar");
    throw OcrNichtBereit("modell_fehlt");
  }
}

zt::OcrErgebnis Texterkenner::erkenne(const std::filesystem::path& pfad, const konverter::fehler::Abbruch& abbruch,
                                      const std::function<void(double)>& fortschritt) {
  bild::Raster seite;
  try {
    seite = bild_laden(pfad);
  } catch (const std::exception& e) {
    throw OcrNichtBereit("bild_unlesbar", e.what());
  }
  auto melde = [&](double v) {
    if (fortschritt) fortschritt(v);
  };
  auto pruefen = [&] { abbruch.pruefen(); };
  std::vector<Zeile> zeilen;
  double grad = 0.0;
  {
    std::lock_guard<std::recursive_mutex> g(schloss_);
    try {
      laden();
      // Copies held for the whole recognition: a `schliessen` from a callback cannot pull them away.
      const std::shared_ptr<Sitzung> det = det_, rec = rec_;
      const std::vector<std::string> zeichen = zeichen_;
      pruefen();
      double fx = 1, fy = 1;
      Karte karte = karte_von(*det, seite, fx, fy);
      melde(0.3);
      grad = schiefe_schaetzen(karte);
      if (std::fabs(grad) >= 1.0) {
        seite = gedreht(seite, grad);
        pruefen();
        karte = karte_von(*det, seite, fx, fy);
      } else {
        grad = 0.0;
      }
      melde(0.5);
      auto kaesten = finde_kaesten(karte, fx, fy, {seite.breite, seite.hoehe});
      std::vector<Box> boxen;
      for (const auto& k : kaesten) boxen.push_back({k.links, k.oben, k.rechts, k.unten});
      std::vector<Kasten> geordnet;
      for (const int i : lese_reihenfolge(boxen)) geordnet.push_back(kaesten[static_cast<std::size_t>(i)]);
      zeilen = lesen(*rec, zeichen, seite, geordnet, pruefen, [&](double v) { melde(0.5 + 0.5 * v); });
    } catch (const konverter::fehler::NichtBereit&) {
      throw;
    } catch (const konverter::fehler::KonverterAbbruch&) {
      throw;
    } catch (const std::exception& e) {
      throw OcrNichtBereit("rechnen", e.what());
    }
  }
  std::vector<Zeile> behalten;
  for (auto& z : zeilen)
    if (z.text.find_first_not_of(" \t\r\n\f\v") != std::string::npos) behalten.push_back(std::move(z));
  zt::OcrErgebnis e;
  for (const auto& gruppe : zeilen_zusammenfuehren(behalten)) {
    if (!e.text.empty()) e.text += '\n';
    for (std::size_t i = 0; i < gruppe.size(); ++i) e.text += (i ? " " : "") + gruppe[i].text;
  }
  for (const auto& z : behalten) e.zeilen.push_back({z.text, z.konfidenz});
  e.schiefe_grad = grad;
  melde(1.0);
  return e;
}

void Texterkenner::schliessen() {
  std::lock_guard<std::recursive_mutex> g(schloss_);
  det_.reset();
  rec_.reset();
}

}  // namespace quorvel::tonwerk::ocr
