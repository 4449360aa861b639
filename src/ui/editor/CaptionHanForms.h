#pragma once

#include "captions/CaptionDraftSegment.h"
#include "ui/kit/LumaroStyle.h"

#include <QList>

#include <optional>

namespace lumaro {

// The Han forms a draft's captions call for, read as a project's lines are (kana in any line: Japanese, else Han
// in any: Chinese). Read from the captions themselves: a list of every text would cost a large draft each edit.
inline std::optional<LumaroStyle::HanForms> captionHanForms(const QList<CaptionDraftSegment>& segments)
{
    std::optional<LumaroStyle::HanForms> forms;
    for (const CaptionDraftSegment& segment : segments) {
        const auto told = LumaroStyle::lineHanForms(segment.text);
        if (told == LumaroStyle::HanForms::japanese)
            return told;
        if (told)
            forms = told;
    }
    return forms;
}

} // namespace lumaro
