// The screen.
#include "vcl/screen.h"

#include <QApplication>
#include <QScreen>

#include "vcl/controls_p.h"
#include "vcl/forms.h"

TScreen* Screen = nullptr;

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner)
{
    // The first screen created becomes the global one; later ones leave it alone.
    if (Screen == nullptr)
        Screen = this;
}

int TScreen::PixelsPerInch() const
{
    QScreen* s = QGuiApplication::primaryScreen();
    if (s == nullptr)
        return 96;
    // Adding 0.5 before the cast rounds to the nearest whole number: 119.6 becomes 120.
    const int ppi = static_cast<int>(s->logicalDotsPerInchY() + 0.5);
    // Virtual displays report whatever they were started with; those are taken as 96.
    if (ppi < 72 || ppi > 480)
        return 96;
    return ppi;
}

int TScreen::Width() const
{
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

int TScreen::Height() const
{
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

void TScreen::SetCursor(TCursor c)
{
    if (c == cursor_)
        return;
    // Qt keeps override cursors on a stack. Each cursor other than crDefault has pushed exactly
    // one entry, so that entry is removed before the next is pushed; otherwise restoring the
    // default would uncover an old cursor.
    if (cursor_ != crDefault)
        QApplication::restoreOverrideCursor();
    cursor_ = c;
    if (c == crHourGlass)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (c == crCross)
        QApplication::setOverrideCursor(Qt::CrossCursor);
    else if (c == crHandPoint)
        QApplication::setOverrideCursor(Qt::PointingHandCursor);
    else if (c == crIBeam)
        QApplication::setOverrideCursor(Qt::IBeamCursor);
    else if (c != crDefault)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
}

// The first form that reports itself active, or null when none does or there is no Application.
TForm* TScreen::ActiveForm() const
{
    if (Application == nullptr)
        return nullptr;
    for (TForm* f : Application->AllForms())
        if (f->Active())
            return f;
    return nullptr;
}

int TScreen::FormCount() const
{
    return Application ? static_cast<int>(Application->AllForms().size()) : 0;
}

// Needs Application to be set and i from 0 to FormCount() - 1.
TForm* TScreen::Forms(int i) const
{
    return Application->AllForms().at(static_cast<std::size_t>(i));
}
