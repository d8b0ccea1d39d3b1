// What reaches the control from the user: the focus and the key events,
// clicks and double clicks with the button they report, and drag and drop in
// its three drop modes.
#include "AlphaImageTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace alphaimagetest;
using controls::aicAlphaImage;

namespace {

// A shown, active form with a text box before the control in the tab order.
struct FocusForm {
  QWidget form;
  // Made in a member initializer, before the constructor creates the control, so Qt's default tab
  // order, which follows creation order, puts this box first and a Tab from it lands on the
  // control.
  QLineEdit* before = new QLineEdit(&form);
  // Declared after form, so it is destroyed first; deleting a child widget takes it off its
  // parent, so form does not delete it again.
  std::unique_ptr<aicAlphaImage> control;

  FocusForm() {
    // The box spans x 0 to 50 and the control, once moved, x 60 to 100, so a click at the
    // control's (20, 20) cannot fall on the box.
    form.resize(200, 100);
    before->setGeometry(0, 0, 50, 20);
    control = makeControl(40, 40, &form);
    // Auto size is off so the control keeps the 40 x 40 size and place set here whatever the image
    // does.
    control->setAutoSize(false);
    control->move(60, 0);
    EXPECT_TRUE(control->LoadImage_FromArray(pngBytes(40, 40)));
    form.show();
    form.activateWindow();
    // Qt only gives keyboard focus inside the active window, so every hasFocus check below depends
    // on this wait succeeding.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    // Each test starts from the box, so focus on the control can only come from the Tab or click
    // under test.
    before->setFocus();
  }
};

// Records KeyDown and KeyUp as (key code, shift state) and KeyPress as its character code, in the
// order the control raises them. The code arrives by reference, so a handler could change it;
// these only read it.
struct KeyLog {
  std::vector<std::pair<short, short>> downs, ups;
  std::vector<short> presses;
  void listen(aicAlphaImage& c) {
    QObject::connect(&c, &aicAlphaImage::KeyDown, [this](short& code, short shift) { downs.emplace_back(code, shift); });
    QObject::connect(&c, &aicAlphaImage::KeyUp, [this](short& code, short shift) { ups.emplace_back(code, shift); });
    QObject::connect(&c, &aicAlphaImage::KeyPress, [this](short& ascii) { presses.push_back(ascii); });
  }
};

TEST(AlphaImageKeys, TabOrAClickGivesTheFocusAndKeysReachTheEvents) {
  FocusForm f;
  aicAlphaImage& c = *f.control;
  KeyLog keys;
  keys.listen(c);
  ASSERT_TRUE(f.before->hasFocus());
  QTest::keyClick(f.before, Qt::Key_Tab);
  EXPECT_TRUE(c.hasFocus()) << "Tab passes the control by";

  // Focus goes back to the box first, so the control can only regain it from the click.
  f.before->setFocus();
  QTest::mouseClick(&c, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_TRUE(c.hasFocus()) << "a click does not give the focus";

  // Three keys: plain A, A with Shift held, and F5.
  QTest::keyClick(&c, Qt::Key_A);
  QTest::keyClick(&c, 'A', Qt::ShiftModifier);
  QTest::keyClick(&c, Qt::Key_F5);
  using Key = std::pair<short, short>;
  // Shift is a key of its own (16), as on a real keyboard.
  EXPECT_EQ(keys.downs, (std::vector<Key>{{65, 0}, {16, 1}, {65, 1}, {116, 0}}));
  // Releases run in reverse: A goes up while Shift is still held (1), then Shift itself with
  // nothing held (0), and F5 with none.
  EXPECT_EQ(keys.ups, (std::vector<Key>{{65, 0}, {65, 1}, {16, 0}, {116, 0}}));
  EXPECT_EQ(keys.presses, (std::vector<short>{'a', 'A'}));  // F5 is no character
}

TEST(AlphaImageKeys, ADisabledControlTakesNoFocus) {
  FocusForm f;
  aicAlphaImage& c = *f.control;
  KeyLog keys;
  keys.listen(c);
  // With the control disabled, Tab and a click both leave focus on the box, and a key typed there
  // raises no KeyDown on the control.
  c.setEnabledFlag(false);
  QTest::keyClick(f.before, Qt::Key_Tab);
  EXPECT_FALSE(c.hasFocus());
  QTest::mouseClick(&c, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_FALSE(c.hasFocus());
  EXPECT_TRUE(f.before->hasFocus());
  QTest::keyClick(f.before, Qt::Key_B);
  EXPECT_TRUE(keys.downs.empty());
}

// ---------------------------------------------------------------- clicks

struct ClickLog {
  // Each event is kept as its name and the button it reported, e.g. "click 2". The expectations
  // below show left as 1, right as 2, middle as 4.
  std::vector<std::string> events;
  void listen(aicAlphaImage& c) {
    QObject::connect(&c, &aicAlphaImage::MouseDown,
                     [this](short b, short, float, float) { events.push_back("down " + std::to_string(b)); });
    QObject::connect(&c, &aicAlphaImage::MouseUp,
                     [this](short b, short, float, float) { events.push_back("up " + std::to_string(b)); });
    QObject::connect(&c, &aicAlphaImage::Click, [this](short b) { events.push_back("click " + std::to_string(b)); });
    QObject::connect(&c, &aicAlphaImage::DblClick,
                     [this](short b) { events.push_back("dblclick " + std::to_string(b)); });
  }
};

void sendMouse(aicAlphaImage& c, QEvent::Type type, Qt::MouseButton button, QPoint at = {20, 20}) {
  // On a release no button is still held; on a press or double click the button itself is, as Qt
  // reports them.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, at, c.mapToGlobal(at), button, held, Qt::NoModifier);
  // Sent straight to the control, so the control need not be shown and no window system is
  // involved.
  QCoreApplication::sendEvent(&c, &event);
}

TEST(AlphaImageClicks, ClicksReportTheLastReleasedButtonThatWasPressedHere) {
  auto c = makeControl(40, 40);
  c->setAutoSize(false);
  ASSERT_TRUE(c->LoadImage_FromArray(pngBytes(40, 40)));
  ClickLog log;
  log.listen(*c);
  sendMouse(*c, QEvent::MouseButtonPress, Qt::LeftButton);
  sendMouse(*c, QEvent::MouseButtonRelease, Qt::LeftButton);
  // A right button pressed elsewhere and released here is no button of this
  // control's: the click still reports the left one.
  sendMouse(*c, QEvent::MouseButtonRelease, Qt::RightButton);
  // A normal right press and release gives down, up and a click reporting 2.
  sendMouse(*c, QEvent::MouseButtonPress, Qt::RightButton);
  sendMouse(*c, QEvent::MouseButtonRelease, Qt::RightButton);
  sendMouse(*c, QEvent::MouseButtonPress, Qt::MiddleButton);
  sendMouse(*c, QEvent::MouseButtonRelease, Qt::MiddleButton);
  // The stray right release yields only "up 2" and a click that still reports 1, the last button
  // both pressed and released on the control.
  EXPECT_EQ(log.events, (std::vector<std::string>{"down 1", "up 1", "click 1", "up 2", "click 1", "down 2", "up 2",
                                                  "click 2", "down 4", "up 4", "click 4"}));
}

TEST(AlphaImageClicks, ADoubleClickRaisesOneClickAndOneDblClick) {
  auto c = makeControl(40, 40);
  c->setAutoSize(false);
  ASSERT_TRUE(c->LoadImage_FromArray(pngBytes(40, 40)));
  ClickLog log;
  log.listen(*c);
  // What the platform delivers for a double click.
  sendMouse(*c, QEvent::MouseButtonPress, Qt::LeftButton);
  sendMouse(*c, QEvent::MouseButtonRelease, Qt::LeftButton);
  // The control treats the double-click event as a second press: it raises "down 1" and "dblclick
  // 1", and the release after it raises "up 1" without a second click.
  sendMouse(*c, QEvent::MouseButtonDblClick, Qt::LeftButton);
  sendMouse(*c, QEvent::MouseButtonRelease, Qt::LeftButton);
  EXPECT_EQ(log.events,
            (std::vector<std::string>{"down 1", "up 1", "click 1", "down 1", "dblclick 1", "up 1"}));
  // The next single click is a click again.
  log.events.clear();
  // After the double click the control is back to its plain state, so a new press and release
  // gives a normal click.
  sendMouse(*c, QEvent::MouseButtonPress, Qt::LeftButton);
  sendMouse(*c, QEvent::MouseButtonRelease, Qt::LeftButton);
  EXPECT_EQ(log.events, (std::vector<std::string>{"down 1", "up 1", "click 1"}));
}

// ---------------------------------------------------------------- drag and drop

struct DragReport {
  // The drag state as the handler received it; -1 means no report was made.
  short state = -1;
  // The effect the handler received, before answer_ may have overwritten it.
  int effectIn = -1;
  QStringList formats;
  float x = 0, y = 0;
};
struct DropReport {
  int effectIn = -1;
  QStringList formats;
  QString text;
  bool hasImage = false;
  std::vector<std::string> files;
  float x = 0, y = 0;
};

// Each test records every OLEDragOver and OLEDragDrop the control raises; answer_, when set, is
// the effect the handlers write back.
class AlphaImageDrops : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    c_ = makeControl(40, 40);
    c_->setAutoSize(false);
    QObject::connect(c_.get(), &aicAlphaImage::OLEDragOver,
                     [this](imaging::DropDataObject& data, int& effect, short, short, float x, float y, short state) {
                       // data.data may be null, in which case no formats are recorded.
                       drags_.push_back({state, effect, data.data ? data.data->formats() : QStringList(), x, y});
                       // The effect is passed by reference, so what is written here is what the
                       // control then uses to accept or refuse the event.
                       if (answer_) effect = *answer_;
                     });
    QObject::connect(c_.get(), &aicAlphaImage::OLEDragDrop,
                     [this](imaging::DropDataObject& data, int& effect, short, short, float x, float y) {
                       DropReport report;
                       report.effectIn = effect;
                       report.formats = data.data ? data.data->formats() : QStringList();
                       report.text = data.data ? data.data->text() : QString();
                       report.hasImage = data.data && data.data->hasImage();
                       // Files holds what the control took from the drop as local files.
                       report.files = data.Files;
                       report.x = x;
                       report.y = y;
                       drops_.push_back(report);
                       if (answer_) effect = *answer_;
                     });
  }

  // Writes a PNG of w x h into the temporary directory and returns its full path; the file closes
  // when QFile leaves scope, so it is complete when the path is used.
  QString writePng(const QString& name, int w, int h) {
    const auto bytes = pngBytes(w, h);
    QFile file(dir_.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return file.fileName();
  }

  // Enter, move and drop or leave as a drag over the control delivers them;
  // each returns whether the control accepted the event.
  bool enter(const QMimeData& data, QPoint at, Qt::DropActions actions = Qt::CopyAction) {
    QDragEnterEvent event(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(c_.get(), &event);
    return event.isAccepted();
  }
  bool move(const QMimeData& data, QPoint at, Qt::DropActions actions = Qt::CopyAction,
            Qt::DropAction* action = nullptr) {
    QDragMoveEvent event(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(c_.get(), &event);
    // The action Qt will report to the drag source after the control handled the move.
    if (action) *action = event.dropAction();
    return event.isAccepted();
  }
  void leave() {
    QDragLeaveEvent event;
    QCoreApplication::sendEvent(c_.get(), &event);
  }
  // A drop reaches the widget that accepted the drag's enter, so each one
  // comes after an enter, as in a real drag.
  bool drop(const QMimeData& data, QPoint at, Qt::DropActions actions = Qt::CopyAction,
            Qt::DropAction* action = nullptr) {
    // The enter's result is dropped; only whether the drop itself was accepted is returned.
    enter(data, at, actions);
    QDropEvent event(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(c_.get(), &event);
    if (action) *action = event.dropAction();
    return event.isAccepted();
  }

  // Removes its files on destruction, so each test starts from an empty directory.
  QTemporaryDir dir_;
  std::unique_ptr<aicAlphaImage> c_;
  std::vector<DragReport> drags_;
  std::vector<DropReport> drops_;
  // Empty: the handlers leave the effect as they received it.
  std::optional<int> answer_;
};

TEST_F(AlphaImageDrops, ManualModeReportsEnterOverAndLeaveInContainerUnits) {
  // Manual mode raises the drag events for the handler to answer.
  c_->setOLEDropMode(aicAlphaImage::kDropManual);
  QMimeData data;
  data.setText(QStringLiteral("hello"));
  // Positions reach the handler in twips, 15 per pixel: (4, 6) becomes (60, 90).
  EXPECT_TRUE(enter(data, {4, 6}));
  EXPECT_TRUE(move(data, {5, 6}));
  EXPECT_TRUE(move(data, {7, 8}));
  leave();
  ASSERT_EQ(drags_.size(), 4u);
  // One enter, two moves and one leave give four reports in that order.
  const std::vector<short> states = {drags_[0].state, drags_[1].state, drags_[2].state, drags_[3].state};
  EXPECT_EQ(states, (std::vector<short>{aicAlphaImage::kDragEnter, aicAlphaImage::kDragOver,
                                        aicAlphaImage::kDragOver, aicAlphaImage::kDragLeave}));
  EXPECT_EQ(drags_[0].effectIn, 1);  // what the source allows: copy
  EXPECT_TRUE(drags_[1].formats.contains("text/plain"));
  EXPECT_FLOAT_EQ(drags_[0].x, 4 * 15.0f);  // twips: the container's units
  EXPECT_FLOAT_EQ(drags_[0].y, 6 * 15.0f);
  // A leave comes where the drag was last reported.
  EXPECT_FLOAT_EQ(drags_[3].x, 7 * 15.0f);
  EXPECT_FLOAT_EQ(drags_[3].y, 8 * 15.0f);
}

TEST_F(AlphaImageDrops, TheEffectAnswerDecidesWhetherAndHowTheDropIsTaken) {
  c_->setOLEDropMode(aicAlphaImage::kDropManual);
  QMimeData data;
  data.setText(QStringLiteral("x"));
  // The source offers copy and move, which the control reports as effect 3.
  const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;
  Qt::DropAction action = Qt::IgnoreAction;
  answer_ = 0;  // refused
  // Effect 0 refuses: the enter is still taken, but the move is not and Qt ends with no action.
  EXPECT_TRUE(enter(data, {5, 5}, both)) << "the control stays the target while refusing";
  EXPECT_FALSE(move(data, {5, 5}, both, &action));
  EXPECT_EQ(action, Qt::IgnoreAction);
  // Effect 2 asks for a move, which the source offers, so Qt ends with MoveAction.
  answer_ = 2;  // a move
  EXPECT_TRUE(move(data, {6, 5}, both, &action));
  EXPECT_EQ(action, Qt::MoveAction);
  // Effect 4 is a link; the source offers only copy and move, so the move is refused.
  answer_ = 4;  // a link the source does not allow
  EXPECT_FALSE(move(data, {6, 5}, both, &action));
  answer_.reset();  // untouched: what the source allows, as proposed
  EXPECT_TRUE(move(data, {6, 5}, both));
  // With nothing written back the proposed effect stands: 3, copy (1) plus move (2).
  EXPECT_EQ(drags_.back().effectIn, 3);

  answer_ = 0;
  // A refused drop returns false; a drop answered with 2 is taken as a move.
  EXPECT_FALSE(drop(data, {6, 5}, both));
  answer_ = 2;
  EXPECT_TRUE(drop(data, {6, 5}, both, &action));
  EXPECT_EQ(action, Qt::MoveAction);
}

TEST_F(AlphaImageDrops, ADropHandsOverTheDataItselfAndItsFiles) {
  c_->setOLEDropMode(aicAlphaImage::kDropManual);
  // A name with accented letters, to see that file names pass through whole.
  const QString file = writePng(QStringLiteral("dropped \u00e9t\u00e9.png"), 8, 8);
  QMimeData data;
  data.setText(QStringLiteral("some text"));
  QImage picture(3, 2, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  data.setImageData(picture);
  // One local file and one web address; only the first is a file.
  data.setUrls({QUrl::fromLocalFile(file), QUrl(QStringLiteral("https://example.invalid/x.png"))});
  EXPECT_TRUE(drop(data, {10, 20}));
  ASSERT_EQ(drops_.size(), 1u);
  const DropReport& got = drops_[0];
  EXPECT_EQ(got.text, "some text");
  EXPECT_TRUE(got.hasImage);
  EXPECT_EQ(got.effectIn, 1);
  // Only local files are files; their names keep every character.
  EXPECT_EQ(got.files, (std::vector<std::string>{file.toStdString()}));
  // (10, 20) pixels times 15 twips is (150, 300).
  EXPECT_FLOAT_EQ(got.x, 150.0f);
  EXPECT_FLOAT_EQ(got.y, 300.0f);

  // Data without any file still reaches the handler.
  QMimeData textOnly;
  textOnly.setText(QStringLiteral("only text"));
  EXPECT_TRUE(drop(textOnly, {1, 1}));
  // A drop carrying only text still reaches OLEDragDrop, with an empty file list.
  ASSERT_EQ(drops_.size(), 2u);
  EXPECT_EQ(drops_[1].text, "only text");
  EXPECT_TRUE(drops_[1].files.empty());
  EXPECT_EQ(c_->SourceDIB().Width(), 0) << "a manual drop loads nothing by itself";
}

TEST_F(AlphaImageDrops, AutomaticModeTakesPicturesAndFilesWithoutEvents) {
  // Automatic mode loads a dropped picture or file on its own and raises no drag events.
  c_->setOLEDropMode(aicAlphaImage::kDropAutomatic);
  QMimeData text;
  text.setText(QStringLiteral("no picture"));
  // Text holds no picture, so both the enter and the drop are refused.
  EXPECT_FALSE(enter(text, {5, 5}));
  EXPECT_FALSE(drop(text, {5, 5}));

  QMimeData file;
  file.setUrls({QUrl::fromLocalFile(writePng(QStringLiteral("auto.png"), 24, 12))});
  EXPECT_TRUE(enter(file, {5, 5}));
  EXPECT_TRUE(move(file, {6, 5}));
  EXPECT_TRUE(drop(file, {6, 5}));
  // The dropped 24 x 12 file is now the control's image.
  EXPECT_EQ(c_->SourceDIB().Width(), 24);

  QMimeData picture;
  QImage image(9, 7, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  picture.setImageData(image);
  // With both a 9 x 7 image and the file's link present, the control loads the image, so the width
  // becomes 9 rather than 24.
  picture.setUrls(file.urls());  // a picture is preferred to a file
  EXPECT_TRUE(drop(picture, {6, 5}));
  EXPECT_EQ(c_->SourceDIB().Width(), 9);
  // Neither handler ran in automatic mode.
  EXPECT_TRUE(drags_.empty());
  EXPECT_TRUE(drops_.empty());
}

TEST_F(AlphaImageDrops, WithoutADropModeNothingIsTaken) {
  // A new control has no drop mode and Qt drops are off, so even a PNG file is refused and nothing
  // loads.
  EXPECT_EQ(c_->oleDropMode(), aicAlphaImage::kDropNone);
  EXPECT_FALSE(c_->acceptDrops());
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(writePng(QStringLiteral("none.png"), 8, 8))});
  EXPECT_FALSE(enter(data, {5, 5}));
  EXPECT_FALSE(drop(data, {5, 5}));
  EXPECT_TRUE(drags_.empty());
  EXPECT_TRUE(drops_.empty());
  EXPECT_EQ(c_->SourceDIB().Width(), 0);
}

}  // namespace
