#include "dictation/triggers/zuhoeren/anschluss/anschluss.h"

#include <QCoreApplication>

#include <map>

#include "dictation/guards/speech_guard/fremder_abschnitt.h"
#include "dictation/injection/injector/uebersetzung.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "dictation/triggers/zuhoeren/anschluss/empfang.h"
#include "platform/desktop_audio.h"

namespace quorvel::zuhoeren {
namespace {

class PcQuelle final : public Tonquelle {
 public:
  explicit PcQuelle(AufTon auf_ton) : audio_(std::move(auf_ton), true) {}
  void start() override { audio_.start(); }
  void stop() override { audio_.stop(); }

 private:
  platform::DesktopAudio audio_;
};

std::string sprache_von(Gastgeber& host) {
  try {
    const auto wert = host.einstellung("language", "de");
    if (wert.is_string() && !wert.get<std::string>().empty()) return wert.get<std::string>();
  } catch (...) {
  }
  return "de";
}

}  // namespace

void Gastgeber::zuhoeren_loesen() noexcept {
  // The core first: its destruction waits for the workers, which may still
  // report to the receiver.
  _zuhoeren.reset();
  _zuhoeren_empfang.reset();
}

std::shared_ptr<Zuhoeren> anschliessen(Gastgeber& host, dolmetscher::Erkennung erkenne,
                                       dolmetscher::Entschleifen entschleifen,
                                       std::shared_ptr<Zuhoeren> zuhoeren) {
  auto* hotkeys = host.hotkeys();
  if (hotkeys == nullptr) return nullptr;
  if (!zuhoeren) {
    auto quelle = std::make_shared<const dolmetscher::DolmetscherQuelle>(
        std::move(erkenne), std::move(entschleifen), [&host](double frist_s) { return host.erkennung_nebenbei(frist_s); },
        speech_guard::pruefe_fremden_abschnitt);
    zuhoeren = baue(
        host, [quelle](const Abschnitt& ton, const std::string& sprache) { return quelle->erkenne_abschnitt(ton, sprache); },
        _einfuegen_fuer(host));
  }
  auto empfang = _empfaenger(host, *zuhoeren);
  zuhoeren->setze_melde(empfang->melde_rueckruf());
  QObject::connect(hotkeys, &hotkeys::GlobalHotkeys::zusatz_gedrueckt, empfang.get(), &Empfang::gedrueckt);
  QObject::connect(hotkeys, &hotkeys::GlobalHotkeys::zusatz_losgelassen, empfang.get(), &Empfang::losgelassen);
  hotkeys->setze_zusatz(kuerzel([&host](const std::string& k, const nlohmann::ordered_json& v) {
    return host.einstellung(k, v);
  }));
  host._zuhoeren = zuhoeren;
  host._zuhoeren_empfang = std::move(empfang);
  if (auto* app = host.app()) {
    QObject::connect(app, &QCoreApplication::aboutToQuit, host._zuhoeren_empfang.get(),
                     [kern = zuhoeren.get()] { kern->abbrechen(); });
  }
  return zuhoeren;
}

void einstellungen_uebernehmen(Gastgeber& host, const nlohmann::ordered_json& data) {
  if (!data.is_object()) return;
  const bool betroffen = std::any_of(SCHLUESSEL.begin(), SCHLUESSEL.end(),
                                     [&](const auto& e) { return data.contains(e.second); });
  if (!betroffen) return;
  auto* hotkeys = host.hotkeys();
  if (hotkeys == nullptr) return;
  const auto roh = hotkeys->zusatz_roh();
  const std::map<std::string, std::string> alt(roh.begin(), roh.end());
  auto neu = kuerzel([&data](const std::string& k, const nlohmann::ordered_json& v) {
    auto it = data.find(k);
    return it == data.end() ? v : *it;
  });
  for (const auto& [name, schluessel] : SCHLUESSEL) {
    if (data.contains(schluessel)) continue;
    auto it = alt.find(name);
    neu[name] = it == alt.end() ? std::string() : it->second;
  }
  hotkeys->setze_zusatz(neu);
}

TonquellenFabrik pc_ton_quelle() {
  return [](AufTon auf_ton) -> std::unique_ptr<Tonquelle> { return std::make_unique<PcQuelle>(std::move(auf_ton)); };
}

std::shared_ptr<Zuhoeren> baue(Gastgeber& host, ErkenneAbschnitt erkenne_abschnitt, Einfuegen einfuegen,
                               Melde melde, TonquellenFabrik tonquelle) {
  if (!tonquelle) tonquelle = pc_ton_quelle();
  // The language is read for every section: a change applies from the next.
  auto erkenne = [&host, erkenne_abschnitt = std::move(erkenne_abschnitt)](const Abschnitt& ton) {
    return std::optional<std::string>(erkenne_abschnitt(ton, sprache_von(host)));
  };
  return std::make_shared<Zuhoeren>(std::move(tonquelle), std::move(erkenne), std::move(einfuegen), std::move(melde));
}

nlohmann::ordered_json kuerzel(const Lesen& get) {
  auto tabelle = nlohmann::ordered_json::object();
  for (const auto& [name, schluessel] : SCHLUESSEL) {
    std::string text;
    try {
      const auto wert = get(schluessel, "");
      if (wert.is_string()) text = wert.get<std::string>();
    } catch (...) {
    }
    tabelle[name] = text;
  }
  return tabelle;
}

bool _darf(const Gastgeber& host) { return host.ui_ready() && !host.paused(); }

void _hinweis(Gastgeber& host, const std::string& schluessel) {
  try {
    const std::string text = injector::t(schluessel);
    if (!text.empty() && text != schluessel) host.zeige_hinweis(text);
  } catch (...) {
  }
}

std::unique_ptr<Empfang> _empfaenger(Gastgeber& host, Zuhoeren& kern) { return std::make_unique<Empfang>(host, kern); }

}  // namespace quorvel::zuhoeren
