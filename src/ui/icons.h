// The program's pictures: our own SVG drawings, compiled into the program and
// found by the resource names the windows use ("KESTREL" for the window icon,
// "MYSAVE", "MYEXIT", ... for menu items and buttons, "ICOGO", "ICOERROR",
// ... for the status line).
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace postkeep::ui {

// The icon of that name; a null icon when there is no such picture (a menu
// item or button then simply shows none).
QIcon icon(const QString& name);
// The picture drawn at this size in device-independent pixels (null when
// there is no such picture).
QPixmap pixmap(const QString& name, int size);
// Every picture name.
QStringList iconNames();

}  // namespace postkeep::ui
