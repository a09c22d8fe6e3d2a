#include "files/konverter/fehler.h"

#include <cxxabi.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <system_error>
#include <typeinfo>

namespace quorvel::konverter::fehler {
namespace {

struct Zeile {
  const char* code;
  const char* key;
  const char* deutsch;
};

constexpr Zeile SAETZE[] = {
    {"K-SPEICHER", "konv.m.speicher",
     "Dafür reicht der Arbeitsspeicher nicht. Schließe andere Programme oder versuche eine kleinere Datei."},
    {"K-DATEI-GESPERRT", "konv.m.gesperrt",
     "Diese Datei wird gerade von einem anderen Programm benutzt oder darf nicht gelesen werden. Schließe sie "
     "dort und versuche es noch einmal."},
    {"K-RECHTE", "konv.m.rechte", "In diesem Ordner darf nichts gespeichert werden. Wähle einen anderen Ordner."},
    {"K-DATEI-FEHLT", "konv.m.dateiFehlt", "Die Datei gibt es nicht mehr. Wurde sie verschoben oder gelöscht?"},
    {"K-PLATZ", "konv.m.platz", "Auf dem Laufwerk ist nicht genug Platz frei."},
    {"K-BILD-ZU-GROSS", "konv.m.bildZuGross", "Dieses Bild ist so riesig, dass es sich nicht sicher öffnen lässt."},
    {"K-DATEI-DEFEKT", "konv.m.defekt",
     "Die Datei ist beschädigt oder in einer Form, die Quorvel nicht lesen kann."},
    {"K-TEXT-DEFEKT", "konv.m.textDefekt", "Der Text in der Datei lässt sich nicht lesen."},
    {"K-UNBEKANNT", "konv.m.unbekannt", "Das Umwandeln hat nicht geklappt. Die Originaldatei ist unverändert."},
};

std::string typname(const std::type_info& typ) {
  int status = 0;
  char* lesbar = abi::__cxa_demangle(typ.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && lesbar ? lesbar : typ.name();
  std::free(lesbar);
  const auto ende = name.rfind("::");
  return ende == std::string::npos ? name : name.substr(ende + 2);
}

std::string kurzname(const std::exception& e) { return typname(typeid(e)); }

// A refused access to an existing file that is none of our part files means
// the source is held by another program; anything else means the folder.
bool betrifft_quelle(const std::filesystem::filesystem_error& e) noexcept {
  try {
    const auto& pfad = e.path1();
    if (pfad.empty()) return false;
    if (pfad.string().find(".konverter-teil") != std::string::npos) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(pfad, ec);
  } catch (...) {
    return false;
  }
}

KonverterFehler fehler(const char* code, std::string technisch, const std::exception_ptr& exc) {
  return KonverterFehler(satz_fuer(code), std::move(technisch), code, exc);
}

std::string systemursache(const std::exception& e, const std::error_code& ec) {
  return kurzname(e) + ": " + ec.category().name() + " " + std::to_string(ec.value()) + " " + ec.message();
}

KonverterFehler aus_system(const std::system_error& e, const std::exception_ptr& exc) {
  const std::error_code ec = e.code();
  const std::string ursache = systemursache(e, ec);
  const bool posix = ec.category() == std::generic_category() || ec.category() == std::system_category();
  const int nr = posix ? ec.value() : 0;
  if (nr == EACCES || nr == EPERM) {
    const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&e);
    return fehler(fs && betrifft_quelle(*fs) ? "K-DATEI-GESPERRT" : "K-RECHTE", ursache, exc);
  }
  if (nr == ENOENT) return fehler("K-DATEI-FEHLT", ursache, exc);
  if (nr == ENOSPC) return fehler("K-PLATZ", ursache, exc);
  if (nr == ENOMEM) return fehler("K-SPEICHER", ursache, exc);
  return fehler("K-UNBEKANNT", ursache, exc);
}

}  // namespace

T satz_fuer(const std::string& code) {
  for (const auto& z : SAETZE) {
    if (code == z.code) return T(z.key, z.deutsch);
  }
  return T(SAETZE[std::size(SAETZE) - 1].key, SAETZE[std::size(SAETZE) - 1].deutsch);
}

KonverterFehler aus_ausnahme(const std::exception_ptr& exc) {
  try {
    std::rethrow_exception(exc);
  } catch (const KonverterFehler& e) {
    return e;
  } catch (const std::bad_alloc& e) {
    return fehler("K-SPEICHER", kurzname(e) + ": ", exc);
  } catch (const std::system_error& e) {
    return aus_system(e, exc);
  } catch (const BildZuGross& e) {
    return fehler("K-BILD-ZU-GROSS", "BildZuGross: ", exc);
  } catch (const BildUnlesbar& e) {
    return fehler("K-DATEI-DEFEKT", "BildUnlesbar: ", exc);
  } catch (const FfmpegFehler& e) {
    return fehler("K-DATEI-DEFEKT", kurzname(e) + ": AVERROR " + std::to_string(e.averror), exc);
  } catch (const ZipUngueltig& e) {
    return fehler("K-DATEI-DEFEKT", "ZipUngueltig: " + std::to_string(e.zip_fehler), exc);
  } catch (const TextDefekt& e) {
    return fehler("K-TEXT-DEFEKT", "TextDefekt: ", exc);
  } catch (const NichtBereit& e) {
    return fehler("K-UNBEKANNT", "NichtBereit:" + e.code, exc);
  } catch (const std::exception& e) {
    return fehler("K-UNBEKANNT", kurzname(e) + ": ", exc);
  } catch (...) {
    return fehler("K-UNBEKANNT", "unbekannt: ", exc);
  }
}

}  // namespace quorvel::konverter::fehler
