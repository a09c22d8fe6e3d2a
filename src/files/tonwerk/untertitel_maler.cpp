#include "files/tonwerk/untertitel_maler.h"

#include "core/paths.h"
#include "core/text/chars.h"
#include "core/text/utf.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace quorvel::tonwerk::untertitel {

namespace fs = std::filesystem;

struct Schrift::Zustand {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  fs::path datei;
  int groesse = 0;
  double oberlaenge = 0.0;
  mutable std::unordered_map<char32_t, double> vorschub;

  ~Zustand() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }

  // Loads the outline of `c` without hinting; false for a glyph the face
  // cannot give (it then counts as empty).
  bool laden(char32_t c) const {
    const FT_UInt i = FT_Get_Char_Index(face, c);
    return FT_Load_Glyph(face, i, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0;
  }
  double vor(char32_t c) const {
    if (const auto it = vorschub.find(c); it != vorschub.end()) return it->second;
    const double v = laden(c) ? static_cast<double>(face->glyph->linearHoriAdvance) / 65536.0 : 0.0;
    vorschub.emplace(c, v);
    return v;
  }
};

Schrift::Schrift(std::unique_ptr<Zustand> z) : z_(std::move(z)) {}
Schrift::~Schrift() = default;
Schrift::Schrift(Schrift&&) noexcept = default;
Schrift& Schrift::operator=(Schrift&&) noexcept = default;
const fs::path& Schrift::datei() const { return z_->datei; }
int Schrift::groesse() const { return z_->groesse; }

double Schrift::breite(const std::string& text) const {
  double b = 0.0;
  for (char32_t c : text::from_utf8(text)) b += z_->vor(c);
  return b;
}

void Schrift::zeichnen(std::vector<std::uint8_t>& rgba, int breite, int hoehe, double x, double y,
                       const std::string& text, const std::array<std::uint8_t, 3>& farbe) const {
  double stift = x;
  const double grundlinie = y + z_->oberlaenge;
  const double oy = std::floor(grundlinie);
  for (char32_t c : text::from_utf8(text)) {
    const double ox = std::floor(stift);
    if (z_->laden(c) && z_->face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_GlyphSlot g = z_->face->glyph;
      // The fraction of the pen position moves the outline, so a line set at
      // a real x is rendered there and not rounded to a whole pixel.
      FT_Outline_Translate(&g->outline, static_cast<FT_Pos>(std::lround((stift - ox) * 64.0)),
                           -static_cast<FT_Pos>(std::lround((grundlinie - oy) * 64.0)));
      if (FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& bm = g->bitmap;
        for (unsigned r = 0; r < bm.rows; ++r) {
          const long py = static_cast<long>(oy) - g->bitmap_top + static_cast<long>(r);
          if (py < 0 || py >= hoehe) continue;
          for (unsigned s = 0; s < bm.width; ++s) {
            const long px = static_cast<long>(ox) + g->bitmap_left + static_cast<long>(s);
            if (px < 0 || px >= breite) continue;
            const unsigned deckung = bm.buffer[static_cast<long>(r) * bm.pitch + s];
            if (deckung == 0) continue;
            const double a = deckung / 255.0;
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(py) * static_cast<std::size_t>(breite) +
                                     static_cast<std::size_t>(px)) * 4];
            for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::lround(p[k] * (1.0 - a) + farbe[k] * a));
            p[3] = static_cast<std::uint8_t>(std::lround(p[3] * (1.0 - a) + 255.0 * a));
          }
        }
      }
    }
    stift += z_->vor(c);
  }
}

namespace {

std::unique_ptr<Schrift::Zustand> oeffnen(const fs::path& datei, int groesse) {
  auto z = std::make_unique<Schrift::Zustand>();
  if (FT_Init_FreeType(&z->lib) != 0) {
    z->lib = nullptr;
    return nullptr;
  }
  if (FT_New_Face(z->lib, datei.c_str(), 0, &z->face) != 0) {
    z->face = nullptr;
    return nullptr;
  }
  if (FT_Set_Pixel_Sizes(z->face, 0, static_cast<FT_UInt>(std::max(1, groesse))) != 0) return nullptr;
  z->datei = datei;
  z->groesse = groesse;
  z->oberlaenge = static_cast<double>(z->face->size->metrics.ascender) / 64.0;
  return z;
}

// The system's font files, as fontconfig knows them.
const std::vector<fs::path>& systemschriften() {
  static std::vector<fs::path> dateien;
  static std::once_flag einmal;
  std::call_once(einmal, [] {
    FcPattern* muster = FcPatternCreate();
    FcObjectSet* felder = FcObjectSetBuild(FC_FILE, nullptr);
    if (FcFontSet* satz = FcFontList(nullptr, muster, felder)) {
      for (int i = 0; i < satz->nfont; ++i) {
        FcChar8* datei = nullptr;
        if (FcPatternGetString(satz->fonts[i], FC_FILE, 0, &datei) == FcResultMatch && datei)
          dateien.emplace_back(reinterpret_cast<const char*>(datei));
      }
      FcFontSetDestroy(satz);
    }
    FcObjectSetDestroy(felder);
    FcPatternDestroy(muster);
    std::sort(dateien.begin(), dateien.end());
  });
  return dateien;
}

std::optional<fs::path> systemschrift(const std::string& name) {
  for (const fs::path& p : systemschriften())
    if (p.filename() == name) return p;
  return std::nullopt;
}

// The renderer's own face: fontconfig's best bold sans.
std::optional<fs::path> standardschrift() {
  std::optional<fs::path> aus;
  FcPattern* muster = FcNameParse(reinterpret_cast<const FcChar8*>("sans:bold"));
  if (!muster) return aus;
  FcConfigSubstitute(nullptr, muster, FcMatchPattern);
  FcDefaultSubstitute(muster);
  FcResult ergebnis = FcResultNoMatch;
  if (FcPattern* treffer = FcFontMatch(nullptr, muster, &ergebnis)) {
    FcChar8* datei = nullptr;
    if (FcPatternGetString(treffer, FC_FILE, 0, &datei) == FcResultMatch && datei)
      aus = fs::path(reinterpret_cast<const char*>(datei));
    FcPatternDestroy(treffer);
  }
  FcPatternDestroy(muster);
  return aus;
}

constexpr int STANDARD_GROESSE = 10;

std::vector<std::string> woerter(const std::string& text) {
  std::vector<std::string> w;
  std::u32string wort;
  for (char32_t c : text::from_utf8(text)) {
    if (text::is_space(c)) {
      if (!wort.empty()) w.push_back(text::to_utf8(wort));
      wort.clear();
    } else {
      wort.push_back(c);
    }
  }
  if (!wort.empty()) w.push_back(text::to_utf8(wort));
  return w;
}

std::vector<std::string> fuellen(const std::vector<std::string>& w, const Schrift& s, double grenze) {
  std::vector<std::string> zeilen;
  std::string jetzt;
  for (const std::string& wort : w) {
    const std::string kandidat = jetzt.empty() ? wort : jetzt + " " + wort;
    if (!jetzt.empty() && s.breite(kandidat) > grenze) {
      zeilen.push_back(jetzt);
      jetzt = wort;
    } else {
      jetzt = kandidat;
    }
  }
  if (!jetzt.empty()) zeilen.push_back(jetzt);
  return zeilen;
}

// Python's floor division for the placement.
int floor_div(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

// The box in `flaeche` with quarter-circle corners: a pixel of a corner
// square belongs to the box when its centre lies within the radius.
void kasten(std::vector<std::uint8_t>& rgba, int bw, int bh, int radius, const std::array<std::uint8_t, 4>& f) {
  const int r = std::max(0, std::min(radius, std::min(bw, bh) / 2));
  for (int y = 0; y < bh; ++y) {
    for (int x = 0; x < bw; ++x) {
      const double cx = x < r ? r : x >= bw - r ? bw - r : x + 0.5;
      const double cy = y < r ? r : y >= bh - r ? bh - r : y + 0.5;
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if ((x < r || x >= bw - r) && (y < r || y >= bh - r) && dx * dx + dy * dy > static_cast<double>(r) * r) continue;
      std::copy(f.begin(), f.end(), rgba.begin() + (static_cast<std::ptrdiff_t>(y) * bw + x) * 4);
    }
  }
}

}  // namespace

std::optional<fs::path> _schriftdatei(const std::string& name) {
  try {
    const fs::path p = paths::app_root() / "assets" / "fonts" / name;
    if (fs::is_regular_file(p)) return p;
  } catch (...) {
  }
  return std::nullopt;
}

Schrift _schrift(const std::string& name, int groesse) {
  if (const auto p = _schriftdatei(name)) {
    if (auto z = oeffnen(*p, groesse)) return Schrift(std::move(z));
  }
  for (const char* ersatz : {"segoeuib.ttf", "arialbd.ttf", "DejaVuSans-Bold.ttf"}) {
    if (const auto p = systemschrift(ersatz)) {
      if (auto z = oeffnen(*p, groesse)) return Schrift(std::move(z));
    }
  }
  if (const auto p = standardschrift()) {
    if (auto z = oeffnen(*p, STANDARD_GROESSE)) return Schrift(std::move(z));
  }
  throw std::runtime_error("no font to draw subtitles with");
}

std::vector<std::string> umbrechen(const std::string& text, const Schrift& schrift, double max_breite) {
  const auto w = woerter(text);
  if (w.empty()) return {};
  std::vector<std::string> zeilen = fuellen(w, schrift, max_breite);
  if (zeilen.size() < 2) return zeilen;
  const std::size_t n = zeilen.size();
  double g = max_breite;
  while (g > max_breite * 0.5) {
    auto enger = fuellen(w, schrift, g * 0.93);
    if (enger.size() != n) break;
    zeilen = std::move(enger);
    g = g * 0.93;
  }
  return zeilen;
}

UntertitelMaler::UntertitelMaler(const std::vector<Cue>& cues, int breite, int hoehe, Stil stil)
    : stil_(std::move(stil)),
      breite_(breite),
      hoehe_(hoehe),
      hochformat_(stil_.format == "9:16" || (stil_.format == "auto" && hoehe > breite)) {
  bauen(cues);
}

UntertitelMaler::Masse UntertitelMaler::_masse() const {
  const double w = breite_, h = hoehe_, s = stil_.groesse;
  const double roh = hochformat_ ? w * 0.066 * s : h * 0.052 * s;
  const double max_breite = hochformat_ ? w * 0.76 : w * 0.8;
  const double unten = hochformat_ ? h * 0.24 : h * 0.075;
  return {std::max(10, static_cast<int>(std::nearbyint(roh))), max_breite,
          stil_.position == "unten" ? static_cast<int>(std::nearbyint(unten)) : -1};
}

void UntertitelMaler::bauen(const std::vector<Cue>& cues) {
  const Masse m = _masse();
  for (const Cue& cue : cues) {
    int g = m.groesse;
    std::optional<Schrift> schrift;
    int p = 0;
    std::vector<std::string> zeilen;
    for (;;) {
      schrift.emplace(_schrift(stil_.schrift, g));
      p = static_cast<int>(g * 0.42);
      zeilen = umbrechen(cue.text, *schrift, m.max_breite - 2 * p);
      if (zeilen.size() <= 3 || g <= std::max(10.0, m.groesse * 0.55)) break;
      g = std::max(10, static_cast<int>(g * 0.9));
    }
    if (zeilen.empty()) continue;
    const int lh = static_cast<int>(g * 1.28);
    double breiteste = 0.0;
    for (const auto& z : zeilen) breiteste = std::max(breiteste, schrift->breite(z));
    const int bw = static_cast<int>(breiteste) + 2 * p;
    const int bh = lh * static_cast<int>(zeilen.size()) + static_cast<int>(p * 0.9);
    if (bw > breite_ || bh > hoehe_ || bw <= 0 || bh <= 0) continue;
    Karte k;
    k.start = cue.start;
    k.ende = cue.ende;
    k.breite = bw;
    k.hoehe = bh;
    k.bild.assign(static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh) * 4, 0);
    kasten(k.bild, bw, bh, static_cast<int>(g * 0.45), stil_.flaeche);
    double y = static_cast<int>(p * 0.45);
    for (const auto& z : zeilen) {
      schrift->zeichnen(k.bild, bw, bh, (bw - schrift->breite(z)) / 2.0, y, z, stil_.text);
      y += lh;
    }
    int x0 = floor_div(breite_ - bw, 2);
    int y0 = m.unten >= 0 ? hoehe_ - m.unten - bh : floor_div(hoehe_ - bh, 2);
    k.x = std::max(0, std::min(breite_ - bw, x0));
    k.y = std::max(0, std::min(hoehe_ - bh, y0));
    karten_.push_back(std::move(k));
  }
  std::stable_sort(karten_.begin(), karten_.end(), [](const Karte& a, const Karte& b) { return a.start < b.start; });
  for (const Karte& k : karten_) {
    starts_.push_back(k.start);
    maxlang_ = std::max(maxlang_, k.ende - k.start);
  }
}

std::vector<const Karte*> UntertitelMaler::aktive(double t) const {
  const auto i = std::upper_bound(starts_.begin(), starts_.end(), t) - starts_.begin();
  const auto j = std::lower_bound(starts_.begin(), starts_.end(), t - maxlang_) - starts_.begin();
  std::vector<const Karte*> aus;
  for (auto k = j; k < i; ++k) {
    const Karte& c = karten_[static_cast<std::size_t>(k)];
    if (c.start <= t && t < c.ende) aus.push_back(&c);
  }
  return aus;
}

std::vector<std::tuple<int, int, int, int>> UntertitelMaler::rechtecke() const {
  std::vector<std::tuple<int, int, int, int>> r;
  for (const Karte& k : karten_) r.emplace_back(k.x, k.y, k.x + k.breite, k.y + k.hoehe);
  return r;
}

void UntertitelMaler::male_in(std::uint8_t* rgb, int breite, int hoehe, int stride, double t) const {
  for (const Karte* k : aktive(t)) {
    if (k->x + k->breite > breite || k->y + k->hoehe > hoehe || stride < breite * 3) {
      throw std::invalid_argument("subtitle card outside the frame");
    }
    for (int r = 0; r < k->hoehe; ++r) {
      std::uint8_t* zeile = rgb + static_cast<std::ptrdiff_t>(k->y + r) * stride + static_cast<std::ptrdiff_t>(k->x) * 3;
      const std::uint8_t* karte = k->bild.data() + static_cast<std::ptrdiff_t>(r) * k->breite * 4;
      for (int s = 0; s < k->breite; ++s) {
        const float a = static_cast<float>(karte[s * 4 + 3]) / 255.0F;
        const float rest = 1.0F - a;
        for (int c = 0; c < 3; ++c) {
          const float v = static_cast<float>(zeile[s * 3 + c]) * rest + static_cast<float>(karte[s * 4 + c]) * a;
          zeile[s * 3 + c] = static_cast<std::uint8_t>(v);
        }
      }
    }
  }
}

std::shared_ptr<const RgbBild> UntertitelMaler::male(const std::shared_ptr<const RgbBild>& bild, double t) const {
  if (aktive(t).empty()) return bild;
  auto kopie = std::make_shared<RgbBild>(*bild);
  male_in(kopie->daten.data(), kopie->breite, kopie->hoehe, kopie->breite * 3, t);
  return kopie;
}

}  // namespace quorvel::tonwerk::untertitel
