/*
 * Runs the command-line front end: it parses the arguments, answers help, version and the preset
 * listing at once, and otherwise drives one batch run through TRunSession and reports it. RunCli
 * checks the libraries, may forget the fill history, and installs SIGINT and SIGTERM handlers that
 * only set a flag, which a Qt timer on this thread polls to cancel the session. After Wait, the
 * last summary decides the exit status, a playlist is written from the outputs that were done, and
 * a summary line, dry-run listing or JSON report is printed. The helpers read only the session's
 * options, job and last summary.
 */
#include "cli/cli_app.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "cli/cli_options.h"
#include "cli/cli_run_view.h"
#include "core/batch/fill_plan.h"
#include "core/batch/run_session.h"
#include "core/files/playlist.h"
#include "core/files/safe_names.h"
#include "version_info.h"

namespace vorlind::cli {
namespace {

// Written only by the signal handler and read by the poll timer and after the run; a volatile
// sig_atomic_t is the type a handler may set.
volatile std::sig_atomic_t g_interrupted = 0;

// Sets the flag and nothing more, since little else may be done inside a signal handler; the
// cancelling itself happens in the timer.
extern "C" void OnInterruptSignal(int) { g_interrupted = 1; }

void Print(std::FILE* out, const QString& text) {
  // Encoded in the local 8-bit encoding for the terminal and flushed each time, so a message shows
  // at once even when the stream is buffered.
  std::fputs(text.toLocal8Bit().constData(), out);
  std::fflush(out);
}

// Small runs would all read "0.0 MB": below a megabyte the summary counts kilobytes.
QString Megabytes(qint64 bytes) {
  // Kilobytes round up: 1 byte and 1024 bytes both give "1 KB", 1025 gives "2 KB", 0 gives "0 KB".
  // From 1048576 on it is one decimal of MB, so 2411724 bytes gives "2.3 MB".
  if (bytes < 1048576) return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
  return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QString Duration(qint64 ms) {
  // Truncated to whole seconds and never folded into hours: 4500 ms gives "0:04", 3725000 ms gives
  // "62:05".
  const qint64 seconds = ms / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// How a run ended, for the report.
struct TOutcome {
  // The exit status; 130 marks an interrupted run.
  int Status = 0;
  qint64 Milliseconds = 0;
  QString Playlist;  // written, full path
  // The session refused to start, so its options and job describe no run.
  bool Refused = false;
};

qint64 WrittenBytes(const TCliRequest& request, const TRunSession& session) {
  // A dry run writes nothing. A conversion counts the output bytes the job tallied; a copy counts
  // the bytes the summary says were copied.
  if (request.Options.DryRun) return 0;
  return request.Options.Convert ? session.Job().OutputTotal.load()
                                 : session.LastSummary().CopiedBytes;
}

// "Converted 5 file(s), 1 failed; 2.3 MB written in 0:04"
QString SummaryLine(const TCliRequest& request, const TRunSession& session, qint64 ms) {
  const TBatchRun::Summary& summary = session.LastSummary();
  QString line;
  if (request.Options.Convert) {
    line = QStringLiteral("Converted %1 file(s)").arg(summary.Converted);
    if (summary.Skipped) line += QStringLiteral(", skipped %1").arg(summary.Skipped);
    // Unreadable sources are counted as failures, in both modes.
    if (summary.Failed + summary.Unreadable)
      line += QStringLiteral(", %1 failed").arg(summary.Failed + summary.Unreadable);
  } else {
    line = QStringLiteral("Copied %1 file(s)").arg(summary.Copied);
    // In copy mode the failures are the copy failures listed plus the unreadable sources.
    const qsizetype failed = summary.CopyFailures.size() + summary.Unreadable;
    if (failed) line += QStringLiteral(", %1 failed").arg(failed);
  }
  return line + QStringLiteral("; %1 written in %2\n")
                    .arg(Megabytes(WrittenBytes(request, session)), Duration(ms));
}

// Sizes of a conversion's outputs are known only once written: a dry run predicts them.
bool SizesPredicted(const TRunSession& session) { return session.Options().Convert; }

// A random fill has a budget; converting every file has none.
bool HasBudget(const TRunSession& session) { return session.Options().Shuffle; }

// Each file a dry run would copy or convert, its size and output path, and the total.
QString DryRunListing(const TRunSession& session) {
  const TBatchRun::Summary& summary = session.LastSummary();
  const bool predicted = SizesPredicted(session);
  QString text = QStringLiteral("Dry run: nothing is written. Would %1 %2 file(s) into %3:\n")
                     .arg(predicted ? QStringLiteral("convert") : QStringLiteral("copy"))
                     .arg(summary.Done.size())
                     .arg(session.Job().DestinationDir);
  qint64 total = 0;
  for (const TFileOutcome& file : summary.Done) {
    total += file.Bytes;
    // Predicted sizes get a "~" and the size column is right-aligned in 11 characters, so the
    // output paths line up.
    const QString size = (predicted ? QStringLiteral("~") : QString()) + Megabytes(file.Bytes);
    text += QStringLiteral("%1  %2\n").arg(size, 11).arg(file.Output);
  }
  text += QStringLiteral("Total: %1%2")
              .arg(predicted ? QStringLiteral("~") : QString(), Megabytes(total));
  // Only a random fill is measured against a budget; converting everything has none to show.
  if (HasBudget(session)) {
    text += QStringLiteral(" of the %1 budget").arg(Megabytes(session.Job().TargetTotal));
  } else {
    text += QStringLiteral(" (every file, no budget)");
  }
  text += QStringLiteral(".\n");
  if (summary.Skipped)
    text +=
        QStringLiteral("%1 file(s) would be skipped: their outputs exist.\n").arg(summary.Skipped);
  if (predicted) {
    text += QStringLiteral("Sizes are predicted from each file's length and the preset's bit rate");
    text += HasBudget(session) ? QStringLiteral(
                                     ";\nthe real run measures its outputs, so its fill may end "
                                     "at another file.\n")
                               : QStringLiteral(".\n");
  }
  return text;
}

QJsonObject FileObject(const TFileOutcome& file, bool withSize) {
  QJsonObject object{{QStringLiteral("source"), file.Source}};
  if (!file.Output.isEmpty()) object.insert(QStringLiteral("output"), file.Output);
  // Failures are listed without bytes; output and message are left out when empty, so each object
  // holds only what is known.
  if (withSize) object.insert(QStringLiteral("bytes"), double(file.Bytes));
  if (!file.Message.isEmpty()) object.insert(QStringLiteral("message"), file.Message);
  return object;
}

// One JSON object with what a script needs to know of the run.
QString JsonReport(const TCliRequest& request, const TRunSession& session,
                   const TOutcome& outcome) {
  const TBatchRun::Summary& summary = session.LastSummary();
  // A refused run never handed its options to the session, so the request's own options give the
  // mode.
  const TRunOptions& options = outcome.Refused ? request.Options : session.Options();
  QJsonArray done, failed;
  for (const TFileOutcome& file : summary.Done) done << FileObject(file, true);
  for (const TFileOutcome& file : summary.Failures) failed << FileObject(file, false);
  // Copy mode is always random; a conversion is random when Shuffle is set and converts every file
  // otherwise.
  QJsonObject report{
      {QStringLiteral("mode"), !options.Convert  ? QStringLiteral("copy")
                               : options.Shuffle ? QStringLiteral("convert-random")
                                                 : QStringLiteral("convert-all")},
      {QStringLiteral("destination"), request.Destination},
      {QStringLiteral("dry_run"), request.Options.DryRun},
      {QStringLiteral("exit_status"), outcome.Status},
      {QStringLiteral("refused"), outcome.Refused},
      {QStringLiteral("interrupted"), outcome.Status == 130},
      // Stopped by a failure that ends the run (too little space, an encoder that cannot start).
      {QStringLiteral("stopped_early"), summary.StoppedEarly && outcome.Status != 130},
      {QStringLiteral("done"), double(summary.Done.size())},
      {QStringLiteral("skipped"), summary.Skipped},
      {QStringLiteral("failed"), failed},
      {QStringLiteral("bytes_written"), double(WrittenBytes(request, session))},
      {QStringLiteral("seconds"), double(outcome.Milliseconds) / 1000.0},
      {QStringLiteral("files"), done},
  };
  // The budget is reported only for a random fill that actually started, since a refused run has
  // no job.
  if (!outcome.Refused && HasBudget(session))
    report.insert(QStringLiteral("budget_bytes"), double(session.Job().TargetTotal));
  // Only a dry run gets this key: it is true for a conversion, whose sizes are predicted, and
  // false for a copy, whose sizes are the files' own.
  if (request.Options.DryRun) report.insert(QStringLiteral("sizes_predicted"), options.Convert);
  if (!outcome.Playlist.isEmpty()) report.insert(QStringLiteral("playlist"), outcome.Playlist);
  // Written as a string, since JSON numbers are doubles and a 64-bit seed could lose digits.
  if (request.Seed) report.insert(QStringLiteral("seed"), QString::number(*request.Seed));
  return QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Indented));
}

}  // namespace

// Usage errors give status 2, and help, version and the preset listing give 0, all before the
// library check, so they work even when the libraries are wrong.
int RunCli(const QStringList& arguments, TCliServices services) {
  const TParseResult parsed = ParseCommandLine(arguments);
  if (!parsed.Request) {
    Print(stderr, QStringLiteral("vorlind-cli: %1; see vorlind-cli --help\n").arg(parsed.Error));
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
  // CheckLibraries is optional; an empty function skips the check.
  if (services.CheckLibraries) {
    const QString problem = services.CheckLibraries();
    if (!problem.isEmpty()) {
      Print(stderr, QStringLiteral("vorlind-cli: %1\n").arg(problem));
      return 1;
    }
  }

  // Forgetting happens before the run, so a run with --history then picks as from a fresh
  // destination; with no sources, forgetting is all that is asked.
  if (request.ForgetHistory) {
    QString error;
    if (!fill_history::Forget(request.Destination, &error)) {
      Print(stderr, QStringLiteral("vorlind-cli: can't forget the fill history of %1: %2\n")
                        .arg(request.Destination, error));
      return 1;
    }
    if (request.Sources.isEmpty()) {
      if (!request.Quiet)
        Print(stderr, QStringLiteral("Forgot the fill history of %1\n").arg(request.Destination));
      return 0;
    }
  }

  // Reset so that a second call in the same process does not see an earlier interrupt.
  g_interrupted = 0;
  std::signal(SIGINT, OnInterruptSignal);
  std::signal(SIGTERM, OnInterruptSignal);

  TCliRunView view(stderr, services.ErrorIsTerminal, request.Quiet, request.PrioritySlider,
                   request.Shutdown);
  // The copier is declared before the session that calls it through the lambda, so it is destroyed
  // after it.
  Copier copier(services.System, &view);
  copier.SetSafeNames(request.Options.SafeNames);
  TRunSession session(
      {services.Audio, services.Tags, services.Processes, services.System, services.Covers}, view,
      [&copier](const QStringList& files, const QString& destination) {
        return copier.Copy(files, destination);
      },
      services.ProgramFolder, services.ExecutableName);
  // OnInterrupt also unticks the shutdown, so an interrupted run never powers the computer off.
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
  // Polled every 50 ms; the handler only sets the flag, so Cancel runs here on this thread and not
  // inside the signal handler.
  interruptPoll.start(50);
  // The seed is set before Start, so the same seed gives the same picks.
  session.SetSeed(request.Seed);

  QElapsedTimer clock;
  clock.start();
  const TBatchInputs inputs{request.Sources, request.Destination, request.Options};
  // A refused run still gets its JSON report, marked refused, with status 1 and no elapsed time.
  if (!session.Start(inputs)) {
    if (request.Json) Print(stdout, JsonReport(request, session, {1, 0, {}, true}));
    return 1;
  }
  session.Wait();

  const TBatchRun::Summary& summary = session.LastSummary();
  TOutcome outcome{0, clock.elapsed(), {}, false};
  // An interrupt is checked first, so it decides the status over any other outcome.
  if (g_interrupted) {
    Print(stderr, QStringLiteral("vorlind-cli: interrupted\n"));
    outcome.Status = 130;
  } else if (summary.NothingFound || summary.NothingFits) {
    // The status line said so already, unless status lines are off.
    if (summary.NothingFits && request.Quiet)
      Print(stderr, QStringLiteral("vorlind-cli: No file fits in the size budget.\n"));
    outcome.Status = 1;
  } else {
    // Without a Cancel button, a run that stopped early was stopped by a failure (its message
    // said which): too little space, or an encoder that cannot start.
    const bool allDone = summary.Failed == 0 && summary.Unreadable == 0 &&
                         summary.CopyFailures.isEmpty() && !summary.StoppedEarly;
    // Any failure, unreadable source, copy failure or early stop makes the status 1.
    outcome.Status = allDone ? 0 : 1;
  }
  // A run that found nothing, or in which nothing fit, gets no playlist, listing or summary line;
  // its status is already 1.
  const bool ran = !summary.NothingFound && !summary.NothingFits;
  if (ran && !request.Playlist.isEmpty() && !request.Options.DryRun) {
    QStringList outputs;
    for (const TFileOutcome& done : summary.Done) outputs << done.Output;
    const QString folder = session.Job().DestinationDir;
    // ".m3u8" is appended before SafeComponent, so the whole file name, extension included,
    // follows the destination's name rules.
    outcome.Playlist = folder + QLatin1Char('/') +
                       SafeComponent(request.Playlist + QStringLiteral(".m3u8"),
                                     NameRulesFor(folder, request.Options.SafeNames));
    const QString problem = WritePlaylist(outcome.Playlist, outputs);
    if (!problem.isEmpty()) {
      Print(stderr,
            QStringLiteral("vorlind-cli: Can't write %1: %2\n").arg(outcome.Playlist, problem));
      // Cleared so the report names no playlist that was not written; the failure turns a status
      // of 0 into 1 and leaves any other status as it was.
      outcome.Playlist.clear();
      if (outcome.Status == 0) outcome.Status = 1;
    }
  }
  // With --json the listing is left out, so stdout holds only the JSON object.
  if (ran && request.Options.DryRun && !request.Json) Print(stdout, DryRunListing(session));
  // No summary line after an interrupt; the time is read again here, so it includes the playlist
  // writing.
  if (ran && !request.Options.DryRun && outcome.Status != 130)
    Print(stderr, SummaryLine(request, session, clock.elapsed()));
  if (request.Json) Print(stdout, JsonReport(request, session, outcome));
  return outcome.Status;
}

}  // namespace vorlind::cli
