/*
 * Records whether and how a variable was set, applies or removes the value, and restores it on
 * destruction.
 */
#include "support/scoped_env.h"

#include <QtGlobal>

namespace vorlind::test {

ScopedEnv::ScopedEnv(const char* name, const QByteArray* value) : name_(name) {
  // had_ tells an unset variable from one set to empty.
  had_ = qEnvironmentVariableIsSet(name);
  old_ = qgetenv(name);
  if (value)
    qputenv(name, *value);
  else
    qunsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    qputenv(name_, old_);
  else
    qunsetenv(name_);
}

}  // namespace vorlind::test
