#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/eingaenge/formate.h"

// What the user copied, as local files for the converter: copied files (a
// list of file URLs) before WAV audio, which is written to a file of its own
// in this user's private temporary folder. Never changes the clipboard nor
// any copied file. No Qt: it reads any object with the four operations below.
namespace quorvel::eingaenge::zwischenablage_dateien {

inline constexpr std::string_view TEMP_NAME = "Quorvel-Eingang";
inline constexpr double ALTER_S = 86400;
inline constexpr std::size_t MAX_TON_BYTES = 536870912;

// The clipboard's content as the intake reads it; any operation may raise.
class Mime {
 public:
  virtual ~Mime() = default;
  virtual bool hasUrls() const = 0;
  virtual std::vector<formate::Eintrag> urls() const = 0;
  virtual std::vector<std::string> formats() const = 0;
  virtual std::string data(const std::string& format) const = 0;
};

struct Fund {
  // Audio whose file is still to be written (LiesOptionen::spaeter_schreiben).
  struct Schreiben {
    std::filesystem::path ziel;
    std::string bytes;
  };
  std::vector<std::string> pfade;
  std::vector<formate::Abgelehnt> abgelehnt;
  std::vector<std::string> temporaer;  // files this read created
  std::string hinweis_key;
  std::optional<Schreiben> schreiben;
  bool ok() const { return !pfade.empty(); }
};

struct LiesOptionen {
  std::filesystem::path ordner = {};     // empty: temp_ordner()
  std::function<double()> jetzt = {};    // seconds since the epoch, for the file name
  std::size_t max_ton_bytes = MAX_TON_BYTES;
  // The audio's file is named but not written: schreiben() does that later,
  // on a thread that may take its time over half a gigabyte.
  bool spaeter_schreiben = false;
};

// Never raises for missing, unusable or unwritable content (the hint key
// says why); a refusal of the write lock and errors of the sorter pass.
Fund lies(const Mime& mime, const LiesOptionen& opt = {});
// Writes the audio `lies` left to be written, created exclusively; what a
// failed write left is removed.
std::error_code schreiben(const Fund::Schreiben& s);
// Cheap: no disk, no extension, no data read.
bool hat_dateien(const Mime& mime);
// Deletes this program's own files older than `alter_s`: only regular files
// (links never) of this user with an own name. Never raises on file errors.
int aufraeumen(const std::filesystem::path& ordner = {}, double alter_s = ALTER_S,
               std::optional<double> jetzt = std::nullopt);
// This user's own folder in the system's temporary one, shared with the PC
// sound's running recording; not created here.
std::filesystem::path temp_ordner();
// Whether `name` is one the program itself puts into that folder.
bool ist_eigen(std::string_view name);

}  // namespace quorvel::eingaenge::zwischenablage_dateien
