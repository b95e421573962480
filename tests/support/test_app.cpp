#include "support/test_app.h"

namespace vorlind::test {

// GUI test programs link their own factory (support_gui) instead of this file's.
__attribute__((weak)) std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv) {
  return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace vorlind::test
