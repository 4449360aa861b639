#pragma once

#include "captions/CaptionDraftSegment.h"
#include "ui/kit/LumaroStyle.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace lumaro {

// The Han forms a draft's captions call for, read as a project's lines are (kana: Japanese).
inline std::optional<LumaroStyle::HanForms> captionHanForms(const QList<CaptionDraftSegment>& segments)
{
    QStringList lines;
    lines.reserve(segments.size());
    for (const CaptionDraftSegment& segment : segments)
        lines << segment.text;
    return LumaroStyle::projectHanForms(lines);
}

} // namespace lumaro
