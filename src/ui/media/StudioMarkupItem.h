#pragma once

#include "StudioMarkupTool.h"

#include <QColor>
#include <QList>
#include <QPointF>

// One finished annotation of the studio. Points are unit coordinates of the rotated picture ((0, 0)
// top-left, (1, 1) bottom-right): a pen item holds its samples (one point is a dot), arrow, rect and
// circle items hold start and end.
struct StudioMarkupItem {
    StudioMarkupTool tool = StudioMarkupTool::pen;
    QColor uiColor;
    QList<QPointF> points;

    bool operator==(const StudioMarkupItem &) const = default;
};
