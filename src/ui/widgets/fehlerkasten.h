#pragma once

#include <QString>

#include <functional>
#include <string>

#include "ui/widgets/flachfenster.h"

class QLabel;
class QPushButton;

// The error box and the question box for moments outside the QML window, in
// the flat design. Nothing leaves the machine without a click on "send", and
// without a way of sending there is no send button at all.
namespace quorvel::ui::fehlerkasten {

QLabel* _label(const QString& text, const QString& rolle = {});

class FehlerKasten : public flachfenster::FlachesFenster {
  Q_OBJECT

 public:
  FehlerKasten(const std::string& titel, const std::string& text, const std::string& protokoll = {},
               const std::string& code = "A-105", std::function<bool()> senden = {}, QWidget* parent = nullptr);

  const std::string code;
  const std::string protokoll;
  QPushButton* knopf_senden = nullptr;
  QPushButton* knopf_ordner = nullptr;
  QPushButton* knopf_hilfe = nullptr;
  QPushButton* knopf_zu = nullptr;
  QLabel* status = nullptr;

 private:
  void bericht_senden();
  void oeffne_ordner() const;
  void oeffne_hilfe() const;

  std::function<bool()> senden_;
};

// Built, not shown; the caller runs exec().
FehlerKasten* bauen(const std::string& titel, const std::string& text, const std::string& protokoll = {},
                    const std::string& code = "A-105", std::function<bool()> senden = {}, QWidget* parent = nullptr);

class FrageKasten : public flachfenster::FlachesFenster {
  Q_OBJECT

 public:
  FrageKasten(const QString& titel, const QString& text, const QString& frage, const QString& ja, const QString& nein,
              QWidget* parent = nullptr);

  QPushButton* knopf_nein = nullptr;
  QPushButton* knopf_ja = nullptr;
};

// Modal; true only for the yes button.
bool frage(const QString& titel, const QString& text, const QString& frage_text, const QString& ja,
           const QString& nein);

}  // namespace quorvel::ui::fehlerkasten
