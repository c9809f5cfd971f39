// The drawings and the file writers of the art tool.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QVector>

// Writers: each returns false (with a message on stderr) when the file cannot be written.
bool WriteBaselineJpeg(const QImage& image, const QString& path, int quality);
// An 8-bit image with up to 256 colours, written with a full 256-entry palette.
bool WriteBmp8(const QImage& indexed, const QString& path);
// 4-bit (16-colour) icon images; every image is Format_Indexed8 with at most 16 colours, and the
// colour table entries with alpha 0 form the mask.
bool WriteIco4(const QVector<QImage>& images, const QString& path);

// The pictures.
QImage DrawClock();        // 148 x 148
QImage DrawQuorvel();      // 336 x 264
QImage DrawArrow();        // 17 x 17, Indexed8
QImage DrawCanister(int size, bool sixteenColours);   // the application icon
QImage DrawMainStrip();    // 5 x 24 x 24, ARGB
QImage DrawPreviewStrip(); // 5 x 16 x 16, ARGB

// The 16 colours of the icon.
QVector<QRgb> IconPalette();
