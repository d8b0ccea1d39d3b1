// The image-source page of the alpha image control: choose the control's
// picture from a file (browse dialog or a dropped file), from the clipboard,
// or none. A preview control shows it; for icons and cursors a list offers
// every size and depth in the file, for other pictures a label names the
// format. Apply hands the preview's original bytes to the edited control.
#pragma once

#include "controls/alphaimage/aicAlphaImage.h"
#include "dialogs/DialogRunner.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <string>

namespace controls {

class ppgSourceImage : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::int32_t kBrowseFlags = 0x2A81000;

  // runner: the file dialogs' platform; none means the installed one.
  explicit ppgSourceImage(QWidget* parent = nullptr, std::shared_ptr<dialogs::DialogRunner> runner = {});

  QString caption() const { return QStringLiteral("Image Source"); }
  bool Changed() const { return changed_; }
  void setChanged(bool value) { changed_ = value; }

  // The host's page events.
  void SelectionChanged(const QList<aicAlphaImage*>& selectedControls);
  void ApplyChanges();

  // The page's controls, under their design names.
  QFrame* Shape1() const { return shape1_; }
  aicAlphaImage* ucAlphaImage1() const { return preview_; }
  QPushButton* cmdBrowse() const { return cmdBrowse_; }
  QPushButton* cmdClipBoard() const { return cmdClipBoard_; }
  QPushButton* Command1() const { return command1_; }
  QComboBox* cboIcon() const { return cboIcon_; }
  QLabel* lblFormat() const { return lblFormat_; }

  // The browse dialog's filter, NUL-separated pairs.
  std::string browseFilter() const;
  // Loads a file as a browse or a drop does.
  void loadFile(const std::string& fileName);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void cmdBrowse_Click();
  void cmdClipBoard_Click();
  void Command1_Click();
  void cboIcon_Click();

  void hidePreview();
  void showPreview();
  bool describePicture();
  QString formatText() const;
  int previewWidthPixels() const { return preview_->width(); }
  int previewHeightPixels() const { return preview_->height(); }
  struct IconChoice {
    int width = 0, height = 0, bitDepth = 0;
  };
  IconChoice chosenIconEntry() const;

  std::shared_ptr<dialogs::DialogRunner> runner_;
  QFrame* shape1_;
  aicAlphaImage* preview_;
  QPushButton* cmdBrowse_;
  QPushButton* cmdClipBoard_;
  QPushButton* command1_;
  QComboBox* cboIcon_;
  QLabel* lblFormat_;
  QPointer<aicAlphaImage> edited_;
  bool changed_ = false;
};

}  // namespace controls
