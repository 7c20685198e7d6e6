/*
 * Turns SVG drawings from the compiled icons resource into icons and pixmaps by name. Each name's
 * renderer is loaded once and cached, and a missing or invalid drawing is cached as null.
 * DrawnIcon renders from the shared renderer at whatever size Qt asks for, greying it for the
 * disabled mode. iconNames lists the drawings present in the resource.
 */
#include "ui/icons.h"

#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>

// Resources of a static library are registered by hand.
static void registerIconResources() { Q_INIT_RESOURCE(icons); }

namespace postkeep::ui {
namespace {

void ensureRegistered() {
  // The lambda runs once, so the resource is registered before the first lookup and never twice.
  static const bool registered = [] {
    registerIconResources();
    return true;
  }();
  (void)registered;
}

// The drawing of a name, read once.
std::shared_ptr<QSvgRenderer> drawing(const QString& name) {
  static QHash<QString, std::shared_ptr<QSvgRenderer>> drawings;
  auto found = drawings.constFind(name);
  if (found != drawings.constEnd()) return *found;
  ensureRegistered();
  auto renderer = std::make_shared<QSvgRenderer>(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
  // An invalid drawing is cached as null, so later lookups of that name return null without
  // reading the file again.
  if (!renderer->isValid()) renderer.reset();
  drawings.insert(name, renderer);
  return renderer;
}

QPixmap render(QSvgRenderer& renderer, QSize size, qreal ratio) {
  // The pixmap holds device pixels but reports its logical size through the ratio: 16x16 at ratio
  // 2 is 32x32 pixels.
  QPixmap picture(size * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return picture;
}

// Draws the picture at whatever size a menu, button or label asks for, when
// it asks; a disabled entry gets it in grey.
class DrawnIcon : public QIconEngine {
 public:
  explicit DrawnIcon(std::shared_ptr<QSvgRenderer> renderer) : renderer_(std::move(renderer)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    // Without a QGuiApplication the ratio falls back to 1.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap picture = render(*renderer_, size, ratio);
    if (mode == QIcon::Disabled) {
      // Converting to ARGB32 lets each scan line be read as QRgb values.
      QImage grey = picture.toImage().convertToFormat(QImage::Format_ARGB32);
      for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
          const int g = qGray(line[x]);
          // Each pixel becomes its grey value at half its alpha, so a disabled icon looks faded.
          line[x] = qRgba(g, g, g, qAlpha(line[x]) / 2);
        }
      }
      picture = QPixmap::fromImage(grey);
      // fromImage drops the ratio, so it is set again.
      picture.setDevicePixelRatio(ratio);
    }
    return picture;
  }
  // Clones share the same renderer rather than loading the drawing again.
  QIconEngine* clone() const override { return new DrawnIcon(renderer_); }
  QString key() const override { return QStringLiteral("PostkeepDrawnIcon"); }

 private:
  std::shared_ptr<QSvgRenderer> renderer_;
};

}  // namespace

QPixmap pixmap(const QString& name, int size) {
  std::shared_ptr<QSvgRenderer> renderer = drawing(name);
  if (!renderer) return {};
  return render(*renderer, QSize(size, size), qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
}

QIcon icon(const QString& name) {
  std::shared_ptr<QSvgRenderer> renderer = drawing(name);
  return renderer ? QIcon(new DrawnIcon(renderer)) : QIcon();
}

QStringList iconNames() {
  ensureRegistered();
  QStringList names;
  for (const QString& file : QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")}, QDir::Files))
    names << file.chopped(4);
  return names;
}

}  // namespace postkeep::ui
