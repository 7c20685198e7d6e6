// Small conversions between the program's values and Qt's.
#pragma once

#include <QApplication>
#include <QColor>
#include <QString>
#include <QWidget>
#include <string_view>

#include "core/settings.h"

namespace postkeep::ui {

// UTF-8 text as a QString.
inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A colour triple; an invalid colour for the unset triple.
inline QColor colour(const core::Rgb& c) { return c.unset() ? QColor() : QColor(c.r, c.g, c.b); }

// The open top-level window of that name (objectName), nullptr when none.
inline QWidget* topLevelWindow(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

}  // namespace postkeep::ui
