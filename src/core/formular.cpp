#include "core/formular.h"

#include "core/zufall.h"

namespace quorvel::formular {

std::string neue_grenze() { return "----quorvel" + zufall::uuid4_hex(); }

Koerper bauen(const std::vector<std::pair<std::string, std::string>>& felder, const Datei& datei,
              const std::string& grenze) {
  Koerper k;
  k.inhalt.reserve(datei.inhalt.size() + 256 * (felder.size() + 1));
  for (const auto& [name, wert] : felder) {
    k.inhalt += "--" + grenze + "\r\n";
    k.inhalt += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    k.inhalt += wert + "\r\n";
  }
  k.inhalt += "--" + grenze + "\r\n";
  k.inhalt += "Content-Disposition: form-data; name=\"";
  k.inhalt += datei.feld;
  k.inhalt += "\"; filename=\"";
  k.inhalt += datei.name;
  k.inhalt += "\"\r\nContent-Type: ";
  k.inhalt += datei.typ;
  k.inhalt += "\r\n\r\n";
  k.inhalt += datei.inhalt;
  k.inhalt += "\r\n--" + grenze + "--\r\n";
  k.typ = "multipart/form-data; boundary=" + grenze;
  return k;
}

}  // namespace quorvel::formular
