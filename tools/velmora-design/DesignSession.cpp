#include "DesignSession.h"

#include "JsonSplice.h"

#include "controls/alphaimage/AlphaImageForm.h"
#include "core/Twips.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace designtool {

std::unique_ptr<DesignSession> DesignSession::open(const QString& formFile, const QString& controlName,
                                                   std::shared_ptr<dialogs::DialogRunner> runner, QString* whyNot) {
  std::optional<platform::FormDesign> design = platform::FormDesign::load(formFile);
  if (!design) {
    if (whyNot) *whyNot = QStringLiteral("cannot read the form design %1").arg(formFile);
    return nullptr;
  }
  if (!design->hasControl(controlName) ||
      design->control(controlName).readText("Kind", QString()) != QLatin1String("aicAlphaImage")) {
    if (whyNot) *whyNot = QStringLiteral("%1 has no alpha image control named %2").arg(formFile, controlName);
    return nullptr;
  }
  std::unique_ptr<DesignSession> session(new DesignSession());
  session->formFile_ = formFile;
  session->controlName_ = controlName;
  session->design_ = std::move(*design);
  session->form_ = std::make_unique<QWidget>();
  session->control_ = controls::placeAlphaImage(session->form_.get(), session->design_, controlName, false);
  session->page_ = std::make_unique<controls::ppgSourceImage>(nullptr, std::move(runner));
  session->page_->SelectionChanged({session->control_});
  return session;
}

namespace {

// The property set as indented JSON whose lines continue at the indentation
// of the line where it is put, so the file keeps its shape.
QByteArray indentedArray(const QJsonArray& array, const QByteArray& text, qsizetype at) {
  const qsizetype lineStart = text.lastIndexOf('\n', at) + 1;
  qsizetype indentEnd = lineStart;
  while (indentEnd < at && (text[indentEnd] == ' ' || text[indentEnd] == '\t')) ++indentEnd;
  const QByteArray indent = text.mid(lineStart, indentEnd - lineStart);
  QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Indented).trimmed();
  return json.replace("\n", "\n" + indent);
}

}  // namespace

bool DesignSession::apply(QString* whyNot) {
  page_->ApplyChanges();
  // Keep what the control does not own (its kind and place) and write its
  // properties over it.
  platform::PropertyBag bag = design_.control(controlName_);
  control_->WriteProperties(bag);
  // A new picture can resize the control (it sizes itself to the picture),
  // and the form keeps a control's size beside its properties: store the
  // size it has now, in twips, or the next load squeezes the picture back
  // into the old one. An unchanged size keeps its twips as they were.
  auto storeSize = [&bag](const QString& key, int pixels) {
    if (core::pixelsFromTwips(bag.readInt(key, 0)) != pixels) bag.writeInt(key, core::twipsFromPixels(pixels), 0);
  };
  storeSize(QStringLiteral("Width"), control_->width());
  storeSize(QStringLiteral("Height"), control_->height());
  design_.setControl(controlName_, bag);

  // Only the control's own set changes in the file as it is now; everything
  // else in it is carried through untouched.
  QFile current(formFile_);
  if (!current.open(QIODevice::ReadOnly)) {
    if (whyNot) *whyNot = QStringLiteral("cannot read %1: %2").arg(formFile_, current.errorString());
    return false;
  }
  const QByteArray text = current.readAll();
  current.close();
  const auto span = memberValueSpan(text, {QStringLiteral("controls"), controlName_});
  if (!span) {
    if (whyNot) *whyNot = QStringLiteral("%1 no longer holds the control %2").arg(formFile_, controlName_);
    return false;
  }
  const QByteArray changed =
      text.left(span->begin) + indentedArray(bag.toJsonArray(), text, span->begin) + text.mid(span->end);
  QSaveFile file(formFile_);
  if (!file.open(QIODevice::WriteOnly) || file.write(changed) < 0 || !file.commit()) {
    if (whyNot) *whyNot = QStringLiteral("cannot write %1: %2").arg(formFile_, file.errorString());
    return false;
  }
  page_->setChanged(false);
  return true;
}

}  // namespace designtool
