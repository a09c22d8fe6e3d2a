#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// XML parts of Office packages: expat with namespaces into a flat tree of
// indices (element names expanded as "{namespace}local"), and one ZIP member
// read behind a size guard. No DOCTYPE is accepted, so no entity is ever
// expanded and nothing outside the package is fetched; the tree is one
// vector, so neither building nor freeing it recurses, however deep it nests.
namespace quorvel::konverter::dokumente {

class XmlFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The package has no member of that name.
class ZipEintragFehlt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Names point into their tree's table of names: a large part holds millions
// of elements with a handful of distinct names.
struct XmlElement {
  std::string_view name;
  std::vector<std::pair<std::string_view, std::string>> attribute;
  std::string text;  // the character data directly inside, joined
  std::int32_t eltern = -1;
  std::vector<std::int32_t> kinder;
};

class XmlBaum {
 public:
  XmlBaum() = default;
  XmlBaum(XmlBaum&&) = default;
  XmlBaum& operator=(XmlBaum&&) = default;
  XmlBaum(const XmlBaum&) = delete;
  XmlBaum& operator=(const XmlBaum&) = delete;

  std::vector<XmlElement> elemente;  // [0] is the root
  std::unordered_set<std::string> namen;  // node-based: the views stay valid when the tree moves

  const XmlElement& operator[](std::int32_t i) const { return elemente[static_cast<std::size_t>(i)]; }
  // The attribute of that expanded name, or `standard`.
  std::string attr(std::int32_t i, std::string_view name, std::string_view standard = {}) const;
  bool hat_attr(std::int32_t i, std::string_view name) const;
  // The first direct child of that name, or -1.
  std::int32_t kind(std::int32_t i, std::string_view name) const;
  // Every element of that name below `i` (not `i` itself), in document order.
  std::vector<std::int32_t> alle(std::int32_t i, std::string_view name) const;
};

// Raises XmlFehler for XML that is not well-formed or declares a DOCTYPE.
XmlBaum xml_parsen(std::string_view daten);

// An open ZIP archive (libzip), closed with the object.
class Zip {
 public:
  // Raises fehler::ZipUngueltig for no archive, a filesystem_error when the
  // file cannot be opened.
  explicit Zip(const std::filesystem::path& pfad);
  ~Zip();
  Zip(const Zip&) = delete;
  Zip& operator=(const Zip&) = delete;
  bool hat(const std::string& name) const;
  // The member's bytes, at most `hoechstens`: "K-ZU-GROSS" when its
  // directory entry says more or when more inflates; ZipEintragFehlt for a
  // missing member.
  std::string lesen(const std::string& name, std::uint64_t hoechstens) const;

 private:
  struct Roh;
  std::unique_ptr<Roh> z_;
};

// One member parsed as XML behind MAX_XML_BYTES.
XmlBaum _xml_aus_zip(const Zip& z, const std::string& name);

// A ZIP archive of deflated members in the order given, in memory.
std::string zip_bauen(const std::vector<std::pair<std::string, std::string>>& eintraege);

}  // namespace quorvel::konverter::dokumente
