// Toolkit side of the controls (platform code only).
#pragma once

#include <QEvent>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include "vcl/controls.h"

// Ties a control to its widgets. `widget` is the control's own, `client` the surface its
// children go on (the same widget for most controls).
struct TWinControlBackend {
    TWinControl* control = nullptr;
    QPointer<QWidget> widget;
    QPointer<QWidget> client;
    QObject* filter = nullptr;
};

// A widget painted by its control (background, own drawing, graphic children) that passes mouse
// input to the control.
class TControlSurface : public QWidget {
public:
    explicit TControlSurface(TWinControl* c, QWidget* parent = nullptr);
    TWinControl* control;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
};

// Watches a control's widgets: focus, keys, size, tool tips.
class TControlEventFilter : public QObject {
public:
    explicit TControlEventFilter(TWinControl* c) : control(c) {}
    TWinControl* control;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// Virtual-key numbers of the keys the controls handle.
constexpr std::uint16_t VkBack = 0x08, VkTab = 0x09, VkReturn = 0x0D, VkEscape = 0x1B, VkSpace = 0x20,
                        VkPrior = 0x21, VkNext = 0x22, VkEnd = 0x23, VkHome = 0x24, VkLeft = 0x25,
                        VkUp = 0x26, VkRight = 0x27, VkDown = 0x28, VkDelete = 0x2E;
std::uint16_t VirtualKeyFromQt(int qtKey);
// The same with the keypad told apart (its digits, + and -).
std::uint16_t VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);
// The toolkit's shape of a cursor.
Qt::CursorShape CursorShapeFor(TCursor c);

TShiftState ShiftFromQt(Qt::KeyboardModifiers m, Qt::MouseButtons b);
TMouseButton ButtonFromQt(Qt::MouseButton b);

// The kind of mouse event a surface passes to TWinControl::HandleMouse.
enum MouseKind { mkDown, mkUp, mkMove, mkDouble, mkLeave };

// Installs the event filter of `c` on `w` (child editors of composite controls).
void WatchWidget(TWinControl* c, QWidget* w);
