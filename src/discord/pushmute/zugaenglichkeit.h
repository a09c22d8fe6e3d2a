#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "discord/pushmute/erkennung.h"

// A read-only look through the accessibility tree of Discord's open windows
// for six fixed words about key bindings. It never reports a binding as set
// up (single visible words prove nothing), and no other text of Discord's
// window leaves it. Qt-free.
namespace quorvel::discord::pushmute {

inline constexpr int MAX_ELEMENTE = 350;
inline constexpr int MAX_WARTESCHLANGE = 350;
extern const std::vector<std::string> WOERTER;

// One element of an accessibility tree: its name, and its children in order.
class Element {
 public:
  virtual ~Element() = default;
  virtual std::string name() const = 0;
  virtual std::vector<std::shared_ptr<const Element>> children() const = 0;
};

// Where the elements come from: the main window's element of a process,
// null when the process has no main window or it does not answer.
class Baumquelle {
 public:
  virtual ~Baumquelle() = default;
  virtual std::shared_ptr<const Element> main_window(int pid) = 0;
};

struct Zugangsbefund {
  bool available = false;
  std::vector<std::string> labels;
  bool configured = false;  // always false
};

// The words met in one window's tree, breadth first, at most MAX_ELEMENTE
// elements with at most MAX_WARTESCHLANGE waiting; each word once.
void woerter_im_baum(const Element& wurzel, std::vector<std::string>& labels);

// `quelle` null: this system offers no accessibility tree of other
// programs, which is the manual path (available false). Never raises.
Zugangsbefund accessible_setup(const std::function<ProcessMap()>& prozesse = {},
                               const std::shared_ptr<Baumquelle>& quelle = nullptr) noexcept;

}  // namespace quorvel::discord::pushmute
