#include "files/tonwerk/aufraeumen.h"

#include "core/dsp/rdft.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>

namespace quorvel::tonwerk::aufraeumen {
namespace {

// Floor division as the frame count needs it: negative when too short.
std::ptrdiff_t rahmen_zahl(std::size_t laenge) {
  const auto l = static_cast<std::ptrdiff_t>(laenge) - static_cast<std::ptrdiff_t>(FFT);
  const auto h = static_cast<std::ptrdiff_t>(HOP);
  return (l >= 0 ? l / h : -((-l + h - 1) / h)) + 1;
}

// The median of `werte` (reordered), the mean of the middle two for an even count.
double median(std::vector<double>& werte) {
  const std::size_t n = werte.size();
  const auto mitte = werte.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(werte.begin(), mitte, werte.end());
  const double oben = *mitte;
  if (n % 2 == 1) return oben;
  const double unten = *std::max_element(werte.begin(), mitte);
  return (unten + oben) / 2.0;
}

void pruefe_kanaele(const Proben& stueck, int kanaele) {
  if (stueck.kanaele() != kanaele) throw std::invalid_argument("Kanalzahl passt nicht");
}

}  // namespace

std::vector<float> fenster() {
  std::vector<float> w(FFT);
  for (std::size_t j = 0; j < FFT; ++j)
    w[j] = static_cast<float>(
        std::sqrt(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(FFT))));
  return w;
}

// One frame's forward (and inverse) transform in double precision.
struct ProfilSammler::Fft {
  dsp::Rdft hin{FFT, false};
  std::vector<double> zeit = std::vector<double>(FFT);
  std::vector<AVComplexDouble> bins = std::vector<AVComplexDouble>(BINS);
};

ProfilSammler::ProfilSammler() : fft_(std::make_unique<Fft>()), w_(fenster()), rest_(1) {}
ProfilSammler::~ProfilSammler() = default;

void ProfilSammler::gib(const Proben& stueck) {
  if (rest_.kanaele() != stueck.kanaele()) rest_ = Proben(stueck.kanaele());
  Proben x = std::move(rest_);
  x.anhaengen(stueck);
  const std::ptrdiff_t n = rahmen_zahl(x.laenge());
  if (n > 0) {
    const int k = x.kanaele();
    for (std::ptrdiff_t j = 0; j < n; ++j) {
      std::vector<double> p(BINS, 0.0);
      const std::size_t start = static_cast<std::size_t>(j) * HOP;
      for (int c = 0; c < k; ++c) {
        const float* z = x.zeile(c).data() + start;
        for (std::size_t i = 0; i < FFT; ++i) fft_->zeit[i] = static_cast<double>(z[i] * w_[i]);
        fft_->hin(fft_->bins.data(), fft_->zeit.data(), sizeof(double));
        for (std::size_t b = 0; b < BINS; ++b)
          p[b] += fft_->bins[b].re * fft_->bins[b].re + fft_->bins[b].im * fft_->bins[b].im;
      }
      std::vector<float> spektrum(BINS);
      double pegel = 0.0;
      for (std::size_t b = 0; b < BINS; ++b) {
        spektrum[b] = static_cast<float>(p[b] / k);
        pegel += static_cast<double>(spektrum[b]);
      }
      pegel_.push_back(pegel);
      spektren_.push_back(std::move(spektrum));
    }
    x.vorne_weg(static_cast<std::size_t>(n) * HOP);
  }
  rest_ = std::move(x);
  if (spektren_.size() > KUERZEN_UEBER) kuerzen();
}

void ProfilSammler::kuerzen() {
  std::vector<std::size_t> ord(pegel_.size());
  for (std::size_t i = 0; i < ord.size(); ++i) ord[i] = i;
  std::sort(ord.begin(), ord.end(), [&](std::size_t a, std::size_t b) { return pegel_[a] < pegel_[b]; });
  ord.resize(std::min(ord.size(), KUERZEN_AUF));
  std::vector<double> pegel;
  std::vector<std::vector<float>> spektren;
  pegel.reserve(ord.size());
  spektren.reserve(ord.size());
  for (const std::size_t i : ord) {
    pegel.push_back(pegel_[i]);
    spektren.push_back(std::move(spektren_[i]));
  }
  pegel_ = std::move(pegel);
  spektren_ = std::move(spektren);
}

Rauschprofil ProfilSammler::profil() const {
  Rauschprofil r;
  const std::size_t zahl = pegel_.size();
  if (zahl == 0) {
    r.leistung.assign(BINS, 0.0F);
    return r;
  }
  std::vector<std::size_t> ord(zahl);
  for (std::size_t i = 0; i < zahl; ++i) ord[i] = i;
  std::sort(ord.begin(), ord.end(), [&](std::size_t a, std::size_t b) { return pegel_[a] < pegel_[b]; });
  const std::size_t k = std::min(
      zahl, std::max<std::size_t>(8, static_cast<std::size_t>(std::trunc(static_cast<double>(zahl) * PROFIL_ANTEIL))));
  r.leistung.resize(BINS);
  std::vector<double> werte(k);
  for (std::size_t b = 0; b < BINS; ++b) {
    for (std::size_t i = 0; i < k; ++i) werte[i] = static_cast<double>(spektren_[ord[i]][b]);
    r.leistung[b] = static_cast<float>(median(werte) * 1.5);
  }
  std::vector<double> leise(k);
  for (std::size_t i = 0; i < k; ++i) leise[i] = pegel_[ord[i]];
  std::vector<double> alle = pegel_;
  r.sicher = zahl >= 20 && median(leise) < 0.5 * median(alle);
  return r;
}

struct Rauschminderer::Fft {
  dsp::Rdft hin{FFT, false};
  dsp::Rdft zurueck{FFT, true};
  std::vector<double> zeit = std::vector<double>(FFT);
  std::vector<AVComplexDouble> bins = std::vector<AVComplexDouble>(BINS);
};

Rauschminderer::Rauschminderer(const Rauschprofil& profil, int kanaele, double staerke)
    : fft_(std::make_unique<Fft>()),
      kanaele_(kanaele < 1 ? 1 : kanaele),
      staerke_(std::isnan(staerke) ? 0.0 : std::clamp(staerke, 0.0, 1.0)),
      w_(fenster()),
      rausch_(BINS, 1e-12F),
      boden_(std::pow(10.0, BODEN_DB * staerke_ / 20.0)),
      eingang_(kanaele_, HOP),
      ueberhang_(kanaele_, HOP),
      vorher_(static_cast<std::size_t>(kanaele_), std::vector<float>(BINS, 1.0F)) {
  for (std::size_t b = 0; b < BINS && b < profil.leistung.size(); ++b)
    rausch_[b] = std::max(profil.leistung[b], 1e-12F);
}
Rauschminderer::~Rauschminderer() = default;

Proben Rauschminderer::gib(const Proben& stueck) {
  pruefe_kanaele(stueck, kanaele_);
  if (staerke_ <= 0.0) return stueck;
  n_ein_ += stueck.laenge();
  eingang_.anhaengen(stueck);
  return abarbeiten();
}

Proben Rauschminderer::ende() {
  if (staerke_ <= 0.0) return Proben(kanaele_);
  eingang_.nullen_anhaengen(FFT);
  return abarbeiten();
}

Proben Rauschminderer::abarbeiten() {
  const std::ptrdiff_t nn = rahmen_zahl(eingang_.laenge());
  if (nn <= 0) return Proben(kanaele_);
  const auto n = static_cast<std::size_t>(nn);
  const double ueber = 1.0 + 2.0 * staerke_;
  Proben aus(kanaele_, (n + 1) * HOP);
  std::vector<double> g(BINS), gs(BINS);
  for (int k = 0; k < kanaele_; ++k) {
    const std::vector<float>& ein = eingang_.zeile(k);
    std::vector<float>& bloecke = aus.zeile(k);
    std::vector<float>& prev = vorher_[static_cast<std::size_t>(k)];
    for (std::size_t j = 0; j < n; ++j) {
      const float* rahmen = ein.data() + j * HOP;
      for (std::size_t i = 0; i < FFT; ++i) fft_->zeit[i] = static_cast<double>(rahmen[i] * w_[i]);
      fft_->hin(fft_->bins.data(), fft_->zeit.data(), sizeof(double));
      for (std::size_t b = 0; b < BINS; ++b) {
        const AVComplexDouble s = fft_->bins[b];
        const double snr = (s.re * s.re + s.im * s.im) / static_cast<double>(rausch_[b]);
        const double roh = std::sqrt(std::max(1.0 - ueber / std::max(snr, 1e-9), 0.0));
        g[b] = std::max(roh, boden_);
      }
      gs = g;
      for (std::size_t b = 1; b + 1 < BINS; ++b) gs[b] = 0.25 * g[b - 1] + 0.5 * g[b] + 0.25 * g[b + 1];
      for (std::size_t b = 0; b < BINS; ++b) {
        const float neu = static_cast<float>(gs[b]);
        const float angewandt = neu < prev[b] ? 0.6F * prev[b] + 0.4F * neu : neu;
        prev[b] = angewandt;
        fft_->bins[b].re *= static_cast<double>(angewandt);
        fft_->bins[b].im *= static_cast<double>(angewandt);
      }
      fft_->zurueck(fft_->zeit.data(), fft_->bins.data(), sizeof(AVComplexDouble));
      float* block = bloecke.data() + j * HOP;
      for (std::size_t i = 0; i < FFT; ++i) block[i] += static_cast<float>(fft_->zeit[i]) * w_[i];
    }
    const std::vector<float>& ueber_k = ueberhang_.zeile(k);
    for (std::size_t i = 0; i < HOP; ++i) bloecke[i] += ueber_k[i];
    std::copy(bloecke.begin() + static_cast<std::ptrdiff_t>(n * HOP), bloecke.end(), ueberhang_.zeile(k).begin());
  }
  aus.kuerzen(n * HOP);
  eingang_.vorne_weg(n * HOP);
  if (vorlauf_offen_) {
    aus.vorne_weg(HOP);
    vorlauf_offen_ = false;
  }
  const std::size_t rest = n_ein_ > n_aus_ ? n_ein_ - n_aus_ : 0;
  aus.kuerzen(rest);
  n_aus_ += aus.laenge();
  return aus;
}

Begrenzer::Begrenzer(int kanaele, int rate, double grenze_db)
    : kanaele_(kanaele < 1 ? 1 : kanaele),
      rate_(rate),
      grenze_(std::pow(10.0, grenze_db / 20.0)),
      vor_(std::max<std::size_t>(1, static_cast<std::size_t>(std::trunc(0.005 * rate)))),
      loesen_(std::exp(-1.0 / (0.08 * rate))),
      puffer_(kanaele_) {
  if (rate <= 0) throw std::invalid_argument("Abtastrate");
}

Proben Begrenzer::gib(const Proben& stueck) {
  pruefe_kanaele(stueck, kanaele_);
  puffer_.anhaengen(stueck);
  return abarbeiten();
}

Proben Begrenzer::ende() {
  puffer_.nullen_anhaengen(vor_);
  return abarbeiten();
}

Proben Begrenzer::abarbeiten() {
  const std::size_t L = puffer_.laenge();
  if (L <= vor_) return Proben(kanaele_);
  const std::size_t n = L - vor_;
  std::vector<double> need(L);
  for (std::size_t t = 0; t < L; ++t) {
    float spitze = 0.0F;
    for (int c = 0; c < kanaele_; ++c) spitze = std::max(spitze, std::fabs(puffer_.zeile(c)[t]));
    need[t] = std::min(1.0, grenze_ / std::max(static_cast<double>(spitze), 1e-9));
  }
  // The minimum of need over the vor+1 samples from k on, by a monotone queue.
  std::vector<double> w(n);
  std::deque<std::size_t> q;
  for (std::size_t t = 0; t < L; ++t) {
    while (!q.empty() && need[q.back()] >= need[t]) q.pop_back();
    q.push_back(t);
    if (t >= vor_) {
      const std::size_t k = t - vor_;
      while (q.front() < k) q.pop_front();
      w[k] = need[q.front()];
    }
  }
  if (!hist_) hist_ = std::vector<double>(vor_, w[0]);
  std::vector<double> ext(*hist_);
  ext.insert(ext.end(), w.begin(), w.end());
  std::vector<double> summe(ext.size() + 1, 0.0);
  for (std::size_t i = 0; i < ext.size(); ++i) summe[i + 1] = summe[i] + ext[i];
  std::vector<double> s(n);
  for (std::size_t k = 0; k < n; ++k)
    s[k] = (summe[k + vor_ + 1] - summe[k]) / static_cast<double>(vor_ + 1);
  hist_->assign(ext.end() - static_cast<std::ptrdiff_t>(vor_), ext.end());

  std::vector<float> a(n, 1.0F);
  std::vector<std::size_t> aktiv;
  for (std::size_t k = 0; k < n; ++k)
    if (s[k] < 0.999999) aktiv.push_back(k);
  double g = gain_;
  std::size_t i = 0, j = 0;
  while (i < n) {
    if (g > 0.99999) {
      while (j < aktiv.size() && aktiv[j] < i) ++j;
      if (j == aktiv.size()) {
        g = 1.0;
        break;
      }
      i = aktiv[j];
    }
    const double z = s[i];
    g = z < g ? z : loesen_ * g + (1.0 - loesen_) * z;
    a[i] = static_cast<float>(g);
    ++i;
  }
  gain_ = g;

  Proben aus(kanaele_, n);
  for (int c = 0; c < kanaele_; ++c) {
    const std::vector<float>& b = puffer_.zeile(c);
    std::vector<float>& o = aus.zeile(c);
    for (std::size_t k = 0; k < n; ++k) o[k] = std::clamp(b[k] * a[k], -1.0F, 1.0F);
  }
  puffer_.vorne_weg(n);
  return aus;
}

std::vector<double> biquad_ir(const std::array<double, 3>& b, const std::array<double, 3>& a, std::size_t n) {
  std::vector<double> y(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double x0 = i == 0 ? 1.0 : 0.0, x1 = i == 1 ? 1.0 : 0.0, x2 = i == 2 ? 1.0 : 0.0;
    const double y1 = i >= 1 ? y[i - 1] : 0.0, y2 = i >= 2 ? y[i - 2] : 0.0;
    y[i] = b[0] * x0 + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2;
  }
  return y;
}

}  // namespace quorvel::tonwerk::aufraeumen

namespace quorvel::tonwerk::aufraeumen {

std::vector<double> k_filter(int rate) {
  if (rate <= 0) throw std::invalid_argument("Abtastrate");
  const double pi = std::numbers::pi;
  double K = std::tan(pi * 1681.974450955533 / rate);
  const double Q1 = 0.7071752369554196;
  const double Vh = std::pow(10.0, 3.999843853973347 / 20.0);
  const double Vb = std::pow(Vh, 0.4996667741545416);
  double a0 = 1.0 + K / Q1 + K * K;
  const std::array<double, 3> b1{(Vh + Vb * K / Q1 + K * K) / a0, 2.0 * (K * K - Vh) / a0,
                                 (Vh - Vb * K / Q1 + K * K) / a0};
  const std::array<double, 3> a1{1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q1 + K * K) / a0};
  K = std::tan(pi * 38.13547087602444 / rate);
  const double Q2 = 0.5003270373238773;
  const double d = 1.0 + K / Q2 + K * K;
  const std::array<double, 3> b2{1.0, -2.0, 1.0};
  const std::array<double, 3> a2{1.0, 2.0 * (K * K - 1.0) / d, (1.0 - K / Q2 + K * K) / d};
  const auto n = static_cast<std::size_t>(std::trunc(rate * 0.25));
  const auto h1 = biquad_ir(b1, a1, n), h2 = biquad_ir(b2, a2, n);
  std::vector<double> h(n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j <= i; ++j) h[i] += h1[j] * h2[i - j];
  return h;
}

namespace {
// Chunks are filtered in pieces that keep the transform at 2^17 points:
// larger real transforms of av_tx are slow, and the result is the same.
constexpr std::size_t GROESSTE_FFT = std::size_t{1} << 17;
}  // namespace

struct LautheitsMesser::Fft {
  std::size_t n = 0;
  std::unique_ptr<dsp::Rdft> hin, zurueck;
  std::vector<AVComplexDouble> h;
  std::vector<double> zeit;
  std::vector<AVComplexDouble> bins;
  void fuer(std::size_t groesse, const std::vector<double>& ir) {
    if (groesse == n) return;
    n = groesse;
    hin = std::make_unique<dsp::Rdft>(n, false);
    zurueck = std::make_unique<dsp::Rdft>(n, true);
    zeit.assign(n, 0.0);
    bins.assign(n / 2 + 1, {0, 0});
    h.assign(n / 2 + 1, {0, 0});
    std::copy(ir.begin(), ir.end(), zeit.begin());
    (*hin)(h.data(), zeit.data(), sizeof(double));
  }
};

LautheitsMesser::LautheitsMesser(int rate, int kanaele)
    : fft_(std::make_unique<Fft>()),
      rate_(rate),
      kanaele_(kanaele < 1 ? 1 : kanaele),
      ir_(k_filter(rate)),
      fenster_(static_cast<std::size_t>(std::nearbyint(0.4 * rate))),
      schritt_(static_cast<std::size_t>(std::nearbyint(0.1 * rate))),
      schweif_(static_cast<std::size_t>(kanaele_), std::vector<double>(ir_.empty() ? 0 : ir_.size() - 1, 0.0)),
      gefiltert_(static_cast<std::size_t>(kanaele_)) {
  if (ir_.empty() || fenster_ == 0 || schritt_ == 0) throw std::invalid_argument("Abtastrate zu klein");
}
LautheitsMesser::~LautheitsMesser() = default;

void LautheitsMesser::filtern_stueck(const Proben& x, std::size_t von, std::size_t n) {
  const std::size_t L = ir_.size();
  const std::size_t lang = n + L - 1;
  std::size_t N = 2;
  while (N < lang) N *= 2;
  fft_->fuer(N, ir_);
  for (int k = 0; k < kanaele_; ++k) {
    auto& zeit = fft_->zeit;
    std::fill(zeit.begin(), zeit.end(), 0.0);
    const float* z = x.zeile(k).data() + von;
    for (std::size_t i = 0; i < n; ++i) zeit[i] = static_cast<double>(z[i]);
    (*fft_->hin)(fft_->bins.data(), zeit.data(), sizeof(double));
    dsp::spektrum_mal(fft_->bins.data(), fft_->h.data(), fft_->bins.size());
    (*fft_->zurueck)(zeit.data(), fft_->bins.data(), sizeof(AVComplexDouble));
    auto& schweif = schweif_[static_cast<std::size_t>(k)];
    for (std::size_t i = 0; i + 1 < L; ++i) zeit[i] += schweif[i];
    std::copy(zeit.begin() + static_cast<std::ptrdiff_t>(n), zeit.begin() + static_cast<std::ptrdiff_t>(lang),
              schweif.begin());
    auto& g = gefiltert_[static_cast<std::size_t>(k)];
    g.insert(g.end(), zeit.begin(), zeit.begin() + static_cast<std::ptrdiff_t>(n));
  }
}

void LautheitsMesser::gib(const Proben& stueck) {
  if (stueck.kanaele() != kanaele_) throw std::invalid_argument("Kanalzahl passt nicht");
  const std::size_t n = stueck.laenge();
  if (n == 0) return;
  for (int k = 0; k < kanaele_; ++k)
    for (const float v : stueck.zeile(k)) spitze_ = std::max(spitze_, static_cast<double>(std::fabs(v)));
  const std::size_t L = ir_.size();
  const std::size_t stueckgroesse = GROESSTE_FFT > L ? GROESSTE_FFT - L + 1 : 1;
  for (std::size_t von = 0; von < n; von += stueckgroesse) filtern_stueck(stueck, von, std::min(stueckgroesse, n - von));
  std::size_t pos = 0;
  const std::size_t laenge = gefiltert_[0].size();
  while (laenge - pos >= fenster_) {
    double summe = 0.0;
    for (int k = 0; k < kanaele_; ++k) {
      const double* g = gefiltert_[static_cast<std::size_t>(k)].data() + pos;
      double z = 0.0;
      for (std::size_t i = 0; i < fenster_; ++i) z += g[i] * g[i];
      summe += z / static_cast<double>(fenster_);
    }
    energien_.push_back(summe);
    pos += schritt_;
  }
  for (auto& g : gefiltert_) g.erase(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(pos));
}

std::optional<double> LautheitsMesser::ergebnis() const {
  if (energien_.empty()) return std::nullopt;
  auto laut = [](double e) { return -0.691 + 10.0 * std::log10(std::max(e, 1e-12)); };
  double summe = 0.0;
  std::size_t zahl = 0;
  for (const double e : energien_)
    if (laut(e) > -70.0) summe += e, ++zahl;
  if (zahl == 0) return std::nullopt;
  const double schwelle = std::max(-70.0, -0.691 + 10.0 * std::log10(summe / static_cast<double>(zahl)) - 10.0);
  summe = 0.0;
  zahl = 0;
  for (const double e : energien_)
    if (laut(e) > schwelle) summe += e, ++zahl;
  if (zahl == 0) return std::nullopt;
  return -0.691 + 10.0 * std::log10(summe / static_cast<double>(zahl));
}

std::optional<double> lautheit(const Proben& daten, int rate) {
  LautheitsMesser m(rate, daten.kanaele());
  const std::size_t scheibe = static_cast<std::size_t>(rate) * 30;
  for (std::size_t von = 0; von < daten.laenge(); von += scheibe) {
    const std::size_t n = std::min(scheibe, daten.laenge() - von);
    std::vector<std::vector<float>> z;
    for (int k = 0; k < daten.kanaele(); ++k)
      z.emplace_back(daten.zeile(k).begin() + static_cast<std::ptrdiff_t>(von),
                     daten.zeile(k).begin() + static_cast<std::ptrdiff_t>(von + n));
    m.gib(Proben::aus_zeilen(std::move(z)));
  }
  return m.ergebnis();
}

}  // namespace quorvel::tonwerk::aufraeumen
