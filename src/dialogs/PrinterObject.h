// A printer object the print and page-setup dialogs update with the chosen
// settings. Each setter reports whether the printer took the value; a refused
// one is skipped and the next is still tried.
#pragma once

namespace dialogs {

class PrinterObject {
 public:
  virtual ~PrinterObject() = default;
  virtual bool setCopies(int copies) = 0;
  virtual bool setOrientation(int orientation) = 0;
  virtual bool setPaperSize(int paperSize) = 0;
  virtual bool setPrintQuality(int printQuality) = 0;
};

}  // namespace dialogs
