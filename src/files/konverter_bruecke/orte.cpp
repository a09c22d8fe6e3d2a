// Where the folder picker and the file dialog start: known folders, drives
// and the folders the user lately took files from. The interface thread
// must never hang on a drive: labels come from a thread of their own.
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <set>
#include <thread>

#include "files/konverter_bruecke/konverter_bruecke.h"
#include "files/konverter_bruecke/tabellen.h"
#include "files/konverter_bruecke/zustand.h"
#include "platform/known_folders.h"
#include "platform/laufwerke.h"
#include "platform/path_shape.h"

namespace quorvel::konverter_bruecke {
namespace {

namespace fs = std::filesystem;
namespace lw = platform::laufwerke;

constexpr std::size_t MAX_ZULETZT = 6;
constexpr auto BEZEICHNUNG_WARTEN = std::chrono::milliseconds(300);

struct Bekannt {
  const char* schluessel;
  const char* xdg;
  const char* ersatz;
  const char* symbol;
};

constexpr Bekannt BEKANNTE[] = {
    {"desktop", "DESKTOP", "Desktop", "monitor"},    {"downloads", "DOWNLOAD", "Downloads", "download"},
    {"dokumente", "DOCUMENTS", "Documents", "file-text"}, {"bilder", "PICTURES", "Pictures", "image"},
    {"videos", "VIDEOS", "Videos", "film"},          {"musik", "MUSIC", "Music", "music"},
};

// The labels of the whole process, by drive text; none for a volume that
// could not be queried. Deliberately never destroyed: a label thread that
// still waits on a drive at exit writes into it.
struct Bezeichnungen {
  std::mutex m;
  std::condition_variable cv;
  std::map<std::string, std::optional<std::string>> namen;
  std::set<std::string> in_arbeit;  // asked, not answered yet
};

Bezeichnungen& bezeichnungen() {
  static auto* b = new Bezeichnungen();
  return *b;
}

void bezeichnungen_lesen(std::vector<std::string> texte, std::vector<std::string> wurzeln) {
  // Linux keeps 15 bytes of a thread's name.
  pthread_setname_np(pthread_self(), "konverter-laufw");
  for (std::size_t i = 0; i < texte.size(); ++i) {
    std::optional<std::string> name;
    try {
      name = lw::bezeichnung(wurzeln[i]);
    } catch (...) {
    }
    std::lock_guard l(bezeichnungen().m);
    bezeichnungen().namen[texte[i]] = std::move(name);
    bezeichnungen().in_arbeit.erase(texte[i]);
    bezeichnungen().cv.notify_all();
  }
}

std::string normalisiert(const std::string& p) {
  if (p.empty()) return ".";
  std::string n = fs::path(p).lexically_normal().string();
  while (n.size() > 1 && n.back() == '/') n.pop_back();
  return n.empty() ? "." : n;
}

std::string vergleich(const std::string& p) { return platform::vergleichsform(normalisiert(p)); }

std::string letzter_teil(const std::string& p) {
  const std::string n = fs::path(normalisiert(p)).filename().string();
  return n.empty() ? p : n;
}

bool ist_ordner(const std::string& p) {
  std::error_code ec;
  return fs::is_directory(p, ec) && !ec;
}

QVariantMap ort(const std::string& name, const std::string& pfad, const char* symbol, const char* art) {
  return {{"name", QString::fromStdString(name)},
          {"pfad", QString::fromStdString(pfad)},
          {"symbol", symbol},
          {"art", art}};
}

}  // namespace

bool ist_netz(const std::string& pfad) {
  if (pfad.starts_with("\\\\") || pfad.starts_with("//")) return true;
  try {
    if (pfad.size() >= 2 && pfad[1] == ':') return lw::typ(pfad.substr(0, 2) + "\\") == lw::DRIVE_REMOTE;
    if (pfad.empty() || pfad.front() != '/') return false;
    // The mount the path lies in is the longest mount point before it.
    std::size_t laenge = 0;
    unsigned typ = lw::DRIVE_UNKNOWN;
    for (const auto& l : lw::auflisten()) {
      const std::string& w = l.wurzel;
      const bool darin = pfad == w || (pfad.starts_with(w) && (w.back() == '/' || pfad[w.size()] == '/'));
      if (darin && w.size() >= laenge) {
        laenge = w.size();
        typ = l.typ;
      }
    }
    return typ == lw::DRIVE_REMOTE;
  } catch (...) {
    return false;
  }
}

QVariantList bekannte_ordner() {
  QVariantList out;
  for (const Bekannt& b : BEKANNTE) {
    auto p = platform::user_folder(b.xdg);
    if (!p || p->empty()) p = platform::home_folder() / b.ersatz;
    const std::string pfad = p->string();
    if (!ist_ordner(pfad)) continue;
    QVariantMap m = ort(letzter_teil(pfad), normalisiert(pfad), b.symbol, "ort");
    m["schluessel"] = b.schluessel;
    out.append(m);
  }
  return out;
}

QVariantList laufwerke() {
  QVariantList eintraege;
  std::vector<std::string> texte, wurzeln;
  try {
    for (const auto& l : lw::auflisten()) {
      if (l.typ <= lw::DRIVE_NO_ROOT_DIR) continue;
      const char* art = l.typ == lw::DRIVE_REMOVABLE ? "wechsel"
                        : l.typ == lw::DRIVE_REMOTE  ? "netz"
                        : l.typ == lw::DRIVE_CDROM   ? "cd"
                                                     : "fest";
      QVariantMap m = ort("", l.wurzel, l.typ == lw::DRIVE_REMOTE ? "cloud" : "hard-drive", "laufwerk");
      m["laufwerk"] = QString::fromStdString(l.text);
      m["laufwerkArt"] = art;
      eintraege.append(m);
      // Network and optical drives are never asked: the query can hang or
      // spin a disc up.
      if (l.typ == lw::DRIVE_FIXED || l.typ == lw::DRIVE_REMOVABLE || l.typ == lw::DRIVE_RAMDISK) {
        texte.push_back(l.text);
        wurzeln.push_back(l.wurzel);
      }
    }
  } catch (...) {
    log_fehler("Konverter: Laufwerke nicht gelesen", std::current_exception());
    return eintraege;
  }
  auto& b = bezeichnungen();
  {
    std::unique_lock l(b.m);
    // A drive still asked by an earlier call is not asked twice.
    std::vector<std::string> t, w;
    for (std::size_t i = 0; i < texte.size(); ++i) {
      if (b.in_arbeit.insert(texte[i]).second) {
        t.push_back(texte[i]);
        w.push_back(wurzeln[i]);
      }
    }
    if (!t.empty()) std::thread(bezeichnungen_lesen, std::move(t), std::move(w)).detach();
    b.cv.wait_for(l, BEZEICHNUNG_WARTEN, [&] {
      return std::none_of(texte.begin(), texte.end(), [&](const std::string& x) { return b.in_arbeit.count(x) > 0; });
    });
    QVariantList out;
    for (const QVariant& v : eintraege) {
      QVariantMap m = v.toMap();
      const auto it = b.namen.find(m["laufwerk"].toString().toStdString());
      if (it != b.namen.end()) {
        if (!it->second && m["laufwerkArt"] == "wechsel") continue;
        m["name"] = QString::fromStdString(it->second.value_or(""));
      }
      out.append(m);
    }
    return out;
  }
}

void bezeichnungen_vergessen() {
  std::lock_guard l(bezeichnungen().m);
  bezeichnungen().namen.clear();
}

std::vector<std::string> KonverterBruecke::zuletzt() const {
  const auto wert = cfg(std::string(tabellen::K_ZULETZT), nlohmann::ordered_json::array());
  std::vector<std::string> out;
  if (!wert.is_array()) return out;
  for (const auto& e : wert) {
    if (e.is_string() && !e.get<std::string>().empty() && out.size() < MAX_ZULETZT) out.push_back(e.get<std::string>());
  }
  return out;
}

QVariantList KonverterBruecke::schnellOrte() {
  QVariantList out = bekannte_ordner();
  out.append(laufwerke());
  std::set<std::string> da;
  for (const QVariant& v : out) da.insert(vergleich(v.toMap()["pfad"].toString().toStdString()));
  for (const std::string& p : zuletzt()) {
    if (!ist_netz(p) && !ist_ordner(p)) continue;
    if (da.count(vergleich(p))) continue;
    out.append(ort(letzter_teil(p), normalisiert(p), "history", "zuletzt"));
  }
  return out;
}

QString KonverterBruecke::startOrdner() {
  for (const std::string& p : zuletzt()) {
    if (!ist_netz(p) && ist_ordner(p)) return QString::fromStdString(normalisiert(p));
  }
  for (const QVariant& v : bekannte_ordner()) {
    if (v.toMap()["schluessel"] == "downloads") return v.toMap()["pfad"].toString();
  }
  return QString::fromStdString(platform::home_folder().string());
}

void KonverterBruecke::ordnerMerken(const QString& pfad) {
  const std::string p = normalisiert(pfad.toStdString());
  if (pfad.isEmpty() || p == "." || !ist_ordner(p)) return;
  nlohmann::ordered_json neu = nlohmann::ordered_json::array({p});
  const std::string form = vergleich(p);
  for (const std::string& alt : zuletzt()) {
    if (neu.size() < MAX_ZULETZT && vergleich(alt) != form) neu.push_back(alt);
  }
  cfg_set(std::string(tabellen::K_ZULETZT), neu);
}

}  // namespace quorvel::konverter_bruecke
