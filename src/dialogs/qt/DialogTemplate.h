// How a library loaded for a file dialog template offers its part of the
// dialog: it exports a C function under kDialogTemplateFactorySymbol that
// returns a new widget for a template number, parented to the given widget
// (which then owns it), or nullptr when it has no such template. The widget
// is placed under the file dialog's own controls.
#pragma once

class QWidget;

namespace dialogs {

using DialogTemplateFactory = QWidget* (*)(int templateNumber, QWidget* parent);
inline constexpr const char* kDialogTemplateFactorySymbol = "velmora_create_dialog_template";

}  // namespace dialogs
