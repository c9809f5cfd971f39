// The splash clock and the maker's picture of the about window.
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cmath>

#include "art.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Angle 0 becomes -90 degrees, where the cosine is 0 and the sine -1, so the point lies `radius`
// above the centre, as y grows downwards; 90 lies to the right. A negative radius gives the
// opposite side, which the tails of the hands use.
QPointF Polar(QPointF centre, double radius, double clockAngleDeg)
{
    // Clock angles: 0 at twelve, clockwise.
    const double a = (clockAngleDeg - 90.0) * kPi / 180.0;
    return centre + QPointF(radius * std::cos(a), radius * std::sin(a));
}

// Draws a hand turning about `c`. The outline runs from the tail along one side to the tip and
// back along the other. `width` is the distance from the axis to each side at the pivot, so the
// hand is twice that across there.
void DrawHand(QPainter& p, QPointF c, double angle, double length, double tail, double width,
              const QColor& fill)
{
    QPainterPath hand;
    const QPointF tip = Polar(c, length, angle);
    const QPointF back = Polar(c, -tail, angle);
    const QPointF l = Polar(c, width, angle - 90), r = Polar(c, width, angle + 90);
    // The widest point lies at 62 percent of the length and 1.6 widths off the axis: for the hour
    // hand (length 30, width 3.4), 18.6 along and 5.44 out.
    const QPointF bulgeL = Polar(l, length * 0.62, angle) + (Polar(c, width * 0.6, angle - 90) - c);
    const QPointF bulgeR = Polar(r, length * 0.62, angle) + (Polar(c, width * 0.6, angle + 90) - c);
    hand.moveTo(back);
    hand.lineTo(l);
    hand.lineTo(bulgeL);
    hand.lineTo(tip);
    hand.lineTo(bulgeR);
    hand.lineTo(r);
    hand.closeSubpath();
    p.setPen(QPen(QColor(20, 14, 6), 0.8));
    p.setBrush(fill);
    p.drawPath(hand);
}

}   // namespace

// Painted from back to front, with each disc covering the middle of the one before. The radii 72,
// 65, 61 and 60 leave rings 7, 4 and 1 pixels wide around the face. The format has no alpha, so
// the corners stay black.
QImage DrawClock()
{
    QImage img(148, 148, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QPointF c(74, 74);

    // Gold rim: a bright bevel outside, a darker groove inside.
    QConicalGradient gold(c, 45);
    gold.setColorAt(0.0, QColor(255, 236, 150));
    gold.setColorAt(0.15, QColor(196, 146, 40));
    gold.setColorAt(0.35, QColor(120, 82, 18));
    gold.setColorAt(0.5, QColor(230, 190, 90));
    gold.setColorAt(0.7, QColor(150, 104, 26));
    gold.setColorAt(0.85, QColor(210, 168, 62));
    // The last stop repeats the first colour; otherwise the conical gradient would show a seam
    // where it closes.
    gold.setColorAt(1.0, QColor(255, 236, 150));
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawEllipse(c, 72, 72);
    QConicalGradient goldInner(c, 225);
    // The same stops, started 180 degrees further round, put the highlight on the opposite side,
    // so this ring looks sunken beside the raised rim.
    goldInner.setStops(gold.stops());
    p.setBrush(goldInner);
    p.drawEllipse(c, 65, 65);
    p.setBrush(QColor(90, 60, 12));
    p.drawEllipse(c, 61, 61);

    // Ivory face, lighter towards the upper left.
    QRadialGradient face(c + QPointF(-18, -22), 90);
    face.setColorAt(0.0, QColor(255, 252, 238));
    face.setColorAt(0.6, QColor(240, 228, 196));
    face.setColorAt(1.0, QColor(200, 182, 140));
    p.setBrush(face);
    p.drawEllipse(c, 60, 60);

    // Minute track.
    for (int m = 0; m < 60; ++m) {
        // A minute is 6 degrees, so m = 15 falls at 90, three o'clock. Every fifth tick is thicker
        // and reaches in to 50.5 instead of 53.
        const bool hour = m % 5 == 0;
        p.setPen(QPen(QColor(60, 40, 20), hour ? 1.8 : 0.8, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(Polar(c, 56, m * 6), Polar(c, hour ? 50.5 : 53, m * 6));
    }
    p.setPen(QPen(QColor(120, 90, 40), 0.6));
    // The face gradient is still the current brush; without this the two circles would be filled
    // and cover the ticks.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 56.5, 56.5);
    p.drawEllipse(c, 50, 50);

    // Roman numerals, upright.
    static const char* const numerals[] = {"XII", "I", "II", "III", "IIII", "V", "VI", "VII",
                                           "VIII", "IX", "X", "XI"};
    QFont font(QStringLiteral("DejaVu Serif"));
    // Set in pixels, not points, so the numerals do not grow with the screen's resolution.
    font.setPixelSize(11);
    font.setBold(true);
    font.setStretch(QFont::Condensed);
    p.setFont(font);
    p.setPen(QColor(30, 20, 10));
    for (int h = 0; h < 12; ++h) {
        // Numerals are 30 degrees apart, so h = 3 puts III at 90. Only the box's centre moves
        // round the circle; the text is not rotated.
        const QPointF at = Polar(c, 41, h * 30);
        const QRectF box(at.x() - 14, at.y() - 8, 28, 16);
        p.drawText(box, Qt::AlignCenter, QString::fromLatin1(numerals[h]));
    }

    // A small gold ornament under XII.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(176, 128, 36));
    p.drawEllipse(c + QPointF(0, -22), 3, 3);

    // Hands at ten past ten, with a soft shadow.
    const double hourAngle = 10 * 30 + 10 * 0.5, minuteAngle = 10 * 6, secondAngle = 38 * 6;
    // The hour hand stands at 305 degrees, 300 plus half a degree for each of ten minutes; the
    // minute hand is at 60 and the second hand at 228. Saving the state confines the offset and
    // the opacity to the shadows.
    p.save();
    p.translate(1.5, 2);
    p.setOpacity(0.25);
    DrawHand(p, c, hourAngle, 30, 6, 3.4, Qt::black);
    DrawHand(p, c, minuteAngle, 44, 7, 2.6, Qt::black);
    p.restore();
    DrawHand(p, c, hourAngle, 30, 6, 3.4, QColor(28, 30, 60));
    DrawHand(p, c, minuteAngle, 44, 7, 2.6, QColor(28, 30, 60));
    p.setPen(QPen(QColor(170, 30, 20), 1.0));
    p.drawLine(Polar(c, -10, secondAngle), Polar(c, 48, secondAngle));

    // Drawn after the hands to cover the point where they cross.
    QRadialGradient cap(c + QPointF(-1, -1), 5);
    cap.setColorAt(0, QColor(255, 230, 140));
    cap.setColorAt(1, QColor(140, 96, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(cap);
    p.drawEllipse(c, 4.2, 4.2);

    // Glass highlight.
    QRadialGradient glare(c + QPointF(-26, -30), 40);
    glare.setColorAt(0, QColor(255, 255, 255, 70));
    glare.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(glare);
    // The glare reaches about 80 pixels from the clock's centre, so painting it through a circle
    // of 60 keeps it off the rim.
    p.drawEllipse(c, 60, 60);
    return img;
}

namespace {

// The keyboard: rows of keys in perspective, narrowing towards the screen.
void DrawKeyboard(QPainter& p, QPointF& pressedKey)
{
    const double topY = 176, bottomY = 252;
    const double topL = 118, topR = 326, botL = 66, botR = 334;
    // Gives the left or right end of the key area at depth t, 0 at the top and 1 at the bottom. At
    // t = 0.5 the ends are 92 and 330; the left side slants far more than the right.
    auto edge = [&](double t, bool left) {
        return left ? topL + (botL - topL) * t : topR + (botR - topR) * t;
    };
    QPainterPath body;
    body.moveTo(topL - 6, topY - 6);
    body.lineTo(topR + 4, topY - 6);
    body.lineTo(botR + 2, bottomY + 6);
    body.lineTo(botL - 10, bottomY + 6);
    body.closeSubpath();
    QLinearGradient bg(0, topY, 0, bottomY + 8);
    bg.setColorAt(0, QColor(26, 44, 100));
    bg.setColorAt(1, QColor(12, 22, 62));
    p.setPen(QPen(QColor(80, 120, 210), 1));
    p.setBrush(bg);
    p.drawPath(body);
    // Front edge thickness.
    QPainterPath front;
    // Continues from the body's bottom edge at y 258 down to 263, just inside the 264 rows of the
    // picture.
    front.moveTo(botL - 10, bottomY + 6);
    front.lineTo(botR + 2, bottomY + 6);
    front.lineTo(botR + 2, bottomY + 11);
    front.lineTo(botL - 10, bottomY + 11);
    front.closeSubpath();
    p.setBrush(QColor(8, 14, 40));
    p.drawPath(front);

    const int rows = 5;
    const int keysInRow[rows] = {13, 13, 12, 12, 9};
    for (int r = 0; r < rows; ++r) {
        // Each row takes a fifth of the depth, less 0.02 above and 0.03 below, which leaves 3.8
        // pixels between rows. Row 2 runs from 0.42 to 0.57, or y 207.9 to 219.3.
        const double t0 = double(r) / rows + 0.02, t1 = double(r + 1) / rows - 0.03;
        const double y0 = topY + (bottomY - topY) * t0, y1 = topY + (bottomY - topY) * t1;
        const double l0 = edge(t0, true), r0 = edge(t0, false), l1 = edge(t1, true), r1 = edge(t1, false);
        const int n = keysInRow[r];
        for (int k = 0; k < n; ++k) {
            double a = double(k) / n, b = double(k + 1) / n;
            if (r == 4) {   // the space bar in the middle of the bottom row
                // Key 3 is stretched over the slots of keys 4 and 5, which the next line skips.
                if (k == 3) b = 6.0 / n;
                if (k > 3 && k < 6) continue;
            }
            const double gap = 0.012;
            QPolygonF key;
            // Corners go round from the top left. The upper and lower edges use their own row
            // widths, so the keys slant with the perspective; `gap` is a share of that width.
            key << QPointF(l0 + (r0 - l0) * (a + gap), y0) << QPointF(l0 + (r0 - l0) * (b - gap), y0)
                << QPointF(l1 + (r1 - l1) * (b - gap), y1) << QPointF(l1 + (r1 - l1) * (a + gap), y1);
            // Exactly one key matches. The mean of its corners, about (181.4, 213.6), goes back to
            // the caller as the place where the finger lands.
            const bool pressed = r == 2 && k == 4;
            QLinearGradient kg(0, y0, 0, y1);
            kg.setColorAt(0, pressed ? QColor(150, 210, 255) : QColor(70, 100, 180));
            kg.setColorAt(1, pressed ? QColor(70, 140, 230) : QColor(34, 54, 120));
            p.setPen(QPen(pressed ? QColor(200, 235, 255) : QColor(110, 150, 230, 160), 0.7));
            p.setBrush(kg);
            p.drawPolygon(key);
            if (pressed)
                pressedKey = (key[0] + key[1] + key[2] + key[3]) / 4.0;
        }
    }
}

// An arm reaching out of the screen through a glowing ripple; the index finger presses `key`.
void DrawReachingHand(QPainter& p, QPointF key)
{
    const QPointF portal(150, 121);
    QRadialGradient halo(portal, 30);
    halo.setColorAt(0, QColor(150, 200, 255, 150));
    halo.setColorAt(1, QColor(150, 200, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(portal, 26, 11);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // The rings fade as they grow: alpha 150, 110 and 70 for half-widths of 14, 19 and 24.
        p.setPen(QPen(QColor(170, 215, 255, 150 - i * 40), 1.0));
        p.drawEllipse(portal, 14 + i * 5, 5 + i * 2);
    }

    // Sleeve with a cuff.
    QPainterPath sleeve;
    sleeve.moveTo(136, 120);
    sleeve.cubicTo(142, 140, 156, 154, 164, 168);
    sleeve.lineTo(194, 162);
    sleeve.cubicTo(188, 146, 172, 134, 166, 120);
    sleeve.closeSubpath();
    QLinearGradient cloth(136, 0, 194, 0);
    cloth.setColorAt(0, QColor(24, 44, 120));
    cloth.setColorAt(0.45, QColor(70, 104, 200));
    cloth.setColorAt(1, QColor(20, 36, 100));
    p.setPen(QPen(QColor(130, 170, 245), 1.0));
    p.setBrush(cloth);
    p.drawPath(sleeve);
    // The front of the ripple, over the sleeve where it leaves the screen.
    p.setPen(QPen(QColor(200, 230, 255, 170), 1.2));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this is
    // the lower part from 200 to 340 degrees.
    p.drawArc(QRectF(portal.x() - 16, portal.y() - 5.5, 32, 11), 200 * 16, 140 * 16);

    // The hand: palm, thumb, curled fingers and the pointing index finger as one outline.
    const QPointF tip = key + QPointF(0, -2);
    QPainterPath palm;
    palm.addRoundedRect(QRectF(163, 162, 32, 26), 10, 10);
    QPainterPath thumb;
    thumb.addEllipse(QPointF(0, 0), 4.5, 10);
    // The transform applied last in the chain acts first: the thumb turns about its own centre and
    // is then moved into place.
    thumb = QTransform().translate(166, 181).rotate(28).map(thumb);
    QPainterPath curled;
    curled.addEllipse(QPointF(186, 189), 5.5, 6);
    curled.addEllipse(QPointF(192, 186), 5, 6);
    curled.addEllipse(QPointF(196.5, 181), 4.5, 5.5);
    // The finger starts inside the palm, one pixel to the right of the tip, so the two shapes
    // overlap and can merge.
    const QPointF base(tip.x() + 1, 184);
    QPainterPath finger;
    finger.addRoundedRect(QRectF(-4, 0, 8, QLineF(base, tip).length() + 1), 4, 4);
    // The finger is built pointing straight down from the origin. angleTo gives the turn towards
    // the tip, and the two minus signs cancel, so it is applied as it is: about 2 degrees for the
    // key drawn here.
    finger = QTransform().translate(base.x(), base.y())
                 .rotate(-QLineF(base, tip).angleTo(QLineF(0, 0, 0, 1)) * -1)
                 .map(finger);
    // Uniting the parts removes their inner edges, so the pen follows only the outer contour. The
    // creases are drawn separately below for that reason.
    QPainterPath hand = palm.united(thumb).united(curled).united(finger).simplified();
    QLinearGradient skin(160, 160, 200, 212);
    skin.setColorAt(0, QColor(150, 188, 248));
    skin.setColorAt(0.6, QColor(118, 160, 236));
    skin.setColorAt(1, QColor(84, 124, 214));
    p.setPen(QPen(QColor(205, 228, 255), 1.0));
    p.setBrush(skin);
    p.drawPath(hand);
    // Creases between the curled fingers, the thumb's edge and the nail.
    p.setPen(QPen(QColor(50, 80, 165), 0.9));
    p.drawArc(QRectF(183, 180, 9, 12), 120 * 16, 100 * 16);
    p.drawArc(QRectF(189, 176, 9, 12), 120 * 16, 100 * 16);
    p.drawLine(QPointF(170, 178), QPointF(176, 184));
    p.setPen(QPen(QColor(220, 238, 255), 0.9));
    p.drawLine(QPointF(tip.x() - 1.5, tip.y() - 5), QPointF(tip.x() + 1.5, tip.y() - 5));
    // Cuff.
    QPainterPath cuff;
    // Painted after the hand to hide the joint between the sleeve and the palm.
    cuff.moveTo(163, 164);
    cuff.lineTo(195, 158);
    cuff.lineTo(196, 164);
    cuff.lineTo(164, 170);
    cuff.closeSubpath();
    p.setPen(QPen(QColor(150, 190, 255), 0.8));
    p.setBrush(QColor(36, 60, 150));
    p.drawPath(cuff);

    // A glow where the finger meets the key.
    QRadialGradient glow(key, 14);
    glow.setColorAt(0, QColor(190, 230, 255, 140));
    glow.setColorAt(1, QColor(190, 230, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    // The gradient is round but the ellipse is only 8 pixels high each way, which makes the glow
    // lie flat on the keyboard.
    p.drawEllipse(key, 14, 8);
}

}   // namespace

// Layers go from back to front: background, stars, monitor, keyboard, hand and name. Later layers
// hide parts of earlier ones, so stars behind the monitor need no test, and moving a step changes
// what is covered.
QImage DrawQuorvel()
{
    QImage img(336, 264, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QRadialGradient ground(QPointF(200, 190), 260);
    ground.setColorAt(0, QColor(22, 44, 110));
    ground.setColorAt(0.6, QColor(8, 20, 64));
    ground.setColorAt(1, QColor(2, 6, 26));
    p.fillRect(img.rect(), ground);

    // Faint stars in the dark.
    QRandomGenerator rng(1400);
    // The generator has a fixed seed, so repeated runs of the program place the same stars. The x
    // values span 50 to 335 and the y values 0 to 263, all within the picture.
    for (int i = 0; i < 70; ++i) {
        const QPointF s(50 + rng.bounded(286), rng.bounded(264));
        p.setPen(QPen(QColor(140, 170, 255, 40 + rng.bounded(80)), 1));
        p.drawPoint(s);
    }

    // Monitor: bezel, a very dark screen, stand.
    QLinearGradient bezel(0, 0, 0, 150);
    bezel.setColorAt(0, QColor(60, 84, 150));
    bezel.setColorAt(1, QColor(26, 40, 92));
    p.setPen(QPen(QColor(120, 150, 220), 1.2));
    p.setBrush(bezel);
    p.drawRoundedRect(QRectF(104, 1, 231, 146), 7, 7);
    QRadialGradient screen(QPointF(220, 60), 150);
    screen.setColorAt(0, QColor(10, 24, 66));
    screen.setColorAt(1, QColor(2, 6, 22));
    p.setPen(QPen(QColor(6, 10, 30), 1.5));
    p.setBrush(screen);
    p.drawRoundedRect(QRectF(113, 8, 214, 126), 3, 3);
    // Scan lines and a reflection, kept faint under the texts.
    p.setPen(QPen(QColor(60, 100, 200, 18), 1));
    for (int y = 10; y < 134; y += 3)
        p.drawLine(QPointF(114, y + 0.5), QPointF(326, y + 0.5));
    QLinearGradient shine(113, 8, 200, 90);
    shine.setColorAt(0, QColor(140, 180, 255, 40));
    shine.setColorAt(1, QColor(140, 180, 255, 0));
    QPainterPath reflection;
    reflection.moveTo(116, 11);
    reflection.lineTo(180, 11);
    reflection.lineTo(116, 70);
    reflection.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawPath(reflection);
    // Power light.
    p.setBrush(QColor(120, 220, 255));
    p.drawEllipse(QPointF(318, 141), 1.6, 1.6);
    // Neck and foot.
    QLinearGradient neck(200, 147, 240, 147);
    neck.setColorAt(0, QColor(30, 46, 100));
    neck.setColorAt(1, QColor(60, 84, 150));
    p.setPen(QPen(QColor(100, 130, 210), 1));
    p.setBrush(neck);
    QPolygonF stand;
    stand << QPointF(210, 147) << QPointF(236, 147) << QPointF(240, 162) << QPointF(206, 162);
    p.drawPolygon(stand);
    // The foot starts at y 161, one pixel above the end of the neck, and so covers its lower edge.
    p.drawRoundedRect(QRectF(186, 161, 74, 7), 3, 3);

    // Filled in by DrawKeyboard, which must therefore run before DrawReachingHand; this order also
    // puts the hand on top of the keys.
    QPointF key;
    DrawKeyboard(p, key);
    DrawReachingHand(p, key);

    // The maker's name, upright along the left edge, reading from the bottom.
    p.save();
    // After the quarter turn, a text position (x, y) lands at (36 + y, 258 - x), so the text runs
    // upwards from near the bottom edge.
    p.translate(36, 258);
    p.rotate(-90);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(38);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    QPainterPath name;
    // Taken as a path, not drawn as text, so the same letters can be stroked for the glow and
    // filled with a gradient.
    name.addText(0, 0, font, QStringLiteral("Quorvel"));
    const QRectF nb = name.boundingRect();
    // Centres the name in a run of 250 pixels. With a width of 200 and a left edge of 2, the shift
    // is 25 - 2 = 23.
    name.translate((250 - nb.width()) / 2 - nb.left(), 0);
    // Glow, then the letters.
    for (int w = 9; w >= 3; w -= 3) {
        // Strokes of 9, 6 and 3 pixels share one faint alpha; they overlap near the letters, so
        // the glow is strongest there and fades outwards.
        p.setPen(QPen(QColor(80, 140, 255, 36), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(name);
    }
    // These coordinates are turned with the text: from 30 above the baseline to 4 below it becomes
    // x 6 to 40 in the picture, light on the left.
    QLinearGradient letters(0, -30, 0, 4);
    letters.setColorAt(0, QColor(220, 236, 255));
    letters.setColorAt(1, QColor(110, 160, 250));
    p.setPen(QPen(QColor(30, 60, 150), 1));
    p.setBrush(letters);
    p.drawPath(name);
    p.restore();
    return img;
}
