#include "core/engine/priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "backends/system/process_priority.h"
#include "support/fakes.h"

namespace vorlind {
namespace {

using test::RecordingView;

// Nice value of a process or thread: field 19 of its stat line, counted after the command name.
int NiceOf(const QString& statPath) {
  QFile stat(statPath);
  if (!stat.open(QIODevice::ReadOnly)) return 1000;
  const QByteArray line = stat.readAll();
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  return fields.value(19 - 3).toInt();
}

int NiceOfPid(qint64 pid) { return NiceOf(QStringLiteral("/proc/%1/stat").arg(pid)); }

// Copies of /bin/sleep under chosen names, running until the test ends.
class Sleepers {
 public:
  ~Sleepers() {
    for (auto& process : processes_) {
      process->kill();
      process->waitForFinished();
    }
  }
  qint64 Start(const QString& name) {
    const QString path = dir_.filePath(name);
    if (!QFile::exists(path) && !QFile::copy(QStringLiteral("/bin/sleep"), path)) return -1;
    auto process = std::make_unique<QProcess>();
    process->start(path, {QStringLiteral("600")});
    if (!process->waitForStarted()) return -1;
    processes_.push_back(std::move(process));
    return processes_.back()->processId();
  }

 private:
  QTemporaryDir dir_;
  std::vector<std::unique_ptr<QProcess>> processes_;
};

// A name no other process on the machine carries.
QString UniqueName(const QString& stem) { return QStringLiteral("vp%1%2").arg(getpid()).arg(stem); }

// Runs body in a forked child and returns its exit code; the child never returns to the tests.
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

bool MayRaisePriority() {
  if (geteuid() == 0) return true;
  rlimit limit{};
  return getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur >= 30;
}

TEST(ProcessPriority, MatchKeyTrimsControlsAndBlanksAndUpperCases) {
  const struct {
    QString in;
    QString key;
  } cases[] = {
      {"lame", "LAME"},
      {"  Lame.exe \t", "LAME.EXE"},
      {QString(QChar(0)) + QChar(0x1f) + "faac" + QChar(0x20), "FAAC"},
      {QString::fromUtf8("straße"), QString::fromUtf8("STRASSE")},
      {"   ", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProcessPriority::MatchKey(c.in), c.key) << c.in.toStdString();
}

// Another program's process of the same name, as a second lame of another converter, is never
// touched: only the process id given, and only while it still carries the encoder's name.
TEST(ProcessPriority, ChangesOnlyTheGivenProcessWhenItsNameMatches) {
  Sleepers sleepers;
  const qint64 ours = sleepers.Start(UniqueName("lame"));
  const qint64 theirs = sleepers.Start(UniqueName("LAME"));
  ASSERT_GT(ours, 0);
  ASSERT_GT(theirs, 0);

  ProcessPriority control;
  const PriorityResult idle = control.SetProcessPriority(ours, "  " + UniqueName("Lame") + " ", 1);
  EXPECT_EQ(idle.State, PriorityResult::Status::Ok);
  EXPECT_EQ(NiceOfPid(ours), 19);
  EXPECT_EQ(NiceOfPid(theirs), 0);
  // A process id that another program has taken over since is not ours any more.
  EXPECT_EQ(control.SetProcessPriority(theirs, UniqueName("faac"), 1).State,
            PriorityResult::Status::NotFound);
  EXPECT_EQ(NiceOfPid(theirs), 0);

  if (!MayRaisePriority()) GTEST_SKIP() << "raising priority is not allowed here";
  for (const auto& [code, nice] : {std::pair{3, -10}, std::pair{2, 0}}) {
    EXPECT_EQ(control.SetProcessPriority(ours, UniqueName("lame"), code).State,
              PriorityResult::Status::Ok);
    EXPECT_EQ(NiceOfPid(ours), nice) << code;
  }
  EXPECT_EQ(NiceOfPid(theirs), 0);
}

TEST(ProcessPriority, AGoneProcessIsNotFoundAndShowsCannotFind) {
  ProcessPriority control;
  RecordingView view;
  view.WithIcons = true;
  const QString name = UniqueName("nothing.exe");
  for (const qint64 pid : {qint64{0}, qint64{1} << 40}) {
    view.Messages.clear();
    const PriorityResult result = ApplyProcessPriority(control, view, pid, name, 3);
    EXPECT_EQ(result.State, PriorityResult::Status::NotFound);
    EXPECT_EQ(view.Messages, QStringList{"Vorlind|Cannot find " + name + "|0"});
  }
}

TEST(ProcessPriority, RejectsUnknownCodes) {
  ProcessPriority control;
  const PriorityResult result = control.SetProcessPriority(getpid(), UniqueName("x"), 7);
  EXPECT_EQ(result.State, PriorityResult::Status::Failed);
  EXPECT_EQ(result.ErrorCode, EINVAL);
}

// A raise without the right is refused with errno and its text. The check runs in a child that
// has no right to raise (root gives its privileges up there) and targets the child itself.
TEST(ProcessPriority, RefusedRaiseFailsWithTheSystemError) {
  const int code = InChild([]() -> int {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 77;
    rlimit none{0, 0};
    if (setrlimit(RLIMIT_NICE, &none) != 0) return 77;
    const QString self = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).fileName();
    ProcessPriority control;
    const PriorityResult result = control.SetProcessPriority(getpid(), self, 3);
    if (result.State != PriorityResult::Status::Failed) return 1;
    if (result.ErrorCode != EACCES && result.ErrorCode != EPERM) return 2;
    return result.ErrorText == QString::fromLocal8Bit(strerror(result.ErrorCode)) ? 0 : 3;
  });
  if (code == 77) GTEST_SKIP() << "cannot give up the right to raise priority here";
  EXPECT_EQ(code, 0);
}

TEST(PriorityMessages, SystemErrorIsShownOncePerRunWhenAFlagIsGiven) {
  PriorityResult refused;
  refused.State = PriorityResult::Status::Failed;
  refused.ErrorCode = EACCES;
  refused.ErrorText = "Permission denied";
  const QString expected = QStringLiteral("Vorlind|System Error.  Code: %1.\nPermission denied|%2")
                               .arg(EACCES)
                               .arg(static_cast<int>(MessageIcon::Error));
  RecordingView once;
  once.WithIcons = true;
  bool shown = false;
  ReportPriorityFailure(once, refused, &shown);
  ReportPriorityFailure(once, refused, &shown);
  EXPECT_EQ(once.Messages, QStringList{expected});

  RecordingView every;
  every.WithIcons = true;
  ReportPriorityFailure(every, refused);
  ReportPriorityFailure(every, refused);
  PriorityResult fine;
  ReportPriorityFailure(every, fine);
  EXPECT_EQ(every.Messages, QStringList({expected, expected}));
}

TEST(PriorityMessages, FileNamePartIsTheTextAfterTheLastSeparator) {
  const struct {
    QString in;
    QString part;
  } cases[] = {{"lame", "lame"},          {"C:\\Tools\\lame.exe", "lame.exe"},
               {"/usr/bin/faac", "faac"}, {"d:lame.exe", "lame.exe"},
               {"a/b\\c:d", "d"},         {"dir/", ""}};
  for (const auto& c : cases) EXPECT_EQ(ExeFileNamePart(c.in), c.part) << c.in.toStdString();
}

// The slider: an empty encoder name means the program's own process; the encoder's process
// gets position + 1, matched by the file-name part of its name, and every refusal is shown.
TEST(PriorityMessages, SliderUsesOwnProcessOrTheEncoder) {
  test::FakeProcesses control;
  RecordingView view;
  view.WithIcons = true;
  ApplySliderPriority(control, view, 0, QString(), 0);
  ApplySliderPriority(control, view, 0, QString(), 2);
  ApplySliderPriority(control, view, 41, "/opt/vorlind/plugins/lame", 2);
  control.Result.State = PriorityResult::Status::NotFound;
  ApplySliderPriority(control, view, 42, "lame", 0);
  control.Result.State = PriorityResult::Status::Failed;
  control.Result.ErrorCode = 13;
  control.Result.ErrorText = "Permission denied";
  ApplySliderPriority(control, view, 43, "lame", 2);
  ApplySliderPriority(control, view, 43, "lame", 2);
  EXPECT_EQ(control.Calls,
            QStringList({"own=-1", "own=1", "lame=3", "lame=1", "lame=3", "lame=3"}));
  EXPECT_EQ(control.ProcessIds, QList<qint64>({41, 42, 43, 43}));
  const QString error = "Vorlind|System Error.  Code: 13.\nPermission denied|4";
  EXPECT_EQ(view.Messages, QStringList({"Vorlind|Cannot find lame|0", error, error}));
}

TEST(ProcessPriority, OwnPriorityReachesEveryThread) {
  // In a child, so that the test program keeps its own priority.
  const int code = InChild([]() -> int {
    std::atomic<long> tid{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
      tid = syscall(SYS_gettid);
      while (!stop) std::this_thread::yield();
    });
    while (tid == 0) std::this_thread::yield();
    ProcessPriority control;
    control.SetOwnPriority(-1);
    const int main = NiceOf(QStringLiteral("/proc/self/stat"));
    const int thread = NiceOf(QStringLiteral("/proc/self/task/%1/stat").arg(tid.load()));
    control.SetOwnPriority(5);  // ignored
    const int after = NiceOf(QStringLiteral("/proc/self/stat"));
    stop = true;
    worker.join();
    return (main == 19 ? 0 : 1) | (thread == 19 ? 0 : 2) | (after == 19 ? 0 : 4);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace vorlind
