#include "notes/cloud/verdrahtung.h"

#include "phone/abschrift/abschrift.h"
#include "phone/dienst/dienst.h"

#include <stdexcept>

namespace quorvel::sprachnotizen::notizen_cloud {

namespace fs = std::filesystem;

std::shared_ptr<handy::dienst::HandyDienst> handy_dienst(const HandyLieferant& backend) noexcept {
  try {
    return backend ? backend(false) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

ZugangFn zugang_von(HandyLieferant backend) {
  return [backend = std::move(backend)]() -> std::optional<std::pair<std::string, std::string>> {
    auto d = handy_dienst(backend);
    if (!d) return std::nullopt;
    return zugang_aus_handy(std::move(d))();
  };
}

AbschreibenFn abschreiben_von(HandyLieferant backend) {
  return [backend = std::move(backend)](const fs::path& pfad, std::stop_token halt) {
    // Held for the whole transcription, so the queue outlives it even when
    // the service is dropped meanwhile.
    const auto d = handy_dienst(backend);
    handy::abschrift::Abschrift* schlange = d ? d->abschrift() : nullptr;
    if (!schlange) throw std::runtime_error("keine Erkennung");
    const auto lauf =
        abschreiben_mit([schlange](std::span<const float> stueck) { return schlange->erkenne_nachrangig(stueck); });
    return lauf(pfad, std::move(halt));
  };
}

std::unique_ptr<CloudAbgleich> bauen(HandyLieferant backend, BauOptionen o) {
  if (o.daten.empty()) throw std::invalid_argument("Notizen-Cloud: kein Arbeitsordner");
  if (!o.ordner) throw std::invalid_argument("Notizen-Cloud: kein Notizordner");
  Haken h;
  h.zugang = zugang_von(backend);
  h.ordner = std::move(o.ordner);
  h.daten = std::move(o.daten);
  h.token = std::move(o.token);
  h.abschreiben = abschreiben_von(std::move(backend));
  h.drei_hoechste = o.drei_hoechste ? std::move(o.drei_hoechste) : [] { return false; };
  h.bei_aenderung = o.bei_aenderung ? std::move(o.bei_aenderung) : [] {};
  h.bei_zustand = o.bei_zustand ? std::move(o.bei_zustand) : [](const std::string&) {};
  h.url = std::move(o.url);
  h.anfrage = std::move(o.anfrage);
  h.takt_s = o.takt_s;
  h.uhr = std::move(o.uhr);
  return std::make_unique<CloudAbgleich>(std::move(h));
}

}  // namespace quorvel::sprachnotizen::notizen_cloud
