// Tool bar images: the main window's strip of five 24 x 24 images and the preview's five 16 x 16.
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <functional>

#include "art.h"

namespace {

using Drawing = std::function<void(QPainter&)>;

// Every drawing is written for a cell whose top left corner is (0, 0), and its position in the
// list becomes its image index. Five drawings at size 24 give a 120 x 24 strip in which the third
// starts at x = 48. Nothing is scaled here, so a drawing has to be laid out for the size passed
// in.
QImage Strip(int size, const QVector<Drawing>& drawings)
{
    QImage img(size * int(drawings.size()), size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without this fill the uncovered parts of a cell
    // would show rubbish.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < drawings.size(); ++i) {
        // Save and restore keep one drawing's pen, brush, clip and offset from reaching the next;
        // without them the translations would also add up.
        p.save();
        // Set before the translation, so the clip is in strip coordinates: image 2 at size 24 may
        // paint x = 48 to 71 only.
        p.setClipRect(i * size, 0, size, size);
        p.translate(i * size, 0);
        drawings[i](p);
        p.restore();
    }
    return img;
}

const QColor kInk(40, 40, 40);

// A small landscape: sky, sun, green hills.
void Landscape(QPainter& p, const QRectF& r)
{
    // All positions below are fractions of r, so the same scene fits both the monitor's screen and
    // the framed picture.
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(70, 140, 240));
    sky.setColorAt(1, QColor(170, 215, 255));
    p.fillRect(r, sky);
    p.save();
    // This replaces the clip set by Strip instead of narrowing it, so r must lie inside the cell.
    // The restore at the end brings back Strip's clip and the caller's pen and brush.
    p.setClipRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 210, 40));
    // Both radii come from the height, which keeps the sun round in a wide rectangle. For r = (4,
    // 5, 16, 11) the centre is (15.52, 8.3) and the radius 1.87.
    p.drawEllipse(QPointF(r.right() - r.width() * 0.28, r.top() + r.height() * 0.3), r.height() * 0.17, r.height() * 0.17);
    QPainterPath hill;
    hill.moveTo(r.left(), r.bottom());
    hill.lineTo(r.left(), r.top() + r.height() * 0.7);
    hill.cubicTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.4, r.left() + r.width() * 0.55,
                 r.top() + r.height() * 0.6, r.right(), r.top() + r.height() * 0.55);
    hill.lineTo(r.right(), r.bottom());
    hill.closeSubpath();
    p.setBrush(QColor(60, 170, 60));
    p.drawPath(hill);
    p.setBrush(QColor(220, 60, 60));
    p.drawRect(QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.5, r.width() * 0.14, r.height() * 0.14));
    p.restore();
}

// Painted from back to front: the flap must come last because it hides the lower part of the
// sheet. Outlines sit on half coordinates so that a pen of width 1 fills whole pixels: a vertical
// line at x = 2.5 covers just column 2.
void OpenFolder(QPainter& p)
{
    // Back of the folder with its tab.
    QPainterPath back;
    back.moveTo(2.5, 20.5);
    back.lineTo(2.5, 5.5);
    back.lineTo(8.5, 5.5);
    back.lineTo(10.5, 7.5);
    back.lineTo(19.5, 7.5);
    back.lineTo(19.5, 20.5);
    back.closeSubpath();
    p.setPen(QPen(QColor(120, 84, 0), 1));
    p.setBrush(QColor(214, 160, 30));
    p.drawPath(back);
    // The sheet standing in it.
    p.setPen(QPen(QColor(110, 110, 110), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 2.5, 11, 14));
    p.setPen(QPen(QColor(120, 150, 210), 1));
    // Lines fall at y = 5.5, 8, 10.5 and 13; the flap, which starts at 11.5, then covers the last
    // one.
    for (double y = 5.5; y < 14; y += 2.5)
        p.drawLine(QPointF(8.5, y), QPointF(15.5, y));
    // Front flap, tilted open.
    QPainterPath front;
    front.moveTo(2.5, 20.5);
    front.lineTo(6.5, 11.5);
    front.lineTo(22.5, 11.5);
    front.lineTo(18.5, 20.5);
    front.closeSubpath();
    QLinearGradient g(0, 11, 0, 21);
    g.setColorAt(0, QColor(255, 226, 110));
    g.setColorAt(1, QColor(236, 180, 40));
    p.setPen(QPen(QColor(120, 84, 0), 1));
    p.setBrush(g);
    p.drawPath(front);
}

void Monitor(QPainter& p)
{
    p.setPen(QPen(QColor(60, 60, 70), 1));
    QLinearGradient case_(0, 2, 0, 18);
    case_.setColorAt(0, QColor(220, 220, 226));
    case_.setColorAt(1, QColor(160, 160, 170));
    p.setBrush(case_);
    p.drawRoundedRect(QRectF(1.5, 2.5, 21, 16), 1.5, 1.5);
    p.setPen(QPen(QColor(40, 40, 50), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(3.5, 4.5, 17, 12));
    // Exactly the inside of the frame above: its 1 wide pen, centred on 3.5 and 20.5 across and on
    // 4.5 and 16.5 down, leaves x 4 to 20 and y 5 to 16 free.
    Landscape(p, QRectF(4, 5, 16, 11));
    // Stand.
    p.setPen(QPen(QColor(60, 60, 70), 1));
    p.setBrush(QColor(170, 170, 180));
    QPolygonF foot;
    foot << QPointF(9.5, 18.5) << QPointF(14.5, 18.5) << QPointF(15.5, 20.5) << QPointF(8.5, 20.5);
    p.drawPolygon(foot);
    p.drawRect(QRectF(5.5, 20.5, 13, 2));
}

// A four-pointed star with its tips r away from c. Each side is a curve with c as its control
// point, which pulls it inwards, and the fourth ends where the first began. For c = (6.5, 6) and r
// = 4.2 the tips reach x = 2.3 and 10.7. The painter keeps the star's pen and brush afterwards.
void Sparkle(QPainter& p, QPointF c, double r, const QColor& col)
{
    QPainterPath s;
    s.moveTo(c.x(), c.y() - r);
    s.quadTo(c, QPointF(c.x() + r, c.y()));
    s.quadTo(c, QPointF(c.x(), c.y() + r));
    s.quadTo(c, QPointF(c.x() - r, c.y()));
    s.quadTo(c, QPointF(c.x(), c.y() - r));
    p.setPen(QPen(QColor(160, 110, 0), 0.5));
    p.setBrush(col);
    p.drawPath(s);
}

void WandOverPage(QPainter& p)
{
    // Page with a folded corner.
    QPainterPath page;
    page.moveTo(4.5, 3.5);
    page.lineTo(14.5, 3.5);
    page.lineTo(18.5, 7.5);
    page.lineTo(18.5, 22.5);
    page.lineTo(4.5, 22.5);
    page.closeSubpath();
    p.setPen(QPen(QColor(100, 100, 100), 1));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(210, 210, 210));
    QPolygonF fold;
    fold << QPointF(14.5, 3.5) << QPointF(14.5, 7.5) << QPointF(18.5, 7.5);
    p.drawPolygon(fold);
    p.setPen(QPen(QColor(140, 160, 200), 1));
    // Five lines, at y = 10.5, 13, 15.5, 18 and 20.5, starting below the fold, which ends at 7.5.
    for (double y = 10.5; y < 21; y += 2.5)
        p.drawLine(QPointF(6.5, y), QPointF(16.5, y));
    // The wand, lying across the page.
    p.setPen(QPen(QColor(20, 20, 20), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(21, 21), QPointF(11.5, 11.5));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    // The white tip starts where the dark shaft ends, and its round cap covers the shaft's, so it
    // has to be drawn second.
    p.drawLine(QPointF(11.5, 11.5), QPointF(10, 10));
    p.setPen(QPen(QColor(20, 20, 20), 0.6));
    p.setBrush(Qt::NoBrush);
    Sparkle(p, QPointF(6.5, 6), 4.2, QColor(255, 220, 40));
    Sparkle(p, QPointF(14, 5.5), 2.6, QColor(255, 240, 120));
    Sparkle(p, QPointF(4.5, 14), 2.4, QColor(255, 240, 120));
}

void MagnifierOverPicture(QPainter& p)
{
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 17, 14));
    // The frame's inner edge runs from 2 to 18 across and 2 to 15 down, so one pixel of white
    // stays around the scene.
    Landscape(p, QRectF(3, 3, 14, 11));
    // Glass.
    const QPointF c(13.5, 12.5);
    // The bright spot lies up and to the left of the centre. Both colours are partly transparent,
    // so the landscape stays visible through the glass; past radius 6 the last colour simply
    // continues.
    QRadialGradient glass(c + QPointF(-1.5, -1.5), 6);
    glass.setColorAt(0, QColor(255, 255, 255, 150));
    glass.setColorAt(1, QColor(200, 230, 255, 70));
    p.setPen(QPen(QColor(50, 50, 60), 2));
    p.setBrush(glass);
    p.drawEllipse(c, 5.5, 5.5);
    p.setPen(QPen(QColor(90, 50, 20), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(17.8, 16.8), QPointF(21.5, 20.5));
}

void Signpost(QPainter& p)
{
    // Pole.
    QLinearGradient wood(10, 0, 14, 0);
    wood.setColorAt(0, QColor(150, 96, 40));
    wood.setColorAt(1, QColor(100, 60, 20));
    p.setPen(QPen(QColor(70, 40, 10), 1));
    p.setBrush(wood);
    p.drawRect(QRectF(10.5, 2.5, 3, 20));
    p.setBrush(QColor(80, 150, 50));
    p.setPen(Qt::NoPen);
    // The grass is painted after the pole to hide its foot, and the boards come last so that they
    // cross in front of the pole.
    p.drawEllipse(QRectF(6, 21, 12, 3));
    // Two boards: one pointing right, one pointing left.
    auto board = [&](double y, bool right, const QColor& c) {
        // A board is 6 high with its point at half height. The left one mirrors the right one
        // about the middle of the 24 wide cell: 22.5 becomes 1.5 and 5.5 becomes 18.5.
        QPolygonF b;
        if (right)
            b << QPointF(5.5, y) << QPointF(19.5, y) << QPointF(22.5, y + 3) << QPointF(19.5, y + 6)
              << QPointF(5.5, y + 6);
        else
            b << QPointF(18.5, y) << QPointF(4.5, y) << QPointF(1.5, y + 3) << QPointF(4.5, y + 6)
              << QPointF(18.5, y + 6);
        p.setPen(QPen(QColor(70, 40, 10), 1));
        p.setBrush(c);
        p.drawPolygon(b);
        p.setPen(QPen(QColor(120, 70, 20), 0.8));
        p.drawLine(QPointF(right ? 8 : 7, y + 3), QPointF(right ? 17 : 16, y + 3));
    };
    board(3.5, true, QColor(226, 176, 96));
    board(11.5, false, QColor(210, 150, 70));
}

// 16 x 16 images of the preview.
void SmallMagnifier(QPainter& p, bool plus)
{
    const QPointF c(6.5, 6.5);
    QRadialGradient glass(c + QPointF(-1.5, -1.5), 6);
    glass.setColorAt(0, QColor(255, 255, 255));
    glass.setColorAt(1, QColor(190, 220, 250));
    p.setPen(QPen(QColor(40, 40, 50), 1.6));
    p.setBrush(glass);
    p.drawEllipse(c, 5, 5);
    p.setPen(QPen(QColor(90, 50, 20), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.5, 10.5), QPointF(14, 14));
    // Flat caps end the bars exactly at 4 and 9, so both are 5 long and centred on the glass. The
    // horizontal bar alone is the minus sign; the vertical one turns it into a plus.
    p.setPen(QPen(QColor(0, 0, 160), 1.6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(4, 6.5), QPointF(9, 6.5));
    if (plus)
        p.drawLine(QPointF(6.5, 4), QPointF(6.5, 9));
}

void CheckMark(QPainter& p)
{
    // The tick is a filled outline and not a thick stroke, which lets its arms taper and gives it
    // a darker border.
    QPainterPath tick;
    tick.moveTo(0.5, 8.5);
    tick.lineTo(4, 5.5);
    tick.lineTo(6.5, 8.5);
    tick.lineTo(12.5, 0.5);
    tick.lineTo(15.5, 3);
    tick.lineTo(7, 15);
    tick.closeSubpath();
    p.setPen(QPen(QColor(110, 0, 0), 1));
    p.setBrush(QColor(230, 20, 20));
    p.drawPath(tick);
}

void ArrowCard(QPainter& p, bool right)
{
    p.setPen(QPen(QColor(100, 100, 100), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0.5, 1.5, 15, 13), 1.5, 1.5);
    QPolygonF a;
    // The arrow is laid out pointing left, with its tip at x = 3. For the right one each x becomes
    // 16 - x, moving the tip to 13; the card is symmetrical and needs no change.
    a << QPointF(3, 8) << QPointF(8, 3.5) << QPointF(8, 6) << QPointF(13, 6) << QPointF(13, 10)
      << QPointF(8, 10) << QPointF(8, 12.5);
    if (right)
        for (QPointF& pt : a)
            pt.setX(16 - pt.x());
    p.setPen(QPen(QColor(0, 40, 110), 0.8));
    p.setBrush(QColor(40, 110, 220));
    p.drawPolygon(a);
}

}   // namespace

QImage DrawMainStrip()
{
    // The order fixes the image indexes, so a new drawing belongs at the end unless the users of
    // the strip change too.
    return Strip(24, {OpenFolder, Monitor, WandOverPage, MagnifierOverPicture, Signpost});
}

QImage DrawPreviewStrip()
{
    // The lambdas supply the second argument, since a Drawing receives only the painter. The
    // result is 80 x 16.
    return Strip(16, {[](QPainter& p) { SmallMagnifier(p, true); },
                      [](QPainter& p) { SmallMagnifier(p, false); }, CheckMark,
                      [](QPainter& p) { ArrowCard(p, false); },
                      [](QPainter& p) { ArrowCard(p, true); }});
}
