// Multi-colour gradients painted line by line, as the About window uses them.
#pragma once

#include <QColor>
#include <QRect>
#include <vector>

#include "Exceptions.h"

class QPainter;

// Fewer than two colours were given.
class EGradientColors : public Exception {
 public:
  EGradientColors() : Exception("Es müssen mindestens zwei Farben angegeben werden.") {}
};

// Paints rect with one band per pair of neighbouring colours, changing along
// x (horizontal) or y. rect spans from its left/top up to, not including,
// left + width / top + height. The bands are equally long, the length
// rounded half to even; the last band takes what remains and ends in exactly
// the last colour. Lines are drawn with the canvas pen, which is restored.
// Throws EGradientColors, before touching anything, for fewer than two colours.
void DrawGradient(QPainter& canvas, const QRect& rect, bool horizontal,
                  const std::vector<QColor>& colors);
