/*
 * Paints the icon with QPainter on a 20-unit grid scaled to each pixel size, then puts eight sizes
 * into one QIcon so that the platform can pick the closest one.
 */
#include "ui/shell/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vemro {
namespace {

QPixmap Draw(int Size) {
  QPixmap Image(Size, Size);
  Image.fill(Qt::transparent);
  QPainter Painter(&Image);
  Painter.setRenderHint(QPainter::Antialiasing);
  // Every coordinate below is in a 20×20 space: at Size 32 each unit becomes 1.6 pixels.
  Painter.scale(Size / 20.0, Size / 20.0);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(QColor(0xFF, 0x72, 0x00));
  Painter.drawEllipse(QRectF(0.5, 0.5, 19, 19));
  Painter.setBrush(Qt::white);
  Painter.drawEllipse(QRectF(4.5, 11.5, 4.5, 3.6));
  Painter.drawEllipse(QRectF(10.5, 10, 4.5, 3.6));
  QPainterPath Beam;
  Beam.moveTo(7.8, 13.3);
  Beam.lineTo(7.8, 5.2);
  Beam.lineTo(14.8, 3.8);
  Beam.lineTo(14.8, 11.8);
  Painter.setPen(QPen(Qt::white, 1.4));
  Painter.setBrush(Qt::NoBrush);
  Painter.drawPath(Beam);
  return Image;
}

}  // namespace

QIcon AppIcon() {
  QIcon Icon;
  for (int Size : {16, 22, 24, 32, 48, 64, 128, 256}) Icon.addPixmap(Draw(Size));
  return Icon;
}

}  // namespace vemro
