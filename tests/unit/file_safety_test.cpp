// Putting a finished file in place: the core's rename over the system's step that refuses a taken
// name, on real files.
#include "core/files/file_safety.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "support/fakes.h"
#include "support/tree_listing.h"

namespace vorlind {
namespace {

using test::ReadFile;
using test::WriteFile;

// A system whose no-replace rename answers Answer without doing anything, as a file system that
// cannot refuse in one step (EINVAL, ENOSYS) or a refused rename (EACCES) would.
class AnsweringSystem : public test::FakeSystem {
 public:
  explicit AnsweringSystem(int answer) : answer_(answer) {}
  int RenameNoReplace(const QString&, const QString&) override { return answer_; }

 private:
  int answer_;
};

enum class Target { Free, File, DanglingLink };

struct Case {
  const char* Name;
  int Answer;  // -1: the real rename
  Target At;
  RenameResult::Status Expected;
};

TEST(RenameInPlace, NeverReplacesATakenNameWhateverTheSystemCanDo) {
  const Case cases[] = {
      {"real, free name", -1, Target::Free, RenameResult::Status::Done},
      {"real, file at the name", -1, Target::File, RenameResult::Status::NameTaken},
      {"real, dangling link", -1, Target::DanglingLink, RenameResult::Status::NameTaken},
      {"cannot refuse (EINVAL), free", EINVAL, Target::Free, RenameResult::Status::Done},
      {"cannot refuse (EINVAL), file", EINVAL, Target::File, RenameResult::Status::NameTaken},
      {"cannot refuse (ENOSYS), link", ENOSYS, Target::DanglingLink,
       RenameResult::Status::NameTaken},
      {"refused (EACCES)", EACCES, Target::Free, RenameResult::Status::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QTemporaryDir dir;
    const QString from = dir.filePath(".work");
    const QString to = dir.filePath("song.mp3");
    ASSERT_TRUE(WriteFile(from, "new"));
    if (c.At == Target::File) {
      ASSERT_TRUE(WriteFile(to, "kept"));
    } else if (c.At == Target::DanglingLink) {
      ASSERT_TRUE(QFile::link(dir.filePath("gone"), to));
    }
    test::FakeSystem real;
    AnsweringSystem answering(c.Answer);
    SystemActions& system = c.Answer < 0 ? static_cast<SystemActions&>(real) : answering;

    const RenameResult result = RenameInPlace(system, from, to, /*replace=*/false);

    EXPECT_EQ(result.State, c.Expected);
    if (c.Expected == RenameResult::Status::Done) {
      EXPECT_FALSE(QFile::exists(from));
      EXPECT_EQ(ReadFile(to), "new");
      continue;
    }
    EXPECT_EQ(ReadFile(from), "new");  // the work file stays for the caller to use
    if (c.At == Target::File) {
      EXPECT_EQ(ReadFile(to), "kept");
    } else if (c.At == Target::DanglingLink) {
      EXPECT_EQ(QFile::symLinkTarget(to), dir.filePath("gone"));
      EXPECT_FALSE(QFile::exists(dir.filePath("gone")));
    }
    if (c.Expected == RenameResult::Status::Failed) {
      EXPECT_EQ(result.Reason, QString::fromLocal8Bit(std::strerror(EACCES)));
    }
  }
}

// Replacing asks nothing of the system's no-replace step: the entry itself is replaced, a link
// at the name included, never what it points to.
TEST(RenameInPlace, ReplaceTakesTheNameItselfWithoutTheSystemsStep) {
  QTemporaryDir dir;
  const QString from = dir.filePath(".work");
  const QString to = dir.filePath("song.mp3");
  const QString pointed = dir.filePath("elsewhere.mp3");
  ASSERT_TRUE(WriteFile(from, "new"));
  ASSERT_TRUE(WriteFile(pointed, "untouched"));
  ASSERT_TRUE(QFile::link(pointed, to));
  AnsweringSystem refusing(EACCES);

  EXPECT_TRUE(RenameInPlace(refusing, from, to, /*replace=*/true).Ok());

  EXPECT_FALSE(QFile::exists(from));
  EXPECT_TRUE(QFile::symLinkTarget(to).isEmpty());
  EXPECT_EQ(ReadFile(to), "new");
  EXPECT_EQ(ReadFile(pointed), "untouched");
}

}  // namespace
}  // namespace vorlind
