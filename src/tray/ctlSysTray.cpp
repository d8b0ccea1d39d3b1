/*
 * Implements the tray control on top of one icon object. The constructor gives that object the
 * control's own picture box as its hook. It relays the icon's five mouse signals unchanged and
 * routes TaskbarCreated through msysIcon_TaskbarCreated, which first reloads the icon when
 * AutoReload is on. The icon, tooltip and title are read back from the icon object, while
 * AutoReload and ShowToolTip are also kept in the control for the property set. ReadProperties and
 * WriteProperties use the same four keys and defaults, and the icon is stored as ICO or PNG bytes.
 */
#include "tray/ctlSysTray.h"

#include "core/Twips.h"

#include <QBuffer>
#include <QImageWriter>

namespace tray {
namespace {

// A picture in file form for the property set: icons as ICO (so they come
// back as icons), everything else as PNG.
QByteArray pictureBytes(const platform::Picture& picture) {
  // A null picture gives empty bytes, and so does a failed encoding below.
  if (!picture) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The format follows the picture's type, so an icon is written back as an icon and any other
  // type becomes PNG.
  const char* format = picture->type() == platform::PictureType::Icon ? "ico" : "png";
  QImageWriter writer(&buffer, format);
  if (!writer.write(picture->image())) return {};
  return bytes;
}

}  // namespace

ctlSysTray::ctlSysTray(QWidget* parent)
    : QWidget(parent), msysIcon(std::make_unique<clsSysTrayIcon>()) {
  setObjectName(QStringLiteral("ctlSysTray"));
  // The design size is given in twips and turned into pixels, but picHook_Resize below replaces it
  // with the picture box's size anyway.
  resize(300 / core::kTwipsPerPixel, 285 / core::kTwipsPerPixel);
  msysIcon->setPictureBox(&mpicHook);
  mblnAutoReload = true;
  connect(msysIcon.get(), &clsSysTrayIcon::Click, this, &ctlSysTray::Click);
  connect(msysIcon.get(), &clsSysTrayIcon::DblClick, this, &ctlSysTray::DblClick);
  connect(msysIcon.get(), &clsSysTrayIcon::MouseDown, this, &ctlSysTray::MouseDown);
  connect(msysIcon.get(), &clsSysTrayIcon::MouseMove, this, &ctlSysTray::MouseMove);
  connect(msysIcon.get(), &clsSysTrayIcon::MouseUp, this, &ctlSysTray::MouseUp);
  connect(msysIcon.get(), &clsSysTrayIcon::TaskbarCreated, this, &ctlSysTray::msysIcon_TaskbarCreated);
  // Every resize of the picture box is copied onto the control, and the call that follows applies
  // it once at construction.
  connect(&mpicHook, &HookPictureBox::Resize, this, &ctlSysTray::picHook_Resize);
  picHook_Resize();
  // Invisible at run time.
  setVisible(false);
}

ctlSysTray::~ctlSysTray() {
  // The icon object goes first: its ending removes the icon and closes its
  // hidden window while the hook still exists.
  msysIcon.reset();
}

// The picture goes both to the hook box and to the icon object, and Icon() reads only the icon
// object's copy.
void ctlSysTray::setIcon(const platform::Picture& picNew) {
  mpicHook.setPicture(picNew);
  msysIcon->setIcon(picNew);
}

platform::Picture ctlSysTray::Icon() const { return msysIcon->Icon(); }

void ctlSysTray::setToolTip(const QString& strNewTip) { msysIcon->setToolTip(strNewTip); }
QString ctlSysTray::ToolTip() const { return msysIcon->ToolTip(); }
void ctlSysTray::setToolTipTitle(const QString& strNewTip) { msysIcon->setToolTipTitle(strNewTip); }
QString ctlSysTray::ToolTipTitle() const { return msysIcon->ToolTipTitle(); }

// Besides forwarding the switch, the control keeps its own copy for ShowToolTip() and
// WriteProperties.
void ctlSysTray::setShowToolTip(bool strNewTip) {
  mblnShowToolTip = strNewTip;
  msysIcon->setShowToolTip(strNewTip);
}

QVariant ctlSysTray::CloseTooltip() {
  msysIcon->CloseTooltip();
  return QVariant();
}

void ctlSysTray::Show() { msysIcon->ShowIcon(); }
void ctlSysTray::Hide() { msysIcon->UnloadIcon(); }

// A reload is a full remove and then add, so the notify record is sent fresh. Show and Hide each
// do one half of it.
void ctlSysTray::Reload() {
  msysIcon->UnloadIcon();
  msysIcon->ShowIcon();
}

// AutoReload only decides whether the icon is put back. The TaskbarCreated signal is emitted
// either way, after any reload.
void ctlSysTray::msysIcon_TaskbarCreated() {
  if (mblnAutoReload) Reload();
  emit TaskbarCreated();
}

void ctlSysTray::picHook_Resize() { resize(mpicHook.size()); }

// The control is exactly as large as its picture box, whatever the host asks.
void ctlSysTray::resizeEvent(QResizeEvent*) {
  // Comparing first ends the cycle: picHook_Resize calls resize, which comes back here with equal
  // sizes and stops.
  if (size() != mpicHook.size()) picHook_Resize();
}

QString ctlSysTray::displayName() const { return objectName(); }

// If the Icon key is absent, the current icon stays; the hook box is still synced to whatever the
// icon object holds.
void ctlSysTray::ReadProperties(const platform::PropertyBag& PropBag) {
  if (const auto bytes = PropBag.readBytes(QStringLiteral("Icon")))
    msysIcon->setIcon(platform::StdPicture::fromData(*bytes));
  mpicHook.setPicture(msysIcon->Icon());
  msysIcon->setToolTip(PropBag.readText(QStringLiteral("ToolTip"), displayName()));
  mblnAutoReload = PropBag.readBool(QStringLiteral("AutoReload"), true);
  mblnShowToolTip = PropBag.readBool(QStringLiteral("ShowToolTip"), false);
}

// Each write passes the same default that ReadProperties uses for that key, which keeps each read
// and write pair in step.
void ctlSysTray::WriteProperties(platform::PropertyBag& PropBag) const {
  PropBag.writeBytes(QStringLiteral("Icon"), pictureBytes(msysIcon->Icon()));
  PropBag.writeText(QStringLiteral("ToolTip"), msysIcon->ToolTip(), displayName());
  PropBag.writeBool(QStringLiteral("AutoReload"), mblnAutoReload, true);
  PropBag.writeBool(QStringLiteral("ShowToolTip"), mblnShowToolTip, false);
}

}  // namespace tray
