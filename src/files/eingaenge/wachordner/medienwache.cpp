#include "notes/sprachnotizen/ordnerwache.h"
#include "files/eingaenge/wachordner/wachordner.h"

// The voice notes' folder watch re-aimed at the media files: a new, growing,
// renamed or removed audio or video file wakes the watched folder; the text
// written beside a source does not.
namespace quorvel::eingaenge::wachordner {

namespace fs = std::filesystem;
namespace ow = sprachnotizen::ordnerwache;

namespace {

// The media signature in the watch's own summary form.
ow::Signatur als_signatur(const fs::path& ordner) {
  ow::Signatur s;
  for (const auto& [pfad, groesse, mtime] : medien_signatur(ordner)) {
    s.push_back({pfad, groesse < 0 ? std::nullopt : std::optional<std::string>(pfad), groesse, mtime});
  }
  return s;
}

class Medienwache : public Wache {
 public:
  Medienwache(const fs::path& ordner, std::function<void()> cb, ow::Optionen opt) : w_(ordner, std::move(cb), std::move(opt)) {}
  void starten() override { w_.starten(); }
  void stoppen() override { w_.stoppen(); }

 private:
  ow::Ordnerwache w_;
};

}  // namespace

WacheFabrik medienwache_fabrik(std::shared_ptr<platform::ordner_meldung::Backend> meldungen) {
  return [meldungen](const fs::path& ordner, std::function<void()> bei_aenderung) -> std::unique_ptr<Wache> {
    ow::Optionen opt;
    opt.ruhe_s = 0.5;
    opt.zusammenfassen = als_signatur;
    opt.meldungen = meldungen;
    return std::make_unique<Medienwache>(ordner, std::move(bei_aenderung), std::move(opt));
  };
}

std::unique_ptr<Wache> baue_medienwache(const fs::path& ordner, std::function<void()> bei_aenderung) {
  return medienwache_fabrik(platform::ordner_meldung::system_backend())(ordner, std::move(bei_aenderung));
}

}  // namespace quorvel::eingaenge::wachordner
