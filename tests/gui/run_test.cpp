// The whole run from the main window, on real audio through the real backends.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "backends/ffmpeg/ffmpeg_audio_library.h"
#include "backends/system/desktop_session.h"
#include "backends/system/process_priority.h"
#include "backends/system/running_program.h"
#include "backends/taglib/taglib_tag_store.h"
#include "gui/main_window.h"
#include "gui/progress_window.h"
#include "gui/run_controller.h"
#include "gui/source_list.h"
#include "support/fixtures.h"
#include "support/qt_print.h"

namespace vorlind {
namespace {

// Test rig: real audio, tag, priority and session backends feed a run controller wired to a real
// main window, and messages are collected as "title|text" strings instead of being shown.
struct GuiRig {
  QTemporaryDir dir;
  // Default member initialisers run in declaration order, so dir already exists when music and out
  // are derived from its path.
  QString music = dir.path() + "/music";
  QString out = dir.path() + "/out";
  FfmpegAudioLibrary audio;
  TaglibTagStore tags;
  ProcessPriority processes;
  DesktopSession system;
  TfmMain window;
  TRunController run;
  QStringList messages;

  // The body runs after run is built: it clears the saved settings, redirects messages to the
  // list, fixes the random seed at 11 and creates the music folder.
  explicit GuiRig(const QString& programFolder = test::ProgramFolder())
      : run(window, {audio, tags, processes, system}, programFolder, RunningProgramFileName()) {
    QSettings("Kestrune", "Vorlind").clear();
    run.View().MessageSink = [this](const QString& text, const QString& title, MessageIcon) {
      messages << title + "|" + text;
    };
    run.SetSeed(11);
    QDir().mkpath(music);
  }
  // findChild searches by objectName; ASSERT is allowed here because the function returns void.
  void Click(const char* name) {
    auto* button = window.findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }
  // The music folder as the source, converted into out.
  void ConvertMusicToOut() {
    // After the checkbox is clicked, its click handler is also called directly.
    window.SourceList()->AddSourcePath(music);
    window.SetDestinationText(out);
    Click("cbConvert");
    window.cbConvertClick();
  }
  // Presses Process and waits, events flowing, until the run has ended.
  void Process() {
    // The loop processes events in 20 ms slices so the run and its windows can progress, giving up
    // after 120 s, and the ASSERT then fails if the run has still not ended.
    Click("BtnProcess");
    QElapsedTimer clock;
    clock.start();
    while (run.Running() && clock.elapsed() < 120000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_FALSE(run.Running());
  }
  QStringList Outputs() const {
    // Hidden entries are listed too, so a leftover hidden file in out would show up; the names are
    // sorted.
    return QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }
};

TEST(GuiRun, ConvertsAFolderToMp3WithTheProgressWindow) {
  GuiRig rig;
  ASSERT_TRUE(test::MakeTone(rig.music + "/one.ogg", 2, {"-c:a", "libvorbis"}, 44100, 2,
                             {"title=Erste Weise", "artist=Ålfheim"}));
  ASSERT_TRUE(test::MakeTone(rig.music + "/two.wav", 1.5));
  // A drop anywhere on the window adds the folder, as from a file manager.
  QMimeData drop;
  drop.setUrls({QUrl::fromLocalFile(rig.music)});
  // Through the window system's side, as a file manager's drop arrives: over the status line,
  // far from the list.
  rig.window.show();
  QWindow* handle = rig.window.windowHandle();
  // Eight pixels above the bottom edge, roughly over the status line and away from the source
  // list.
  const QPoint over(200, rig.window.height() - 8);
  // The enter event goes first because a drop is only delivered to a widget that accepted the drag
  // on entry; both events are sent to the QWindow so they pass through Qt's normal widget
  // dispatch.
  QDragEnterEvent enter(over, Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &enter);
  QDropEvent event(QPointF(over), Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &event);
  ASSERT_EQ(rig.window.SourceEntries(), QStringList{rig.music});

  rig.window.SetDestinationText(rig.out);
  rig.Click("cbConvert");
  rig.window.cbConvertClick();
  rig.Process();

  // On failure, any collected messages are printed.
  EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join("\n").toStdString();
  ASSERT_EQ(rig.Outputs(), QStringList({"one.mp3", "two.mp3"}));
  // Each output may differ from its source length by up to 0.08 s.
  EXPECT_NEAR(test::ProbeDuration(rig.out + "/one.mp3"), 2.0, 0.08);
  EXPECT_NEAR(test::ProbeDuration(rig.out + "/two.mp3"), 1.5, 0.08);
  // The progress window still exists after the run, but it is hidden.
  TfmProgress* progress = rig.run.View().ProgressWindow();
  ASSERT_NE(progress, nullptr);
  EXPECT_FALSE(progress->isVisible());
  EXPECT_TRUE(rig.window.isEnabled());
  EXPECT_EQ(rig.window.StatusText(), "Ready");
  // Fewer than 10 files ran in order, and the options say so afterwards.
  EXPECT_FALSE(rig.window.findChild<QCheckBox*>("cbShuffle")->isChecked());
  EXPECT_TRUE(rig.window.findChild<QCheckBox*>("cbKeepStructure")->isEnabled());
}

// The window and vorlind-cli run the same session: the same folder gives the same outputs,
// names and tags, collisions included, with several conversions at once.
TEST(GuiRun, TheWindowAndTheCommandLineMakeTheSameOutputs) {
  GuiRig rig;
  // Jobs set to 3 lets several conversions run at the same time.
  QSettings("Kestrune", "Vorlind").setValue("Jobs", 3);
  // Three subfolders each hold an a.ogg. Converted into one flat folder, they collide and become
  // a.mp3, a(1).mp3 and a(2).mp3; by name, "a(" sorts before "a." because '(' comes before '.'.
  for (const char* folder : {"rock", "jazz", "pop"}) {
    QDir().mkpath(rig.music + "/" + folder);
    ASSERT_TRUE(test::MakeTone(rig.music + "/" + folder + "/a.ogg", 0.6, {"-c:a", "libvorbis"},
                               44100, 2, {QStringLiteral("title=%1 a").arg(folder)}));
  }
  ASSERT_TRUE(test::MakeTone(rig.music + "/b.wav", 0.5, {}, 44100, 2, {"title=b"}));
  rig.ConvertMusicToOut();
  rig.Process();
  EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join("\n").toStdString();

  const QString cliOut = rig.dir.path() + "/cli-out";
  QString output;
  // The command line converts the same folder to mp3 into its own folder and must exit with 0; its
  // output is shown on failure.
  ASSERT_EQ(test::RunProgram(test::ProgramFolder() + "vorlind-cli",
                             {rig.music, "-o", cliOut, "-c", "mp3", "-a", "-q"}, &output),
            0)
      << output.toStdString();
  const QStringList names = QDir(cliOut).entryList(QDir::Files, QDir::Name);
  // Equal name lists show that both paths numbered the collisions the same way.
  ASSERT_EQ(rig.Outputs(), names);
  EXPECT_EQ(names, QStringList({"a(1).mp3", "a(2).mp3", "a.mp3", "b.mp3"}));
  TaglibTagStore reader;
  for (const QString& name : names) {
    // The tags of each pair of files with the same name must match.
    EXPECT_EQ(reader.Read(rig.out + "/" + name), reader.Read(cliOut + "/" + name))
        << name.toStdString();
  }
}

TEST(GuiRun, CancelInTheProgressWindowStopsTheRun) {
  GuiRig rig;
  // At 120 s, the long tone keeps the run busy while the 5 ms poll finds the progress window and
  // clicks Cancel once; next.wav must then never be converted.
  ASSERT_TRUE(test::MakeTone(rig.music + "/long.wav", 120));
  ASSERT_TRUE(test::MakeTone(rig.music + "/next.wav", 2));
  rig.ConvertMusicToOut();
  QTimer poll;
  bool cancelled = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TfmProgress* progress = rig.run.View().ProgressWindow();
    if (!cancelled && progress && progress->isVisible()) {
      progress->findChild<QPushButton*>("BitBtnCancel")->click();
      cancelled = true;
    }
  });
  poll.start(5);
  rig.Process();
  EXPECT_TRUE(cancelled) << rig.messages.join("\n").toStdString();
  EXPECT_TRUE(rig.Outputs().isEmpty()) << rig.Outputs().join(",").toStdString();
  EXPECT_TRUE(rig.window.isEnabled());
  EXPECT_EQ(rig.window.StatusText(), "Ready");
}

// An encoder that stops reading never freezes the window: Cancel still ends the run, the
// encoder with it, and nothing is left.
TEST(GuiRun, CancelEndsARunWhoseEncoderStoppedReading) {
  // A fake program folder whose plugins/lame is a script that never reads its input.
  QTemporaryDir program;
  const QString lame = program.filePath("plugins/lame");
  ASSERT_TRUE(QDir().mkpath(program.filePath("plugins")));
  {
    QFile script(lame);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // exec replaces the shell with sleep, so the encoder process itself holds the pipe without
    // reading it.
    script.write("#!/bin/sh\nexec sleep 600\n");
  }
  // Owner read and execute only, so the script can be run.
  ASSERT_TRUE(QFile::setPermissions(lame, QFile::ReadOwner | QFile::ExeOwner));
  // The trailing slash is needed because the program folder is used as a prefix, as in
  // ProgramFolder() + "vorlind-cli".
  GuiRig rig(program.path() + "/");
  ASSERT_TRUE(test::MakeTone(rig.music + "/long.wav", 20));
  rig.ConvertMusicToOut();
  QElapsedTimer sinceShown;
  QElapsedTimer sinceCancel;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TfmProgress* progress = rig.run.View().ProgressWindow();
    // Once Cancel has been clicked the poll does nothing more, so it clicks only once.
    if (!progress || !progress->isVisible() || sinceCancel.isValid()) return;
    if (!sinceShown.isValid()) sinceShown.start();
    // Long enough for the pipe to the encoder to fill: the run is then stuck on it.
    if (sinceShown.elapsed() < 1500) return;
    progress->findChild<QPushButton*>("BitBtnCancel")->click();
    sinceCancel.start();
  });
  poll.start(20);
  rig.Process();
  ASSERT_TRUE(sinceCancel.isValid()) << rig.messages.join("\n").toStdString();
  // The time from Cancel to the end of the run is printed for information only and is not checked.
  std::cout << "the run ended " << sinceCancel.elapsed() << " ms after Cancel\n";
  // All entries, hidden ones included, must be absent, so neither a partial file nor a folder may
  // remain.
  EXPECT_TRUE(
      QDir(rig.out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_TRUE(rig.window.isEnabled());
}

TEST(GuiRun, ClosingTheMainWindowMidRunCancelsAndSavesTheSettings) {
  GuiRig rig;
  ASSERT_TRUE(test::MakeTone(rig.music + "/long.wav", 120));
  rig.window.SourceList()->AddSourcePath(rig.music);
  rig.window.SetDestinationText(rig.out);
  rig.window.show();
  rig.Click("cbConvert");
  QTimer poll;
  bool closed = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TfmProgress* progress = rig.run.View().ProgressWindow();
    if (!closed && progress && progress->isVisible()) {
      // Closing the main window while the progress window is showing must cancel the run, hide the
      // progress window and save the destination setting.
      rig.window.close();
      closed = true;
    }
  });
  poll.start(5);
  rig.Process();
  EXPECT_TRUE(closed);
  EXPECT_TRUE(rig.Outputs().isEmpty()) << rig.Outputs().join(",").toStdString();
  EXPECT_FALSE(rig.run.View().ProgressWindow()->isVisible());
  EXPECT_EQ(QSettings("Kestrune", "Vorlind").value("DestinationPath").toString(), rig.out);
}

TEST(GuiRun, CopiesARandomSelectionAndRefusesWithMessages) {
  GuiRig rig;
  // With no source set the run refuses to start, so a plain click is enough here.
  rig.Click("BtnProcess");
  EXPECT_EQ(rig.messages, QStringList{"Please|Specify source folder with music!"});

  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(test::MakeTone(rig.music + QStringLiteral("/s%1.wav").arg(i), 1));
  rig.window.SourceList()->AddSourcePath(rig.music);
  rig.messages.clear();
  rig.Click("BtnProcess");
  EXPECT_EQ(rig.messages, QStringList{"Please|Select destination folder!"});
  EXPECT_TRUE(rig.window.isEnabled());

  rig.messages.clear();
  rig.window.SetDestinationText(rig.out);
  // cbConvert is never ticked in this test, so this is a copy run: the wav files are copied
  // unchanged and no progress window is created.
  rig.Process();
  EXPECT_TRUE(rig.messages.isEmpty());
  EXPECT_EQ(rig.Outputs(), QStringList({"s0.wav", "s1.wav", "s2.wav"}));
  EXPECT_EQ(rig.run.View().ProgressWindow(), nullptr);  // copy runs have none

  // Nothing of the chosen type: the error, and the window usable again.
  rig.messages.clear();
  // The type at index 2 matches none of the three wav files, as the expected error shows.
  rig.window.findChild<QComboBox*>("cbFileTypes")->setCurrentIndex(2);
  rig.Process();
  EXPECT_EQ(rig.messages,
            QStringList{"Error!|There are no any audio file in mentioned source folder(s)."});
  EXPECT_TRUE(rig.window.isEnabled());
}

}  // namespace
}  // namespace vorlind
