#include "ui/icons.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

// Resources of a static library are registered by hand.
static void registerIconResources() { Q_INIT_RESOURCE(icons); }

namespace postkeep::ui {
namespace {

QString resourcePath(const QString& name) { return QStringLiteral(":/icons/") + name + QStringLiteral(".svg"); }

void ensureRegistered() {
  static const bool registered = [] {
    registerIconResources();
    return true;
  }();
  (void)registered;
}

}  // namespace

QPixmap pixmap(const QString& name, int size) {
  ensureRegistered();
  QSvgRenderer renderer(resourcePath(name));
  if (!renderer.isValid()) return {};
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  QPixmap picture(QSize(size, size) * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  renderer.render(&painter, QRectF(0, 0, size, size));
  return picture;
}

QIcon icon(const QString& name) {
  static QHash<QString, QIcon> cache;
  auto found = cache.constFind(name);
  if (found != cache.constEnd()) return *found;
  QIcon result;
  for (int size : {16, 24, 32, 48, 64}) {
    QPixmap picture = pixmap(name, size);
    if (picture.isNull()) break;
    result.addPixmap(picture);
  }
  cache.insert(name, result);
  return result;
}

QStringList iconNames() {
  ensureRegistered();
  QStringList names;
  for (const QString& file : QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")}, QDir::Files))
    names << file.chopped(4);
  return names;
}

}  // namespace postkeep::ui
