// pelrion-desktop: the proxy with its main window, tray icon and Qt dialogs. Started by the
// `pelrion` command when a display is available.
#include <memory>

#include <QApplication>

#include "app/gui_wiring.h"
#include "app/run_program.h"
#include "platform/qt/qt_dialogs.h"

namespace {

class DesktopFront : public pelrion::app::ProgramFront {
 public:
  bool headless() const override { return false; }
  void StartQt(int& argc, char** argv) override {
    qt_app_ = std::make_unique<QApplication>(argc, argv);
    dialogs_ = std::make_unique<pelrion::platform::QtDialogs>();
  }
  pelrion::platform::Dialogs& dialogs() override { return *dialogs_; }
  void Attach(pelrion::app::Application& app) override {
    gui_ = std::make_unique<pelrion::app::GuiProgram>(app);
  }
  void Started() override { gui_->Started(); }
  void Stopping() override { gui_->Stopping(); }
  void Finish() override { gui_->Finish(); }
  void Release() override { gui_.reset(); }

 private:
  // Destroyed in reverse order: the window, the dialogs, then Qt.
  std::unique_ptr<QApplication> qt_app_;
  std::unique_ptr<pelrion::platform::QtDialogs> dialogs_;
  std::unique_ptr<pelrion::app::GuiProgram> gui_;
};

}  // namespace

int main(int argc, char** argv) {
  DesktopFront front;
  return pelrion::app::RunProgram(argc, argv, front);
}
