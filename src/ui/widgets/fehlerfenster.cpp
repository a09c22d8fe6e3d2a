#include "ui/widgets/fehlerfenster.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "core/branding.h"
#include "core/config_appdata.h"
#include "core/logging.h"
#include "core/text/utf8_text.h"
#include "platform/self_restart.h"
#include "platform/shell_open.h"
#include "ui/widgets/fehlerkasten.h"
#include "ui/widgets/i18n.h"

namespace quorvel::ui::fehlerfenster {
namespace {

QString text_von(const char* key) { return QString::fromStdString(i18n::t(key, {{"app", branding::APP_NAME}})); }

}  // namespace

std::string kuerze(std::string_view text, std::size_t grenze) {
  std::string_view s = text::strip_utf8(text);
  if (text::utf8_length(s) <= grenze) return std::string(s);
  return std::string(text::strip_utf8(text::utf8_prefix(s, grenze))) + " ...";
}

Fehlerfenster::Fehlerfenster(const std::string& grund, QWidget* parent) : FlachesFenster(parent) {
  setWindowTitle(text_von("fehler.titel"));
  setMinimumWidth(520);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(26, 22, 26, 22);
  layout->setSpacing(12);
  layout->addWidget(fehlerkasten::_label(text_von("fehler.ueberschrift"), QStringLiteral("titel")));
  layout->addWidget(fehlerkasten::_label(text_von("fehler.text")));
  if (!grund.empty()) {
    auto* feld = new QTextEdit;
    feld->setObjectName(QStringLiteral("fehlerfensterGrund"));
    feld->setReadOnly(true);
    feld->setPlainText(QString::fromStdString(kuerze(grund)));
    // What a screen reader says of the field is the reason itself.
    feld->setAccessibleName(feld->toPlainText());
    feld->setFixedHeight(110);
    layout->addWidget(feld);
  }
  auto* reihe = new QHBoxLayout;
  reihe->setSpacing(8);
  QPushButton* ordner = knopf(text_von("fehler.protokoll"));
  ordner->setObjectName(QStringLiteral("fehlerfensterProtokoll"));
  connect(ordner, &QPushButton::clicked, this, [] {
    try {
      platform::shell_open(config::appdata_dir().string());
    } catch (...) {  // NOLINT(bugprone-empty-catch): the window stays open
    }
  });
  QPushButton* support = knopf(text_von("fehler.support"));
  support->setObjectName(QStringLiteral("fehlerfensterSupport"));
  connect(support, &QPushButton::clicked, this, [] {
    try {
      platform::shell_open("mailto:" + std::string(branding::SUPPORT_EMAIL));
    } catch (...) {  // NOLINT(bugprone-empty-catch): the window stays open
    }
  });
  QPushButton* neustart = knopf(text_von("fehler.neustart"), QStringLiteral("primary"));
  neustart->setObjectName(QStringLiteral("fehlerfensterNeustart"));
  neustart->setDefault(true);
  connect(neustart, &QPushButton::clicked, this, [this] {
    neustart_gewuenscht = true;
    accept();
  });
  QPushButton* beenden = knopf(text_von("fehler.beenden"));
  beenden->setObjectName(QStringLiteral("fehlerfensterBeenden"));
  connect(beenden, &QPushButton::clicked, this, &QDialog::reject);
  reihe->addWidget(ordner);
  reihe->addWidget(support);
  reihe->addStretch(1);
  reihe->addWidget(neustart);
  reihe->addWidget(beenden);
  layout->addLayout(reihe);
  // A minimum of our own keeps Qt from taking the layout's: the window could
  // then be narrower than its buttons (a small screen, the window manager)
  // and cut their labels. The row's need counts with the style applied.
  ensurePolished();
  setMinimumWidth(std::max(520, layout->totalMinimumSize().width()));
}

void starte_neu() {
  auto antwort = platform::start_self_again();
  // The system's text names the program's path; the log keeps the number.
  if (!antwort.ok()) logging::get("ui.fehlerfenster").warning("[ui.fehlerfenster] Neustart startet nicht: Fehler {}", antwort.last_error);
}

bool zeige(const std::string& grund) {
  Fehlerfenster fenster(grund);
  fenster.exec();
  if (!fenster.neustart_gewuenscht) return false;
  starte_neu();
  return true;
}

}  // namespace quorvel::ui::fehlerfenster
