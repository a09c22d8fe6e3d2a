#include "platform/qt/qt_text_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>

#include "platform/backend.h"
#include "platform/run_kind.h"

namespace quorvel::platform::qt {
namespace {

// Runs `work` on the application's thread and returns its answer.
template <class T, class F>
std::optional<T> on_gui_thread(F work) {
  auto* app = QGuiApplication::instance();
  if (!app) return std::nullopt;
  if (QThread::currentThread() == app->thread()) return work();
  T answer{};
  const bool ran = QMetaObject::invokeMethod(
      app, [&] { answer = work(); }, Qt::BlockingQueuedConnection);
  if (!ran) return std::nullopt;
  return answer;
}

bool in_process_clipboard() {
  const QString name = QGuiApplication::platformName();
  return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

class QtTextClipboard final : public TextClipboard {
 public:
  Result<bool> write_text(const std::string& text) override {
    if (measurement_run() && !in_process_clipboard()) {
      return Result<bool>{false, ERROR_ACCESS_DENIED,
                          "test runs never write the machine's clipboard"};
    }
    const auto done = on_gui_thread<bool>([&] {
      QClipboard* clipboard = QGuiApplication::clipboard();
      if (!clipboard) return false;
      clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
      return true;
    });
    if (!done || !*done) return Result<bool>{false, ERROR_ACCESS_DENIED, "no clipboard"};
    return Result<bool>::success(true);
  }

  Result<std::string> read_text() override {
    const auto text = on_gui_thread<std::optional<std::string>>([]() -> std::optional<std::string> {
      QClipboard* clipboard = QGuiApplication::clipboard();
      if (!clipboard) return std::nullopt;
      return clipboard->text().toStdString();
    });
    if (!text || !*text) return Result<std::string>::failure(ERROR_ACCESS_DENIED, "no clipboard");
    return Result<std::string>::success(**text);
  }
};

}  // namespace

std::shared_ptr<TextClipboard> make_text_clipboard() { return std::make_shared<QtTextClipboard>(); }

bool install_backends() {
  if (!QGuiApplication::instance()) return false;
  register_real_text_clipboard(make_text_clipboard());
  return true;
}

}  // namespace quorvel::platform::qt
