#include "ui/widgets/fehlerkasten.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <filesystem>

#include "core/fehlercodes.h"
#include "platform/shell_open.h"
#include "ui/widgets/i18n.h"

namespace quorvel::ui::fehlerkasten {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QVBoxLayout* spalte(QWidget* fenster) {
  auto* layout = new QVBoxLayout(fenster);
  layout->setContentsMargins(26, 22, 26, 22);
  layout->setSpacing(12);
  return layout;
}

QHBoxLayout* reihe() {
  auto* r = new QHBoxLayout;
  r->setSpacing(8);
  return r;
}

}  // namespace

QLabel* _label(const QString& text, const QString& rolle) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  if (!rolle.isEmpty()) l->setProperty("rolle", rolle);
  return l;
}

FehlerKasten::FehlerKasten(const std::string& titel, const std::string& text, const std::string& protokoll_,
                           const std::string& code_, std::function<bool()> senden, QWidget* parent)
    : FlachesFenster(parent), code(code_), protokoll(protokoll_), senden_(std::move(senden)) {
  setWindowTitle(q(titel));
  setAccessibleName(q(titel));
  setMinimumWidth(520);
  setMaximumWidth(640);
  QVBoxLayout* layout = spalte(this);
  QLabel* kopf = _label(q(titel), QStringLiteral("titel"));
  kopf->setAccessibleName(q(titel));
  layout->addWidget(kopf);
  QLabel* koerper = _label(q(text));
  koerper->setTextInteractionFlags(Qt::TextSelectableByMouse);
  koerper->setAccessibleName(q(text));
  layout->addWidget(koerper);

  QHBoxLayout* knoepfe = reihe();
  if (senden_) {
    knopf_senden = knopf(q(i18n::t("absturz.dialog.senden")), QStringLiteral("primary"));
    knopf_senden->setObjectName(QStringLiteral("fehlerKastenSenden"));
    connect(knopf_senden, &QPushButton::clicked, this, [this] { bericht_senden(); });
    knoepfe->addWidget(knopf_senden);
  }
  if (!protokoll.empty()) {
    knopf_ordner = knopf(q(i18n::t("fehler.protokoll")));
    knopf_ordner->setObjectName(QStringLiteral("fehlerKastenOrdner"));
    connect(knopf_ordner, &QPushButton::clicked, this, [this] { oeffne_ordner(); });
    knoepfe->addWidget(knopf_ordner);
  }
  knopf_hilfe = knopf(q(i18n::t("absturz.dialog.hilfe")));
  knopf_hilfe->setObjectName(QStringLiteral("fehlerKastenHilfe"));
  connect(knopf_hilfe, &QPushButton::clicked, this, [this] { oeffne_hilfe(); });
  knoepfe->addWidget(knopf_hilfe);
  knoepfe->addStretch(1);
  knopf_zu = knopf(q(i18n::t("absturz.dialog.schliessen")));
  knopf_zu->setObjectName(QStringLiteral("fehlerKastenZu"));
  knopf_zu->setDefault(true);
  connect(knopf_zu, &QPushButton::clicked, this, &QDialog::accept);
  knoepfe->addWidget(knopf_zu);
  layout->addLayout(knoepfe);

  status = _label({}, QStringLiteral("klein"));
  status->setObjectName(QStringLiteral("fehlerKastenStatus"));
  status->hide();
  layout->addWidget(status);
}

void FehlerKasten::bericht_senden() {
  bool gesendet = false;
  try {
    gesendet = senden_();
  } catch (...) {
    gesendet = false;
  }
  if (gesendet) {
    knopf_senden->setEnabled(false);
    status->setProperty("rolle", QStringLiteral("klein"));
    status->setText(q(i18n::t("einstellungen.diagnose.gesendet")));
  } else {
    status->setProperty("rolle", QStringLiteral("fehler"));
    status->setText(q(i18n::t("konto.err.offline")));
  }
  // A changed property selects its rules only once the style is applied again.
  status->style()->unpolish(status);
  status->style()->polish(status);
  status->show();
}

void FehlerKasten::oeffne_ordner() const {
  try {
    std::filesystem::path ordner = std::filesystem::path(protokoll).parent_path();
    platform::shell_open(ordner.empty() ? protokoll : ordner.string());
  } catch (...) {  // NOLINT(bugprone-empty-catch): the box stays as it was
  }
}

void FehlerKasten::oeffne_hilfe() const {
  try {
    platform::shell_open(fehlercodes::hilfe_url(code));
  } catch (...) {  // NOLINT(bugprone-empty-catch): the box stays as it was
  }
}

FehlerKasten* bauen(const std::string& titel, const std::string& text, const std::string& protokoll,
                    const std::string& code, std::function<bool()> senden, QWidget* parent) {
  return new FehlerKasten(titel, text, protokoll, code, std::move(senden), parent);
}

FrageKasten::FrageKasten(const QString& titel, const QString& text, const QString& frage, const QString& ja,
                         const QString& nein, QWidget* parent)
    : FlachesFenster(parent) {
  setWindowTitle(titel);
  setAccessibleName(titel);
  setMinimumWidth(420);
  QVBoxLayout* layout = spalte(this);
  layout->addWidget(_label(titel, QStringLiteral("titel")));
  layout->addWidget(_label(text));
  if (!frage.isEmpty()) layout->addWidget(_label(frage));
  QHBoxLayout* knoepfe = reihe();
  knoepfe->addStretch(1);
  knopf_nein = knopf(nein);
  knopf_nein->setObjectName(QStringLiteral("frageKastenNein"));
  connect(knopf_nein, &QPushButton::clicked, this, &QDialog::reject);
  knoepfe->addWidget(knopf_nein);
  knopf_ja = knopf(ja, QStringLiteral("primary"));
  knopf_ja->setObjectName(QStringLiteral("frageKastenJa"));
  knopf_ja->setDefault(true);
  connect(knopf_ja, &QPushButton::clicked, this, &QDialog::accept);
  knoepfe->addWidget(knopf_ja);
  layout->addLayout(knoepfe);
}

bool frage(const QString& titel, const QString& text, const QString& frage_text, const QString& ja,
           const QString& nein) {
  FrageKasten kasten(titel, text, frage_text, ja, nein);
  return kasten.exec() == QDialog::Accepted;
}

}  // namespace quorvel::ui::fehlerkasten
