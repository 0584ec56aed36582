#pragma once

#include <QList>
#include <QString>

// The studio's tools, in the order the dock shows them. The crop tool edits the crop rectangle; the
// others draw an annotation.
enum class StudioMarkupTool { crop, pen, arrow, rect, circle };

namespace StudioMarkupTools {

inline QList<StudioMarkupTool> allCases() {
    return {StudioMarkupTool::crop, StudioMarkupTool::pen, StudioMarkupTool::arrow, StudioMarkupTool::rect,
            StudioMarkupTool::circle};
}

// Symbol name of the tool chip (a name of the kit's icon table).
inline QString icon(StudioMarkupTool tool) {
    switch (tool) {
    case StudioMarkupTool::crop:
        return QStringLiteral("crop");
    case StudioMarkupTool::pen:
        return QStringLiteral("scribble");
    case StudioMarkupTool::arrow:
        return QStringLiteral("arrow.up.right");
    case StudioMarkupTool::rect:
        return QStringLiteral("rectangle");
    case StudioMarkupTool::circle:
        return QStringLiteral("circle");
    }
    return {};
}

// Translation key of the tool chip's title.
inline QString titleKey(StudioMarkupTool tool) {
    switch (tool) {
    case StudioMarkupTool::crop:
        return QStringLiteral("crop_tool_crop");
    case StudioMarkupTool::pen:
        return QStringLiteral("crop_tool_draw");
    case StudioMarkupTool::arrow:
        return QStringLiteral("crop_tool_arrow");
    case StudioMarkupTool::rect:
        return QStringLiteral("crop_tool_rect");
    case StudioMarkupTool::circle:
        return QStringLiteral("crop_tool_circle");
    }
    return {};
}

} // namespace StudioMarkupTools
