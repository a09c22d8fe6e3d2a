#pragma once

#include "notes/sprachnotizen/ablage.h"
#include "notes/sprachnotizen/erkennung/erkennung.h"
#include "notes/sprachnotizen/titelgeber.h"
#include "notes/sprachnotizen/wav.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// From a recording or a transcript to exactly one outcome: a command or an
// edit on an existing note, a new note, or nothing. Qt-free.
namespace quorvel::sprachnotizen::auswerten {

using typen::NotizId;

struct Gespeichert {
  NotizId id;
  bool operator==(const Gespeichert&) const = default;
};
struct Befehl {
  std::string text;
  std::string titel;
  std::optional<NotizId> im_korb;
  std::optional<NotizId> id;
  bool operator==(const Befehl&) const = default;
};
struct NeuStattBearbeitet {
  NotizId id;
  std::string gesagt;
  bool operator==(const NeuStattBearbeitet&) const = default;
};
struct Leer {
  bool still = false;
  bool operator==(const Leer&) const = default;
};
using Ausgang = std::variant<Gespeichert, Befehl, NeuStattBearbeitet, Leer>;

// No track of a recording could be recognised; the recording stays saved.
class AuswertungFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program is quitting: not a failure of a track, so it is never
// collected as one.
class Abbruch : public std::exception {
 public:
  const char* what() const noexcept override { return "Abbruch"; }
};

inline constexpr double SICHER_AB = 0.85;
inline constexpr std::size_t SICHER_MIN_WOERTER = 3;

struct Kontext {
  titelgeber::Titelgeber& titelgeber;
  ablage::Ablage& ablage;
  std::filesystem::path ordner;
};

struct Optionen {
  std::optional<std::string> erstellt;  // set: catch-up, never changes a note
  bool drei_hoechste = false;
  bool befehle_erlaubt = true;
};

Ausgang wortlaut_auswerten(const std::string& text, typen::Quelle quelle, Kontext& k, const Optionen& o = {});

std::string befehl_entfernen(const std::string& text);
bool ohne_inhalt(const std::string& wortlaut);
std::vector<std::string> woerter(std::string_view text);

// Where the time of one recording went.
struct Zeiten {
  std::vector<double> erkennung_s;
  std::optional<std::size_t> uebersprungen;
  std::optional<double> ablegen_s;
};

struct Spur {
  std::string name;
  wav::Audio audio;
};

struct SprachnotizOptionen {
  std::string sprache = "de";
  std::optional<std::string> erstellt;
  bool drei_hoechste = false;
  Zeiten* zeiten = nullptr;
};

Ausgang sprachnotiz(const std::vector<Spur>& spuren, erkennung::Transkribierer& erkenner, Kontext& k,
                    const SprachnotizOptionen& o = {});

double plausibilitaet(std::string_view text);
bool sicher_genug(const erkennung::Erkennung& k);
std::optional<std::size_t> waehle(const std::vector<erkennung::Erkennung>& kandidaten);
std::optional<erkennung::Erkennung> beste(const std::vector<erkennung::Erkennung>& kandidaten);

}  // namespace quorvel::sprachnotizen::auswerten
