#pragma once

#include <QColor>

#include <map>
#include <string>

// The fixed numbers of the pill that several of its painters share.
namespace quorvel::ui::pill {

inline constexpr double TAU = 6.283185307179586;

// The pure colour of each state and how strongly it tints the skin colours.
inline const std::map<std::string, std::string, std::less<>> STATE_COLORS{
    {"idle", "#64748b"},         {"loading", "#f59e0b"}, {"transcribing", "#38bdf8"},
    {"inserting", "#38bdf8"},    {"done", "#22c55e"},    {"fehler", "#ef4444"},
};
inline const std::map<std::string, double, std::less<>> ZUSTAND_ANTEIL{
    {"idle", 0.0},      {"listening", 0.0}, {"loading", 0.55}, {"transcribing", 0.55},
    {"inserting", 0.55}, {"done", 0.7},      {"fehler", 0.7},
};

// The one white ink for highlights, cores and text; the dark carrier of the
// progress bar.
inline constexpr QColor WHITE{255, 255, 255};
inline constexpr QColor BLACK{0, 0, 0};

inline constexpr double FORTSCHRITT_EINBLENDE_S = 0.25;
inline constexpr double FORTSCHRITT_EINBLENDE_HOECHSTENS_S = 0.5;
inline constexpr double FORTSCHRITT_HOEHE = 3.0;
inline constexpr int FORTSCHRITT_TRAEGER_A = 255;
inline constexpr double FORTSCHRITT_TRAEGER_PAD = 2.0;
inline constexpr int FORTSCHRITT_SPUR_A = 140;
inline constexpr double FORTSCHRITT_ABSTAND = 3.0;
inline constexpr double FORTSCHRITT_HINWEIS_H = 11.0;

inline constexpr double FEHLER_X_PLATZ = 24.0;
inline constexpr double FEHLER_BREITE_MIN = 220.0;
inline constexpr double FEHLER_BREITE_MAX = 520.0;
inline constexpr double FEHLER_HOEHE_MIN = 52.0;
inline constexpr double FEHLER_RAND_L = 10.0;
inline constexpr double FEHLER_RAND_R = 10.0;
inline constexpr double FEHLER_RAND_V = 9.0;
inline constexpr double FEHLER_ZEICHEN = 22.0;
inline constexpr double FEHLER_LUECKE = 10.0;
inline constexpr double FEHLER_MARKE_PAD = 7.0;
inline constexpr double FEHLER_EIN_S = 0.22;
inline constexpr double FEHLER_AUS_S = 0.16;

// The strip the progress bar and its note need under the skin body.
constexpr double fortschritt_platz() {
  return FORTSCHRITT_ABSTAND + FORTSCHRITT_HOEHE + 2 * FORTSCHRITT_TRAEGER_PAD + FORTSCHRITT_HINWEIS_H;
}

}  // namespace quorvel::ui::pill
