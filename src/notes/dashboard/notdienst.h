#pragma once

#include "notes/sprachnotizen/ablage.h"
#include "notes/sprachnotizen/typen.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The notes list without the voice notes service: the service's note
// operations, under the same names and arguments, done straight on the note
// files through the notes storage, titles and priorities from the fixed
// text rules only. It cannot listen; its state is "aus" and its level 0.
namespace quorvel::notiz_dashboard {

using sprachnotizen::typen::Notiz;
using sprachnotizen::typen::NotizId;

class AblageNotdienst {
 public:
  static constexpr bool hoeren_verfuegbar = false;

  // The service's callbacks: only `bei_aenderung` is ever called, after each
  // successful change and on the caller's thread; the state never changes and
  // nothing is reported.
  struct Rueckrufe {
    std::function<void()> bei_aenderung;
    std::function<void(const std::string&)> bei_zustand;
    std::function<void(const std::string&, const std::string&)> bei_meldung;
  };

  // None: the default notes folder. Touches no file. `ablage` replaces the
  // folder store (tests).
  explicit AblageNotdienst(const std::optional<std::filesystem::path>& ordner = std::nullopt, Rueckrufe rueckrufe = {},
                           std::shared_ptr<sprachnotizen::ablage::Ablage> ablage = nullptr);

  const std::filesystem::path& ordner() const noexcept { return ordner_; }
  std::string zustand() const { return "aus"; }
  double pegel() const noexcept { return 0.0; }

  // Every note of the folder in dashboard order; none when it is missing.
  std::vector<Notiz> notizen();
  // Files the trimmed text as a new note (title and priority as stated in
  // it, else the rule title and level 2); none and nothing written for a
  // blank text.
  std::optional<NotizId> text_aufnehmen(const std::string& text, sprachnotizen::typen::Quelle quelle);
  std::optional<NotizId> text_aufnehmen(const std::string& text, std::string_view quelle);
  // Raises std::invalid_argument for a level outside 1..3, changing nothing.
  void prioritaet_setzen(const NotizId& id, long long p);
  void erledigt_setzen(const NotizId& id, bool ja);
  // The title with its words joined by single blanks; the id after the file
  // took the matching name. A blank title is refused, as the service does.
  NotizId umbenennen(const NotizId& id, const std::string& neuer_titel);
  void text_setzen(const NotizId& id, const std::string& text);
  // The note's name in the trash.
  NotizId loeschen(const NotizId& id);
  // The note's id in the folder, a new one when its old name was taken.
  NotizId wiederherstellen(const NotizId& korb_id);

  void zuhoeren(bool) noexcept {}
  void jetzt_aufnehmen() noexcept {}
  void aufnahme_beenden() noexcept {}
  void schliessen() noexcept {}

 private:
  void geaendert();

  std::filesystem::path ordner_;
  std::function<void()> aenderung_;
  std::shared_ptr<sprachnotizen::ablage::Ablage> ablage_;
};

}  // namespace quorvel::notiz_dashboard
