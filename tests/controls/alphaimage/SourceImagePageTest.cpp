// The image-source page and the design tool over it: files chosen through
// the browse dialog, icon entries, clearing, and writing the choice back
// into a form's design data.
#include "AlphaImageTestSupport.h"

#include "../../dialogs/ScriptedDialogRunner.h"
#include "../../../tools/velmora-design/DesignSession.h"
#include "controls/alphaimage/AlphaImageForm.h"
#include "controls/alphaimage/ppgSourceImage.h"
#include "imaging/bridges/gdiplus/cGDIPlus.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QJsonObject>
#include <QJsonDocument>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace alphaimagetest;
using namespace std::string_literals;
using controls::aicAlphaImage;
using controls::ppgSourceImage;

namespace {

// Appends v as two bytes, low byte first, the order the icon format uses.
void put16(QByteArray& b, int v) {
  b.append(static_cast<char>(v & 255));
  b.append(static_cast<char>((v >> 8) & 255));
}
// Four bytes little-endian: the low half then the high half, so 40 becomes 28 00 00 00 in hex.
void put32(QByteArray& b, std::uint32_t v) {
  put16(b, static_cast<int>(v & 0xFFFF));
  put16(b, static_cast<int>(v >> 16));
}

// One icon image: header, palette (4-bit only), colour rows, AND mask rows.
QByteArray iconImage(int size, int bitCount) {
  QByteArray b;
  // The header's own length: four 32-bit fields, two 16-bit ones and six 32-bit zeros make exactly
  // 40 bytes.
  put32(b, 40);
  put32(b, static_cast<std::uint32_t>(size));
  // Icon images count the colour rows and the mask rows together, so the stated height is twice
  // the picture's.
  put32(b, static_cast<std::uint32_t>(size * 2));
  put16(b, 1);
  put16(b, bitCount);
  for (int i = 0; i < 6; ++i) put32(b, 0);
  if (bitCount == 4) {
    // Sixteen palette entries; only entry 1 differs from the rest.
    for (int i = 0; i < 16; ++i) put32(b, i == 1 ? 0x00FF0000u : 0x000000FFu);
    const int rowBytes = ((size * 4 + 31) / 32) * 4;
    // Each byte holds two 4-bit indices, both 1, so every pixel takes palette entry 1; rows pad to
    // a multiple of 4 bytes, so size 16 gives (64 + 31) / 32 * 4 = 8 bytes a row.
    b.append(QByteArray(rowBytes * size, char(0x11)));
  } else {
    // 32-bit rows need no padding: size * size pixels, all of one value.
    for (int i = 0; i < size * size; ++i) put32(b, 0x80204060u);
  }
  // One bit per pixel padded to 4 bytes: sizes 16 and 32 both give 4 bytes a row, all zero.
  const int maskRow = ((size + 31) / 32) * 4;
  b.append(QByteArray(maskRow * size, char(0)));
  return b;
}

// An icon file with a 16 x 16 4-bit entry and a 32 x 32 32-bit entry.
QByteArray twoEntryIcon() {
  const QByteArray small = iconImage(16, 4);
  const QByteArray large = iconImage(32, 32);
  QByteArray file;
  // Directory header: reserved 0, type 1 for an icon, then the entry count.
  put16(file, 0);
  put16(file, 1);
  put16(file, 2);
  // The first picture follows the 6-byte header and two 16-byte entries, at offset 38.
  const int first = 6 + 2 * 16;
  // Writes one 16-byte entry: width, height, colour count and a reserved byte, planes and bit
  // count, then the picture's byte size and file offset.
  auto entry = [&](int size, int colours, int bits, const QByteArray& data, int offset) {
    file.append(static_cast<char>(size));
    file.append(static_cast<char>(size));
    file.append(static_cast<char>(colours));
    file.append(char(0));
    put16(file, 1);
    put16(file, bits);
    put32(file, static_cast<std::uint32_t>(data.size()));
    put32(file, static_cast<std::uint32_t>(offset));
  };
  entry(16, 16, 4, small, first);
  // The 32-bit entry gives 0 colours; the large picture starts right after the small one.
  entry(32, 0, 32, large, first + small.size());
  file.append(small);
  file.append(large);
  return file;
}

class SourceImagePage : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    runner_ = std::make_shared<dialogs::testing::ScriptedDialogRunner>();
    // Records every dialog request; with no answer_ it returns 0 as a cancel, otherwise it hands
    // back the path ended by one NUL and returns 1.
    runner_->onOpen = [this](dialogs::OpenFileNameRecord& record) {
      records_.push_back(record);
      if (answer_.empty()) return 0;
      record.lpstrFile = answer_ + std::string(1, '\0');
      return 1;
    };
    // The page gets the scripted runner, so browsing never opens a real dialog.
    page_ = std::make_unique<ppgSourceImage>(nullptr, runner_);
  }

  std::string writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(dir_.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    // Returns the full path, ready to be used as answer_.
    return file.fileName().toStdString();
  }

  // The click runs the whole browse synchronously through onOpen, so results can be checked
  // straight after.
  void browse(const std::string& answer) {
    answer_ = answer;
    page_->cmdBrowse()->click();
  }

  QTemporaryDir dir_;
  std::shared_ptr<dialogs::testing::ScriptedDialogRunner> runner_;
  std::vector<dialogs::OpenFileNameRecord> records_;
  // Empty means the next dialog is cancelled.
  std::string answer_;
  std::unique_ptr<ppgSourceImage> page_;
};

TEST_F(SourceImagePage, ChosenPngIsDescribedAndTheListHidden) {
  // A 120 x 80 PNG with a 3-pixel transparent frame.
  const auto png = pngBytes(120, 80, 0xFF3060C0, 3);
  browse(writeFile("logo.png", QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<int>(png.size()))));
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_EQ(records_[0].lpstrTitle, "Select Image");
  EXPECT_EQ(records_[0].Flags, 0x2A81000);
  EXPECT_EQ(records_[0].nMaxFile, 256);
  EXPECT_EQ(page_->lblFormat()->text(), "120 x 80 - PNG file");
  EXPECT_FALSE(page_->lblFormat()->isHidden());
  // Only icons use the entry list, so it stays hidden for a PNG.
  EXPECT_TRUE(page_->cboIcon()->isHidden());
  EXPECT_TRUE(page_->Changed());
  // The preview fits the frame without enlarging and sits in its middle.
  const QRect frame = page_->Shape1()->geometry();
  // The preview keeps the picture's own 120 x 80 and shares Shape1's centre.
  EXPECT_EQ(page_->ucAlphaImage1()->size(), QSize(120, 80));
  EXPECT_EQ(page_->ucAlphaImage1()->geometry().center(), frame.center());
}

TEST_F(SourceImagePage, IconEntriesAreListedInOrderWithTheLargestChosen) {
  browse(writeFile("two.ico", twoEntryIcon()));
  QComboBox* list = page_->cboIcon();
  ASSERT_EQ(list->count(), 2);
  // Entries appear in file order with zero-padded sizes, bit depth and a colour description.
  EXPECT_EQ(list->itemText(0), "016x016 {4 bit, 16 colors}");
  EXPECT_EQ(list->itemText(1), "032x032 {32 bit, True Color Alpha}");
  // Item data is expected to equal width times height plus bit count: 16 * 16 + 4 = 260.
  EXPECT_EQ(list->itemData(0).toLongLong(), 16 * 16 + 4);
  // Index 1, the 32 x 32 entry, is picked as the largest, and the preview loads it.
  EXPECT_EQ(list->currentIndex(), 1);
  EXPECT_TRUE(list->isEnabled());
  EXPECT_FALSE(list->isHidden());
  EXPECT_TRUE(page_->lblFormat()->isHidden());
  EXPECT_EQ(page_->ucAlphaImage1()->SourceDIB().Width(), 32);
  // Choosing the small entry reloads the preview with it.
  list->setCurrentIndex(0);
  // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
  // emits it as the page would receive it.
  emit list->activated(0);
  EXPECT_EQ(page_->ucAlphaImage1()->SourceDIB().Width(), 16);
}

// Returns an empty array when Qt has no writer for the format, which the table test reports as a
// failure.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// A 2 x 1 GIF: a black and a red pixel, the black one transparent when asked.
QByteArray tinyGif(bool transparentFirst) {
  QByteArray gif("GIF89a\x02\x00\x01\x00\x80\x00\x00", 13);
  gif.append(QByteArray("\x00\x00\x00\xFF\x00\x00", 6));
  if (transparentFirst) gif.append(QByteArray("\x21\xF9\x04\x01\x00\x00\x00\x00", 8));
  // A comment block: data this short would not be taken for a picture at all.
  gif.append(QByteArray("\x21\xFE\x20", 3));
  gif.append(QByteArray(32, 'x'));
  gif.append(char(0));
  gif.append(QByteArray("\x2C\x00\x00\x00\x00\x02\x00\x01\x00\x00", 10));
  // LZW, minimum code size 2: clear, 0, 1, end as 3-bit codes.
  gif.append(QByteArray("\x02\x02\x44\x0A\x00\x3B", 6));
  return gif;
}

TEST_F(SourceImagePage, FormatLabelNamesGifsAndJpegs) {
  QImage opaque(30, 20, QImage::Format_RGB32);
  opaque.fill(qRgb(200, 40, 40));
  // Each case browses a new file on the same page; the label must follow the last one loaded.
  const struct {
    const char* file;
    QByteArray bytes;
    const char* label;
  } cases[] = {
      {"plain.gif", tinyGif(false), "2 x 1 - GIF file"},
      {"holed.gif", tinyGif(true), "2 x 1 - Transparent GIF"},
      {"photo.jpg", encoded(opaque, "JPEG"), "30 x 20 - Bitmap or JPG file"},
  };
  for (const auto& c : cases) {
    // An empty array means encoded found no writer; that case fails instead of being browsed.
    if (c.bytes.isEmpty()) {
      ADD_FAILURE() << "no writer for " << c.file;
      continue;
    }
    browse(writeFile(c.file, c.bytes));
    EXPECT_EQ(page_->lblFormat()->text().toStdString(), c.label) << c.file;
    // Neither GIF nor JPEG is an icon, so the list stays hidden.
    EXPECT_TRUE(page_->cboIcon()->isHidden()) << c.file;
  }
}

TEST_F(SourceImagePage, SingleEntryIconIsListedButTheListDisabled) {
  QByteArray file;
  const QByteArray image = iconImage(32, 32);
  put16(file, 0);
  put16(file, 1);
  // One entry this time.
  put16(file, 1);
  file.append(char(32));
  file.append(char(32));
  file.append(char(0));
  file.append(char(0));
  put16(file, 1);
  put16(file, 32);
  put32(file, static_cast<std::uint32_t>(image.size()));
  // The picture starts after the 6-byte header and one 16-byte entry, at offset 22.
  put32(file, 22);
  file.append(image);
  browse(writeFile("one.ico", file));
  ASSERT_EQ(page_->cboIcon()->count(), 1);
  EXPECT_EQ(page_->cboIcon()->currentIndex(), 0);
  // With one entry there is nothing to choose, so the list shows it but stays disabled.
  EXPECT_FALSE(page_->cboIcon()->isEnabled());
}

TEST_F(SourceImagePage, FilterOffersTiffOnlyWithTheGraphicsLibrary) {
  // The filter is NUL-separated description and pattern pairs, hence the s literals, which keep
  // the embedded NULs that a plain char pointer would stop at.
  const std::string with = page_->browseFilter();
  EXPECT_NE(with.find("Tiff\0*.tiff\0"s), std::string::npos);
  EXPECT_NE(with.find("Image Files\0*gif;*.bmp;*.jpg;*.jpeg;*.ico;*.cur;*.wmf;*.emf;*.png;*.tiff\0"s),
            std::string::npos);
  // A page built while the library is reported absent; the flag is restored before any expectation
  // so later tests are unaffected.
  imaging::gdiplus::setLibraryPresent(false);
  ppgSourceImage plain(nullptr, runner_);
  const bool enabled = plain.ucAlphaImage1()->GDIplusEnabled();
  const std::string without = plain.browseFilter();
  imaging::gdiplus::setLibraryPresent(true);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(without.find("tiff"), std::string::npos);
  EXPECT_EQ(without.find("Tiff"), std::string::npos);
  // The last 14 characters, "All Files", NUL, "*.*", NUL, must end the shorter filter as well.
  EXPECT_EQ(without.substr(without.size() - 14), "All Files\0*.*\0"s);
}

TEST_F(SourceImagePage, ClearThenApplyClearsTheSelectedControl) {
  QWidget form;
  // Made with userMode false, unlike the run-time controls elsewhere.
  auto selected = makeControl(64, 64, &form, false);
  ASSERT_TRUE(selected->LoadImage_FromArray(pngBytes(64, 64)));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(selected->GetOriginalBytes(bytes));
  // Selecting the control loads its picture into the page without marking the page changed.
  page_->SelectionChanged({selected.get()});
  EXPECT_FALSE(page_->Changed());
  EXPECT_EQ(page_->lblFormat()->text(), "64 x 64 - PNG file");
  // Command1 clears the page's picture and marks it changed; ApplyChanges then writes that empty
  // choice to the control.
  page_->Command1()->click();
  EXPECT_TRUE(page_->Changed());
  page_->ApplyChanges();
  EXPECT_FALSE(selected->GetOriginalBytes(bytes));
  // A cleared control has no original bytes and shows the checkerboard image type.
  EXPECT_EQ(selected->SourceDIB().ImageType(), imaging::imgCheckerBoard);
}

TEST_F(SourceImagePage, DesignToolWritesTheChosenPictureIntoTheForm) {
  // The form design is copied out of the resources into the temporary folder so the test can
  // rewrite it.
  QFile original(":/forms/FrmMain.json");
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const std::string formFile = writeFile("FrmMain.json", original.readAll());
  QString whyNot;
  // Opening the session on Text1 is expected to fail and give a reason.
  EXPECT_EQ(designtool::DesignSession::open(QString::fromStdString(formFile), "Text1", runner_, &whyNot), nullptr);
  EXPECT_FALSE(whyNot.isEmpty());
  auto session =
      designtool::DesignSession::open(QString::fromStdString(formFile), "aicAlphaImage1", runner_, &whyNot);
  ASSERT_NE(session, nullptr) << whyNot.toStdString();
  // The stored picture of aicAlphaImage1 in the resource form is 128 x 128.
  EXPECT_EQ(session->page().lblFormat()->text(), "128 x 128 - PNG file");

  const auto png = pngBytes(48, 48, 0xFF102030, 4);
  // Sets answer_ directly, since browse() would click page_ rather than the session's page.
  answer_ = writeFile("new.png", QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<int>(png.size())));
  session->page().cmdBrowse()->click();
  ASSERT_TRUE(session->apply(&whyNot)) << whyNot.toStdString();

  const auto saved = platform::FormDesign::load(QString::fromStdString(formFile));
  ASSERT_TRUE(saved.has_value());
  const platform::PropertyBag bag = saved->control("aicAlphaImage1");
  EXPECT_EQ(bag.readBytes("Image"), QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<int>(png.size())));
  // Props 5 and the Left value are expected to survive the apply unchanged.
  EXPECT_EQ(bag.readInt("Props", 1), 5);
  EXPECT_EQ(bag.readInt("Left", 0), 3630);
  // The control sized itself to the 48 x 48 picture; the form keeps that.
  EXPECT_EQ(bag.readInt("Width", 0), 48 * 15);
  EXPECT_EQ(bag.readInt("Height", 0), 48 * 15);
  EXPECT_EQ(bag.readText("Kind", ""), "aicAlphaImage");
  // Other controls of the form must survive the rewrite.
  EXPECT_TRUE(saved->hasControl("Text1"));
}

TEST_F(SourceImagePage, BrowseDialogIsOwnedByThePagesWindow) {
  QWidget host;
  page_->setParent(&host);
  // An empty answer cancels, but the request is still recorded with its owner.
  browse("");
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_NE(records_[0].hwndOwner, 0);
  // The owner handle must be the window id of host, the page's top widget.
  EXPECT_EQ(QWidget::find(static_cast<WId>(records_[0].hwndOwner)), &host);
  // Unparents the page before host goes out of scope; otherwise host would delete page_'s widget
  // and the unique_ptr would delete it again.
  page_->setParent(nullptr);
}

TEST_F(SourceImagePage, ClipboardWithABitmapAndAFileListTakesTheBitmap) {
  // The file list points at a 50 x 50 PNG and the bitmap is 30 x 20, so the loaded width tells
  // which one was taken.
  const auto png = pngBytes(50, 50, 0xFF2040A0);
  const std::string file = writeFile("listed.png", QByteArray(reinterpret_cast<const char*>(png.data()),
                                                              static_cast<int>(png.size())));
  auto* both = new QMimeData;
  QImage bitmap(30, 20, QImage::Format_RGB32);
  bitmap.fill(qRgb(200, 30, 30));
  both->setImageData(bitmap);
  both->setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
  QApplication::clipboard()->setMimeData(both);  // the clipboard owns it
  page_->cmdClipBoard()->click();
  EXPECT_EQ(page_->ucAlphaImage1()->SourceDIB().Width(), 30);
  EXPECT_EQ(page_->ucAlphaImage1()->SourceDIB().Height(), 20);
  EXPECT_TRUE(page_->ucAlphaImage1()->isVisibleTo(page_.get()));
  EXPECT_TRUE(page_->Changed());

  // With only the file list, the first file is loaded as a browse would.
  auto* files = new QMimeData;
  files->setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
  QApplication::clipboard()->setMimeData(files);
  // Reset so Changed below reflects only the second paste.
  page_->setChanged(false);
  page_->cmdClipBoard()->click();
  EXPECT_EQ(page_->ucAlphaImage1()->SourceDIB().Width(), 50);
  EXPECT_EQ(page_->lblFormat()->text(), "50 x 50 - PNG file");
  EXPECT_TRUE(page_->Changed());
  // Clears the clipboard so later tests do not find this data.
  QApplication::clipboard()->clear();
}

TEST_F(SourceImagePage, ADroppedFileIsLoadedAndDataWithoutFilesIsNot) {
  const auto png = pngBytes(40, 24, 0xFF2040A0);
  const std::string file = writeFile("dropped.png", QByteArray(reinterpret_cast<const char*>(png.data()),
                                                               static_cast<int>(png.size())));
  QMimeData text;
  text.setText(QStringLiteral("not a file"));
  // Plain text carries no file, so entry is refused and a drop of it must load nothing; a width of
  // 0 shows no picture came in.
  QDragEnterEvent textEnter(QPoint(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(page_.get(), &textEnter);
  EXPECT_FALSE(textEnter.isAccepted());
  QDropEvent refused(QPointF(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(page_.get(), &refused);
  EXPECT_FALSE(page_->Changed());
  EXPECT_EQ(page_->ucAlphaImage1()->SourceDIB().Width(), 0);

  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
  // A file URL is accepted on entry and on drop, and the file is then loaded as if browsed.
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(page_.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(page_.get(), &dropped);
  EXPECT_TRUE(dropped.isAccepted());
  EXPECT_EQ(page_->lblFormat()->text(), "40 x 24 - PNG file");
  EXPECT_TRUE(page_->Changed());
}

// The design tool on a small form of our own: a picture that resizes the
// control (it sizes itself to the picture) is stored with the new size, so
// the form shows it at that size when read again.
TEST_F(SourceImagePage, DesignToolStoresTheSizeTheNewPictureGaveTheControl) {
  // The form stores sizes at 15 units to a pixel, as the expected values show; 1925 / 15 is
  // 128.33, so converting it to pixels and back could alter it.
  platform::FormDesign design;
  platform::PropertyBag logo;
  logo.writeText("Kind", "aicAlphaImage", "");
  logo.writeInt("Left", 300, 0);
  logo.writeInt("Top", 150, 0);
  logo.writeInt("Width", 1925, 0);  // not a whole number of pixels
  logo.writeInt("Height", 450, 0);
  logo.writeInt("Props", 5, 1);
  design.setControl("aicAlphaImage1", logo);
  const std::string formFile = writeFile("Small.json", design.toJson());

  QString whyNot;
  auto session = designtool::DesignSession::open(QString::fromStdString(formFile), "aicAlphaImage1", runner_, &whyNot);
  ASSERT_NE(session, nullptr) << whyNot.toStdString();
  // Apply without a new picture leaves the stored size alone.
  ASSERT_TRUE(session->apply(&whyNot)) << whyNot.toStdString();
  auto saved = platform::FormDesign::load(QString::fromStdString(formFile));
  ASSERT_TRUE(saved.has_value());
  // The stored 1925 x 450 must come back exactly.
  EXPECT_EQ(saved->control("aicAlphaImage1").readInt("Width", 0), 1925);
  EXPECT_EQ(saved->control("aicAlphaImage1").readInt("Height", 0), 450);

  // A 64 x 40 picture resizes the control; the form must then store 64 * 15 = 960 by 40 * 15 =
  // 600, with Left kept at 300.
  const auto png = pngBytes(64, 40, 0xFF102030);
  answer_ = writeFile("wide.png", QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<int>(png.size())));
  session->page().cmdBrowse()->click();
  ASSERT_TRUE(session->apply(&whyNot)) << whyNot.toStdString();
  saved = platform::FormDesign::load(QString::fromStdString(formFile));
  ASSERT_TRUE(saved.has_value());
  const platform::PropertyBag bag = saved->control("aicAlphaImage1");
  EXPECT_EQ(bag.readInt("Width", 0), 64 * 15);
  EXPECT_EQ(bag.readInt("Height", 0), 40 * 15);
  EXPECT_EQ(bag.readInt("Left", 0), 300);

  // Read again, the control shows the picture unscaled in its stored size.
  QWidget form;
  // Placing from the saved design must give 64 x 40 with an equal scaled size, so the picture is
  // not stretched.
  aicAlphaImage* placed = controls::placeAlphaImage(&form, *saved, "aicAlphaImage1", true);
  EXPECT_EQ(placed->size(), QSize(64, 40));
  EXPECT_EQ(placed->scaledWidth(), 64);
  EXPECT_EQ(placed->scaledHeight(), 40);
}

TEST_F(SourceImagePage, DesignToolChangesOnlyTheControlsSetInTheFile) {
  QFile original(":/forms/FrmMain.json");
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  // The real form's own entries are reused for form, Text1 and Label1 so the handmade file stays a
  // valid design.
  const QJsonObject design = QJsonDocument::fromJson(original.readAll()).object();
  const QJsonObject controls = design.value("controls").toObject();
  // Compact serialisation of an entry, which may be an array or an object.
  auto compact = [](const QJsonValue& v) {
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
  };
  // Members the tool does not know, a repeated "controls" and a repeated
  // control name (readers take the last of each), odd spacing: all of it is
  // the user's and must come back byte for byte around the one changed set.
  const QByteArray before =
      "{\n  \"x-notes\" : {\"by\": \"hand\", \"list\": [1, 2, {\"deep\": \"]}\\\"\"}]},\n"
      "  \"controls\": {\"Ghost\": []},\n"
      "  \"form\": " + compact(design.value("form")) + ",\n"
      "  \"controls\": {\n"
      "    \"aicAlphaImage1\": [],\n"
      "    \"Text1\":   " + compact(controls.value("Text1")) + ",\n"
      "    \"aicAlph\\u0061Image1\": ";
  const QByteArray oldSet = compact(controls.value("aicAlphaImage1"));
  const QByteArray after =
      ",\n    \"Label1\": " + compact(controls.value("Label1")) + "\n"
      "  },\n"
      "  \"x-extra\": \"kept\", \"x-number\": 1.50\n"
      "}\n";
  const std::string formFile = writeFile("FrmMain.json", before + oldSet + after);

  QString whyNot;
  auto session = designtool::DesignSession::open(QString::fromStdString(formFile), "aicAlphaImage1", runner_, &whyNot);
  ASSERT_NE(session, nullptr) << whyNot.toStdString();
  const auto png = pngBytes(40, 30, 0xFF304050, 4);
  answer_ = writeFile("new.png", QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<int>(png.size())));
  session->page().cmdBrowse()->click();
  ASSERT_TRUE(session->apply(&whyNot)) << whyNot.toStdString();

  QFile saved(QString::fromStdString(formFile));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray text = saved.readAll();
  // The prefix and suffix must match byte for byte; on failure the nearby text is printed.
  ASSERT_TRUE(text.startsWith(before)) << text.left(before.size() + 40).toStdString();
  ASSERT_TRUE(text.endsWith(after)) << text.right(after.size() + 40).toStdString();
  // What lies between is the rewritten set, which must parse as an array of pairs holding the new
  // picture.
  const QByteArray newSet = text.mid(before.size(), text.size() - before.size() - after.size());
  const QJsonArray pairs = QJsonDocument::fromJson(newSet).array();
  ASSERT_FALSE(pairs.isEmpty()) << newSet.toStdString();
  const auto bag = platform::PropertyBag::fromJsonArray(pairs);
  ASSERT_TRUE(bag.has_value());
  EXPECT_EQ(bag->readBytes("Image"), QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<int>(png.size())));
  EXPECT_EQ(bag->readText("Kind", ""), "aicAlphaImage");

  // Read back whole, the last duplicate name wins, giving the new picture, and Ghost is gone
  // because only the later controls object is read.
  const auto reread = platform::FormDesign::load(QString::fromStdString(formFile));
  ASSERT_TRUE(reread.has_value());
  EXPECT_EQ(reread->control("aicAlphaImage1").readBytes("Image"), bag->readBytes("Image"));
  EXPECT_FALSE(reread->hasControl("Ghost"));
}

}  // namespace
