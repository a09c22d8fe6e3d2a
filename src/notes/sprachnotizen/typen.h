#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The note record every part of the voice notes shares, and its dashboard
// order. Qt-free; src/notes/ may include core and platform only.
namespace quorvel::sprachnotizen::typen {

// Stored priority: 1 is the most important, whatever the user counts.
enum class Prioritaet { EINS = 1, ZWEI = 2, DREI = 3 };
inline constexpr Prioritaet PRIORITAET_STANDARD = Prioritaet::ZWEI;

int zahl(Prioritaet p);
// The number the user sees and says: mirrored when three counts highest.
int anzeige(Prioritaet p, bool drei_hoechste);
std::optional<Prioritaet> aus_anzeige(long long n, bool drei_hoechste);
std::optional<Prioritaet> aus_zahl(long long n);

enum class Status { OFFEN, ERLEDIGT };
std::string_view wert(Status s);

enum class Quelle { SPRACHE, GETIPPT, HANDY };
std::string_view wert(Quelle q);
// The source of a note header: trimmed and lower-cased; anything else is speech.
Quelle lesen(std::string_view wert);

// A note's file name in the notes folder, ".md" included; empty until stored.
using NotizId = std::string;

struct Notiz {
  NotizId id;
  std::string titel;
  Prioritaet prioritaet;
  Status status;
  Quelle quelle;
  std::string erstellt;  // ISO 8601 local time with offset, compared as text
  std::string text;
  bool lesbar = true;

  bool operator==(const Notiz&) const = default;
};

// −1 when a comes first, 1 when b does, 0 when neither.
int dashboard_ordnung(const Notiz& a, const Notiz& b);
void dashboard_sortieren(std::vector<Notiz>& notizen);

}  // namespace quorvel::sprachnotizen::typen
