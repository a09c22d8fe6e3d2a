#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phone/handy/annahme.h"
#include "phone/handy/umschlag.h"

// The phone notes store: `notizen.json` with one entry per note and the
// received audio under `ton/`, both in the phone-notes folder, and nothing
// else writes either. Readers see one immutable snapshot of the list and never
// wait for a writer; audio goes to disk outside the list lock, so a 32 MiB
// note never holds up the list on the interface thread.
// Qt-free; may include core and phone/handy.
namespace quorvel::handy::ablage {

using Eintrag = nlohmann::ordered_json;

inline constexpr std::string_view NOTIZEN_DATEI = "notizen.json";
inline constexpr std::string_view TON_ORDNER = "ton";

inline constexpr std::string_view WARTET = "wartet_auf_abschrift";
inline constexpr std::string_view FERTIG = "fertig";
inline constexpr std::string_view FEHLER = "fehler";

// A note of a chat path: a voice message with its audio, or a text message.
struct FreieNotiz {
  std::string notiz_id{};  // ASCII letters, digits and "-"
  std::string quelle{};
  std::string quelle_name{};
  std::int64_t erstellt_ms = 0;
  std::int64_t dauer_ms = 0;
  std::string mime{};
  std::string endung{};  // looked at only with audio
  std::optional<std::string> audio{};
  std::string text{};  // used only without audio
};

class Ablage final : public empfang::Ablage {
 public:
  // Loads the list at once; a damaged file is set aside, never raised.
  // `jetzt_ms`: wall-clock milliseconds, the system clock unless a test
  // passes its own.
  explicit Ablage(const std::filesystem::path& basis, std::function<std::int64_t()> jetzt_ms = {});

  const std::filesystem::path& ordner() const { return ordner_; }
  const std::filesystem::path& ton() const { return ton_; }

  // Copies, in stored order.
  std::vector<Eintrag> liste() const;
  std::optional<Eintrag> finde(const std::string& notiz_id) const override;

  // Lays `felder` over the first entry of that id; none when there is none.
  std::optional<Eintrag> aktualisiere(const std::string& notiz_id, const Eintrag& felder);
  // Removes every entry of that id and its audio file, when that lies in
  // `ton/` (after resolving ".." and links); false when none was stored.
  bool loesche(const std::string& notiz_id);

  // An authenticated envelope's note: (entry, neu). The same id from the
  // same phone gives the stored entry and false; from another phone raises
  // UmschlagFormat. Write errors (std::system_error) pass on, with nothing
  // stored.
  std::pair<Eintrag, bool> lege_ab(const umschlag::Kopf& kopf, const std::string& geraet_name,
                                   std::string_view audio);
  // std::invalid_argument "Kennung oder Endung ungueltig" before anything is
  // written; a stored id gives that entry and false.
  std::pair<Eintrag, bool> lege_ab_frei(const FreieNotiz& notiz);

 private:
  using Liste = std::vector<Eintrag>;

  std::shared_ptr<const Liste> schnappschuss() const { return eintraege_.load(); }
  std::optional<Eintrag> suche(const Liste& liste, const std::string& notiz_id) const;
  // Holds the id against a second writer of the same note until freigeben;
  // the stored entry when it is there already (under schreib_).
  std::optional<Eintrag> reservieren(std::unique_lock<std::mutex>& lock, const std::string& notiz_id);
  void freigeben(const std::string& notiz_id);
  std::pair<Eintrag, bool> anhaengen(const std::string& notiz_id, Eintrag eintrag,
                                     const std::optional<std::filesystem::path>& audio_datei);
  void schreibe(const Liste& liste);  // under schreib_
  void beiseite_legen();              // under schreib_ or before sharing
  std::int64_t jetzt() const;

  std::filesystem::path ordner_;
  std::filesystem::path ton_;
  std::filesystem::path pfad_;
  std::function<std::int64_t()> jetzt_ms_;

  std::atomic<std::shared_ptr<const Liste>> eintraege_;
  // Every write of the list, in turn.
  std::mutex schreib_;
  std::condition_variable frei_;
  std::set<std::string> in_arbeit_;
  // A damaged list that could not be set aside yet: no list is written over it.
  bool kaputt_offen_ = false;
};

// A text field of an entry; empty when it is missing or no text.
std::string text_von(const Eintrag& eintrag, const char* schluessel);

// The list in its file form: indented by one blank, "," line ends, UTF-8
// unescaped, "[]" for none.
std::string als_text(const std::vector<Eintrag>& liste);

}  // namespace quorvel::handy::ablage
