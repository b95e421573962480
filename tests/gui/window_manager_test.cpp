// The built program under a real window manager: Xvfb with Openbox, which puts a frame with a
// title bar around the window. Ten starts, each closed with File > Exit, leave the window where
// it was; the About LAME dialog keeps its own title and is owned by the main window. Skipped
// where xvfb-run, openbox, xdotool or xprop are missing (scripts/setup test).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/fixtures.h"
#include "support/qt_print.h"

namespace vorlind::test {
namespace {

// Starts the program, waits for its window, records the frame's place that the window manager
// reports, and ends it with Ctrl+E (File > Exit, which saves the settings).
const char* const kSession = R"sh(
set -eu
openbox >/dev/null 2>&1 &
sleep 1
for start in $(seq "$STARTS"); do
  "$VORLIND" >/dev/null 2>&1 &
  pid=$!
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Vorlind$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no window"; exit 1; }
  sleep 0.5
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window"
  if [ "$start" = 1 ]; then
    # Help > About Lame: its title as given, and the main window its owner.
    xdotool key --clearmodifiers alt+h Down Return
    about=
    for _ in $(seq 50); do
      about=$(xdotool search --onlyvisible --name '^About' 2>/dev/null | head -n 1) || true
      [ -n "$about" ] && break
      sleep 0.1
    done
    echo "title $(xdotool getwindowname "$about")"
    xprop -id "$about" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$window")" && echo "owned"
    xdotool key --clearmodifiers Escape
    sleep 0.5
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window"
  fi
  xdotool key --clearmodifiers ctrl+e
  wait "$pid" || true  # the saved place is what counts, not how the program ended
  echo "saved $(grep '^left=' "$CONF" | cut -d= -f2) $(grep '^top=' "$CONF" | cut -d= -f2)"
done
)sh";

TEST(WindowManager, TenStartsUnderOpenboxLeaveTheWindowWhereItWas) {
  for (const char* tool : {"xvfb-run", "openbox", "xdotool", "xprop"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
      GTEST_SKIP() << tool << " is not installed";
  }
  QTemporaryDir work;
  const QString conf = work.filePath(QStringLiteral("config/Kestrune/Vorlind.conf"));
  {
    QSettings store(conf, QSettings::IniFormat);
    store.setValue(QStringLiteral("top"), 150);
    store.setValue(QStringLiteral("left"), 120);
  }
  QDir().mkpath(work.filePath(QStringLiteral("runtime")));
  QFile::setPermissions(work.filePath(QStringLiteral("runtime")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("config")));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), work.filePath(QStringLiteral("runtime")));
  environment.insert(QStringLiteral("HOME"), work.path());
  environment.insert(QStringLiteral("VORLIND"), ProgramFolder() + QStringLiteral("vorlind"));
  environment.insert(QStringLiteral("CONF"), conf);
  environment.insert(QStringLiteral("STARTS"), QStringLiteral("10"));
  // In the sanitized run: what the X libraries keep at exit is theirs; the offscreen GUI tests
  // check our own code for leaks.
  const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
  environment.insert(QStringLiteral("ASAN_OPTIONS"),
                     sanitizer.isEmpty() ? QStringLiteral("detect_leaks=0")
                                         : sanitizer + QStringLiteral(":detect_leaks=0"));
  QProcess session;
  session.setProcessEnvironment(environment);
  session.setProcessChannelMode(QProcess::MergedChannels);
  session.start(QStringLiteral("xvfb-run"),
                {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 800x600x24"),
                 QStringLiteral("sh"), QStringLiteral("-c"), QString::fromLatin1(kSession)});
  const TProcessRun run = FinishProcess(session, 240000);
  ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString();
  const QStringList lines = run.Out.split(QLatin1Char('\n'));
  QStringList saved;
  for (const QString& line : lines)
    if (line.startsWith(QStringLiteral("saved "))) saved << line;
  EXPECT_EQ(saved, QStringList(10, QStringLiteral("saved 120 150"))) << run.Out.toStdString();
  // No " — Vorlind" added to the title by the toolkit.
  EXPECT_TRUE(lines.contains(QStringLiteral("title About LAME"))) << run.Out.toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("owned"))) << run.Out.toStdString();
}

}  // namespace
}  // namespace vorlind::test
