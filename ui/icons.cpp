/*
 * Paints the toolbar and application icons in code and keeps one shared set of title bar icons.
 * ToolIcon hands one painter to four glyph functions in turn, each of which draws only for the ids
 * it has a case for. The helpers for triangles, pages, lines and arrows work with the painter's
 * current pen and brush or set their own, so the order of calls within a glyph matters.
 * Separately, ShareTitleBarIcons installs an application style that builds each title bar icon
 * once and hands it out again.
 */
#include "ui/icons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProxyStyle>

#include "ui/command_ids.h"

namespace orc::ui {

namespace {

// Toolbar glyphs are drawn, not loaded: the program ships no image files.
constexpr int kW = 16;
// Glyph coordinates are pixels of this 16 by 15 canvas, with y growing downwards.
constexpr int kH = 15;

// Outlined and filled with whatever pen and brush the caller has set; for a plain filled shape the
// caller turns the pen off first.
void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c) {
  QPainterPath path;
  path.moveTo(a);
  path.lineTo(b);
  path.lineTo(c);
  path.closeSubpath();
  p.drawPath(path);
}

// A sheet whose upper right corner is cut from (10, 1) to (13, 4); the last two lines draw the
// fold. The grey pen and the fill stay set on return, so a caller drawing over the page sets its
// own pen.
void Page(QPainter& p, const QColor& fill) {
  p.setPen(QColor(60, 60, 60));
  p.setBrush(fill);
  QPainterPath path;
  path.moveTo(3, 1);
  path.lineTo(10, 1);
  path.lineTo(13, 4);
  path.lineTo(13, 14);
  path.lineTo(3, 14);
  path.closeSubpath();
  p.drawPath(path);
  p.drawLine(10, 1, 10, 4);
  p.drawLine(10, 4, 13, 4);
}

// Draws n rules, each 6 pixels long and 2 apart: y = 3 and n = 5 give rules at 3, 5, 7, 9 and 11.
void Lines(QPainter& p, int x, int y, int n, const QColor& colour) {
  p.setPen(colour);
  for (int i = 0; i < n; ++i) p.drawLine(x, y + 2 * i, x + 6, y + 2 * i);
}

// Keeps to the columns from 10 to 15, in the lower part when pointing down and the upper part when
// pointing up. It leaves the pen switched off, so callers draw it last.
void Arrow(QPainter& p, bool down, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  if (down) {
    Triangle(p, {10, 9}, {15, 9}, {12.5, 13});
  } else {
    Triangle(p, {10, 6}, {15, 6}, {12.5, 2});
  }
}

const QColor kNavy(0, 0, 128);
const QColor kGreen(0, 160, 0);
const QColor kRed(200, 0, 0);

// Each painter below draws the glyphs of its own commands and leaves any other id blank.

void FileGlyph(QPainter& p, int id) {
  switch (id) {
    case ID_FILE_NEW:
      Page(p, Qt::white);
      break;
    case ID_FILE_OPEN:
      p.setPen(QColor(120, 90, 0));
      p.setBrush(QColor(240, 200, 60));
      p.drawRect(1, 5, 12, 8);
      p.drawRect(1, 3, 5, 2);
      break;
    case ID_FILE_SAVE:
      p.setPen(QColor(40, 40, 40));
      p.setBrush(kNavy);
      p.drawRect(2, 1, 12, 13);
      p.setBrush(Qt::white);
      p.drawRect(4, 2, 8, 5);
      p.setBrush(QColor(180, 180, 180));
      p.drawRect(5, 10, 6, 4);
      break;
    default:
      break;
  }
}

void ClipboardGlyph(QPainter& p, int id) {
  switch (id) {
    case ID_EDIT_CUT:
      p.setPen(QPen(QColor(40, 40, 40), 1.4));
      p.drawLine(4, 1, 10, 10);
      p.drawLine(12, 1, 6, 10);
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(5, 12), 2.2, 2.2);
      p.drawEllipse(QPointF(11, 12), 2.2, 2.2);
      break;
    case ID_EDIT_COPY:
      p.setPen(QColor(60, 60, 60));
      p.setBrush(Qt::white);
      p.drawRect(1, 1, 8, 9);
      // Drawn second, so its white fill covers the corner of the first sheet and the two look
      // stacked.
      p.drawRect(6, 5, 8, 9);
      break;
    case ID_EDIT_PASTE_BEFORE:
    case ID_EDIT_PASTE_AFTER:
      p.setPen(QColor(90, 60, 20));
      p.setBrush(QColor(200, 160, 90));
      p.drawRect(1, 2, 9, 12);
      p.setBrush(Qt::white);
      p.drawRect(4, 5, 6, 8);
      // The arrow alone tells the two paste commands apart: down for after, up for before.
      Arrow(p, id == ID_EDIT_PASTE_AFTER, kNavy);
      break;
    default:
      break;
  }
}

void EditGlyph(QPainter& p, int id) {
  switch (id) {
    case ID_EDIT_DELETE:
      p.setPen(QPen(kRed, 2.2));
      p.drawLine(3, 3, 12, 12);
      p.drawLine(12, 3, 3, 12);
      break;
    case ID_EDIT_INSERT_BEFORE:
    case ID_EDIT_INSERT_AFTER:
      Lines(p, 2, 3, 5, QColor(80, 80, 80));
      Arrow(p, id == ID_EDIT_INSERT_AFTER, kGreen);
      break;
    case ID_EDIT_MODIFY:
      Page(p, Qt::white);
      p.setPen(QPen(kNavy, 2));
      p.drawLine(5, 12, 12, 5);
      break;
    case ID_EDIT_INDENT:
    case ID_EDIT_UNINDENT:
      p.setPen(QColor(80, 80, 80));
      // The text lines sit at y = 2, 5, 8 and 11 and start at x = 7, leaving the left columns free
      // for the triangle.
      for (int i = 0; i < 4; ++i) p.drawLine(7, 2 + 3 * i, 15, 2 + 3 * i);
      p.setPen(Qt::NoPen);
      p.setBrush(kNavy);
      if (id == ID_EDIT_INDENT) {
        Triangle(p, {1, 4}, {5, 7.5}, {1, 11});
      } else {
        Triangle(p, {5, 4}, {1, 7.5}, {5, 11});
      }
      break;
    case ID_EDIT_UNDO:
    case ID_EDIT_REDO: {
      // A hooked arrow turning back (Undo) or forward (Redo).
      const bool redo = id == ID_EDIT_REDO;
      // The painter is shared with the glyph functions that follow, so the mirroring must not
      // outlast this case.
      p.save();
      // Redo is Undo mirrored: x becomes 16 - x, so the arrow's tip moves from 0.5 to 15.5.
      if (redo) p.setTransform(QTransform(-1, 0, 0, 1, kW, 0));
      p.setPen(QPen(kNavy, 1.8));
      p.setBrush(Qt::NoBrush);
      QPainterPath hook;
      hook.moveTo(4, 6);
      hook.lineTo(10, 6);
      hook.cubicTo(15, 6, 15, 13, 10, 13);
      hook.lineTo(6, 13);
      p.drawPath(hook);
      p.setPen(Qt::NoPen);
      p.setBrush(kNavy);
      Triangle(p, {0.5, 6}, {5, 2}, {5, 10});
      p.restore();
      break;
    }
    default:
      break;
  }
}

void CommandGlyph(QPainter& p, int id) {
  switch (id) {
    case ID_CMD_REWIND:
      p.setPen(Qt::NoPen);
      p.setBrush(kNavy);
      p.drawRect(2, 3, 2, 9);
      Triangle(p, {9, 3}, {4, 7.5}, {9, 12});
      Triangle(p, {14, 3}, {9, 7.5}, {14, 12});
      break;
    case ID_CMD_RUN:
      p.setPen(Qt::NoPen);
      p.setBrush(kGreen);
      Triangle(p, {4, 2}, {13, 7.5}, {4, 13});
      break;
    case ID_CMD_STEP:
      p.setPen(Qt::NoPen);
      p.setBrush(kGreen);
      Triangle(p, {3, 2}, {10, 7.5}, {3, 13});
      p.drawRect(11, 2, 2, 11);
      break;
    case ID_CMD_GO:
      p.setPen(Qt::NoPen);
      p.setBrush(kGreen);
      Triangle(p, {2, 2}, {8, 7.5}, {2, 13});
      Triangle(p, {8, 2}, {14, 7.5}, {8, 13});
      break;
    case ID_CMD_PAUSE:
      p.setPen(Qt::NoPen);
      p.setBrush(kNavy);
      p.drawRect(4, 2, 3, 11);
      p.drawRect(9, 2, 3, 11);
      break;
    case ID_CMD_STOP:
      p.setPen(Qt::NoPen);
      p.setBrush(kRed);
      p.drawRect(3, 2, 10, 10);
      break;
    default:
      break;
  }
}

// Keeps the title bar icons after their first request, so that later requests share one QIcon
// instead of building another.
class TitleBarIconStyle : public QProxyStyle {
 public:
  explicit TitleBarIconStyle(const QString& base) : QProxyStyle(base) {}

  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
    // Only requests without a style option are kept, since an option could change the icon;
    // everything else goes straight to the base style.
    if (option != nullptr || icon < SP_TitleBarMenuButton || icon > SP_TitleBarContextHelpButton) {
      return QProxyStyle::standardIcon(icon, option, widget);
    }
    // The slot is the distance from the first title bar value, which the range test above keeps
    // within the array. An icon that comes back null is asked for again next time.
    QIcon& kept = title_bar_[icon - SP_TitleBarMenuButton];
    if (kept.isNull()) kept = QProxyStyle::standardIcon(icon, nullptr, widget);
    return kept;
  }

 private:
  // Mutable because standardIcon is const; the + 1 makes room for both ends of the range.
  mutable QIcon title_bar_[SP_TitleBarContextHelpButton - SP_TitleBarMenuButton + 1];
};

}  // namespace

// A second call finds the style in place and does nothing. The base is given by name, not as the
// current style object, because the application owns that object and may delete it when the style
// is replaced.
void ShareTitleBarIcons() {
  if (dynamic_cast<TitleBarIconStyle*>(QApplication::style()) != nullptr) return;
  QApplication::setStyle(new TitleBarIconStyle(QApplication::style()->name()));
}

// An id that none of the four functions knows gives a fully transparent icon rather than a null
// one.
QIcon ToolIcon(int id) {
  QPixmap pixmap(kW, kH);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  FileGlyph(p, id);
  ClipboardGlyph(p, id);
  EditGlyph(p, id);
  CommandGlyph(p, id);
  // Painting has to end before the pixmap is copied into the icon.
  p.end();
  QIcon icon(pixmap);
  return icon;
}

QIcon AppIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0, 0, 90));
  p.setBrush(QColor(0, 0, 128));
  p.drawRoundedRect(1, 1, 30, 30, 5, 5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 192, 0));
  Triangle(p, {9, 7}, {25, 16}, {9, 25});
  p.end();
  return QIcon(pixmap);
}

}  // namespace orc::ui
