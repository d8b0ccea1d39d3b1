// The Qt runner for real on the offscreen platform: each test starts a dialog
// through the common dialog object, finds the modal dialog, acts as a user
// would (choose, confirm or cancel) and checks what the object reads back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "dialogs/DialogFlags.h"
#include "dialogs/GCommonDialog.h"
#include "dialogs/cCommonDialog.h"
#include "dialogs/qt/QtDialogRunner.h"
#include "dialogs/qt/WidgetWindow.h"

namespace dialogs {
namespace {

using namespace std::string_literals;

// The application lives from before the first test until after the last one,
// and ends before the program's own statics do (Qt's exit routines need them).
class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[17] = "dialogs_qt_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const auto* const kApplication =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);  // gtest owns it

class QtDialogs : public ::testing::Test {
 protected:
  // Runs act on the modal dialog of type T once it is up. If none comes up,
  // every open dialog is rejected so the Show call returns and the test fails
  // instead of hanging.
  template <typename T>
  void whenModal(std::function<void(T*)> act) {
    QTimer* timer = timers_.emplace_back(std::make_unique<QTimer>()).get();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, attempts = 0]() mutable {
      if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
        timer->stop();
        act(dialog);
        // A dialog the test failed to close is closed here, so the test ends.
        QTimer::singleShot(2000, [open = QPointer<T>(dialog)] {
          if (open && open->isVisible()) {
            ADD_FAILURE() << "the dialog stayed open";
            open->reject();
          }
        });
        return;
      }
      if (++attempts > 500) {
        timer->stop();
        ADD_FAILURE() << "no modal dialog of the expected kind came up";
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      }
    });
    timer->start();
  }

  std::vector<std::unique_ptr<QTimer>> timers_;
  std::shared_ptr<QtDialogRunner> runner = std::make_shared<QtDialogRunner>();
  cCommonDialog dialog{runner};
};

TEST_F(QtDialogs, ColourChosenAndCustomColourKept) {
  dialog.setColor(0x0000FF);
  dialog.setCustomColor(2, 0x00FF00);
  QColor shown, customShown;
  whenModal<QColorDialog>([&](QColorDialog* d) {
    shown = d->currentColor();
    customShown = QColorDialog::customColor(2);
    QColorDialog::setCustomColor(4, QColor(1, 2, 3));  // the user defines a colour
    d->setCurrentColor(QColor(0, 128, 255));
    d->accept();
  });
  dialog.ShowColor();
  EXPECT_EQ(shown, QColor(255, 0, 0));
  EXPECT_EQ(customShown, QColor(0, 255, 0));
  EXPECT_EQ(dialog.Color(), 0xFF8000u);
  EXPECT_EQ(dialog.CustomColor(4), 0x030201u);
}

TEST_F(QtDialogs, ColourCancelledKeepsTheColour) {
  dialog.setCancelError(true);
  dialog.setColor(0x123456);
  whenModal<QColorDialog>([](QColorDialog* d) {
    d->setCurrentColor(Qt::white);
    d->reject();
  });
  dialog.ShowColor();
  EXPECT_EQ(dialog.Color(), 0x123456u);
  EXPECT_EQ(dialog.worker().ExtendedError(), 0);
}

TEST_F(QtDialogs, FontChosenAndCancelled) {
  dialog.setFontName("DejaVu Sans");
  dialog.Font()->setSize(9.75);
  dialog.setFontBold(true);
  QFont shown;
  whenModal<QFontDialog>([&](QFontDialog* d) {
    shown = d->currentFont();
    QFont wanted(QStringLiteral("DejaVu Serif"));
    wanted.setPointSize(12);
    wanted.setWeight(QFont::Bold);
    d->setCurrentFont(wanted);
    d->accept();
  });
  dialog.ShowFont();
  const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
  // lfHeight -13 is 9.75 points at 96 dpi; Qt's dialog offers whole points.
  EXPECT_EQ(shown.pointSize(), qRound(13 * 72.0 / dpi));
  EXPECT_TRUE(shown.bold());
  EXPECT_EQ(dialog.FontName(), "DejaVu Serif");
  EXPECT_EQ(dialog.FontSize(), 12);
  EXPECT_TRUE(dialog.FontBold());  // from the bold font type of the result
  EXPECT_FALSE(dialog.FontItalic());

  const StdFont before = *dialog.Font();
  whenModal<QFontDialog>([](QFontDialog* d) {
    d->setCurrentFont(QFont(QStringLiteral("DejaVu Sans Mono"), 20));
    d->reject();
  });
  dialog.ShowFont();
  EXPECT_EQ(*dialog.Font(), before);
}

// The effects group (underline, strike-out and, here, the colour) is there
// only with CF_EFFECTS, which a non-zero font colour asks for; the colour
// chosen comes back in FontColor.
QGroupBox* effectsOf(QFontDialog* d) {
  for (QGroupBox* group : d->findChildren<QGroupBox*>())
    if (!group->findChildren<QCheckBox*>().isEmpty()) return group;
  return nullptr;
}

TEST_F(QtDialogs, FontEffectsAndColourOnlyWithTheEffectsFlag) {
  dialog.setFontName("DejaVu Sans");
  dialog.setFontUnderline(true);
  bool groupShown = true;
  whenModal<QFontDialog>([&](QFontDialog* d) {
    QGroupBox* effects = effectsOf(d);
    groupShown = effects && effects->isVisible();
    d->accept();
  });
  dialog.ShowFont();
  EXPECT_FALSE(groupShown);
  EXPECT_TRUE(dialog.FontUnderline()) << "a hidden group keeps what was given";
  EXPECT_EQ(dialog.FontColor(), 0u);

  dialog.setFontColor(0x0000FF);  // red
  QString offered;
  whenModal<QFontDialog>([&](QFontDialog* d) {
    QGroupBox* effects = effectsOf(d);
    groupShown = effects && effects->isVisible();
    auto* colours = d->findChild<QComboBox*>(QStringLiteral("fontColour"));
    if (!colours) {
      d->reject();
      return;
    }
    offered = colours->currentText();
    colours->setCurrentIndex(colours->findText(QStringLiteral("Blue")));
    d->accept();
  });
  dialog.ShowFont();
  EXPECT_TRUE(groupShown);
  EXPECT_EQ(offered, "Red");
  EXPECT_EQ(dialog.FontColor(), 0xFF0000u);

  // A colour that is none of the list's comes back unchanged.
  dialog.setFontColor(0x123456);
  whenModal<QFontDialog>([&](QFontDialog* d) {
    auto* colours = d->findChild<QComboBox*>(QStringLiteral("fontColour"));
    offered = colours ? colours->currentText() : QString();
    d->accept();
  });
  dialog.ShowFont();
  EXPECT_EQ(offered, "Custom");
  EXPECT_EQ(dialog.FontColor(), 0x123456u);

  // A cancel keeps the colour.
  whenModal<QFontDialog>([&](QFontDialog* d) {
    if (auto* colours = d->findChild<QComboBox*>(QStringLiteral("fontColour"))) colours->setCurrentIndex(0);
    d->reject();
  });
  dialog.ShowFont();
  EXPECT_EQ(dialog.FontColor(), 0x123456u);
}

// The sample box of the font dialog: the line edit inside the group box
// that holds no check boxes.
QLineEdit* sampleOf(QFontDialog* d) {
  for (QGroupBox* group : d->findChildren<QGroupBox*>())
    if (group->findChildren<QCheckBox*>().isEmpty())
      if (auto* edit = group->findChild<QLineEdit*>()) return edit;
  return nullptr;
}

// What the sample box shows: its font, the share of its pixels in the text
// colour (near it in every channel), and whether it is on screen at a
// height its text fits in.
struct SampleShown {
  QFont font;
  QColor colour;
  double inColour = 0;
  bool fits = false;
};
SampleShown shownSample(QFontDialog* d) {
  SampleShown shown;
  QLineEdit* sample = sampleOf(d);
  if (!sample) return shown;
  shown.font = sample->font();
  shown.colour = sample->palette().color(QPalette::Text);
  shown.fits = sample->isVisible() && sample->height() >= QFontMetrics(sample->font()).height();
  const QImage picture = sample->grab().toImage();
  int near = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      near += std::abs(c.red() - shown.colour.red()) < 60 && std::abs(c.green() - shown.colour.green()) < 60 &&
              std::abs(c.blue() - shown.colour.blue()) < 60;
    }
  shown.inColour = picture.isNull() ? 0 : static_cast<double>(near) / (picture.width() * picture.height());
  return shown;
}

// The sample shows the font being chosen with its effects, and with CF_EFFECTS
// its colour too, following the choices. First as the settings window opens
// the dialog: the overlay's font, underlined, and no font colour, so no
// effects group (flags 0x41).
TEST_F(QtDialogs, FontSampleShowsTheFontItsEffectsAndColour) {
  dialog.setFontName("DejaVu Serif");
  dialog.Font()->setSize(14);
  dialog.setFontBold(true);
  dialog.setFontUnderline(true);
  SampleShown opened, changed;
  whenModal<QFontDialog>([&](QFontDialog* d) {
    opened = shownSample(d);
    QFont other(QStringLiteral("DejaVu Sans Mono"), 20);
    other.setStrikeOut(true);
    d->setCurrentFont(other);
    QApplication::processEvents();
    changed = shownSample(d);
    d->reject();
  });
  dialog.ShowFont();
  EXPECT_TRUE(opened.fits);
  EXPECT_EQ(opened.font.family(), "DejaVu Serif");
  EXPECT_TRUE(opened.font.bold());
  EXPECT_TRUE(opened.font.underline());
  EXPECT_GT(opened.inColour, 0.01) << "no text drawn in the sample";
  EXPECT_TRUE(changed.fits);
  EXPECT_EQ(changed.font.family(), "DejaVu Sans Mono");
  EXPECT_TRUE(changed.font.strikeOut());
  EXPECT_GT(changed.inColour, 0.01);

  // With a colour: the sample is drawn in it, and in the one chosen from the list.
  dialog.setFontColor(0x0000FF);  // red
  SampleShown red, blue;
  whenModal<QFontDialog>([&](QFontDialog* d) {
    red = shownSample(d);
    if (auto* colours = d->findChild<QComboBox*>(QStringLiteral("fontColour")))
      colours->setCurrentIndex(colours->findText(QStringLiteral("Blue")));
    QApplication::processEvents();
    blue = shownSample(d);
    d->reject();
  });
  dialog.ShowFont();
  EXPECT_TRUE(red.fits);
  EXPECT_EQ(red.colour, QColor(255, 0, 0));
  EXPECT_GT(red.inColour, 0.01);
  EXPECT_EQ(blue.colour, QColor(0, 0, 255));
  EXPECT_GT(blue.inColour, 0.01);
}

// Custom colours belong to the dialog object and are saved nowhere: Qt's
// own settings file in the user's config folder is neither written nor read.
TEST_F(QtDialogs, CustomColoursAreNotSavedInQtsSettingsFile) {
  const QString configHome = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
  ASSERT_FALSE(configHome.isEmpty()) << "the test runs with its own config folder";
  QDir(configHome).mkpath(QStringLiteral("."));
  const QString qtFile = QDir(configHome).filePath(QStringLiteral("QtProject.conf"));
  // A file another Qt program left there stays exactly as it was.
  {
    QFile other(qtFile);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("[Qt]\ncustomColors\\5=4278255360\n");
  }
  const QByteArray before = [&] {
    QFile f(qtFile);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  dialog.setCustomColor(5, 0x0000FF);
  QColor offered;
  whenModal<QColorDialog>([&](QColorDialog* d) {
    offered = QColorDialog::customColor(5);
    QColorDialog::setCustomColor(6, QColor(4, 5, 6));  // the user defines one
    d->accept();
  });
  dialog.ShowColor();
  EXPECT_EQ(offered, QColor(255, 0, 0));
  EXPECT_EQ(dialog.CustomColor(6), 0x060504u);
  QFile after(qtFile);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);
  after.close();

  // Nor is the file made when there was none.
  QFile::remove(qtFile);
  whenModal<QColorDialog>([](QColorDialog* d) {
    QColorDialog::setCustomColor(7, QColor(7, 8, 9));
    d->reject();
  });
  dialog.ShowColor();
  EXPECT_FALSE(QFile::exists(qtFile));
  EXPECT_FALSE(QDir(configHome).exists(QStringLiteral("QtProject")));
}

TEST_F(QtDialogs, HookedColourDialogReportsItsLifeAndCentresOverAWindow) {
  QWidget owner;
  owner.setGeometry(20, 30, 300, 200);  // away from the screen centre Qt would use
  owner.show();
  const WidgetWindow ownerWindow(&owner, runner->handles());
  std::vector<std::string> events;
  QRect dialogFrame;
  QObject::connect(&dialog, &cCommonDialog::InitDialog, [&](std::int32_t hDlg) {
    events.push_back("InitDialog");
    dialog.CentreDialog(hDlg, &ownerWindow);
    dialogFrame = runner->handles().widget(hDlg)->frameGeometry();
  });
  QObject::connect(&dialog, &cCommonDialog::WMCommand,
                   [&](std::int32_t, std::int32_t& w, std::int32_t&) {
                     events.push_back("WMCommand " + std::to_string(w));
                   });
  QObject::connect(&dialog, &cCommonDialog::DialogClose, [&] { events.push_back("DialogClose"); });
  dialog.setHookDialog(true);
  whenModal<QColorDialog>([](QColorDialog* d) { d->reject(); });
  dialog.ShowColor();
  EXPECT_EQ(events, (std::vector<std::string>{"InitDialog", "WMCommand 2", "DialogClose"}));
  EXPECT_LE(std::abs(dialogFrame.center().x() - owner.frameGeometry().center().x()), 1);
  EXPECT_LE(std::abs(dialogFrame.center().y() - owner.frameGeometry().center().y()), 1);
}

TEST_F(QtDialogs, PrintDialogReturnsAPrinterContextAndItsNames) {
  dialog.setCopies(2);
  QString shownPrinter;
  whenModal<QPrintDialog>([&](QPrintDialog* d) {
    shownPrinter = d->printer()->printerName();
    d->accept();
  });
  dialog.ShowPrinter();
  ASSERT_EQ(dialog.worker().APIReturn(), 1);
  QPrinter* printer = runner->printerOf(dialog.printerDC());
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(dialog.PrinterName(), printer->printerName().toStdString());
  EXPECT_EQ(dialog.Copies(), printer->copyCount());
  EXPECT_EQ(dialog.Copies(), 2);
}

TEST_F(QtDialogs, PageSetupKeepsMarginsTheUserLeaves) {
  bool noMargins = false, noOrientation = false, noPaper = false, noPrinter = false;
  float left = 1.0f, minLeft = 0, right = 0.5f, minRight = 0, top = 0.75f, minTop = 0,
        bottom = 1.25f, minBottom = 0;
  std::int32_t paper = 0, orientation = 0, quality = 0, units = 0, flags = 0;
  whenModal<QPageSetupDialog>([](QPageSetupDialog* d) { d->accept(); });
  ASSERT_TRUE(dialog.worker().VBPageSetupDlg2(-1, noMargins, noOrientation, noPaper, noPrinter,
                                              left, minLeft, right, minRight, top, minTop, bottom,
                                              minBottom, paper, orientation, quality, units,
                                              nullptr, flags, false, nullptr));
  EXPECT_NEAR(left, 1.0f, 0.002f);
  EXPECT_NEAR(right, 0.5f, 0.002f);
  EXPECT_NEAR(top, 0.75f, 0.002f);
  EXPECT_NEAR(bottom, 1.25f, 0.002f);
  EXPECT_NE(paper, 0);
  EXPECT_TRUE(orientation == 1 || orientation == 2);
}

// The page-setup dialog belongs to the window it is given as owner (it is
// modal to that window and stays above it), and to none when given none.
TEST_F(QtDialogs, PageSetupBelongsToItsOwner) {
  QWidget owner;
  owner.setGeometry(20, 30, 300, 200);
  owner.show();
  bool noMargins = false, noOrientation = false, noPaper = false, noPrinter = false;
  float left = 1.0f, minLeft = 0, right = 0.5f, minRight = 0, top = 0.75f, minTop = 0,
        bottom = 1.25f, minBottom = 0;
  std::int32_t paper = 0, orientation = 0, quality = 0, units = 0, flags = 0;
  for (QWidget* given : {&owner, static_cast<QWidget*>(nullptr)}) {
    SCOPED_TRACE(given ? "owned" : "no owner");
    const std::int32_t handle = given ? runner->handles().handleOf(given) : -1;
    QWidget* parent = &owner;
    whenModal<QPageSetupDialog>([&](QPageSetupDialog* d) {
      parent = d->parentWidget();
      d->reject();
    });
    EXPECT_FALSE(dialog.worker().VBPageSetupDlg2(handle, noMargins, noOrientation, noPaper, noPrinter, left,
                                                 minLeft, right, minRight, top, minTop, bottom, minBottom, paper,
                                                 orientation, quality, units, nullptr, flags, false, nullptr));
    EXPECT_EQ(parent, given);
  }
}

class QtFileDialogs : public QtDialogs {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    QDir root(folder.path());
    ASSERT_TRUE(root.mkdir("sub"));
    for (const char* name : {"a.txt", "b.txt", "sub/c.txt", "sub/d.png"}) {
      QFile file(root.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
  }

  // Waits until the dialog's list shows path and returns its index there.
  static QModelIndex shownIndex(QFileDialog* d, const QString& path) {
    auto* model = d->findChild<QFileSystemModel*>();
    if (!model) return {};
    QModelIndex index;
    const bool shown = QTest::qWaitFor([&] {
      index = model->index(path);
      return index.isValid() && model->rowCount(index.parent()) > 0;
    });
    return shown ? index : QModelIndex();
  }

  // Puts text into the file name box as typing it would (selectFile leaves
  // the box alone while it has the focus, which it gets at a moment of its own).
  static void typeFileName(QFileDialog* d, const QString& text) {
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
  }

  // Presses the dialog's Open or Save button, as the user would.
  static void pressAccept(QFileDialog* d) {
    auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons())
      if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) {
        ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }));
        button->click();
        return;
      }
    ADD_FAILURE() << "no accept button";
  }

  QTemporaryDir folder;
};

TEST_F(QtFileDialogs, HookedOpenRaisesEventsAndRefusalKeepsItOpen) {
  std::vector<std::string> events;
  int refusals = 1;
  std::int32_t hookWindow = 0;  // the hook window's parent
  QObject::connect(&dialog, &cCommonDialog::InitDialog, [&](std::int32_t h) {
    events.push_back("InitDialog");
    hookWindow = runner->GetParent(h);
    dialog.CentreDialog(h, nullptr);
  });
  QObject::connect(&dialog, &cCommonDialog::FileChange, [&] { events.push_back("FileChange"); });
  QObject::connect(&dialog, &cCommonDialog::FolderChange,
                   [&] { events.push_back("FolderChange"); });
  QObject::connect(&dialog, &cCommonDialog::DialogOK, [&](bool& bCancel) {
    events.push_back("DialogOK");
    bCancel = refusals-- > 0;
  });
  QObject::connect(&dialog, &cCommonDialog::TypeChange, [&] { events.push_back("TypeChange"); });
  QObject::connect(&dialog, &cCommonDialog::DialogClose, [&] { events.push_back("DialogClose"); });

  dialog.setHookDialog(true);
  dialog.setInitDir(folder.path().toStdString());
  dialog.setFilter("Text|*.txt|All|*.*");
  dialog.setFlags(OFN_FILEMUSTEXIST);
  bool stayedOpen = false;
  QRect dialogFrame;
  whenModal<QFileDialog>([&](QFileDialog* d) {
    dialogFrame = d->frameGeometry();
    auto* list = d->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    list->setCurrentIndex(shownIndex(d, folder.filePath("a.txt")));
    auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    QTest::keyClick(types, Qt::Key_Down);  // the user picks the second file type
    emit list->activated(shownIndex(d, folder.filePath("sub")));  // enter the folder
    list->setCurrentIndex(shownIndex(d, folder.filePath("sub/c.txt")));
    pressAccept(d);
    stayedOpen = d->isVisible();
    pressAccept(d);
  });
  dialog.ShowOpen();

  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(dialog.FileName(), folder.filePath("sub/c.txt").toStdString());
  EXPECT_EQ(dialog.FileTitle(), "c.txt");
  EXPECT_EQ(dialog.FilterIndex(), 2);
  EXPECT_EQ(dialog.Filter(), "All\0*.*"s);
  ASSERT_GE(events.size(), 7u);
  EXPECT_EQ(events.front(), "InitDialog");
  EXPECT_EQ(events.back(), "DialogClose");
  const auto count = [&](const char* e) { return std::count(events.begin(), events.end(), e); };
  EXPECT_GE(count("FileChange"), 2);
  EXPECT_GE(count("FolderChange"), 2);  // the first folder, then the one entered
  EXPECT_EQ(count("DialogOK"), 2);
  EXPECT_EQ(count("TypeChange"), 1);
  // The hook was given a child of the dialog, and centring moved the dialog
  // itself onto the middle of the work area.
  EXPECT_NE(hookWindow, 0);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(std::abs(dialogFrame.center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(dialogFrame.center().y() - area.center().y()), 1);
}

TEST_F(QtFileDialogs, UnhookedSaveReturnsTheTypedNameAndCancelClears) {
  bool raised = false;
  QObject::connect(&dialog, &cCommonDialog::InitDialog, [&] { raised = true; });
  dialog.setInitDir(folder.path().toStdString());
  dialog.setFilter("Images|*.png|Text|*.txt");
  dialog.setFilterIndex(2);
  QString selectedFilter;
  whenModal<QFileDialog>([&](QFileDialog* d) {
    selectedFilter = d->selectedNameFilter();
    shownIndex(d, folder.filePath("a.txt"));
    typeFileName(d, QStringLiteral("new.txt"));
    pressAccept(d);
  });
  dialog.ShowSave();
  EXPECT_FALSE(raised);
  EXPECT_EQ(selectedFilter, "Text (*.txt)");
  EXPECT_EQ(dialog.FileName(), folder.filePath("new.txt").toStdString());
  EXPECT_EQ(dialog.FilterIndex(), 2);

  whenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
  dialog.ShowSave();
  EXPECT_EQ(dialog.FileName(), "");
  EXPECT_EQ(dialog.FilterIndex(), 0);
}

TEST_F(QtFileDialogs, MultiSelectionComesBackAsFolderAndNames) {
  dialog.setInitDir(folder.path().toStdString());
  dialog.setFlags(OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST);
  whenModal<QFileDialog>([&](QFileDialog* d) {
    shownIndex(d, folder.filePath("a.txt"));
    typeFileName(d, QStringLiteral("\"a.txt\" \"b.txt\""));
    pressAccept(d);
  });
  dialog.ShowOpen();
  std::string dir;
  std::vector<std::string> files;
  std::int32_t count = 0;
  dialog.ParseMultiFileName(dir, files, count);
  EXPECT_EQ(dir, QDir(folder.path()).absolutePath().toStdString());
  EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(QtFileDialogs, TemplatePartSitsUnderTheControlsOnlyWhenTheLibraryOffersIt) {
  dialog.cdLoadLibrary(VELMORA_TEMPLATE_LIBRARY);
  ASSERT_GT(dialog.hInstance(), 0);
  dialog.setInitDir(folder.path().toStdString());
  struct Case {
    std::int32_t templateNumber;
    bool shown;
  } cases[] = {{7, true}, {8, false}};
  for (const Case& c : cases) {
    dialog.setFlags(OFN_ENABLETEMPLATE);
    dialog.setTemplateName(c.templateNumber);
    bool partVisible = false, partBelowControls = false;
    whenModal<QFileDialog>([&](QFileDialog* d) {
      auto* part = d->findChild<QLabel*>(QStringLiteral("templatePart"));
      auto* nameEdit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      partVisible = part && part->isVisible();
      partBelowControls = part && nameEdit &&
                          part->mapTo(d, QPoint(0, 0)).y() >=
                              nameEdit->mapTo(d, QPoint(0, nameEdit->height())).y();
      d->reject();
    });
    dialog.ShowOpen();
    EXPECT_EQ(partVisible, c.shown) << c.templateNumber;
    EXPECT_EQ(partBelowControls, c.shown) << c.templateNumber;
  }
  // A freed library keeps its handle number, but the dialog shows no part.
  dialog.cdFreeLibrary();
  EXPECT_GT(dialog.hInstance(), 0);
  dialog.setFlags(OFN_ENABLETEMPLATE);
  dialog.setTemplateName(7);
  bool partAfterFree = true;
  whenModal<QFileDialog>([&](QFileDialog* d) {
    partAfterFree = d->findChild<QLabel*>(QStringLiteral("templatePart")) != nullptr;
    d->reject();
  });
  dialog.ShowOpen();
  EXPECT_FALSE(partAfterFree);
}

}  // namespace
}  // namespace dialogs
