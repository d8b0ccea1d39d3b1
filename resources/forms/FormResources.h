// Where a form's compiled-in design data lives.
#pragma once

#include <QString>

namespace resources {

// ":/forms/<form>.json"
QString formDesignPath(const QString& form);

}  // namespace resources
