#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "phone/handy/annahme.h"
#include "phone/mailbox/base.h"

// Stand-ins for the receiver's acceptance chain and a scripted mailbox, for
// the tests of the parts that hand envelopes on.
namespace quorvel::testing {

class FakeAblage : public handy::empfang::Ablage {
 public:
  std::optional<nlohmann::ordered_json> finde(const std::string& notiz_id) const override {
    std::lock_guard l(m_);
    if (!ids_.contains(notiz_id)) return std::nullopt;
    return nlohmann::ordered_json{{"notiz_id", notiz_id}};
  }
  void lege(const std::string& notiz_id) {
    std::lock_guard l(m_);
    ids_.insert(notiz_id);
  }

 private:
  mutable std::mutex m_;
  std::set<std::string> ids_;
};

// Answers each note id with the code set for it (200 by default) and stores
// what it accepts, so the duplicate rule holds as in the real chain.
class FakeAnnahme : public handy::empfang::Annahme {
 public:
  const handy::empfang::Ablage& ablage() const override { return ablage_; }
  std::pair<int, nlohmann::ordered_json> nimm(std::string_view,
                                              const std::optional<handy::umschlag::Kopf>& kopf) override {
    std::lock_guard l(m_);
    const std::string id = kopf ? kopf->notiz_id : std::string();
    genommen.push_back(id);
    const auto it = codes.find(id);
    const int code = it == codes.end() ? 200 : it->second;
    if (code != 200) return {code, {{"fehler", "nein"}}};
    if (!kopf->ist_steuer()) ablage_.lege(id);
    return {200, {{"status", "angekommen"}, {"notiz_id", id}}};
  }
  FakeAblage& ablage_direkt() { return ablage_; }

  std::map<std::string, int> codes;
  std::vector<std::string> genommen;

 private:
  std::mutex m_;
  FakeAblage ablage_;
};

// A mailbox of files in memory that records every operation; `fehler`
// makes the named operation ("liste", "lade", "quittung", "loesche",
// "ordner") raise the given error once.
class FakeBriefkasten : public handy::briefkasten::Briefkasten {
 public:
  struct Datei {
    std::string name;
    std::string inhalt;
    std::optional<std::int64_t> groesse;
  };
  struct Zustand {
    std::mutex m;
    std::vector<Datei> dateien;
    std::vector<std::string> aufrufe;
    std::set<std::string> quittungen;
    bool ordner = true;
    std::map<std::string, std::deque<std::exception_ptr>> fehler;
  };
  explicit FakeBriefkasten(std::shared_ptr<Zustand> z) : z_(std::move(z)) {}

  std::vector<handy::briefkasten::Eintrag> liste_eingang() override {
    schritt("liste");
    std::lock_guard l(z_->m);
    std::vector<handy::briefkasten::Eintrag> out;
    for (const auto& d : z_->dateien) out.push_back({d.name, d.name, d.groesse});
    return out;
  }
  std::string lade(const handy::briefkasten::Eintrag& e, std::size_t max_bytes) override {
    schritt("lade " + e.name);
    std::lock_guard l(z_->m);
    for (const auto& d : z_->dateien) {
      if (d.name != e.ref) continue;
      if (d.inhalt.size() > max_bytes) throw handy::briefkasten::AntwortZuGross("Antwort zu gross");
      return d.inhalt;
    }
    throw handy::briefkasten::BriefkastenFehler("weg");
  }
  void loesche(const handy::briefkasten::Eintrag& e) override {
    schritt("loesche " + e.name);
    std::lock_guard l(z_->m);
    std::erase_if(z_->dateien, [&](const Datei& d) { return d.name == e.ref; });
  }
  void lege_quittung(const std::string& notiz_id) override {
    schritt("quittung " + notiz_id);
    std::lock_guard l(z_->m);
    z_->quittungen.insert(notiz_id);
  }
  bool pruefe_ordner() override {
    schritt("ordner");
    std::lock_guard l(z_->m);
    return z_->ordner;
  }

 private:
  void schritt(const std::string& was) {
    std::exception_ptr f;
    {
      std::lock_guard l(z_->m);
      z_->aufrufe.push_back(was);
      const std::string art = was.substr(0, was.find(' '));
      auto it = z_->fehler.find(art);
      if (it != z_->fehler.end() && !it->second.empty()) {
        f = it->second.front();
        it->second.pop_front();
      }
    }
    if (f) std::rethrow_exception(f);
  }
  std::shared_ptr<Zustand> z_;
};

}  // namespace quorvel::testing
