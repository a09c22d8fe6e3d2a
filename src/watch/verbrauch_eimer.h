#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The bottom of the usage accounting: the quantities, parts, periods and
// levels; the minute or hour bucket, one row of 32 whole numbers, which is
// also its form in verbrauch.json; and the sum over buckets, raw samples and
// dictations behind a curve point. A value that was not measured stays
// absent: never 0, never a sample of its quantity, and every mean divides by
// the samples that measured it. No clock, no file, no lock.
namespace quorvel::verbrauch {

using Json = nlohmann::ordered_json;

inline constexpr std::array<std::string_view, 5> GROESSEN = {"ram", "reserviert", "cpu", "gpu", "vram"};
inline constexpr std::string_view WARTE = "warte";
inline constexpr std::array<std::string_view, 6> ALLE_GROESSEN = {"ram", "reserviert", "cpu", "gpu", "vram", "warte"};
inline constexpr std::array<std::string_view, 3> SPEICHER_GROESSEN = {"ram", "reserviert", "vram"};
inline constexpr std::array<std::string_view, 2> ANTEIL_GROESSEN = {"cpu", "gpu"};
inline constexpr std::array<std::string_view, 5> TEILE = {"app", "erkennung", "ki", "notizen", "helfer"};
inline constexpr std::array<std::string_view, 7> ZEITRAEUME = {"1m", "10m", "1h", "tag", "woche", "monat", "gesamt"};

struct Zeitraum {
  std::string_view name;
  double spanne_s;
  double schritt_s;
  std::string_view quelle;  // "ring", "minuten" or "stunden"
};
inline constexpr std::array<Zeitraum, 6> ZEITRAUM = {{
    {"1m", 60, 1, "ring"},
    {"10m", 600, 10, "ring"},
    {"1h", 3600, 60, "minuten"},
    {"tag", 86400, 600, "minuten"},
    {"woche", 604800, 3600, "stunden"},
    {"monat", 2592000, 21600, "stunden"},
}};

inline constexpr double KURZ_LUECKE_S = 15.0;
inline constexpr std::size_t KURZ_MAX = 4000;
inline constexpr double MINUTEN_HALTEN_S = 172800;
inline constexpr double STUNDEN_HALTEN_S = 31622400;
inline constexpr std::size_t DIKTATE_MAX = 300;
inline constexpr std::array<std::pair<std::string_view, double>, 5> ZWISCHEN_S = {
    {{"1h", 2.0}, {"tag", 10.0}, {"woche", 30.0}, {"monat", 30.0}, {"gesamt", 30.0}}};
inline constexpr std::uintmax_t DATEI_MAX_BYTES = 16777216;
inline constexpr int FORMAT = 1;

struct Grenzen {
  std::string_view groesse;
  double gruen_unter;
  double gelb_unter;
};
inline constexpr std::array<Grenzen, 6> AMPEL = {{
    {"ram", 5.0, 15.0},
    {"reserviert", 10.0, 25.0},
    {"cpu", 10.0, 40.0},
    {"gpu", 30.0, 70.0},
    {"vram", 2048.0, 6144.0},
    {"warte", 2.0, 5.0},
}};
inline constexpr std::string_view GRUEN = "gruen";
inline constexpr std::string_view GELB = "gelb";
inline constexpr std::string_view ROT = "rot";
inline constexpr double LANG_AB_S = 60.0;

inline constexpr std::size_t G = GROESSEN.size();
inline constexpr std::size_t FELDER = 5 * G + 2 + 5;
inline constexpr std::size_t D0 = 5 * G + 2;

// A finite number, or absent: truth values, texts that are no number, NaN
// and infinities are absent, never 0.
std::optional<double> zahl(const Json& wert) noexcept;
std::optional<double> zahl(std::optional<double> wert) noexcept;

// "gruen", "gelb", "rot", or "" when there is nothing to judge. `ram` and
// `reserviert` are judged as shares of the machine's RAM.
std::string ampel(std::string_view groesse, std::optional<double> wert,
                  std::optional<double> ram_gesamt_mb = std::nullopt);

// The whole number a bucket stores (hundredths for percent), rounded half
// to even, and back.
std::int64_t skaliert(std::string_view groesse, double wert);
double unskaliert(std::string_view groesse, std::int64_t wert);

std::optional<double> median(std::vector<double> werte);

using Zeile = std::array<std::int64_t, FELDER>;

class Eimer {
 public:
  explicit Eimer(double start);
  explicit Eimer(const Zeile& w) : w(w) {}

  std::int64_t start() const { return w[0]; }
  // One sample: a value per quantity name; a missing or unreadable one was
  // not measured.
  void probe(const Json& werte, bool diktat);
  void diktat(double warte_s);
  // A stored row, or none when it is not exactly 32 whole numbers >= 0.
  static std::optional<Eimer> aus_liste(const Json& roh);

  Zeile w{};
};

// The sum behind one curve point or one period's key figures, in natural
// units.
struct Summe {
  std::int64_t n = 0;
  std::array<double, G> s{};
  std::array<std::int64_t, G> a{};
  std::array<std::optional<double>, G> m{};
  std::array<double, G> sd{};
  std::array<std::int64_t, G> ad{};
  std::int64_t dn = 0;
  double dw = 0.0;
  double dm = 0.0;
  std::int64_t ds = 0;
  std::int64_t dl = 0;

  // `nur`: the quantity indices to add; sample count and dictations always.
  void eimer(const Eimer& e, const std::vector<std::size_t>& nur = {0, 1, 2, 3, 4});
  // Raw values in GROESSEN order, used unchanged.
  void probe(const std::array<std::optional<double>, G>& werte, bool diktat);
  void diktat(double warte_s);
  std::optional<double> mittel(std::size_t i) const;
  std::optional<double> mittel_diktat(std::size_t i) const;
  std::optional<double> mittel_leerlauf(std::size_t i) const;
};

}  // namespace quorvel::verbrauch
