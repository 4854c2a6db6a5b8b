// The toolbar icons: one strip of cells with alpha, cut into masked pixmaps on the
// toolbar's current background colour.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>

// Blends strip onto background and cuts it into whole cells, left to right; in each pixmap
// the pixels of exactly the background colour are transparent, all others opaque.
QList<QPixmap> BuildToolbarImages(const QImage& strip, const QColor& background, const QSize& cell);

// The strip of the 22 px cells (also :/toolbar22.png), as read from the PNG.
QImage ToolbarStrip();

// The eleven toolbar icons in strip order, each with its 22 px image and a 44 px one for
// screens with a device pixel ratio of 2 or more, built on background.
QList<QIcon> ToolbarIcons(const QColor& background);
