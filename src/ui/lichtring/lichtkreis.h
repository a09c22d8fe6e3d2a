#pragma once

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The light ring of the start page: a thin ring with two coloured lights
// running along it, over a soft halo, a dark glass body and an inner glow.
// The interface turns and adds four fixed images per frame; this module holds
// the model under them (constants, motion, edges, colour tables, sampling
// grid, stroke coverage, place lookup, blur along the ring) and the
// synthesis of the images themselves. Everything is a pure function of its
// arguments; the only state is a memo of sampling grids.
//
// Lengths are points; a device pixel is a point times the device pixel
// ratio `dpr`. A place is a fraction of the circumference (0 <= place < 1).
// Angles are radians, 0 to the right, growing clockwise on screen.
namespace quorvel::ui_qml::lichtkreis {

struct Farbe {
  double r, g, b;  // 0..255
};

inline constexpr Farbe BLAU{27, 77, 255};
inline constexpr Farbe HELL{129, 156, 255};
inline constexpr Farbe EIS{92, 208, 255};
inline constexpr Farbe VIOLETT{123, 108, 255};
inline constexpr Farbe GLAS{5, 8, 22};

inline constexpr double RADIUS = 54.0;
inline constexpr double DAZA = 2.4;
inline constexpr double HOF_WEIT = 110.0;
inline constexpr double SCHEIN_WEIT = 46.0;
inline constexpr double INNEN_TIEF = 24.0;

inline constexpr double HOF_KRAFT = 0.085;
inline constexpr double INNEN = 0.42;
inline constexpr double GRUNDRING = 0.3;
inline constexpr double GRUNDRING_ZIEL = 0.15;

struct Weich {
  double sigma;    // Gaussian sigma, points
  double deckung;  // opacity
  double faktor;   // width as a multiple of DAZA
};
inline constexpr std::array<Weich, 2> WEICH{{{3.2, 0.68, 1.8}, {11.0, 0.42, 2.6}}};

struct Licht {
  Farbe f1;     // every support point but the middle one
  Farbe f2;     // the middle support point
  double ziel;  // opacity of every support point when finished
};
inline constexpr std::array<Licht, 2> LICHTER{{{HELL, EIS, 0.85}, {VIOLETT, VIOLETT, 0.0}}};

inline constexpr double SCHLUSS_FARBE = 0.6;

inline constexpr std::array<double, 7> GLOCKE_ORT{0.0, 0.28, 0.41, 0.5, 0.59, 0.72, 1.0};
inline constexpr std::array<double, 7> GLOCKE_DECK{0.0, 0.0, 0.9, 1.0, 0.9, 0.0, 0.0};

inline constexpr int TAFEL = 1024;
inline constexpr int FEIN = 4096;

inline constexpr std::string_view NAME = "lichtkreis";
inline constexpr int LAGER_HOECHSTENS = 12;

inline constexpr std::array<std::string_view, 4> ARTEN{"grund", "schein1", "schein2", "schluss"};

struct ArtDaten {
  std::string_view art;
  std::optional<int> lage;  // none for the ground image
  double fertig;
  std::uint64_t saat;  // seed of the dither noise
};
inline constexpr std::array<ArtDaten, 4> ART_TABELLE{{{"grund", std::nullopt, 0.0, 49734321},
                                                      {"schein1", 0, 0.0, 20903},
                                                      {"schein2", 1, 0.0, 21177},
                                                      {"schluss", 0, 1.0, 21451}}};

// The row of the image-kind table; none outside it.
const ArtDaten* art_daten(std::string_view art);

// Row-major 2-D arrays: the first index is the row (y, downwards).
using Feld = Eigen::Array<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using Stellen = Eigen::Array<int, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
// n rows of red, green, blue (colour times opacity).
using Tafel = Eigen::Array<double, Eigen::Dynamic, 3, Eigen::RowMajor>;
using FeinTafel = Eigen::Array<float, Eigen::Dynamic, 3, Eigen::RowMajor>;

struct Stuetze {
  double ort, r, g, b, deck;
};
using Glocke = std::array<Stuetze, 7>;

struct Gitter {
  int n = 0;
  Feld rho;  // distance of each pixel centre from the image centre, device pixels
  Feld phi;  // its angle, -pi..pi
};

// Rotation of light 1 and light 2 over the animation clock, radians clockwise.
double dreh1(double zeit_ms);
double dreh2(double zeit_ms);

// Edges of the ground image and of the glow images in device pixels; even.
int hof_px(double radius, double dpr);
int kasten_px(double radius, double dpr);

// A light's seven support points; `lage` other than 0 or 1 raises
// std::out_of_range; `fertig` is clamped to 0..1.
Glocke glocke(int lage, double fertig = 0.0);
Tafel farbtafel(int lage, double fertig = 0.0, int n = TAFEL);

// The sampling grid of edge n, shared and read-only. The memo keeps the four
// edges used most recently, and drops older grids while it holds more than
// GITTER_BYTES_HOECHSTENS (the newest always stays).
inline constexpr std::size_t GITTER_BYTES_HOECHSTENS = std::size_t{256} << 20;
std::shared_ptr<const Gitter> _gitter(int n);
// Edges in the memo, most recently used first (for diagnosis and tests).
std::vector<int> gitter_im_memo();

Feld _strich(const Feld& rho, double radius_px, double breite_px);
Stellen _stellen(const Feld& phi, double dreh = 0.0);
FeinTafel _fein(const Tafel& tafel);
Tafel _umlauf_glatt(const Tafel& tafel, double sigma_stellen);

// ---- Image synthesis ----

// A value image: n x n pixels of red, green, blue in colour steps,
// interleaved, rows top to bottom.
template <typename T>
struct Werte {
  int n = 0;
  std::vector<T> v;
  T& at(int y, int x, int c) { return v[(static_cast<std::size_t>(y) * n + x) * 3 + c]; }
  T at(int y, int x, int c) const { return v[(static_cast<std::size_t>(y) * n + x) * 3 + c]; }
};

struct Grund {
  int r, g, b;  // 0..255
};

// e^-x I0(x), elementwise, for x >= 0.
double _i0e(double x);
Eigen::ArrayXd _i0e(const Eigen::ArrayXd& x);
// The share of a ring of brightness 1 (centre line `radius`, full width
// `breite`) that reaches distance r after a 2-D Gaussian blur of `sigma`.
Eigen::ArrayXd ring_weich(const Eigen::ArrayXd& r, double radius, double breite, double sigma);

Werte<float> grund_werte(double radius, double dpr, Grund grund);
Werte<float> schein_werte(double radius, double dpr, int lage, double fertig = 0.0, double dreh = 0.0);
// The whole box as the design shows it, for comparisons only.
Werte<double> referenz(double radius, double dpr, Grund grund, double zeit_ms = 0.0, double fertig = 0.0);
// Rounds to bytes with fixed noise, one uniform value per pixel.
std::vector<std::uint8_t> _stufen(const Werte<float>& werte, std::uint64_t saat);
// n x n pixels blue, green, red, alpha, premultiplied; a kind outside the
// table raises std::out_of_range.
std::vector<std::uint8_t> bildpunkte(std::string_view art, double radius, double dpr, Grund grund);

}  // namespace quorvel::ui_qml::lichtkreis
