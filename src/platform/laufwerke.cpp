#include "platform/laufwerke.h"

#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/papierkorb.h"

namespace quorvel::platform::laufwerke {
namespace {

namespace fs = std::filesystem;

struct Sim {
  std::mutex m;
  std::condition_variable cv;
  std::optional<std::vector<SimLaufwerk>> laufwerke;
  bool losgelassen = false;
  std::map<std::string, int> abfragen;
};

Sim& sim() {
  // Deliberately never destroyed: a hanging query may still wait in it at exit.
  static auto* s = new Sim();
  return *s;
}

std::string text_von(char b) { return std::string(1, b) + ":"; }

// The octal escapes mountinfo writes for blanks and the like ("\040").
std::string entschluesselt(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 3)), nullptr, 8));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The "\xNN" escapes of /dev/disk/by-label names.
std::string label_entschluesselt(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

struct Einhaengung {
  Laufwerk laufwerk;
  std::string quelle;
};

std::optional<Einhaengung> zeile_lesen(std::string_view zeile) {
  // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
  std::istringstream in{std::string(zeile)};
  std::string id, eltern, geraet, wurzel, punkt, optionen, feld;
  if (!(in >> id >> eltern >> geraet >> wurzel >> punkt >> optionen)) return std::nullopt;
  while (in >> feld && feld != "-") {
  }
  std::string art, quelle;
  if (feld != "-" || !(in >> art >> quelle)) return std::nullopt;
  static const std::set<std::string> netz{"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs", "ceph", "glusterfs"};
  static const std::set<std::string> scheibe{"iso9660", "udf"};
  // A container's root is an overlay without a device; it is the fixed drive.
  static const std::set<std::string> ohne_geraet{"overlay", "zfs", "btrfs", "fuseblk"};
  if (!quelle.starts_with("/dev/") && !netz.count(art) && !ohne_geraet.count(art)) return std::nullopt;
  const std::string ort = entschluesselt(punkt);
  unsigned typ = DRIVE_FIXED;
  if (netz.count(art)) {
    typ = DRIVE_REMOTE;
  } else if (scheibe.count(art)) {
    typ = DRIVE_CDROM;
  } else if (ort.starts_with("/media/") || ort.starts_with("/run/media/")) {
    typ = DRIVE_REMOVABLE;
  }
  return Einhaengung{{ort, ort, typ}, entschluesselt(quelle)};
}

std::vector<Einhaengung> einhaengungen() {
  std::vector<Einhaengung> out;
  std::ifstream datei("/proc/self/mountinfo");
  std::set<std::string> gesehen;
  for (std::string zeile; std::getline(datei, zeile);) {
    auto e = zeile_lesen(zeile);
    if (e && gesehen.insert(e->laufwerk.wurzel).second) out.push_back(std::move(*e));
  }
  return out;
}

}  // namespace

std::optional<Laufwerk> aus_mountinfo(std::string_view zeile) {
  auto e = zeile_lesen(zeile);
  if (!e) return std::nullopt;
  return e->laufwerk;
}

std::vector<Laufwerk> auflisten() {
  {
    std::lock_guard l(sim().m);
    if (sim().laufwerke) {
      std::vector<Laufwerk> out;
      for (const auto& s : *sim().laufwerke) out.push_back({text_von(s.buchstabe), text_von(s.buchstabe) + "\\", s.typ});
      return out;
    }
  }
  std::vector<Laufwerk> out;
  for (auto& e : einhaengungen()) {
    // The kind of a local file system is the one the recycle bin judges by.
    if (e.laufwerk.typ == DRIVE_FIXED) e.laufwerk.typ = papierkorb::drive_type(e.laufwerk.wurzel);
    if (e.laufwerk.typ > DRIVE_NO_ROOT_DIR) out.push_back(std::move(e.laufwerk));
  }
  return out;
}

unsigned typ(std::string_view wurzel) {
  for (const auto& l : auflisten()) {
    if (l.wurzel == wurzel || l.text == wurzel || l.text + "\\" == wurzel) return l.typ;
  }
  return DRIVE_NO_ROOT_DIR;
}

std::optional<std::string> bezeichnung(std::string_view wurzel) {
  {
    std::unique_lock l(sim().m);
    if (sim().laufwerke) {
      for (const auto& s : *sim().laufwerke) {
        if (text_von(s.buchstabe) + "\\" != wurzel) continue;
        ++sim().abfragen[text_von(s.buchstabe)];
        if (s.haengt) sim().cv.wait(l, [] { return sim().losgelassen; });
        return s.name;
      }
      return std::nullopt;
    }
  }
  // The label is the by-label link that points at the mount's device; the
  // links live in /dev, so no medium is read.
  std::string quelle;
  for (const auto& e : einhaengungen()) {
    if (e.laufwerk.wurzel == wurzel) quelle = e.quelle;
  }
  if (quelle.empty()) return std::nullopt;
  std::error_code ec;
  const fs::path geraet = fs::weakly_canonical(quelle, ec);
  for (fs::directory_iterator it("/dev/disk/by-label", ec), ende; !ec && it != ende; it.increment(ec)) {
    std::error_code ec2;
    if (fs::weakly_canonical(it->path(), ec2) == geraet && !ec2) return label_entschluesselt(it->path().filename().string());
  }
  return std::string();
}

void simulieren(std::optional<std::vector<SimLaufwerk>> laufwerke) {
  std::lock_guard l(sim().m);
  sim().laufwerke = std::move(laufwerke);
  sim().losgelassen = false;
  sim().abfragen.clear();
}

void sim_loslassen() {
  std::lock_guard l(sim().m);
  sim().losgelassen = true;
  sim().cv.notify_all();
}

int sim_abfragen(std::string_view text) {
  std::lock_guard l(sim().m);
  const auto it = sim().abfragen.find(std::string(text));
  return it == sim().abfragen.end() ? 0 : it->second;
}

}  // namespace quorvel::platform::laufwerke
