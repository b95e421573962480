// Composition root of the command-line front end: the backends, handed to the CLI.
#include <QCoreApplication>

#include "backends/ffmpeg/ffmpeg_audio_library.h"
#include "backends/ffmpeg/library_version_check.h"
#include "backends/image/qimage_cover_images.h"
#include "backends/system/desktop_session.h"
#include "backends/system/process_priority.h"
#include "backends/system/running_program.h"
#include "backends/system/terminal.h"
#include "backends/taglib/taglib_tag_store.h"
#include "cli/cli_app.h"

// Exit status is whatever RunCli returns; the backends are locals here, so they outlive the whole
// CLI run.
int main(int argc, char* argv[]) {
  // The application object must exist before QCoreApplication::arguments() is read below.
  QCoreApplication app(argc, argv);
  vorlind::FfmpegAudioLibrary audio;
  vorlind::TaglibTagStore tags;
  vorlind::ProcessPriority processes;
  vorlind::DesktopSession system;
  vorlind::QImageCoverImages covers;
  return vorlind::cli::RunCli(QCoreApplication::arguments(),
                              {audio, tags, processes, system, vorlind::CheckLibraryVersions,
                               vorlind::StandardErrorIsTerminal(), &covers,
                               vorlind::RunningProgramFolder(), vorlind::RunningProgramFileName()});
}
