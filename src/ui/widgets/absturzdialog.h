#pragma once

#include <nlohmann/json.hpp>

#include <QPointer>

#include <functional>
#include <string>

#include "ui/widgets/diagnose_versand.h"
#include "ui/widgets/flachfenster.h"

class QLabel;
class QPushButton;

// The box that opens when the previous run crashed: one sentence with the
// code, the help page, a report on request, close. Non-modal, so dictation
// goes on while it is open; nothing is sent without a click.
namespace quorvel::ui::absturzdialog {

class Absturzdialog : public flachfenster::FlachesFenster {
  Q_OBJECT

 public:
  explicit Absturzdialog(const nlohmann::ordered_json& ergebnis, DiagnoseVersandQuelle* backend = nullptr,
                         QWidget* parent = nullptr);

  static QLabel* _nebensatz(const QString& text);

  // The code shown, opened and sent: A-101 in a graphics driver is A-108.
  const std::string& code() const { return code_; }
  // The one-line report note, e.g. "[A-101] Qt6Core.dll offset=0x4f2 version=1.0.50".
  std::string bericht() const;

  void _oeffne_hilfe() const;
  void _versand_anzeigen();
  bool _senden();

  const nlohmann::ordered_json ergebnis;

 private:
  QPointer<DiagnoseVersandQuelle> backend_;
  std::string code_;
  std::string modul_;
  QPushButton* sendeknopf_ = nullptr;
  QLabel* sendestatus_ = nullptr;
};

Absturzdialog* bauen(const nlohmann::ordered_json& ergebnis, DiagnoseVersandQuelle* backend = nullptr,
                     QWidget* parent = nullptr);

// Whether any window may open after a crash in this process; the start
// registers its answer (none registered: no window).
void setze_erlaubnis(std::function<bool()> erlaubt);

// What the user can do about the code's crash, in the interface's language
// where the catalogue has it, else the code table's sentence.
std::string was_tun(const std::string& code);

// Shows the dialog and keeps it alive; none for an empty record, a refusal or
// a failure while building or showing.
Absturzdialog* zeige(const nlohmann::ordered_json& ergebnis, DiagnoseVersandQuelle* backend = nullptr,
                     QWidget* parent = nullptr, std::optional<bool> erlaubt = std::nullopt);

}  // namespace quorvel::ui::absturzdialog
