// The alpha image control: one image with full alpha on its container,
// scaled by one of five methods, optionally rotated, mirrored, inverted,
// grey-scaled, lightened, faded, colour-keyed and shadowed. It has no
// background of its own; outside its hit area mouse events go on to what
// lies beneath. Properties keep the design's names (lowerCamel getters,
// set... setters); events are signals with the design's names.
#pragma once

#include "controls/alphaimage/ICrossComm.h"
#include "core/Colors.h"
#include "imaging/dib/c32bppDIB.h"
#include "imaging/load/PictureLoading.h"
#include "platform/gdi/Geometry.h"
#include "platform/gdi/Region.h"
#include "platform/picture/StdPicture.h"
#include "platform/propertybag/PropertyBag.h"
#include "platform/transfer/Transfer.h"

#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace controls {

class cCrossComm;

// Props bits.
enum AlphaImageProps : std::uint32_t {
  kPropStretchQuality = 1,
  kPropAutoSize = 4,
  kPropAutoRedraw = 8,
  kPropKeepOriginalFormat = 16,
  kPropCacheActive = 32,  // run-time only, never stored
  kPropInversedImage = 64,
  kPropShadowEnabled = 128,
  kPropRotateEnabled = 256,
};

class aicAlphaImage : public QWidget, public ICrossComm {
  Q_OBJECT

 public:
  static constexpr int kHitOutside = 0;
  static constexpr int kHitHit = 3;
  // OLEDropMode values.
  static constexpr int kDropNone = 0;
  static constexpr int kDropManual = 1;
  static constexpr int kDropAutomatic = 2;
  // OLEDragOver states.
  static constexpr short kDragEnter = 0;
  static constexpr short kDragLeave = 1;
  static constexpr short kDragOver = 2;

  explicit aicAlphaImage(QWidget* parent = nullptr);
  ~aicAlphaImage() override;

  // Ambient UserMode: false while a designer edits the form.
  void setUserMode(bool runMode) { userMode_ = runMode; }
  bool userMode() const { return userMode_; }

  void InitProperties();
  void ReadProperties(const platform::PropertyBag& bag);
  void WriteProperties(platform::PropertyBag& bag);

  // ---- properties ----
  int ImageType() const;
  bool autoRedraw() const { return (props_ & kPropAutoRedraw) != 0; }
  void setAutoRedraw(bool value);
  int hitTest() const { return hitTest_; }
  void setHitTest(int value);
  core::OleColor maskColor() const { return maskColor_; }
  void setMaskColor(core::OleColor value);
  int maskUsed() const { return maskUsed_; }
  void setMaskUsed(int value);
  bool maskApplied() const { return maskApplied_; }
  core::OleColor maskColorInUse() const { return maskInUse_; }
  bool inversedImage() const { return (props_ & kPropInversedImage) != 0; }
  void setInversedImage(bool value);
  bool autoSize() const { return (props_ & kPropAutoSize) != 0; }
  void setAutoSize(bool value);
  int scaleMethod() const { return scaleMethod_; }
  void setScaleMethod(int value);
  bool stretchQuality() const { return (props_ & kPropStretchQuality) != 0; }
  void setStretchQuality(bool value);
  int opacity() const { return opacity_; }
  void setOpacity(int value);
  int mirror() const { return mirror_; }
  void setMirror(int value);
  bool keepOriginalFormat() const { return (props_ & kPropKeepOriginalFormat) != 0; }
  void setKeepOriginalFormat(bool value);
  int grayScale() const { return grayFormula_ + 1; }
  void setGrayScale(int value);
  bool rotateEnabled() const { return (props_ & kPropRotateEnabled) != 0; }
  void setRotateEnabled(bool value);
  int rotation() const { return rotation_; }
  void setRotation(int value);
  bool enabledFlag() const { return isEnabled(); }
  void setEnabledFlag(bool value);
  bool shadowEnabled() const { return (props_ & kPropShadowEnabled) != 0; }
  void setShadowEnabled(bool value);
  core::OleColor shadowColor() const { return shadowColor_; }
  void setShadowColor(core::OleColor value);
  int shadowOffsetX() const { return shadowX_; }
  void setShadowOffsetX(int value);
  int shadowOffsetY() const { return shadowY_; }
  void setShadowOffsetY(int value);
  int shadowDepth() const { return shadowDepth_; }
  void setShadowDepth(int value);
  int shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(int value);
  int mousePointer() const { return mousePointer_; }
  void setMousePointer(int value);
  platform::Picture mouseIcon() const { return mouseIcon_; }
  void setMouseIcon(const platform::Picture& icon);
  int oleDropMode() const { return oleDropMode_; }
  void setOLEDropMode(int value);
  bool isMouseOver() const;
  bool GDIplusInitialized() const;
  bool GDIplusEnabled() const { return source_->isGDIplusEnabled(); }
  float intensityOffset() const { return intensity_; }
  void setIntensityOffset(float value);
  std::uint32_t props() const { return props_; }

  // ---- methods ----
  void ClearImage();
  void Refresh();
  bool LoadImage_FromArray(std::vector<std::uint8_t> inStream, int desiredIconWidth = 0,
                           int desiredIconHeight = 0, int desiredIconBitDepth = 0);
  bool LoadImage_FromFile(const std::string& FileName, int desiredIconWidth = 0, int desiredIconHeight = 0,
                          int desiredIconBitDepth = 0);
  bool LoadImage_FromStdPicture(const platform::Picture& stdPic);
  bool LoadImage_FromClipboard();
  bool LoadImage_FromHandle(platform::GdiHandle Handle);
  // ResID is the resource's name or number; ResSection its type ("CUSTOM",
  // a name) or a picture kind number.
  bool LoadImage_FromResource(const platform::ResourceModule& VBglobal, const std::variant<std::string, int>& ResSection,
                              const std::string& ResID, int desiredIconWidth = 0, int desiredIconHeight = 0,
                              int desiredIconBitDepth = 0);
  bool LoadImage_FromOrignalBytes(int desiredIconWidth = 0, int desiredIconHeight = 0, int desiredIconBitDepth = 0);
  bool GetImageBytes(std::vector<std::uint8_t>& imgBytes, int& scanWidth, bool asArray2D = false,
                     bool asBGRformat = true, bool asBottomUp = true, bool asPreMultiplied = true,
                     bool asFileFormat = false);
  bool SetImageBytes(std::span<const std::uint8_t> imgBytes, bool isBGRformat = true, bool isBottomUp = true);
  void GetImageScales(int& Width, int& Height, int ScaleMethod = -1, int desiredWidth = 0, int desiredHeight = 0,
                      bool asRotatedImage = false) const;
  void FadeInOut(int FinalOpacity, int FadeStepPercent, int FadeDelayInterval);
  void OffsetShadow(int X, int Y);
  void OffsetImage(bool SetOffsets, int& X, int& Y, int& ShadowX, int& ShadowY);

  // ---- for the property page ----
  imaging::c32bppDIB& SourceDIB() { return *source_; }
  bool GetOriginalBytes(std::vector<std::uint8_t>& bytes) const;
  bool LoadDesignImage(std::vector<std::uint8_t> bytes, int width, int height, int bitDepth);

  // ---- ICrossComm ----
  std::shared_ptr<cCrossComm> CrossTalkClass() const override { return crossComm_; }
  void ReleaseMouseCapture() override;

  // ---- layout state, for the host, the page and tests ----
  gdi::Point imagePosition() const { return imagePos_; }
  int scaledWidth() const { return scaledCx_; }
  int scaledHeight() const { return scaledCy_; }
  int rotationSquare() const { return rotationSquare_; }
  bool actualSize() const { return actualSize_; }
  bool hasRedrawCache() const { return cache_ != nullptr; }
  bool hasCachedShadow() const { return shadow_ != nullptr; }
  const std::optional<gdi::Region>& hitRegion() const { return hitRegion_; }
  gdi::Rect hitRect() const { return hitRect_; }
  bool fadeRunning() const { return fadeStep_ != 0; }
  bool trackingTimerActive() const { return trackTimer_.isActive(); }
  QString tag() const { return tag_; }
  // The hit-test decision for a point in control pixels.
  bool inHitArea(int x, int y) const;
  // The host's hit-test query: result starts as the host gave it.
  void HitTest(int X, int Y, int& HitResult);
  // Draws what a paint of the clip rectangle would draw onto a surface of
  // the control's size (the paint event uses it; tests and benchmarks too).
  void paintInto(imaging::c32bppDIB& target, gdi::Rect clip);
  // Resizes to a size in twips (the host's Size).
  void sizeTwips(int width, int height);
  // The design's TranslateSysColor.
  static core::OleColor TranslateSysColor(core::OleColor color);

 signals:
  void Click(short Button);
  void DblClick(short Button);
  void MouseExit();
  void MouseEnter();
  void MouseUp(short Button, short Shift, float X, float Y);
  void MouseMove(short Button, short Shift, float X, float Y);
  void MouseDown(short Button, short Shift, float X, float Y);
  void KeyDown(short& KeyCode, short Shift);
  void KeyPress(short& KeyAscii);
  void KeyUp(short& KeyCode, short Shift);
  // DATA is the dropped data object (any format it offers) with its file
  // list; Effect comes in as the effects the source allows and goes out as
  // what the container does (1 copy, 2 move, 4 link; 0 refuses).
  void OLEDragDrop(imaging::DropDataObject& DATA, int& Effect, short Button, short Shift, float X, float Y);
  // State: 0 the drag enters, 1 it leaves, 2 it moves over the control.
  void OLEDragOver(imaging::DropDataObject& DATA, int& Effect, short Button, short Shift, float X, float Y,
                   short State);
  void FadeTerminated(int CurrentOpacity);
  // The host's property-changed notice, with the property's notice name.
  void PropertyChanged(const QString& name);
  // Every repaint request (tests count them).
  void Repainted();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Layout and painting (AlphaImageLayout.cpp).
  void Resize();
  void RefreshLayout();
  bool UpdateRedrawCache(bool force, bool rebuildHitArea);
  void CreateShadow();
  void CreateHitTestRegion();
  void fadeStep();
  void stopFade();
  void repaintNow();

  // Shared services and mouse tracking (AlphaImageMouse.cpp).
  void AttachCrossComm();
  void trackingTick();
  void stopTracking();
  bool forwardBeneath(QEvent* event, QPoint localPos);
  QPointF toContainerUnits(QPointF pixels) const;
  void reportDragOver(QDragMoveEvent* event, short state);
  static bool automaticDropCanTake(const QMimeData* data);
  bool takeAutomaticDrop(const QMimeData* data);
  void readContainerScaleMode();

  // Image handling (aicAlphaImage.cpp).
  void ApplyMirror(int newValue);
  void reapplyMirror();
  // Mirror, mask and inversion put on the plain picture, as the properties
  // say (a read of the stored set, and after a save stored the plain one).
  void applyStoredEffects();
  void ProcessNewImage();
  void RemoveMask();
  core::OleColor cornerColor(int source) const;
  void refreshAfterPixelChange(bool rebuildHitArea);
  void notify(const char* name) { emit PropertyChanged(QString::fromLatin1(name)); }
  int pixelWidth() const { return width(); }
  int pixelHeight() const { return height(); }
  void applyCursor();
  void storeOriginalAsBitmap();

  std::uint32_t props_ = 1;
  std::uint8_t buttonState_ = 0;
  bool doubleClickPending_ = false;  // the next release ends a double click
  int rotation_ = 0;
  int hitTest_ = 0;
  std::optional<gdi::Region> hitRegion_;
  gdi::Rect hitRect_{};
  int grayFormula_ = -1;
  int scaleMode_ = 9;
  int scaleMethod_ = 0;
  int mirror_ = 0;
  int opacity_ = 100;
  float intensity_ = 0;
  core::OleColor maskColor_ = core::kButtonFace;
  bool maskApplied_ = false;
  core::OleColor maskInUse_ = core::kButtonFace;
  int maskUsed_ = 0;
  gdi::Point imagePos_{};
  int scaledCx_ = 0;
  int scaledCy_ = 0;
  int rotationSquare_ = 0;
  gdi::Point userOffset_{};
  bool actualSize_ = false;
  std::unique_ptr<imaging::c32bppDIB> source_;
  std::unique_ptr<imaging::c32bppDIB> cache_;
  QPoint cursorOffset_{};
  int fadeStep_ = 0;
  int fadeInterval_ = 10;
  int fadeTarget_ = 0;
  std::unique_ptr<imaging::c32bppDIB> shadow_;
  core::OleColor shadowColor_ = 0x404040;
  int shadowX_ = 2;
  int shadowY_ = 2;
  int shadowDepth_ = 2;
  int shadowOpacity_ = 50;
  std::shared_ptr<cCrossComm> crossComm_;

  bool userMode_ = true;
  int mousePointer_ = 0;
  platform::Picture mouseIcon_;
  int oleDropMode_ = 0;
  QString tag_;
  // The drag being reported, for its leave.
  QPointer<const QMimeData> lastDragData_;
  QPointF lastDragPos_;
  // Both timers are plain Qt timers owned by the control: a tick can only
  // reach a control that still exists.
  QTimer trackTimer_;
  QTimer fadeTimer_;
  std::unique_ptr<imaging::c32bppDIB> paintBuffer_;
  QSize selfSize_;  // the size the control last gave itself
};

}  // namespace controls
