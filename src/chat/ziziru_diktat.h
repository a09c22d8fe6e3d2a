#pragma once

#include <QMetaType>
#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// The chat window's microphone bridge as far as its source sees it: the
// bridge knows only state, level and one error code; the source behind it
// records and recognises. The bridge itself comes with the chat window.
namespace quorvel::ui_qml::ziziru_diktat {

// Every code that may reach the bridge; never a sentence.
inline constexpr std::array<std::string_view, 5> FEHLERCODES{"kein_mikro", "belegt", "erkennung", "abgebrochen",
                                                             "nicht_bereit"};

class DiktatFehler : public std::runtime_error {
 public:
  // Raises std::invalid_argument for a code outside FEHLERCODES.
  explicit DiktatFehler(std::string_view code);
  const std::string& code() const noexcept { return code_; }

 private:
  std::string code_;
};

// One string: the text for `fertig`, a code of FEHLERCODES for `fehler`.
using Rueckruf = std::function<void(const std::string&)>;

// What the bridge calls, all on the interface thread; `fremd_aktiv` and
// `pegel` on its display tick while listening.
class Quelle {
 public:
  virtual ~Quelle() = default;
  // "" when a dictation may start, else "belegt" or "nicht_bereit".
  virtual std::string lage() const = 0;
  // A key dictation records, closes or recognises: the chat window gives way.
  virtual bool fremd_aktiv() const = 0;
  // Raises DiktatFehler.
  virtual void starte() = 0;
  // 0 to 1; raises DiktatFehler when the device has gone.
  virtual double pegel() const = 0;
  // Exactly one of the two is called per stop, or neither after an abort.
  virtual void stoppe(Rueckruf fertig, Rueckruf fehler) = 0;
  virtual void abbrechen() noexcept = 0;
  // Books the words of a delivered text; raises when they cannot be booked.
  virtual void zugestellt(long long woerter) = 0;
};

using QuellePtr = std::shared_ptr<Quelle>;

}  // namespace quorvel::ui_qml::ziziru_diktat

Q_DECLARE_METATYPE(quorvel::ui_qml::ziziru_diktat::QuellePtr)

namespace quorvel::ui_qml::ziziru_diktat {

// The bridge takes its source through this invokable, found by name: the
// chat window is built before the dictation controller.
inline constexpr const char* SETZE_QUELLE = "setze_quelle(quorvel::ui_qml::ziziru_diktat::QuellePtr)";

// What of the bridge the source's hook-up reaches.
class ZiziruDiktat : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // Unless closed: cancels what runs, binds `quelle` and tells the
  // interface.
  Q_INVOKABLE virtual void setze_quelle(quorvel::ui_qml::ziziru_diktat::QuellePtr quelle) = 0;
};

}  // namespace quorvel::ui_qml::ziziru_diktat
