// The folder picker's listing: read on a thread of its own, which may hang
// on a sleeping network drive without the interface ever waiting for it.
#include <pthread.h>

#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/zufall.h"
#include "files/konverter_bruecke/konverter_bruecke.h"
#include "files/konverter_bruecke/tabellen.h"
#include "files/konverter_bruecke/zustand.h"
#include "platform/verzeichnis.h"

namespace quorvel::konverter_bruecke {
namespace {

namespace vz = platform::verzeichnis;
using platform::PathRules;

constexpr std::size_t MAX_LESEN = 100000;
constexpr std::size_t MAX_EINTRAEGE = 2000;
constexpr std::uint32_t VERSTECKT = vz::FILE_ATTRIBUTE_HIDDEN | vz::FILE_ATTRIBUTE_SYSTEM;

char trenner(PathRules r) { return r == PathRules::Windows ? '\\' : '/'; }

// The anchor of a full path: "C:\", "\\srv\share\", "/"; "" for none.
std::string anker(const std::string& p, PathRules r) {
  if (r == PathRules::Posix) return p.starts_with("/") ? "/" : "";
  if (p.size() >= 3 && p[1] == ':' && p[2] == '\\') return p.substr(0, 3);
  if (p.starts_with("\\\\")) {
    const auto server = p.find('\\', 2);
    if (server == std::string::npos) return "";
    const auto freigabe = p.find('\\', server + 1);
    return freigabe == std::string::npos ? p + "\\" : p.substr(0, freigabe + 1);
  }
  return "";
}

std::string eltern_von(const std::string& p, PathRules r) {
  const std::string a = anker(p, r);
  if (p == a || p + std::string(1, trenner(r)) == a) return "";
  const auto letzter = p.rfind(trenner(r));
  if (letzter == std::string::npos) return "";
  const std::string e = letzter + 1 <= a.size() ? a : p.substr(0, letzter);
  return e == p ? "" : e;
}

std::u32string gefaltet(const std::string& s) { return text::fold(text::from_utf8(s)); }

QVariantMap leer(const std::string& pfad, const std::string& eltern, const QVariantList& teile_liste) {
  return {{"pfad", QString::fromStdString(pfad)}, {"eltern", QString::fromStdString(eltern)},
          {"teile", teile_liste},                 {"eintraege", QVariantList()},
          {"fehler", QString()},                  {"fehlerCode", QString()},
          {"begrenzt", false},                    {"gesamt", 0}};
}

std::string endung(const std::string& name) {
  std::size_t start = 0;
  while (start < name.size() && name[start] == '.') ++start;
  const auto punkt = name.rfind('.');
  if (punkt == std::string::npos || punkt < start) return {};
  std::string e = name.substr(punkt);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

// One reader per path and filter at a time: a second request for a folder
// that is still being read waits for that read, and its answer goes to
// whichever request is the newest when it arrives.
struct Leser {
  std::mutex m;
  std::map<std::string, std::string> laufend;  // key to the request id to answer
};

Leser& leser() {
  static auto* l = new Leser();
  return *l;
}

}  // namespace

std::string datum_text(double sekunden) {
  if (!(sekunden >= 0) || sekunden > 253402300799.0) return {};
  const std::time_t t = static_cast<std::time_t>(sekunden);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return {};
  char buf[32];
  return std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M", &tm) == 0 ? std::string() : std::string(buf);
}

QVariantList teile(const std::string& pfad, PathRules r) {
  const std::string a = anker(pfad, r);
  const char t = trenner(r);
  if (a.empty()) {
    const auto letzter = pfad.rfind(t);
    const std::string name = letzter == std::string::npos ? pfad : pfad.substr(letzter + 1);
    return {QVariantMap{{"name", QString::fromStdString(name.empty() ? pfad : name)}, {"pfad", QString::fromStdString(pfad)}}};
  }
  std::string kopf = a;
  while (!kopf.empty() && (kopf.back() == '\\' || kopf.back() == '/')) kopf.pop_back();
  QVariantList out{QVariantMap{{"name", QString::fromStdString(kopf.empty() ? a : kopf)}, {"pfad", QString::fromStdString(a)}}};
  std::string laufend = a;
  std::size_t i = a.size();
  while (i < pfad.size()) {
    std::size_t j = pfad.find(t, i);
    if (j == std::string::npos) j = pfad.size();
    const std::string teil = pfad.substr(i, j - i);
    if (!teil.empty()) {
      laufend = laufend.back() == t ? laufend + teil : laufend + t + teil;
      out.append(QVariantMap{{"name", QString::fromStdString(teil)}, {"pfad", QString::fromStdString(laufend)}});
    }
    i = j + 1;
  }
  return out;
}

QVariantMap ordner_lesen(const std::string& pfad, const std::string& filter_text, PathRules r) {
  const std::string voll = platform::volle_form(pfad, r);
  QVariantMap out = leer(voll, eltern_von(voll, r), teile(voll, r));
  std::string such = filter_text;
  while (!such.empty() && std::isspace(static_cast<unsigned char>(such.back()))) such.pop_back();
  while (!such.empty() && std::isspace(static_cast<unsigned char>(such.front()))) such.erase(such.begin());
  const std::u32string suche = gefaltet(such);
  const vz::Auflistung a = vz::lesen(voll, MAX_LESEN);
  if (a.fehler != 0) {
    const bool netz = ist_netz(voll);
    const auto setze = [&](const char* code, const char* satz) {
      out["fehlerCode"] = code;
      out["fehler"] = satz;
    };
    const unsigned f = a.fehler;
    const bool netzcode = f == vz::ERROR_BAD_NETPATH || f == vz::ERROR_NETNAME_DELETED || f == vz::ERROR_BAD_NET_NAME ||
                          f == vz::ERROR_NO_NET_OR_BAD_PATH || f == vz::ERROR_NO_NETWORK;
    if (f == vz::ERROR_ACCESS_DENIED) {
      setze("zugriff", "Auf diesen Ordner hast du keinen Zugriff.");
    } else if (f == vz::ERROR_FILE_NOT_FOUND || f == vz::ERROR_PATH_NOT_FOUND) {
      if (netz) {
        setze("netz", "Dieser Netzordner ist gerade nicht erreichbar.");
      } else {
        setze("fehlt", "Diesen Ordner gibt es nicht mehr.");
      }
    } else if (f == vz::ERROR_DIRECTORY) {
      setze("keinOrdner", "Das ist kein Ordner.");
    } else {
      // The log names the kind of failure, never the folder.
      log().info("Konverter: Ordner nicht lesbar ({}): {}", f, a.fehler_text);
      if (netzcode || netz) {
        setze("netz", "Dieser Netzordner ist gerade nicht erreichbar.");
      } else {
        setze("unbekannt", "Dieser Ordner lässt sich gerade nicht öffnen.");
      }
    }
    return out;
  }
  std::vector<const vz::Eintrag*> ordner, dateien;
  for (const auto& e : a.eintraege) {
    if (!e.daten || (e.attribute & VERSTECKT) != 0) continue;
    if (!suche.empty() && gefaltet(e.name).find(suche) == std::u32string::npos) continue;
    ((e.attribute & vz::FILE_ATTRIBUTE_DIRECTORY) != 0 ? ordner : dateien).push_back(&e);
  }
  // Each key is made once: folding every name anew in each comparison
  // costs more than the reading itself.
  const auto sortiert = [](std::vector<const vz::Eintrag*>& liste) {
    std::vector<std::pair<tabellen::NatuerlichSchluessel, const vz::Eintrag*>> k;
    k.reserve(liste.size());
    for (const auto* e : liste) k.emplace_back(tabellen::natuerlich(e->name), e);
    std::stable_sort(k.begin(), k.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (std::size_t i = 0; i < k.size(); ++i) liste[i] = k[i].second;
  };
  sortiert(ordner);
  sortiert(dateien);
  const std::size_t gesamt = ordner.size() + dateien.size();
  out["gesamt"] = static_cast<qint64>(gesamt);
  out["begrenzt"] = a.begrenzt || gesamt > MAX_EINTRAEGE;
  QVariantList eintraege;
  const std::string vorn = voll.back() == trenner(r) ? voll : voll + trenner(r);
  const auto eintrag = [&](const vz::Eintrag& e, bool ist_ordner) {
    const std::string typ = ist_ordner ? "ordner" : tabellen::endung_typ(endung(e.name));
    eintraege.append(QVariantMap{
        {"name", QString::fromStdString(e.name)},
        {"pfad", QString::fromStdString(vorn + e.name)},
        {"istOrdner", ist_ordner},
        {"typ", QString::fromStdString(typ.empty() ? "unbekannt" : typ)},
        {"groesseText", ist_ordner ? QString() : QString::fromStdString(tabellen::groesse_text(static_cast<double>(e.groesse)))},
        {"groesseBytes", ist_ordner ? qint64(0) : static_cast<qint64>(e.groesse)},
        {"geaendertText", QString::fromStdString(datum_text(e.geaendert))}});
  };
  for (const auto* e : ordner) {
    if (static_cast<std::size_t>(eintraege.size()) == MAX_EINTRAEGE) break;
    eintrag(*e, true);
  }
  for (const auto* e : dateien) {
    if (static_cast<std::size_t>(eintraege.size()) == MAX_EINTRAEGE) break;
    eintrag(*e, false);
  }
  out["eintraege"] = eintraege;
  return out;
}

QVariantMap KonverterBruecke::ordnerInhalt(const QString& pfad, const QString& filter) {
  const QString ziel = pfad.isEmpty() ? startOrdner() : pfad;
  return ordner_lesen(ziel.toStdString(), filter.toStdString());
}

QString KonverterBruecke::ordnerAnfordern(const QString& pfad, const QString& filter) {
  const std::string kennung = zufall::hex(6);
  const std::string ziel = (pfad.isEmpty() ? startOrdner() : pfad).toStdString();
  const std::string such = filter.toStdString();
  z_->ordner_kennung = kennung;
  const std::string schluessel =
      std::to_string(reinterpret_cast<std::uintptr_t>(z_->relais.get())) + '\n' + ziel + '\n' + such;
  {
    std::lock_guard l(leser().m);
    const bool laeuft = leser().laufend.count(schluessel) > 0;
    leser().laufend[schluessel] = kennung;
    if (laeuft) return QString::fromStdString(kennung);
  }
  std::thread([relais = z_->relais, ziel, such, schluessel] {
    pthread_setname_np(pthread_self(), "konverter-ordne");
    QVariantMap inhalt;
    try {
      inhalt = ordner_lesen(ziel, such);
    } catch (...) {
      log_fehler("Konverter: Ordner lesen", std::current_exception());
      inhalt = leer(ziel, "", teile(ziel));
      inhalt["fehlerCode"] = "unbekannt";
      inhalt["fehler"] = "Dieser Ordner lässt sich gerade nicht öffnen.";
    }
    std::string an;
    {
      std::lock_guard l(leser().m);
      an = leser().laufend[schluessel];
      leser().laufend.erase(schluessel);
    }
    std::lock_guard l(relais->m);
    if (KonverterBruecke* b = relais->ziel) {
      QMetaObject::invokeMethod(b, [b, an, inhalt] { b->ordner_melden(an, inhalt); }, Qt::QueuedConnection);
    }
  }).detach();
  return QString::fromStdString(kennung);
}

void KonverterBruecke::ordner_melden(const std::string& kennung, const QVariantMap& inhalt) {
  if (kennung != z_->ordner_kennung) return;
  Q_EMIT ordnerGeladen(QString::fromStdString(kennung), inhalt);
}

}  // namespace quorvel::konverter_bruecke
