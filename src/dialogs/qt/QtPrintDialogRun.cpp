// The print and page-setup dialogs over Qt PrintSupport. The record's flags
// preset the dialog; the chosen printer comes back as a device context (a
// QPrinter kept by the runner), a device mode and device names built from it.
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

#include "core/Numbers.h"
#include "dialogs/qt/HookedDialog.h"
#include "dialogs/qt/QtDialogRunner.h"

namespace dialogs {
namespace {

constexpr std::int16_t DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2;
constexpr std::int16_t DMPAPER_USER = 256;
constexpr std::int16_t DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2;
constexpr std::int16_t DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3;

// The paper numbers of the device mode for the sizes Qt names.
std::int16_t paperNumberOf(QPageSize::PageSizeId id) {
  // Qt sizes without a listed number map to DMPAPER_USER, which pageSizeOf never turns back into a
  // size, so those papers do not survive a round trip through the device mode.
  switch (id) {
    case QPageSize::Letter: return 1;
    case QPageSize::Tabloid: return 3;
    case QPageSize::Ledger: return 4;
    case QPageSize::Legal: return 5;
    case QPageSize::Executive: return 7;
    case QPageSize::A3: return 8;
    case QPageSize::A4: return 9;
    case QPageSize::A5: return 11;
    case QPageSize::JisB4: return 12;
    case QPageSize::JisB5: return 13;
    case QPageSize::Folio: return 14;
    case QPageSize::Envelope10: return 20;
    case QPageSize::EnvelopeDL: return 27;
    case QPageSize::EnvelopeC5: return 28;
    default: return DMPAPER_USER;
  }
}

// Reverse lookup: every Qt size id is tried and the first whose number matches is returned, so 9
// gives A4; DMPAPER_USER and unlisted numbers give Custom.
QPageSize::PageSizeId pageSizeOf(std::int16_t paper) {
  for (int id = 0; id <= QPageSize::LastPageSize; ++id) {
    const auto size = static_cast<QPageSize::PageSizeId>(id);
    if (paperNumberOf(size) == paper && paper != DMPAPER_USER) return size;
  }
  return QPageSize::Custom;
}

DevModeFields devModeOf(const QPrinter& printer, bool copiesInDevMode) {
  DevModeFields mode;
  // left(31) keeps at most 31 characters of the printer name.
  mode.deviceName = printer.printerName().left(31).toStdString();
  mode.fields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_COLOR |
                DM_DUPLEX | DM_COLLATE;
  mode.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape
                         ? DMORIENT_LANDSCAPE
                         : DMORIENT_PORTRAIT;
  mode.paperSize = paperNumberOf(printer.pageLayout().pageSize().id());
  // When copies and collation belong to the device mode they are copied from the printer, clamped
  // to 32767; otherwise the mode reports one uncollated copy and the record carries the real
  // count.
  mode.copies = static_cast<std::int16_t>(copiesInDevMode ? std::min(printer.copyCount(), 32767) : 1);
  mode.collate = copiesInDevMode && printer.collateCopies() ? 1 : 0;
  mode.printQuality = static_cast<std::int16_t>(std::min(printer.resolution(), 32767));
  mode.color = printer.colorMode() == QPrinter::Color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
  // Long-side duplex is reported as DMDUP_VERTICAL and short-side as DMDUP_HORIZONTAL; every other
  // Qt duplex setting is reported as simplex.
  switch (printer.duplex()) {
    case QPrinter::DuplexLongSide: mode.duplex = DMDUP_VERTICAL; break;
    case QPrinter::DuplexShortSide: mode.duplex = DMDUP_HORIZONTAL; break;
    default: mode.duplex = DMDUP_SIMPLEX; break;
  }
  return mode;
}

DevNames devNamesOf(const QPrinter& printer) {
  DevNames names;
  const QPrinterInfo info(printer);
  names.driver = info.isNull() ? std::string() : info.makeAndModel().toStdString();
  names.device = printer.printerName().toStdString();
  // A print-to-file output name is reported as the port; otherwise the device name is repeated
  // there.
  names.port = printer.outputFileName().isEmpty() ? names.device
                                                   : printer.outputFileName().toStdString();
  names.isDefault = !info.isNull() && info.isDefault();
  return names;
}

// A device mode the caller handed in presets the printer.
void applyDevMode(QPrinter& printer, const std::vector<std::uint8_t>& devMode) {
  if (devMode.empty()) return;
  const DevModeFields mode = DevModeFields::read(devMode);
  // A field is applied only when its bit is set and its value is usable: orientation 0 is skipped,
  // and any other value but landscape means portrait.
  if ((mode.fields & DM_ORIENTATION) && mode.orientation != 0)
    printer.setPageOrientation(mode.orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait);
  // Custom means the paper number has no Qt size, and then the printer keeps its own page size.
  if ((mode.fields & DM_PAPERSIZE) && pageSizeOf(mode.paperSize) != QPageSize::Custom)
    printer.setPageSize(QPageSize(pageSizeOf(mode.paperSize)));
  if ((mode.fields & DM_COPIES) && mode.copies > 0) printer.setCopyCount(mode.copies);
  if (mode.fields & DM_COLLATE) printer.setCollateCopies(mode.collate == 1);
}

}  // namespace

std::int32_t QtDialogRunner::PrintDlgA(PrintDlgRecord& record) {
  lastError_ = 0;
  if (record.lStructSize != PrintDlgRecord::kSize) {
    lastError_ = CDERR_STRUCTSIZE;
    return 0;
  }
  // The dialog edits this printer in place; it outlives the dialog and, with PD_RETURNDC, becomes
  // the returned device context.
  auto printer = std::make_unique<QPrinter>();
  applyDevMode(*printer, record.hDevMode);
  const bool setup = FlagSet(record.Flags, PD_PRINTSETUP);
  // PD_PRINTSETUP decides which of the two hooks applies, and each still needs its own enable
  // flag.
  const HookProc hook = setup ? (FlagSet(record.Flags, PD_ENABLESETUPHOOK) ? record.lpfnSetupHook : nullptr)
                              : (FlagSet(record.Flags, PD_ENABLEPRINTHOOK) ? record.lpfnPrintHook : nullptr);
  HookedDialog<QPrintDialog> dialog(hook, handles(), printer.get(),
                                    handles().widget(record.hwndOwner));
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, !FlagSet(record.Flags, PD_NOPAGENUMS));
  dialog.setOption(QAbstractPrintDialog::PrintSelection, !FlagSet(record.Flags, PD_NOSELECTION));
  dialog.setOption(QAbstractPrintDialog::PrintToFile,
                   !FlagSet(record.Flags, PD_DISABLEPRINTTOFILE) &&
                       !FlagSet(record.Flags, PD_HIDEPRINTTOFILE));
  dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
  // An inverted range (min above max) leaves Qt's own limits.
  if (record.nMinPage <= record.nMaxPage) dialog.setMinMax(record.nMinPage, record.nMaxPage);
  if (record.nFromPage >= 1 && record.nFromPage <= record.nToPage)
    printer->setFromTo(record.nFromPage, record.nToPage);
  printer->setPrintRange(FlagSet(record.Flags, PD_PAGENUMS)   ? QPrinter::PageRange
                         : FlagSet(record.Flags, PD_SELECTION) ? QPrinter::Selection
                                                               : QPrinter::AllPages);
  // A device mode given in has already set copies and collation in applyDevMode, so the record's
  // fields preset them only when none was given.
  if (record.hDevMode.empty()) {
    // The count is a signed 16-bit number to its callers; none below 1 is preset.
    const auto copies = static_cast<std::int16_t>(record.nCopies);
    if (copies > 0) printer->setCopyCount(copies);
    printer->setCollateCopies(FlagSet(record.Flags, PD_COLLATE));
  }

  const int result = dialog.exec();
  dialog.finish();
  if (result != QDialog::Accepted) return 0;

  // The four bits the dialog decides are cleared and rebuilt from the printer, and every other
  // flag the caller passed is kept.
  std::int32_t flags = record.Flags & ~(PD_PAGENUMS | PD_SELECTION | PD_PRINTTOFILE | PD_COLLATE);
  if (printer->printRange() == QPrinter::PageRange) flags |= PD_PAGENUMS;
  if (printer->printRange() == QPrinter::Selection) flags |= PD_SELECTION;
  if (!printer->outputFileName().isEmpty()) flags |= PD_PRINTTOFILE;
  const bool copiesInDevMode = FlagSet(record.Flags, PD_USEDEVMODECOPIESANDCOLLATE);
  // With PD_USEDEVMODECOPIESANDCOLLATE the record reports one copy and no PD_COLLATE, and the real
  // values go into the device mode through copiesInDevMode.
  if (copiesInDevMode) {
    record.nCopies = 1;
  } else {
    record.nCopies = static_cast<std::uint16_t>(std::min(printer->copyCount(), 0xFFFF));
    if (printer->collateCopies()) flags |= PD_COLLATE;
  }
  record.Flags = flags;
  if (printer->printRange() == QPrinter::PageRange) {
    record.nFromPage = static_cast<std::uint16_t>(printer->fromPage());
    record.nToPage = static_cast<std::uint16_t>(printer->toPage());
  }
  record.hDevMode = devModeOf(*printer, copiesInDevMode).toDevMode();
  record.hDevNames = devNamesOf(*printer).toBlock();
  // Without PD_RETURNDC the printer is destroyed on return; with it the runner takes ownership and
  // hDC is the handle printerOf resolves.
  if (FlagSet(record.Flags, PD_RETURNDC)) record.hDC = keepPrinter(std::move(printer));
  return 1;
}

std::int32_t QtDialogRunner::PageSetupDlgA(PageSetupDlgRecord& record) {
  lastError_ = 0;
  if (record.lStructSize != PageSetupDlgRecord::kSize) {
    lastError_ = CDERR_STRUCTSIZE;
    return 0;
  }
  // Record values are thousandths of an inch or hundredths of a millimetre; scale turns them into
  // Qt units, so 1000 becomes 1.0 inch and 2540 becomes 25.4 mm.
  const bool inches = FlagSet(record.Flags, PSD_INTHOUSANDTHSOFINCHES);
  const QPageLayout::Unit unit = inches ? QPageLayout::Inch : QPageLayout::Millimeter;
  const double scale = inches ? 1000.0 : 100.0;

  QPrinter printer;
  applyDevMode(printer, record.hDevMode);
  const Rect32& m = record.rtMargin;
  // All-zero margins leave the printer's own default margins in place.
  if (m.left || m.top || m.right || m.bottom)
    printer.setPageMargins(QMarginsF(m.left / scale, m.top / scale, m.right / scale,
                                     m.bottom / scale),
                           unit);
  HookedDialog<QPageSetupDialog> dialog(
      FlagSet(record.Flags, PSD_ENABLEPAGESETUPHOOK) ? record.lpfnPageSetupHook : nullptr,
      handles(), &printer, handles().widget(record.hwndOwner));

  const int result = dialog.exec();
  dialog.finish();
  if (result != QDialog::Accepted) return 0;

  const QPageLayout layout = printer.pageLayout();
  const QMarginsF margins = layout.margins(unit);
  // Values are scaled back to record units; one that cannot be converted to a long becomes 0.
  const auto scaled = [scale](double v) { return core::toLong(v * scale).value_or(0); };
  record.rtMargin = {scaled(margins.left()), scaled(margins.top()), scaled(margins.right()),
                     scaled(margins.bottom())};
  // minimumMargins comes in the layout's own units, so a copy is switched to the chosen unit
  // first.
  QPageLayout inUnit = layout;
  inUnit.setUnits(unit);
  const QMarginsF minimum = inUnit.minimumMargins();
  record.rtMinMargin = {scaled(minimum.left()), scaled(minimum.top()), scaled(minimum.right()),
                        scaled(minimum.bottom())};
  // fullRect is the whole sheet, margins included, giving the paper size.
  const QRectF paper = layout.fullRect(unit);
  record.ptPaperSize = {scaled(paper.width()), scaled(paper.height())};
  // Copies and collation always go into the device mode here, since this record has no fields of
  // its own for them.
  record.hDevMode = devModeOf(printer, true).toDevMode();
  record.hDevNames = devNamesOf(printer).toBlock();
  return 1;
}

}  // namespace dialogs
