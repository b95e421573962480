// The program with its window: one copy at a time, the main window, the backends it runs with.
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>
#include <cstdio>

#include "backends/ffmpeg/ffmpeg_audio_library.h"
#include "backends/ffmpeg/library_version_check.h"
#include "backends/image/qimage_cover_images.h"
#include "backends/system/desktop_session.h"
#include "backends/system/process_priority.h"
#include "backends/system/running_program.h"
#include "backends/system/single_instance_lock.h"
#include "backends/taglib/taglib_tag_store.h"
#include "gui/artwork.h"
#include "gui/main_window.h"
#include "gui/program_options.h"
#include "gui/run_controller.h"
#include "gui/source_list.h"
#include "gui/window_owner.h"

int main(int argc, char* argv[]) {
  // --help and --version answer without a display, before the toolkit looks for one.
  QStringList rawArguments;
  for (int i = 1; i < argc; ++i) rawArguments << QString::fromLocal8Bit(argv[i]);
  if (const std::optional<QString> info = vorlind::InfoRequest(rawArguments)) {
    std::fputs(info->toLocal8Bit().constData(), stdout);
    return 0;
  }

  // A second copy ends here: it shows nothing and neither reads nor writes the settings.
  vorlind::SingleInstanceLock instanceLock;
  if (!instanceLock.TryAcquire()) return 0;

  QApplication app(argc, argv);
  // No display name: the toolkit would append it to every title ("About LAME — Vorlind").
  QApplication::setApplicationName(QStringLiteral("Vorlind"));
  QApplication::setWindowIcon(vorlind::TArtwork::AppIcon());

  vorlind::FfmpegAudioLibrary audio;
  vorlind::TaglibTagStore tags;
  vorlind::ProcessPriority processes;
  vorlind::DesktopSession system;
  vorlind::QImageCoverImages covers;

  const QString programFolder = vorlind::RunningProgramFolder();
  vorlind::TfmMain window(programFolder,
                          [&system](const QString& ext) { return system.OpenCommand(ext); });
  vorlind::TRunController run(window, {audio, tags, processes, system, &covers}, programFolder,
                              vorlind::RunningProgramFileName());
  window.OnStartAudio = [&window] {
    const QString problem = vorlind::CheckLibraryVersions();
    if (problem.isEmpty()) return true;
    QMessageBox box(QMessageBox::Critical, QString(), problem, QMessageBox::Ok);
    vorlind::SetOwnerWindow(&box, &window);
    box.exec();
    return false;
  };
  // Files and folders handed on the command line (a file manager's "Open with") are sources.
  const QStringList arguments = QApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QUrl url(arguments[i]);
    const QString path = url.isLocalFile() ? url.toLocalFile() : arguments[i];
    window.SourceList()->AddSourcePath(QFileInfo(path).absoluteFilePath());
  }
  window.show();
  return app.exec();
}
