#pragma once

#include <QCoreApplication>
#include <memory>

namespace vorlind::test {
// A QCoreApplication, or a QApplication in test programs that link the GUI (they define
// VORLIND_TEST_WIDGETS through their own application factory).
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv);
}  // namespace vorlind::test
