#include "notes/sprachnotizen/ablage_ordner.h"

#include "core/file_ops.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace quorvel::sprachnotizen::ablage {

namespace fs = std::filesystem;

namespace {

constexpr int WIEDERHOLUNGEN = 20;
constexpr std::chrono::milliseconds SCHRITT{25};

std::mutex& zaehler_schloss() {
  static std::mutex m;
  return m;
}
unsigned long long zaehler = 0;  // guarded by zaehler_schloss

std::mutex& warten_schloss() {
  static std::mutex m;
  return m;
}
Warten& warten_seam() {
  static Warten w;
  return w;
}

void warten(std::chrono::nanoseconds dauer) {
  Warten w;
  {
    std::lock_guard lock(warten_schloss());
    w = warten_seam();
  }
  if (w) {
    w(dauer);
  } else {
    std::this_thread::sleep_for(dauer);
  }
}


bool endet_auf_md(std::string_view name) {
  return name.size() >= 3 && text::lower_ascii(name.substr(name.size() - 3)) == ".md";
}

bool ist_zugriff_verweigert(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

bool ist_datei(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool steht_etwas(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

std::string pfadtext(const fs::path& p) { return p.string(); }

// Removes the temporary file whatever way the operation ends.
class TempWeg {
 public:
  explicit TempWeg(fs::path p) : pfad_(std::move(p)) {}
  ~TempWeg() {
    try {
      sicher_entfernen(pfad_);
    } catch (...) {  // a refusal of the write lock must not end the process here
    }
  }
  TempWeg(const TempWeg&) = delete;
  TempWeg& operator=(const TempWeg&) = delete;

 private:
  fs::path pfad_;
};

std::string lies_fuer_aenderung(const fs::path& pfad) {
  std::string roh;
  if (auto ec = file_ops::read(pfad, roh)) throw io_fehler("Notiz nicht lesbar", pfad, ec);
  return roh;
}

}  // namespace

void setze_warten(Warten w) {
  std::lock_guard lock(warten_schloss());
  warten_seam() = std::move(w);
}

void id_pruefen(std::string_view id) {
  bool ungueltig = id.empty() || id.front() == '.';
  if (!ungueltig) {
    for (char32_t c : text::from_utf8(id)) {
      if (ist_steuerzeichen(c) || ist_verboten(c)) {
        ungueltig = true;
        break;
      }
    }
  }
  if (!ungueltig && !endet_auf_md(id)) ungueltig = true;
  if (ungueltig) throw AblageFehler("ungültige Notiz-Kennung: " + text::repr(id));
}

fs::path temp_pfad(const fs::path& ordner) {
  unsigned long long n = 0;
  {
    std::lock_guard lock(zaehler_schloss());
    n = zaehler++;
  }
  const auto jetzt = std::chrono::system_clock::now().time_since_epoch();
  const long long nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(jetzt).count() % 1000000000LL;
  return ordner / (".quorvel-" + std::to_string(::getpid()) + "-" + std::to_string(n) + "-" +
                   std::to_string(nanos < 0 ? -nanos : nanos) + ".tmp");
}

fs::path temp_schreiben(const fs::path& ordner, std::string_view inhalt) {
  const fs::path tmp = temp_pfad(ordner);
  bool angelegt = false;
  if (auto ec = file_ops::write_new(tmp, inhalt, true, angelegt)) {
    // Only a file this call made is removed: the name may belong to no one else.
    if (angelegt) sicher_entfernen(tmp);
    throw io_fehler("Schreiben fehlgeschlagen", tmp, ec);
  }
  return tmp;
}

void sicher_entfernen(const fs::path& pfad) { (void)file_ops::remove(pfad); }

AblageFehler io_fehler(std::string_view was, const fs::path& pfad, const std::error_code& ec) {
  return AblageFehler(std::string(was) + " (" + pfadtext(pfad) + "): " + file_ops::reason(ec));
}

std::error_code mit_wiederholung(const std::function<std::error_code()>& op) {
  for (int versuch = 0;; ++versuch) {
    const std::error_code ec = op();
    if (!ec || !ist_zugriff_verweigert(ec) || versuch >= WIEDERHOLUNGEN) return ec;
    warten(SCHRITT * (versuch + 1));
  }
}

bool ohne_ueberschreiben_anlegen(const fs::path& quelle, const fs::path& ziel, std::string_view inhalt) {
  const std::error_code link = file_ops::hard_link(quelle, ziel);
  if (!link) return true;
  if (link == std::errc::file_exists) return false;
  bool angelegt = false;
  const std::error_code ec = file_ops::write_new(ziel, inhalt, true, angelegt);
  if (!ec) return true;
  if (!angelegt) {
    if (ec == std::errc::file_exists) return false;
    throw io_fehler("Anlegen fehlgeschlagen", ziel, ec);
  }
  sicher_entfernen(ziel);
  throw io_fehler("Anlegen fehlgeschlagen", ziel, ec);
}

std::vector<Notiz> lesen(const fs::path& ordner) {
  std::vector<Notiz> notizen;
  std::vector<std::string> namen;
  {
    std::error_code ec;
    fs::directory_iterator it(ordner, ec);
    if (ec) return notizen;
    for (const fs::directory_iterator ende; it != ende; it.increment(ec)) {
      if (ec) return {};
      namen.push_back(it->path().filename().string());
    }
    if (ec) return {};
  }
  for (const auto& name : namen) {
    if (name.starts_with('.') || !endet_auf_md(name)) continue;
    const fs::path pfad = ordner / name;
    if (!ist_datei(pfad)) continue;
    const std::string zeit = datei_zeit(pfad);
    std::string roh;
    if (file_ops::read(pfad, roh)) {
      Notiz n = aus_text(name, "", zeit);
      n.lesbar = false;
      notizen.push_back(std::move(n));
      continue;
    }
    if (text::is_valid_utf8(roh)) {
      notizen.push_back(aus_text(name, roh, zeit));
      continue;
    }
    // Shown with replacement characters, never written back.
    Notiz n = aus_text(name, text::repair_utf8(roh), zeit);
    n.lesbar = false;
    notizen.push_back(std::move(n));
  }
  typen::dashboard_sortieren(notizen);
  return notizen;
}

NotizId speichern_neu(const fs::path& ordner, const Notiz& notiz) {
  if (auto ec = file_ops::create_directories(ordner)) throw io_fehler("Ordner nicht anlegbar", ordner, ec);
  const std::string stamm = dateiname_stamm(notiz.titel, stamm_grenze(ordner));
  const std::string inhalt = inhalt_bauen(notiz, {});
  const fs::path tmp = temp_schreiben(ordner, inhalt);
  TempWeg weg(tmp);
  for (int n = 1; n <= MAX_VERSUCHE; ++n) {
    const std::string name = kandidat(stamm, n);
    if (ohne_ueberschreiben_anlegen(tmp, ordner / name, inhalt)) return name;
  }
  throw AblageFehler("kein freier Dateiname für " + text::repr(stamm) + " in " + pfadtext(ordner));
}

void aktualisieren(const fs::path& ordner, const Notiz& notiz) { aktualisieren_gegen(ordner, notiz, std::nullopt); }

void aktualisieren_gegen(const fs::path& ordner, const Notiz& notiz, const std::optional<std::string>& erwartet) {
  if (!notiz.lesbar) throw AblageFehler(std::string(UNLESBAR));
  id_pruefen(notiz.id);
  const fs::path pfad = ordner / notiz.id;
  const std::string alt_roh = lies_fuer_aenderung(pfad);
  if (erwartet && *erwartet != alt_roh) throw AblageFehler(std::string(GEAENDERT));
  if (!text::is_valid_utf8(alt_roh)) {
    throw AblageFehler("Datei ist kein UTF-8, wird nicht überschrieben: " + pfadtext(pfad));
  }
  const auto zerlegt = zerlegen(alt_roh);
  if (!zerlegt) throw AblageFehler("Datei hat keinen gültigen Kopf mehr, wird nicht überschrieben: " + pfadtext(pfad));
  if (!zerlegt->kopf.titel || !zerlegt->kopf.prioritaet) {
    throw AblageFehler("Datei ist fremd oder beschädigt, wird nicht überschrieben: " + pfadtext(pfad));
  }
  const std::string inhalt = inhalt_bauen(notiz, zerlegt->kopf.extra);
  const fs::path tmp = temp_schreiben(ordner, inhalt);
  if (erwartet) {
    std::string jetzt;
    const bool gelesen = !file_ops::read(pfad, jetzt);
    if (!gelesen || jetzt != alt_roh) {
      sicher_entfernen(tmp);
      throw AblageFehler(std::string(GEAENDERT));
    }
  }
  if (auto ec = mit_wiederholung([&] { return file_ops::rename(tmp, pfad); })) {
    sicher_entfernen(tmp);
    throw io_fehler("Ersetzen fehlgeschlagen", pfad, ec);
  }
}

std::pair<Notiz, std::string> einzeln_lesen(const fs::path& ordner, const NotizId& id) {
  id_pruefen(id);
  const fs::path pfad = ordner / id;
  std::string roh;
  if (auto ec = file_ops::read(pfad, roh)) {
    if (ec == std::errc::no_such_file_or_directory) throw AblageFehler("Notiz nicht mehr da");
    throw io_fehler("Notiz nicht lesbar", pfad, ec);
  }
  if (!text::is_valid_utf8(roh)) throw AblageFehler("Datei ist kein UTF-8, wird nicht überschrieben: " + pfadtext(pfad));
  Notiz n = aus_text(id, roh, datei_zeit(pfad));
  if (!n.lesbar) throw AblageFehler(std::string(UNLESBAR));
  return {std::move(n), std::move(roh)};
}

std::optional<Notiz> lesen_einzeln(const fs::path& ordner, const NotizId& id) {
  try {
    return einzeln_lesen(ordner, id).first;
  } catch (const AblageFehler&) {
    return std::nullopt;
  }
}

Notiz aendern(const fs::path& ordner, const NotizId& id, const Aenderung& f) {
  auto [n, roh] = einzeln_lesen(ordner, id);
  f(n);
  n.id = id;
  n.lesbar = true;
  aktualisieren_gegen(ordner, n, roh);
  return n;
}

bool verschieben_ohne_ueberschreiben(const fs::path& quelle, const fs::path& ziel, std::string_view was_entfernen,
                                     std::string_view was_verschieben) {
  const std::error_code link = file_ops::hard_link(quelle, ziel);
  if (link == std::errc::file_exists) return false;
  if (link) {
    if (steht_etwas(ziel)) return false;
    if (auto ec = file_ops::rename_no_replace(quelle, ziel)) throw io_fehler(was_verschieben, ziel, ec);
    return true;
  }
  if (auto ec = file_ops::remove(quelle)) throw io_fehler(was_entfernen, quelle, ec);
  return true;
}

NotizId umbenennen_nach_titel(const fs::path& ordner, const Notiz& notiz) {
  const std::string stamm = dateiname_stamm(notiz.titel, stamm_grenze(ordner));
  if (passt_zum_stamm(ohne_md(notiz.id), stamm)) return notiz.id;
  for (int n = 1; n <= MAX_VERSUCHE; ++n) {
    const std::string name = kandidat(stamm, n);
    if (verschieben_ohne_ueberschreiben(ordner / notiz.id, ordner / name, "Altname nicht entfernt",
                                        "Umbenennen fehlgeschlagen")) {
      return name;
    }
  }
  throw AblageFehler("kein freier Dateiname für " + text::repr(stamm));
}

NotizId aendern_und_umbenennen(const fs::path& ordner, const NotizId& id, const Aenderung& f) {
  const Notiz n = aendern(ordner, id, f);
  return umbenennen_nach_titel(ordner, n);
}

NotizId aktualisieren_und_umbenennen(const fs::path& ordner, const Notiz& notiz) {
  aktualisieren(ordner, notiz);
  return umbenennen_nach_titel(ordner, notiz);
}

NotizId in_papierkorb(const fs::path& ordner, const NotizId& id) {
  id_pruefen(id);
  const fs::path quelle = ordner / id;
  if (!ist_datei(quelle)) throw AblageFehler("Notiz nicht gefunden: " + pfadtext(quelle));
  const fs::path korb = ordner / PAPIERKORB;
  if (auto ec = file_ops::create_directories(korb)) throw io_fehler("Papierkorb nicht anlegbar", korb, ec);
  const std::string stamm = ohne_md(id);
  for (int n = 1; n <= MAX_VERSUCHE; ++n) {
    const std::string name = korb_kandidat(stamm, n);
    if (verschieben_ohne_ueberschreiben(quelle, korb / name, "Original nicht entfernt", "Verschieben fehlgeschlagen")) {
      return name;
    }
  }
  throw AblageFehler("Papierkorb: kein freier Name");
}

NotizId aus_papierkorb(const fs::path& ordner, const NotizId& im_korb) {
  id_pruefen(im_korb);
  const fs::path quelle = ordner / PAPIERKORB / im_korb;
  if (!ist_datei(quelle)) throw AblageFehler("Nicht im Papierkorb: " + pfadtext(quelle));
  std::string stamm = ohne_md(im_korb);
  // Only the trash's own counter goes; a real " (2)" of a title stays.
  if (const auto marke = stamm.rfind(" ~"); marke != std::string::npos) {
    const std::string_view zaehler = std::string_view(stamm).substr(marke + 2);
    if (!zaehler.empty() && zaehler.find_first_not_of("0123456789") == std::string_view::npos) stamm.resize(marke);
  }
  for (int n = 1; n <= MAX_VERSUCHE; ++n) {
    const std::string name = kandidat(stamm, n);
    if (verschieben_ohne_ueberschreiben(quelle, ordner / name, "Papierkorb-Kopie nicht entfernt",
                                        "Zurückholen fehlgeschlagen")) {
      return name;
    }
  }
  throw AblageFehler("Zurückholen: kein freier Name");
}

std::vector<Notiz> OrdnerAblage::lesen(const fs::path& ordner) { return ablage::lesen(ordner); }

Notiz OrdnerAblage::aendern(const fs::path& ordner, const NotizId& id, const Aenderung& aenderung) {
  return ablage::aendern(ordner, id, aenderung);
}

NotizId OrdnerAblage::aendern_und_umbenennen(const fs::path& ordner, const NotizId& id, const Aenderung& aenderung) {
  return ablage::aendern_und_umbenennen(ordner, id, aenderung);
}

NotizId OrdnerAblage::in_papierkorb(const fs::path& ordner, const NotizId& id) {
  return ablage::in_papierkorb(ordner, id);
}

NotizId OrdnerAblage::aus_papierkorb(const fs::path& ordner, const NotizId& im_korb) {
  return ablage::aus_papierkorb(ordner, im_korb);
}

std::optional<Notiz> OrdnerAblage::lesen_einzeln(const fs::path& ordner, const NotizId& id) {
  return ablage::lesen_einzeln(ordner, id);
}

Notiz OrdnerAblage::neu(const std::string& titel, typen::Prioritaet prioritaet, typen::Quelle quelle,
                        const std::string& text) {
  return ablage::neu(titel, prioritaet, quelle, text);
}

NotizId OrdnerAblage::speichern_neu(const fs::path& ordner, const Notiz& notiz) {
  return ablage::speichern_neu(ordner, notiz);
}

}  // namespace quorvel::sprachnotizen::ablage
