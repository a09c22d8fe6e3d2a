#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "files/rechtsklick/menue_plan.h"

// Where the classic right-click cascade lives in the current user's classes,
// the record every writing or removing step reports with, the guard that
// keeps test runs off the real classes, and the fingerprint each extension
// entry carries so a later run can tell whether it would write the same.
namespace quorvel::rechtsklick::layout {

inline constexpr std::string_view VERB = "Quorvel.Umwandeln";
inline constexpr std::string_view MENUE = "Quorvel.Umwandeln.Menue";
inline constexpr std::string_view STANDARD_WURZEL = "Software\\Classes";
inline constexpr std::string_view ZWEIG = "SystemFileAssociations";
inline constexpr std::uint32_t TRENNER_DAVOR = 0x20;
inline constexpr std::string_view STAND_WERT = "QuorvelStand";

struct Befund {
  bool ok = true;
  int geschrieben = 0;
  int geloescht = 0;
  int fehler = 0;
  std::string grund;
  // "ok=True geschrieben=0 geloescht=0 fehler=0[ grund=...]"
  std::string zeile() const;
};

// Raised by `schutz`: a test run aimed at the user's real classes.
class EchteRegistrierungImTest : public std::runtime_error {
 public:
  EchteRegistrierungImTest();
};

bool ist_standard(std::string_view wurzel);
// wurzel\SystemFileAssociations\<endung>\shell\Quorvel.Umwandeln
std::string pfad(std::string_view wurzel, std::string_view endung);
// wurzel\Quorvel.Umwandeln.Menue[\<fmt>]
std::string menue_pfad(std::string_view wurzel, std::string_view fmt = {});
// Raises EchteRegistrierungImTest while a test runs and `wurzel` is the
// standard root (in any letter case).
void schutz(std::string_view wurzel);
bool im_test();
// Tells the shell that file associations changed, for the standard root
// only; never raises.
void melde_aenderung(std::string_view wurzel) noexcept;
// How often `melde_aenderung` reached the shell in this process.
std::uint64_t gemeldete_aenderungen() noexcept;

// The canonical one-line JSON of plan, program part, icon and title.
std::string fingerabdruck_text(const menue_plan::Plan& plan, std::string_view basis, std::string_view symbol,
                               std::string_view titel);
// 16 lower-case hex digits: the start of the SHA-1 of that text.
std::string fingerabdruck(const menue_plan::Plan& plan, std::string_view basis, std::string_view symbol,
                          std::string_view titel);

}  // namespace quorvel::rechtsklick::layout
