#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "ai/ki_types.h"
#include "ai/qt/meine_ki.h"

// The user's AI choice as a test sets it, and a provider that answers from a
// script. The choice records every resolve it was asked for, so a test sees
// which source and model a feature used and that it never asked another.
namespace quorvel::testing {

// Answers the requests in order from a script (the last step repeats) and
// keeps each request. A step may answer, raise, or look at the cancel.
class SkriptAnbieter : public ki_types::Provider {
 public:
  using Schritt = std::function<ki_types::Reply(const ki_types::Request&, std::stop_token)>;

  explicit SkriptAnbieter(std::vector<Schritt> schritte = {}) : schritte_(std::move(schritte)) {}

  // A step that answers `text` as `modell`.
  static Schritt text(std::string text, std::string modell = "m1") {
    return [text = std::move(text), modell = std::move(modell)](const ki_types::Request&, std::stop_token) {
      return ki_types::Reply{text, modell};
    };
  }
  // A step that fails with the contract's `code`.
  static Schritt fehler(std::string code) {
    return [code = std::move(code)](const ki_types::Request&, std::stop_token) -> ki_types::Reply {
      throw ki_types::ProviderError(code);
    };
  }

  ki_types::Reply generate(const ki_types::Request& r, std::stop_token t,
                           const std::function<void(std::string_view)>&) override {
    Schritt s;
    {
      std::lock_guard l(m_);
      anfragen_.push_back(r);
      if (schritte_.empty()) throw ki_types::ProviderError("internal");
      s = schritte_[std::min(naechster_, schritte_.size() - 1)];
      ++naechster_;
    }
    return s(r, t);
  }

  std::vector<ki_types::Request> anfragen() const {
    std::lock_guard l(m_);
    return anfragen_;
  }

 private:
  mutable std::mutex m_;
  std::vector<Schritt> schritte_;
  std::size_t naechster_ = 0;
  std::vector<ki_types::Request> anfragen_;
};

class MeineKiAttrappe : public meine_ki::MeineKi {
 public:
  using Aufloesen = std::function<std::shared_ptr<ki_types::Provider>(
      const std::string& quelle, const std::string& modell, const std::string& konto, const std::string& tool)>;

  // What the page shows; change these on the test's (interface) thread.
  std::string zugang_ = "ok";
  std::string aktiv_ = "ollama";
  std::string name_ = "Lama";
  std::string modell_ = "m1";
  nlohmann::ordered_json values_ = nlohmann::ordered_json::object();
  nlohmann::ordered_json faehig_ = nlohmann::ordered_json::object();
  bool key_ = false;

  // Without a script of its own resolve answers `anbieter` ("model_missing"
  // when there is none, "auth" without an account). Set it before any run.
  std::shared_ptr<ki_types::Provider> anbieter;

  ~MeineKiAttrappe() override { tor_schliessen(); }

  void setze_aufloesen(Aufloesen f) {
    std::lock_guard l(m_);
    aufloesen_ = std::move(f);
  }
  // Changes the choice and announces it, as the page does.
  void aendere(const std::function<void(MeineKiAttrappe&)>& f) {
    f(*this);
    Q_EMIT changed();
  }
  // "source|model|account|tool" of every resolve, in order.
  std::vector<std::string> aufgeloest() const {
    std::lock_guard l(m_);
    return aufgeloest_;
  }

  std::string zugang() const override { return zugang_; }
  std::string aktiv() const override { return aktiv_; }
  std::string modell() const override { return modell_; }
  std::string aktiv_name() const override { return name_; }
  nlohmann::ordered_json values() const override { return values_; }
  bool has_key() const override { return key_; }
  nlohmann::ordered_json faehig() const override { return faehig_; }

  std::shared_ptr<ki_types::Provider> resolve(const std::string& quelle, const std::string& modell,
                                              const std::string& konto, const std::string& tool_id) override {
    Aufloesen f;
    std::optional<std::pair<std::string, std::string>> nur;
    {
      std::lock_guard l(m_);
      aufgeloest_.push_back(quelle + "|" + modell + "|" + konto + "|" + tool_id);
      f = aufloesen_;
      nur = nur_;
    }
    if (f) return f(quelle, modell, konto, tool_id);
    if (konto.empty()) throw ki_types::ProviderError("auth");
    if (!anbieter || (nur && *nur != std::pair(quelle, modell))) throw ki_types::ProviderError("model_missing");
    return anbieter;
  }

  // From now on only this source and model can be made, as when the user
  // removed the one chosen before; a worker may resolve meanwhile.
  void nur_noch(std::string quelle, std::string modell) {
    std::lock_guard l(m_);
    nur_ = std::pair(std::move(quelle), std::move(modell));
  }

 private:
  mutable std::mutex m_;
  Aufloesen aufloesen_;
  std::optional<std::pair<std::string, std::string>> nur_;
  std::vector<std::string> aufgeloest_;
};

}  // namespace quorvel::testing
