#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <system_error>

// What rules need of a settings source, so that they work on the settings
// object as well as on a plain JSON object or a test's stand-in.
namespace quorvel::config {

// Anything that answers a key with its value or a given default.
class Quelle {
 public:
  virtual ~Quelle() = default;
  virtual nlohmann::ordered_json get(const std::string& key,
                                     const nlohmann::ordered_json& vorgabe) const = 0;
};

// A plain JSON object read as a source. The object must outlive it.
class ObjektQuelle : public Quelle {
 public:
  explicit ObjektQuelle(const nlohmann::ordered_json& objekt) : objekt_(objekt) {}
  nlohmann::ordered_json get(const std::string& key,
                             const nlohmann::ordered_json& vorgabe) const override;

 private:
  const nlohmann::ordered_json& objekt_;
};

// A source that can also be changed and persisted: the settings object.
class Einstellungen : public Quelle {
 public:
  virtual void set(const std::string& key, const nlohmann::ordered_json& value) = 0;
  // An empty code when the settings reached the disk, else why they did not.
  virtual std::error_code save() = 0;
};

// A setting's text: a missing, empty or false value reads as "", any other
// value as its text form.
std::string text_von(const Quelle& cfg, const std::string& key);
// The same with `vorgabe` for a value that reads as "".
std::string text_von(const Quelle& cfg, const std::string& key, const std::string& vorgabe);

}  // namespace quorvel::config
