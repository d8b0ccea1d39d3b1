// The image-source page: its layout, the ways a picture gets in, the
// description of what was loaded, and Apply.
#include "controls/alphaimage/ppgSourceImage.h"

#include "core/Twips.h"
#include "imaging/load/DibLoading.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QMimeData>
#include <QUrl>

#include <cstdio>

namespace controls {

namespace {

// Converts each of the four twip values to pixels on its own, so layout can be written in the
// form's twip coordinates.
QRect twipsRect(int left, int top, int width, int height) {
  return {core::pixelsFromTwips(left), core::pixelsFromTwips(top), core::pixelsFromTwips(width),
          core::pixelsFromTwips(height)};
}

// Builds the tail of an icon entry: the closing brace matches the "{" that describePicture opens.
// The code treats -1 as alpha true colour, and any other code as a colour count, so 256 gives "256
// colors}".
QString colourText(std::int64_t code) {
  if (code == imaging::kTrueColorMarker) return QStringLiteral("True Color}");
  if (code == imaging::kHighColorMarker) return QStringLiteral("High Color}");
  if (code == -1) return QStringLiteral("True Color Alpha}");
  return QString::number(code) + QStringLiteral(" colors}");
}

// The leading digits of text, as a number (0 without any).
int leadingDigits(const QString& text) {
  int value = 0;
  // The text is trimmed first, so leading spaces are skipped, and reading stops at the first
  // non-digit: " 8 bit" gives 8 and "x32" gives 0.
  for (QChar c : text.trimmed()) {
    if (!c.isDigit()) break;
    value = value * 10 + c.digitValue();
  }
  return value;
}

}  // namespace

// A null runner falls back to the installed dialog runner, so the browse button still works when
// the caller passes none.
ppgSourceImage::ppgSourceImage(QWidget* parent, std::shared_ptr<dialogs::DialogRunner> runner)
    : QWidget(parent), runner_(runner ? std::move(runner) : dialogs::installedDialogRunner()) {
  // The page's children are owned by the page, as a form owns its controls.
  setWindowTitle(caption());
  resize(core::pixelsFromTwips(4800), core::pixelsFromTwips(3600));
  setAcceptDrops(true);
  shape1_ = new QFrame(this);
  shape1_->setFrameShape(QFrame::Box);
  shape1_->setGeometry(twipsRect(150, 210, 2880, 2880));
  preview_ = new aicAlphaImage(this);
  preview_->setGeometry(twipsRect(990, 990, 1215, 1185));
  preview_->InitProperties();
  cmdBrowse_ = new QPushButton(QStringLiteral("Browse"), this);
  cmdBrowse_->setGeometry(twipsRect(3090, 915, 1605, 480));
  cmdClipBoard_ = new QPushButton(QStringLiteral("From Clipboard"), this);
  cmdClipBoard_->setGeometry(twipsRect(3090, 1500, 1605, 480));
  command1_ = new QPushButton(QStringLiteral("Clear Image"), this);
  command1_->setGeometry(twipsRect(3090, 2100, 1605, 480));
  cboIcon_ = new QComboBox(this);
  cboIcon_->setGeometry(twipsRect(120, 3120, 2955, 330));
  QFont arial(QStringLiteral("Arial"));
  arial.setPointSizeF(8.25);
  cboIcon_->setFont(arial);
  // The combo box and lblFormat_ share the bottom row, and describePicture shows only one of them
  // at a time; the list stays hidden until a picture with icon entries is loaded.
  cboIcon_->hide();
  lblFormat_ = new QLabel(this);
  lblFormat_->setGeometry(twipsRect(165, 3120, 4605, 345));

  // Initialize: the preview keeps the bytes it loads, so Apply can hand them on.
  preview_->setKeepOriginalFormat(true);

  connect(cmdBrowse_, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
  connect(cmdClipBoard_, &QPushButton::clicked, this, [this] { cmdClipBoard_Click(); });
  connect(command1_, &QPushButton::clicked, this, [this] { Command1_Click(); });
  // activated fires only on a user choice, not on setCurrentIndex, so describePicture calls
  // cboIcon_Click itself after it picks an entry.
  connect(cboIcon_, &QComboBox::activated, this, [this](int) { cboIcon_Click(); });
}

// Every load path calls this first, so a failed load leaves the preview hidden and empty.
void ppgSourceImage::hidePreview() {
  preview_->setVisible(false);
  preview_->ClearImage();
}

void ppgSourceImage::showPreview() {
  const QRect frame = shape1_->geometry();
  // The fit area is the frame less 4 pixels. The fitted image is centred, so a 192-pixel-wide
  // frame with a 100-pixel fit starts 46 pixels in; a zero fit leaves the preview hidden.
  const int availableWidth = frame.width() - 4;
  const int availableHeight = frame.height() - 4;
  int fittedWidth = 0, fittedHeight = 0;
  preview_->GetImageScales(fittedWidth, fittedHeight, 2, availableWidth, availableHeight);
  if (fittedWidth <= 0 || fittedHeight <= 0) return;
  preview_->setGeometry(frame.left() + (frame.width() - fittedWidth) / 2,
                        frame.top() + (frame.height() - fittedHeight) / 2, fittedWidth, fittedHeight);
  preview_->setVisible(true);
}

QString ppgSourceImage::formatText() const {
  const imaging::c32bppDIB& dib = preview_->SourceDIB();
  QString text = QStringLiteral("%1 x %2 - ").arg(dib.Width()).arg(dib.Height());
  switch (dib.ImageType()) {
    case imaging::imgBitmap: text += QStringLiteral("Bitmap or JPG file"); break;
    // Type numbers are matched exactly as listed; any type not listed adds nothing, which leaves
    // just "W x H - ".
    case 2:
    case 4: text += QStringLiteral("Windows Meta File"); break;
    case 6:
    case 7: text += QStringLiteral("Alpha Bitmap"); break;
    case 9: text += dib.Alpha() ? QStringLiteral("Transparent GIF") : QStringLiteral("GIF file"); break;
    case imaging::imgPNG: text += QStringLiteral("PNG file"); break;
    default: break;
  }
  return text;
}

bool ppgSourceImage::describePicture() {
  std::vector<imaging::IconSize> sizes;
  const std::int64_t count = imaging::SourceIconSizes(preview_->SourceDIB(), sizes);
  if (count > 0 && !sizes.empty()) {
    lblFormat_->hide();
    cboIcon_->clear();
    for (const imaging::IconSize& entry : sizes) {
      // Width and height are zero-padded to three digits, so 32x32 at 8 bits with 256 colours
      // reads "032x032 {8 bit, 256 colors}", and chosenIconEntry can read them back from fixed
      // positions.
      const QString text = QStringLiteral("%1x%2 {%3 bit, ")
                               .arg(entry[0], 3, 10, QLatin1Char('0'))
                               .arg(entry[1], 3, 10, QLatin1Char('0'))
                               .arg(entry[2]) +
                           colourText(entry[3]);
      // The sort key is area plus bit depth: 32x32 at 8 bits gives 1032, and 48x48 at 32 bits
      // gives 2336. Each entry goes before the first larger key, so the list ascends and equal
      // keys keep their file order.
      const qlonglong key = entry[0] * entry[1] + entry[2];
      int at = cboIcon_->count();
      for (int i = 0; i < cboIcon_->count(); ++i) {
        if (cboIcon_->itemData(i).toLongLong() > key) {
          at = i;
          break;
        }
      }
      cboIcon_->insertItem(at, text, key);
    }
    cboIcon_->show();
  } else {
    lblFormat_->setText(formatText());
    cboIcon_->hide();
    cboIcon_->clear();
    lblFormat_->show();
  }
  // Picks the last entry, the largest key. The list is enabled only when there is a choice, and
  // cboIcon_Click reloads the preview at that size. Returns true when the list drives the preview,
  // false when the picture was shown as loaded.
  if (cboIcon_->count() > 0) {
    cboIcon_->setEnabled(cboIcon_->count() > 1);
    cboIcon_->setCurrentIndex(cboIcon_->count() - 1);
    cboIcon_Click();
    return true;
  }
  showPreview();
  return false;
}

ppgSourceImage::IconChoice ppgSourceImage::chosenIconEntry() const {
  IconChoice choice;
  if (cboIcon_->isHidden() || cboIcon_->currentIndex() < 0) return choice;
  const QString text = cboIcon_->currentText();
  // Reads back the fixed layout written by describePicture: width from characters 0 to 2, height
  // from 4 to 6, and depth just after the brace. A hidden list or no selection leaves all three at
  // 0.
  choice.width = leadingDigits(text.mid(0, 3));
  choice.height = leadingDigits(text.mid(4, 3));
  const int brace = text.indexOf(QLatin1Char('{'));
  if (brace >= 0) choice.bitDepth = leadingDigits(text.mid(brace + 1, 3));
  return choice;
}

void ppgSourceImage::cboIcon_Click() {
  std::vector<std::uint8_t> bytes;
  // The bytes are taken before hidePreview clears the preview; in the other order there would be
  // nothing left to reload.
  preview_->GetOriginalBytes(bytes);
  hidePreview();
  const IconChoice choice = chosenIconEntry();
  preview_->LoadImage_FromArray(std::move(bytes), choice.width, choice.height, choice.bitDepth);
  showPreview();
  changed_ = true;
}

void ppgSourceImage::loadFile(const std::string& fileName) {
  hidePreview();
  if (preview_->LoadImage_FromFile(fileName, previewWidthPixels(), previewHeightPixels())) {
    describePicture();
  }
  // Marks the page changed even when the load fails, because the preview has already been cleared.
  changed_ = true;
}

std::string ppgSourceImage::browseFilter() const {
  const bool tiff = preview_->GDIplusEnabled();
  std::string filter;
  auto pair = [&filter](const char* description, const std::string& pattern) {
    filter += description;
    // std::string keeps the embedded NUL characters, giving description/pattern pairs that end
    // with an extra NUL after the last pair. Tiff appears only when the preview reports GDI+
    // enabled.
    filter += '\0';
    filter += pattern;
    filter += '\0';
  };
  pair("Image Files", std::string("*gif;*.bmp;*.jpg;*.jpeg;*.ico;*.cur;*.wmf;*.emf;*.png") + (tiff ? ";*.tiff" : ""));
  pair("Bitmaps", "*.bmp");
  pair("GIFs", "*.gif");
  pair("Icons and Cursors", "*.ico;*.cur");
  pair("JPGs", "*.jpg;*.jpeg");
  pair("Meta Files", "*.wmf;*.emf");
  pair("PNGs", "*.png");
  if (tiff) pair("Tiff", "*.tiff");
  pair("All Files", "*.*");
  return filter;
}

void ppgSourceImage::cmdBrowse_Click() {
  dialogs::OpenFileNameRecord record;
  record.lStructSize = dialogs::OpenFileNameRecord::kSize;
  // Owned by the window the page sits in: the dialog stays above it and
  // the page waits for it. Runners take an unregistered handle as a native
  // window id.
  record.hwndOwner = static_cast<std::int32_t>(window()->winId());
  record.lpstrTitle = "Select Image";
  record.lpstrFilter = browseFilter();
  record.nFilterIndex = 1;
  // A 256-byte NUL-filled buffer that matches nMaxFile. The chosen path is read back up to its
  // first NUL.
  record.lpstrFile.assign(256, '\0');
  record.nMaxFile = 256;
  record.lpstrFileTitle.assign(256, '\0');
  record.nMaxFileTitle = 256;
  record.Flags = kBrowseFlags;
  // A zero result means the dialog was cancelled or failed, and then nothing is loaded.
  if (!runner_ || runner_->GetOpenFileNameA(record) == 0) return;
  const std::string fileName = record.lpstrFile.substr(0, record.lpstrFile.find('\0'));
  if (fileName.empty()) return;
  loadFile(fileName);
}

void ppgSourceImage::cmdClipBoard_Click() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data) return;
  // Image data on the clipboard wins over file URLs. Otherwise only the first local file is
  // loaded, and remote URLs are skipped.
  if (data->hasImage()) {
    hidePreview();
    if (preview_->LoadImage_FromClipboard()) {
      showPreview();
      changed_ = true;
    }
    return;
  }
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) {
      loadFile(url.toLocalFile().toStdString());
      return;
    }
  }
}

void ppgSourceImage::Command1_Click() {
  hidePreview();
  changed_ = true;
}

void ppgSourceImage::dragEnterEvent(QDragEnterEvent* event) {
  // Any URL drag is accepted here; dropEvent then ignores URLs that are not local files.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ppgSourceImage::dropEvent(QDropEvent* event) {
  // Names arrive as full Unicode paths; nothing needs rebuilding here.
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      loadFile(url.toLocalFile().toStdString());
      return;
    }
  }
}

void ppgSourceImage::SelectionChanged(const QList<aicAlphaImage*>& selectedControls) {
  // With no usable selection only edited_ is dropped, and the preview keeps what it shows.
  if (selectedControls.isEmpty() || !selectedControls.first()) {
    edited_.clear();
  } else {
    hidePreview();
    edited_ = selectedControls.first();
    std::vector<std::uint8_t> bytes;
    if (edited_->GetOriginalBytes(bytes)) {
      if (preview_->LoadImage_FromArray(std::move(bytes), previewWidthPixels(), previewHeightPixels())) {
        describePicture();
      }
    } else {
      preview_->ClearImage();
    }
  }
  // Reset last, because describePicture reaches cboIcon_Click, which sets changed_; just showing
  // the selected control's picture does not count as an edit.
  changed_ = false;
}

void ppgSourceImage::ApplyChanges() {
  // edited_ is a QPointer, so it is null here if the edited control has been destroyed since
  // selection.
  if (!edited_) return;
  std::vector<std::uint8_t> bytes;
  if (preview_->GetOriginalBytes(bytes)) {
    const IconChoice choice = chosenIconEntry();
    edited_->LoadDesignImage(std::move(bytes), choice.width, choice.height, choice.bitDepth);
  } else {
    // A preview with no original bytes, for example after Clear Image, clears the edited control's
    // picture.
    edited_->ClearImage();
  }
}

}  // namespace controls
