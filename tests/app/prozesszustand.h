#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <string>
#include <string_view>

#include "app_test_support.h"
#include "core/http_client.h"
#include "ui/widgets/i18n.h"

// State that belongs to the whole test process, not to one test: a test
// that changes it gives it back, however it ends, so the tests after it in
// the same binary meet what they would meet alone.
namespace quorvel::testing {

// The interface language for one test, and the one before it again when
// the test ends.
class Sprache {
 public:
  explicit Sprache(std::string_view sprache) : vorher_(ui::i18n::current()) { ui::i18n::set_language(sprache); }
  ~Sprache() { ui::i18n::set_language(vorher_); }
  Sprache(const Sprache&) = delete;
  Sprache& operator=(const Sprache&) = delete;

 private:
  std::string vorher_;
};

// The program's end as the application announces it (aboutToQuit): the
// quit hooks run. One of them cancels every HTTP transfer of the process
// from then on, as a program on its way out wants; the tests after this
// one still talk to their servers, so that is undone here.
inline bool programmende_melden() {
  const bool gemeldet = QMetaObject::invokeMethod(&widget_app(), "aboutToQuit", Qt::DirectConnection);
  http::beenden_zuruecknehmen();
  return gemeldet;
}

}  // namespace quorvel::testing
