// pelrion-headless: the proxy without a window, on Qt's core event loop only; what a
// message box would show goes to standard error. Started by the `pelrion` command.
#include <memory>

#include <QCoreApplication>

#include "app/run_program.h"
#include "platform/dialogs.h"

namespace {

class HeadlessFront : public pelrion::app::ProgramFront {
 public:
  bool headless() const override { return true; }
  void StartQt(int& argc, char** argv) override {
    qt_app_ = std::make_unique<QCoreApplication>(argc, argv);
  }
  pelrion::platform::Dialogs& dialogs() override { return dialogs_; }

 private:
  std::unique_ptr<QCoreApplication> qt_app_;
  pelrion::platform::HeadlessDialogs dialogs_;
};

}  // namespace

int main(int argc, char** argv) {
  HeadlessFront front;
  return pelrion::app::RunProgram(argc, argv, front);
}
