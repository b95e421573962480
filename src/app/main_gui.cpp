// The program with its window: one copy at a time, the main window, the backends it runs with.
#include <QApplication>

#include "backends/system/single_instance_lock.h"
#include "gui/artwork.h"
#include "gui/main_window.h"

int main(int argc, char* argv[]) {
  // A second copy ends here: it shows nothing and neither reads nor writes the settings.
  vorlind::SingleInstanceLock instanceLock;
  if (!instanceLock.TryAcquire()) return 0;

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vorlind"));
  QApplication::setApplicationDisplayName(QStringLiteral("Vorlind"));
  QApplication::setWindowIcon(vorlind::TArtwork::AppIcon());

  vorlind::TfmMain window;
  window.OnStartAudio = [] {
    // LEAD: connect the audio library's version check here (CheckLibraryVersions() of the
    // ffmpeg backend): it shows its message and returns false when the program must end.
    return true;
  };
  // LEAD: window.OnProcess = ... (the run: BtnProcessClick).
  window.show();
  return app.exec();
}
