#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dictation/triggers/zwischenablage/lesen.h"
#include "dictation/triggers/zwischenablage/rueckgabe.h"
#include "platform/clipboard_mime.h"

// The clipboard without Windows: the toolkit's MIME formats behind the same
// read and write interfaces, so the snapshot and its hand-back stay one path.
// Each MIME type gets a number of its own from the registered range, kept
// for the process, so a saved snapshot names its formats as Windows would.
namespace quorvel::zwischenablage {

inline constexpr std::uint32_t ERSTE_MIME_NUMMER = 0xC000;

class MimeAblage : public LeseSchnittstelle, public SchreibSchnittstelle {
 public:
  explicit MimeAblage(std::shared_ptr<platform::ClipboardMime> ablage);

  bool oeffnen() override;
  void schliessen() override;
  // Reads the whole content at once: sizes and bytes then come from one moment.
  std::vector<std::uint32_t> formate() override;
  std::string name(std::uint32_t fmt) override;
  std::optional<std::size_t> groesse(std::uint32_t fmt) override;
  std::optional<Bytes> inhalt(std::uint32_t fmt) override;
  bool zurueckschreiben(const std::vector<Eintrag>& eintraege) override;

 private:
  const Bytes* gelesen(std::uint32_t fmt) const;

  std::shared_ptr<platform::ClipboardMime> ablage_;
  std::optional<std::vector<Eintrag>> stand_;
};

// The MIME clipboard over the platform's text clipboard; null where that
// cannot hand out its formats.
std::shared_ptr<MimeAblage> mime_ablage();

}  // namespace quorvel::zwischenablage
