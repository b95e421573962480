#pragma once

#include <QByteArray>

namespace vorlind::test {

// Sets (or, with nullptr, unsets) an environment variable for one scope and puts the old value
// back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  QByteArray old_;
};

}  // namespace vorlind::test
