#pragma once

// Rates and block sizes that the stages of session audio agree on.
namespace quorvel::sitzung_ton {

inline constexpr int AUFNAHME_RATE = 48000;
inline constexpr int ERKENNUNG_RATE = 16000;
// The limiter decides its gain per block; every mixed piece starts on one.
inline constexpr int BLOCK = 48;
// Margin a mixed piece reads on each side and cuts off again: more than the
// limiter's reach of 45 blocks back and 10 ahead.
inline constexpr int RAND = BLOCK * 64;
inline constexpr int HP_TAPS = 4097;
inline constexpr int HP_VORLAUF = (HP_TAPS - 1) / 2;
inline constexpr double HP_ECKE_HZ = 55.0;
inline constexpr double DECKE_ALLEIN = 0.999;
inline constexpr double DECKE_MISCHUNG = 0.891;

}  // namespace quorvel::sitzung_ton
