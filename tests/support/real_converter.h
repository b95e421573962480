#pragma once

// The real backends around one converter, for the integration tests that convert single files.
// Header only: the support library itself links no backend.

#include <QString>

#include "backends/ffmpeg/ffmpeg_audio_library.h"
#include "backends/system/desktop_session.h"
#include "backends/system/process_priority.h"
#include "backends/system/running_program.h"
#include "backends/taglib/taglib_tag_store.h"
#include "core/engine/converter.h"
#include "core/engine/tag_transfer.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace vorlind::test {

struct RealConverter {
  explicit RealConverter(const QString& destination) { job.DestinationDir = destination; }

  // Converts one file into the format as an ordered run does.
  TConvertResult Convert(const QString& source, int format) {
    TRunOptions options;
    options.Convert = true;
    options.Shuffle = false;
    options.FormatIndex = format;
    return converter.ConvertFile(source, options);
  }

  TJobState job;
  FfmpegAudioLibrary audio;
  TaglibTagStore store;
  TTagTransfer tags{store};
  ProcessPriority processes;
  DesktopSession system;
  RecordingView view;
  TConverter converter{
      job, {audio, tags, processes, system}, view, ProgramFolder(), RunningProgramFileName()};
};

}  // namespace vorlind::test
