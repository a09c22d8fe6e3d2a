#include "sessions/sitzung_kind/fabrik.h"

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "core/schreibsperre.h"
#include "sessions/sitzung_kind/start.h"

#include "sessions/sitzung/echte_quellen.h"

namespace quorvel::sitzung_kind {
namespace {

// Missing, null, "", 0 and false.
bool leer(const nlohmann::json& p, const char* k) {
  const auto it = p.find(k);
  if (it == p.end() || it->is_null()) return true;
  if (it->is_string()) return it->get_ref<const std::string&>().empty();
  if (it->is_boolean()) return !it->get<bool>();
  if (it->is_number()) return it->get<double>() == 0.0;
  return false;
}

std::string text(const nlohmann::json& p, const char* k) {
  if (leer(p, k)) return {};
  const auto& v = p.at(k);
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// A number, or decimal text of one.
double zahl(const nlohmann::json& p, const char* k) {
  const auto& v = p.at(k);
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    try {
      std::size_t n = 0;
      const double d = std::stod(v.get<std::string>(), &n);
      if (n == v.get_ref<const std::string&>().size() && std::isfinite(d)) return d;
    } catch (const std::exception&) {
    }
  }
  throw ParameterFehler(std::string(k) + " ist keine Zahl");
}

// A quiet tone delivered in real time, 0.1 s a block, for runs without devices.
class Nachbau : public sitzung::Quelle {
 public:
  Nachbau(std::function<void(std::span<const float>)> auf_ton, int kanaele)
      : auf_ton_(std::move(auf_ton)), kanaele_(kanaele) {}
  ~Nachbau() override { stop(); }
  void start() override {
    faden_ = std::jthread([this](std::stop_token halt) {
      auto um = std::chrono::steady_clock::now();
      std::vector<float> block(4800 * static_cast<std::size_t>(kanaele_));
      std::mutex m;
      std::condition_variable_any cv;
      while (!halt.stop_requested()) {
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = 0.05f * std::sin(0.05f * static_cast<float>(i));
        auf_ton_(block);
        um += std::chrono::milliseconds(100);
        std::unique_lock l(m);
        cv.wait_until(l, halt, um, [] { return false; });
      }
    });
  }
  void stop() override {
    if (faden_.joinable()) {
      faden_.request_stop();
      faden_.join();
    }
  }
  std::optional<bool> laeuft() const override { return true; }
  std::string geraet_name() const override { return "Nachbau"; }

 private:
  std::function<void(std::span<const float>)> auf_ton_;
  int kanaele_;
  std::jthread faden_;
};

sitzung::QuellenFabrik nachbau(int kanaele) {
  return [kanaele](std::function<void(std::span<const float>)> auf_ton, std::int64_t) {
    return std::unique_ptr<sitzung::Quelle>(std::make_unique<Nachbau>(std::move(auf_ton), kanaele));
  };
}

}  // namespace

sitzung::SitzungOptionen optionen(const nlohmann::json& p, const sitzung::SitzungOptionen& vorgabe) {
  sitzung::SitzungOptionen o = vorgabe;
  o.quelle = leer(p, "quelle") ? "beides" : text(p, "quelle");
  if (p.contains("mikro_device") && p["mikro_device"].is_number_integer()) o.mikro_device = p["mikro_device"].get<int>();
  o.mikro_name = text(p, "mikro_name");
  if (!leer(p, "ziel_ordner")) o.ziel_ordner = text(p, "ziel_ordner");
  o.qualitaet = text(p, "qualitaet");
  o.bildschirm = leer(p, "bildschirm") ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(p["bildschirm"]);
  if (!leer(p, "grenze_s")) o.grenze_s = zahl(p, "grenze_s");
  // Read now, so a value of the wrong kind fails the start, not the video.
  if (!leer(p, "bildschirm")) {
    if (!leer(p, "bildrate")) static_cast<void>(zahl(p, "bildrate"));
    if (!leer(p, "bildhoehe")) static_cast<void>(zahl(p, "bildhoehe"));
  }
  const char* ersatz = std::getenv(NACHBAU_ENV);
  if (ersatz && std::string(ersatz) == "stille" && schreibsperre::ist_scharf()) {
    if (!o.mikro_fabrik) o.mikro_fabrik = nachbau(1);
    if (!o.desktop_fabrik) o.desktop_fabrik = nachbau(2);
  }
  if (!o.desktop_fabrik && !leer(p, "ausgabe")) o.desktop_fabrik = sitzung::desktop_echt(text(p, "ausgabe"));
  return o;
}

std::unique_ptr<sitzung::Sitzung> neue_sitzung(const nlohmann::json& p, sitzung::Ereignis auf_ereignis,
                                               const sitzung::SitzungOptionen& vorgabe) {
  if (!p.is_object() || !p.contains("ordner") || !p["ordner"].is_string())
    throw ParameterFehler("ordner fehlt");
  if (!p.contains("owner") || !p["owner"].is_string()) throw ParameterFehler("owner fehlt");
  auto o = optionen(p, vorgabe);
  o.auf_ereignis = std::move(auf_ereignis);
  return std::make_unique<sitzung::Sitzung>(p["ordner"].get<std::string>(), p["owner"].get<std::string>(), std::move(o));
}

}  // namespace quorvel::sitzung_kind
