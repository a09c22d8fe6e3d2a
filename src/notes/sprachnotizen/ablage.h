#pragma once

#include "notes/sprachnotizen/typen.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// What the evaluation needs of the note storage: the notes of the folder,
// guarded changes, the trash and new notes. The Markdown store behind it
// lives with the storage; tests use doubles of their own.
namespace quorvel::sprachnotizen::ablage {

using typen::Notiz;
using typen::NotizId;

// Every failure of the storage; its text is the message for the user.
class AblageFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The local time now (local_time's clock), whole seconds, with its UTC
// offset: "2026-11-12T21:30:00+01:00"; "+00:00" when the zone is unknown.
std::string jetzt_iso();

// A file's modification time in the same form; the epoch when its state
// cannot be read. Never raises for a file error.
std::string datei_zeit(const std::filesystem::path& pfad);

using Aenderung = std::function<void(Notiz&)>;

class Ablage {
 public:
  virtual ~Ablage() = default;
  // Every note file in dashboard order; a missing folder gives none.
  virtual std::vector<Notiz> lesen(const std::filesystem::path& ordner) = 0;
  // Re-reads the note, changes it, writes it back only if the file is still
  // as read; the change must not touch id or lesbar.
  virtual Notiz aendern(const std::filesystem::path& ordner, const NotizId& id, const Aenderung& aenderung) = 0;
  // As aendern, then renames the file to fit the title; the new id.
  virtual NotizId aendern_und_umbenennen(const std::filesystem::path& ordner, const NotizId& id,
                                         const Aenderung& aenderung) = 0;
  // Moves the note into the folder's trash; its name there.
  virtual NotizId in_papierkorb(const std::filesystem::path& ordner, const NotizId& id) = 0;
  // Back from the trash under its old name, else a free one; its id.
  virtual NotizId aus_papierkorb(const std::filesystem::path& ordner, const NotizId& im_korb) = 0;
  // One note, none when it is gone; a store that reads single files
  // overrides the whole-folder read.
  virtual std::optional<Notiz> lesen_einzeln(const std::filesystem::path& ordner, const NotizId& id) {
    for (auto& n : lesen(ordner)) {
      if (n.id == id) return std::move(n);
    }
    return std::nullopt;
  }
  // A fresh note without a file, created now.
  virtual Notiz neu(const std::string& titel, typen::Prioritaet prioritaet, typen::Quelle quelle,
                    const std::string& text) = 0;
  // A new file named after the title, never overwriting one; the new id.
  virtual NotizId speichern_neu(const std::filesystem::path& ordner, const Notiz& notiz) = 0;
};

}  // namespace quorvel::sprachnotizen::ablage
