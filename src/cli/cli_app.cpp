#include "cli/cli_app.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "cli/cli_options.h"
#include "cli/cli_run_view.h"
#include "core/batch/run_session.h"
#include "version_info.h"

namespace vorlind::cli {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterruptSignal(int) { g_interrupted = 1; }

void Print(std::FILE* out, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), out);
  std::fflush(out);
}

// Small runs would all read "0.0 MB": below a megabyte the summary counts kilobytes.
QString Megabytes(qint64 bytes) {
  if (bytes < 1048576) return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
  return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QString Duration(qint64 ms) {
  const qint64 seconds = ms / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

int RunCli(const QStringList& arguments, TCliServices services) {
  const TParseResult parsed = ParseCommandLine(arguments);
  if (!parsed.Request) {
    Print(stderr, QStringLiteral("vorlind-cli: %1\nTry 'vorlind-cli --help'.\n").arg(parsed.Error));
    return 2;
  }
  const TCliRequest& request = *parsed.Request;
  switch (request.What) {
    case TCliRequest::Action::Help:
      Print(stdout, HelpText());
      return 0;
    case TCliRequest::Action::Version:
      Print(stdout,
            QStringLiteral("vorlind-cli %1\n").arg(QLatin1String(version::kProductVersion)));
      return 0;
    case TCliRequest::Action::ListPresets:
      Print(stdout, PresetListing(request.ListFormat));
      return 0;
    case TCliRequest::Action::Run:
      break;
  }
  if (services.CheckLibraries) {
    const QString problem = services.CheckLibraries();
    if (!problem.isEmpty()) {
      Print(stderr, QStringLiteral("vorlind-cli: %1\n").arg(problem));
      return 1;
    }
  }

  g_interrupted = 0;
  std::signal(SIGINT, OnInterruptSignal);
  std::signal(SIGTERM, OnInterruptSignal);

  TCliRunView view(stderr, services.ErrorIsTerminal, request.Quiet, request.PrioritySlider,
                   request.Shutdown);
  Copier copier(services.System, &view);
  TRunSession session(
      {services.Audio, services.Tags, services.Processes, services.System, services.Covers}, view,
      [&copier](const QStringList& files, const QString& destination) {
        return copier.Copy(files, destination);
      },
      services.ProgramFolder, services.ExecutableName);
  view.Interrupted = [] { return g_interrupted != 0; };
  view.OnInterrupt = [&session, &view] {
    session.Cancel();
    view.UntickShutdown();
  };
  // The run goes on on its own threads; this one hears Ctrl+C.
  QTimer interruptPoll;
  QObject::connect(&interruptPoll, &QTimer::timeout, [&view] {
    if (g_interrupted) view.OnInterrupt();
  });
  interruptPoll.start(50);
  session.SetSeed(request.Seed);

  QElapsedTimer clock;
  clock.start();
  if (!session.Start({request.Sources, request.Destination, request.Options})) return 1;
  session.Wait();

  const TBatchRun::Summary& summary = session.LastSummary();
  if (g_interrupted) {
    Print(stderr, QStringLiteral("vorlind-cli: interrupted\n"));
    return 130;
  }
  if (summary.NothingFound || summary.NothingFits) {
    // The status line said so already, unless status lines are off.
    if (summary.NothingFits && request.Quiet)
      Print(stderr, QStringLiteral("vorlind-cli: No file fits in the size budget.\n"));
    return 1;
  }
  const qint64 written =
      request.Options.Convert ? session.Job().OutputTotal.load() : summary.CopiedBytes;
  QString line;
  if (request.Options.Convert) {
    line = QStringLiteral("Converted %1 file(s)").arg(summary.Converted);
    if (summary.Skipped) line += QStringLiteral(", skipped %1").arg(summary.Skipped);
    if (summary.Failed + summary.Unreadable)
      line += QStringLiteral(", %1 failed").arg(summary.Failed + summary.Unreadable);
  } else {
    line = QStringLiteral("Copied %1 file(s)").arg(summary.Copied);
    const qsizetype failed = summary.CopyFailures.size() + summary.Unreadable;
    if (failed) line += QStringLiteral(", %1 failed").arg(failed);
  }
  line += QStringLiteral("; %1 written in %2\n").arg(Megabytes(written), Duration(clock.elapsed()));
  Print(stderr, line);
  // Without a Cancel button, a run that stopped early was stopped by a failure (its message said
  // which): too little space, or an encoder that cannot start.
  const bool allDone = summary.Failed == 0 && summary.Unreadable == 0 &&
                       summary.CopyFailures.isEmpty() && !summary.StoppedEarly;
  return allDone ? 0 : 1;
}

}  // namespace vorlind::cli
