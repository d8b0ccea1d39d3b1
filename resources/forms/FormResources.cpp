/*
 * Maps a form name to its compiled-in design data resource path.
 */
#include "FormResources.h"

namespace resources {

QString formDesignPath(const QString& form) { return QStringLiteral(":/forms/%1.json").arg(form); }

}  // namespace resources
