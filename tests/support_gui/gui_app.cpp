/*
 * Strong definition of MakeApplication that overrides the weak default with a QApplication.
 */
#include <QApplication>
#include <memory>

#include "support/test_app.h"

namespace vorlind::test {

std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv) {
  return std::make_unique<QApplication>(argc, argv);
}

}  // namespace vorlind::test
