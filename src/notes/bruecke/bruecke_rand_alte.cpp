// The older notes app beside the dashboard: while it runs, listening stays
// off unless the user chooses otherwise; its end is learned from a watch,
// else by polling while a view is visible.
#include <algorithm>

#include "core/logging.h"
#include "notes/bruecke/arbeiter.h"
#include "notes/bruecke/konstanten.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "core/qt/zeitgeber.h"
#include "notes/sprachnotizen/alte_app.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using json = nlohmann::ordered_json;
using sprachnotizen::alte_app::Stand;

QVariantList pid_liste(const std::vector<int>& pids) {
  QVariantList l;
  for (int p : pids) l.push_back(p);
  return l;
}

std::vector<int> pids_von(const QVariant& v) {
  std::vector<int> pids;
  for (const QVariant& p : v.toList()) {
    bool ok = false;
    const int n = p.toInt(&ok);
    if (ok) pids.push_back(n);
  }
  return pids;
}

QVariantMap stand_map(const Stand& s) {
  return {{"laeuft", s.laeuft}, {"autostart", s.autostart}, {"pids", pid_liste(s.pids)}};
}

json alt_toast(const char* schluessel, const char* knopf, int symbol, const char* alte) {
  json t = {{"schluessel", schluessel}, {"werte", json::object()}, {"text", ""}, {"knopf", knopf}, {"symbol", symbol}};
  if (alte) t["alte"] = alte;
  return t;
}

}  // namespace

bool SprachnotizenBruecke::_alte_blockiert() const noexcept { return _alte_laeuft && !_alte_trotzdem; }

bool SprachnotizenBruecke::_alte_app_pruefen() noexcept {
  if (!_alte) return false;
  Stand s;
  try {
    s = _alte->pruefen();
  } catch (...) {
    s = Stand{};
  }
  _alte_setzen(s.laeuft, s.autostart, s.pids);
  return _alte_laeuft;
}

// The older app holds listening back: by a look taken now when none was
// taken yet, else by the last one, with a fresh one queued on the job worker.
bool SprachnotizenBruecke::_alte_haelt_auf() noexcept {
  if (!_alte) return false;
  // The process list is read on the job worker; only the very first
  // question, before any look at all, waits for one here.
  if (!_alte_gesehen) {
    _alte_app_pruefen();
  } else {
    _alte_app_takt();
  }
  return _alte_blockiert();
}

void SprachnotizenBruecke::_alte_setzen(bool laeuft, bool autostart,
                                        const std::optional<std::vector<int>>& pids) noexcept {
  try {
    _alte_gesehen = true;
    bool geaendert = laeuft != _alte_laeuft || autostart != _alte_autostart;
    _alte_laeuft = laeuft;
    _alte_autostart = autostart;
    if (pids) {
      _alte_pids = *pids;
      std::sort(_alte_pids.begin(), _alte_pids.end());
    }
    if (!laeuft) {
      _alte_pids.clear();
      if (_alte_trotzdem || _alte_fehlgeschlagen) {
        _alte_trotzdem = false;
        _alte_fehlgeschlagen = false;
        geaendert = true;
      }
    }
    if (geaendert) Q_EMIT alteAppChanged();
  } catch (...) {
  }
  _alte_wache_anpassen();
  _alte_uhr_anpassen();
}

void SprachnotizenBruecke::_alte_wache_anpassen() noexcept {
  try {
    const std::vector<int> gewollt = _alte_laeuft && !_zu ? _alte_pids : std::vector<int>{};
    if (_alte_wache && _alte_wache->pids() != gewollt) {
      std::shared_ptr<sprachnotizen::alte_app::Wache> alt(std::move(_alte_wache));
      // Stopped without waiting here; its thread is joined on the job worker
      // (or, once that is shut down, on the quit path).
      alt->stoppen(0.0);
      if (_pool && !_zu) _pool->submit([alt] {});
    }
    if (gewollt.empty() || _alte_wache || !_alte || _zu) return;
    const std::weak_ptr<Bote<SprachnotizenBruecke>> bote = _bote;
    try {
      _alte_wache = _alte->wache(gewollt, [bote] {
        if (auto b = bote.lock()) b->senden([](SprachnotizenBruecke& x) { Q_EMIT x._sig_alte_ende(QPrivateSignal()); });
      });
    } catch (...) {
      _alte_wache.reset();
    }
  } catch (...) {
  }
}

void SprachnotizenBruecke::_alte_uhr_anpassen() noexcept {
  try {
    if (!_alte_uhr) return;
    const bool noetig = !_alte_wache || _alte_wache->fertig();
    if (_alte_laeuft && noetig && _sichtbar > 0 && !_zu) {
      if (!_alte_uhr->aktiv()) _alte_uhr->start();
    } else {
      _alte_uhr->stop();
    }
  } catch (...) {
  }
}

void SprachnotizenBruecke::_alte_app_takt() noexcept {
  if (!_alte || _zu) return;
  try {
    const bool war = _alte_blockiert();
    const auto alte = _alte;
    _ausfuehren(QStringLiteral("alte_pruefen"), [alte, war] {
      QVariantMap m = stand_map(alte->pruefen());
      m.insert(QStringLiteral("war"), war);
      return QVariant(m);
    });
  } catch (...) {
  }
}

void SprachnotizenBruecke::alte_app_trotzdem() noexcept {
  if (!_alte || !_alte_laeuft || _alte_trotzdem) return;
  _alte_trotzdem = true;
  _alte_fehlgeschlagen = false;
  Q_EMIT alteAppChanged();
  _nach_alter_app_hoeren();
}

void SprachnotizenBruecke::_nach_alter_app_hoeren() noexcept {
  if (_zu || !_zuhoeren) return;
  try {
    if (!_dienst) aktivieren();
    const std::shared_ptr<NotizDienst> d = _dienst;
    if (!d || _notdienst) return;
    _hoeren_auftrag(QStringLiteral("zuhoeren"), [this, d] { return _an_dienst_hoeren(d, true); });
  } catch (...) {
  }
}

void SprachnotizenBruecke::alte_app_beenden() noexcept {
  if (!_alte || _alte_beendet_gerade) return;
  _alte_beendet_gerade = true;
  Q_EMIT alteAppChanged();
  const auto alte = _alte;
  _hoeren_auftrag(QStringLiteral("alte_app"), [alte] {
    alte->beenden();
    return QVariant(stand_map(alte->pruefen()));
  });
}

void SprachnotizenBruecke::alte_app_autostart_entfernen() noexcept {
  if (!_alte || !_alte_autostart) return;
  const auto alte = _alte;
  _ausfuehren(QStringLiteral("alte_autostart"), [alte] {
    alte->autostart_entfernen();
    return QVariant(QVariantMap{{"autostart", alte->autostart_da()}});
  });
}

void SprachnotizenBruecke::_alte_fertig(const QString& name, const QVariant& erg) noexcept {
  try {
    const QVariantMap m = erg.toMap();
    const bool fehler = m.contains(QStringLiteral("fehler"));
    const QVariant ok = m.value(QStringLiteral("ok"));
    const QVariantMap d = ok.typeId() == QMetaType::QVariantMap ? ok.toMap() : QVariantMap();
    const auto flag = [&](const char* k) { return d.value(QString::fromLatin1(k)).toBool(); };

    if (name == QLatin1String("alte_pruefen")) {
      if (fehler || _zu) return;
      const bool vorher = _alte_blockiert();
      _alte_setzen(flag("laeuft"), flag("autostart"), pids_von(d.value(QStringLiteral("pids"))));
      if (flag("war") && vorher && !_alte_laeuft) _nach_alter_app_hoeren();
    } else if (name == QLatin1String("alte_app")) {
      _alte_beendet_gerade = false;
      const bool vorher = _alte_blockiert();
      if (!fehler) {
        _alte_setzen(flag("laeuft"), flag("autostart"), pids_von(d.value(QStringLiteral("pids"))));
      } else {
        _alte_setzen(true, _alte_autostart);
      }
      if (_alte_laeuft) {
        _alte_fehlgeschlagen = true;
        Q_EMIT alteAppChanged();
        _toast_zeigen(alt_toast("nd.alt.nicht_beendet", _alte_trotzdem ? "" : "nd.alt.trotzdem", 2, "trotzdem"),
                      TOAST_RUECKGAENGIG_MS);
        return;
      }
      Q_EMIT alteAppChanged();
      _toast_zeigen(alt_toast("nd.alt.beendet", "", 0, nullptr), TOAST_GESPEICHERT_MS);
      if (vorher) _nach_alter_app_hoeren();
    } else if (name == QLatin1String("alte_autostart")) {
      if (!fehler) _alte_setzen(_alte_laeuft, flag("autostart"));
      if (fehler || flag("autostart")) {
        _toast_zeigen(alt_toast("nd.alt.autostart_fehler", "", 2, nullptr), TOAST_HINWEIS_MS);
      } else {
        _toast_zeigen(alt_toast("nd.alt.autostart_weg", "", 0, nullptr), TOAST_GESPEICHERT_MS);
      }
    }
  } catch (...) {
  }
}

}  // namespace quorvel::sprachnotizen_bruecke
