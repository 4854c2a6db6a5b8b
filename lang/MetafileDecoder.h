// Windows metafiles as splash pictures: a small player of the common
// drawing records of WMF and EMF files onto a QImage. Records it does not
// know are skipped; a file that breaks the layout gives a null image.
#pragma once

#include <QByteArray>
#include <QImage>
#include <string>

// Files larger than this are refused before reading.
inline constexpr qint64 kMaxMetafileBytes = 16 * 1024 * 1024;
// Neither side of a rendered picture may exceed this many pixels.
inline constexpr int kMaxMetafileSide = 4096;
// The most drawing work one picture may take, in cost units of roughly a
// nanosecond each on a slow desktop (records, filled pixels, stroked
// length, dashes, text): a picture needing more is an error, so that any
// picture shows or fails within well under a second.
inline constexpr double kMaxMetafileCost = 4e8;

// A WMF file with the placeable header, or without it when the records set
// the window's origin and extent. Sized by the placeable header's bounds
// and units per inch at 96 pixels per inch. On failure a null image, and
// why says what was wrong. cost, when given, receives the drawing cost
// spent, also on failure.
QImage RenderWmf(const QByteArray& data, std::string& why, double* cost = nullptr);

// An EMF file, sized by its header's frame (hundredths of a millimetre) at
// 96 pixels per inch.
QImage RenderEmf(const QByteArray& data, std::string& why, double* cost = nullptr);
