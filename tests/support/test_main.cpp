// The main of every test program: settings, lock files and the shutdown action all point at
// harmless places before any test runs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "support/test_app.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir sandbox;
  qputenv("XDG_CONFIG_HOME", (sandbox.path() + "/config").toUtf8());
  qputenv("XDG_RUNTIME_DIR", (sandbox.path() + "/runtime").toUtf8());
  // The trash and anything else kept under the home folder stay in the sandbox too.
  qputenv("XDG_DATA_HOME", (sandbox.path() + "/data").toUtf8());
  qputenv("HOME", (sandbox.path() + "/home").toUtf8());
  QDir().mkpath(sandbox.path() + "/home");
  QDir().mkpath(sandbox.path() + "/runtime");
  QFile::setPermissions(sandbox.path() + "/runtime",
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("VORLIND_SHUTDOWN_COMMAND", "true");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  auto app = vorlind::test::MakeApplication(argc, argv);
  return RUN_ALL_TESTS();
}
