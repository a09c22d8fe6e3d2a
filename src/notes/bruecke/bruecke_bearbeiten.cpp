// Typed and phone notes, editing, trash and undo. Every change shows in the
// list at once and goes to the service as one job on the job worker; the
// reload after its result brings the list back in line with the folder, so a
// refused change vanishes again.
#include <algorithm>

#include "notes/bruecke/notiz_satz.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "core/qt/zeitgeber.h"
#include "notes/dashboard/ordnung.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using nlohmann::ordered_json;

bool lesbar(const ordered_json& satz) {
  const auto it = satz.find("lesbar");
  return it == satz.end() || !it->is_boolean() || it->get<bool>();
}

QVariant id_oder_nichts(const std::optional<NotizId>& id) {
  return id ? QVariant(QString::fromStdString(*id)) : QVariant();
}

}  // namespace

const ordered_json* SprachnotizenBruecke::_satz(const std::string& nid) const noexcept {
  for (const auto& r : _liste) {
    const auto it = r.find("id");
    if (it != r.end() && it->is_string() && it->get_ref<const std::string&>() == nid) return &r;
  }
  return nullptr;
}

bool SprachnotizenBruecke::_aufnehmen(const QString& text, std::function<Quelle()> quelle_fn,
                                      const std::string& handy_id) noexcept {
  try {
    const std::string rein = text.trimmed().toStdString();
    if (rein.empty()) return false;
    if (!_dienst) aktivieren();
    if (!_dienst) return false;
    const QString wid = QStringLiteral("w%1").arg(++_wartend_n);
    _wartend.push_back({{"wid", wid.toStdString()}, {"text", rein}, {"handy", handy_id}});
    Q_EMIT wartendChanged();
    const std::shared_ptr<NotizDienst> d = _dienst;
    // The source is asked when the job runs, as the service's evaluation does.
    _ausfuehren(
        QStringLiteral("aufnehmen"),
        [d, rein, quelle_fn = std::move(quelle_fn)] { return id_oder_nichts(d->text_aufnehmen(rein, quelle_fn())); },
        wid);
    return true;
  } catch (...) {
    return false;
  }
}

bool SprachnotizenBruecke::schreiben(const QString& text) noexcept {
  return _aufnehmen(text, [] { return Quelle::GETIPPT; });
}

bool SprachnotizenBruecke::neu_getippt(const QString& text) noexcept { return schreiben(text); }

bool SprachnotizenBruecke::uebernehmen(const QString& text, const QString& handy_id) noexcept {
  try {
    const std::string id = handy_id.toStdString();
    if (!id.empty()) {
      // Taken over or on its way: a second takeover would file it twice.
      if (istUebernommen(handy_id)) return false;
      _uebernahme_laeuft.insert(id);
    }
    const bool ok = _aufnehmen(text, [] { return Quelle::HANDY; }, id);
    if (!ok && !id.empty()) _uebernahme_laeuft.erase(id);
    return ok;
  } catch (...) {
    return false;
  }
}

std::optional<ordered_json> SprachnotizenBruecke::_lokal(const std::string& nid, const ordered_json& felder) noexcept {
  try {
    auto* satz = const_cast<ordered_json*>(_satz(nid));
    if (!satz || !lesbar(*satz)) return std::nullopt;
    for (const auto& [k, v] : felder.items()) (*satz)[k] = v;
    ordered_json kopie = *satz;
    sortieren(_liste);
    Q_EMIT notizenChanged();
    return kopie;
  } catch (...) {
    return std::nullopt;
  }
}

void SprachnotizenBruecke::prioritaet_setzen(const QString& nid, int p) noexcept {
  try {
    if (!_dienst || p < 1 || p > 3) return;
    const std::string id = nid.toStdString();
    // An unreadable note keeps its level; a note the list does not know yet
    // may still be in the folder.
    if (!_lokal(id, {{"prio", p}}) && _satz(id)) return;
    const std::shared_ptr<NotizDienst> d = _dienst;
    _ausfuehren(QStringLiteral("prio"), [d, id, p] {
      d->prioritaet_setzen(id, p);
      return QVariant();
    });
  } catch (...) {
  }
}

void SprachnotizenBruecke::prio_anzeige_setzen(const QString& nid, int anzeige) noexcept {
  try {
    const auto drei = _einst_wert("prio_drei_hoechste", false);
    const auto stufe = notiz_dashboard::intern_prio(anzeige, drei.is_boolean() && drei.get<bool>());
    if (stufe) prioritaet_setzen(nid, static_cast<int>(*stufe));
  } catch (...) {
  }
}

void SprachnotizenBruecke::erledigt_setzen(const QString& nid, bool ja) noexcept {
  try {
    if (!_dienst) return;
    const std::string id = nid.toStdString();
    if (!_lokal(id, {{"erledigt", ja}}) && _satz(id)) return;
    const std::shared_ptr<NotizDienst> d = _dienst;
    _ausfuehren(QStringLiteral("erledigt"), [d, id, ja] {
      d->erledigt_setzen(id, ja);
      return QVariant();
    });
  } catch (...) {
  }
}

void SprachnotizenBruecke::titel_setzen(const QString& nid, const QString& titel) noexcept {
  try {
    const std::string sauber = titel.simplified().toStdString();
    if (!_dienst || sauber.empty()) return;
    const std::string id = nid.toStdString();
    if (const auto* satz = _satz(id); satz && satz->value("titel", std::string()) == sauber) return;
    // Even an unreadable note goes to the service, whose refusal then shows.
    _lokal(id, {{"titel", sauber}});
    const std::shared_ptr<NotizDienst> d = _dienst;
    _ausfuehren(
        QStringLiteral("titel"), [d, id, sauber] { return QVariant(QString::fromStdString(d->umbenennen(id, sauber))); },
        nid);
  } catch (...) {
  }
}

void SprachnotizenBruecke::text_setzen(const QString& nid, const QString& text) noexcept {
  try {
    if (!_dienst) return;
    const std::string id = nid.toStdString();
    const std::string t = text.toStdString();
    _lokal(id, {{"text", t}});
    const std::shared_ptr<NotizDienst> d = _dienst;
    _ausfuehren(QStringLiteral("text"), [d, id, t] {
      d->text_setzen(id, t);
      return QVariant();
    });
  } catch (...) {
  }
}

void SprachnotizenBruecke::text_aendern(const QString& nid, const QString& text) noexcept {
  try {
    const std::string id = nid.toStdString();
    const std::string t = text.toStdString();
    if (auto* satz = const_cast<ordered_json*>(_satz(id))) {
      if (!lesbar(*satz) || satz->value("text", std::string()) == t) return;
      // No signal: the editor being typed in must not be rebuilt.
      (*satz)["text"] = t;
    }
    const auto offen = std::find_if(_text_offen.begin(), _text_offen.end(), [&](const auto& e) { return e.first == id; });
    if (offen != _text_offen.end()) {
      offen->second = t;
    } else {
      _text_offen.emplace_back(id, t);
    }
    if (_text_uhr) _text_uhr->start();
  } catch (...) {
  }
}

void SprachnotizenBruecke::texte_speichern() noexcept {
  try {
    if (_text_uhr) _text_uhr->stop();
    // Texts typed while these are sent start the next round.
    const auto runde = std::exchange(_text_offen, {});
    for (const auto& [id, text] : runde) text_setzen(QString::fromStdString(id), QString::fromStdString(text));
  } catch (...) {
  }
}

void SprachnotizenBruecke::loeschen(const QString& nid) noexcept {
  try {
    if (!_dienst) return;
    const std::string id = nid.toStdString();
    std::string titel;
    if (const auto* satz = _satz(id)) {
      // An unreadable file is left where it is: it may be someone's data.
      if (!lesbar(*satz)) return;
      titel = satz->value("titel", std::string());
      _liste.erase(_liste.begin() + (satz - _liste.data()));
      Q_EMIT notizenChanged();
    }
    std::erase_if(_text_offen, [&](const auto& e) { return e.first == id; });
    const std::shared_ptr<NotizDienst> d = _dienst;
    _ausfuehren(
        QStringLiteral("loeschen"), [d, id] { return QVariant(QString::fromStdString(d->loeschen(id))); },
        QString::fromStdString(titel));
  } catch (...) {
  }
}

void SprachnotizenBruecke::papierkorb(const QString& nid) noexcept { loeschen(nid); }

void SprachnotizenBruecke::rueckgaengig() noexcept {
  try {
    const std::string korb = _korb_id;
    if (!_dienst || korb.empty()) return;
    // From here on a second undo of the same deletion finds nothing.
    _korb_id.clear();
    _korb_titel.clear();
    Q_EMIT korbChanged();
    if (const auto it = _toast.find("korb"); it != _toast.end() && *it == korb) toast_schliessen();
    const std::shared_ptr<NotizDienst> d = _dienst;
    _ausfuehren(QStringLiteral("zurueck"),
                [d, korb] { return QVariant(QString::fromStdString(d->wiederherstellen(korb))); });
  } catch (...) {
  }
}

void SprachnotizenBruecke::korb_vergessen() noexcept {
  if (_korb_id.empty()) return;
  _korb_id.clear();
  _korb_titel.clear();
  Q_EMIT korbChanged();
}

}  // namespace quorvel::sprachnotizen_bruecke
