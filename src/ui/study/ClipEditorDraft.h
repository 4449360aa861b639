#pragma once

#include "model/ProjectEnums.h"

#include <QLocale>
#include <QString>
#include <QUuid>
#include <optional>

namespace lumaro {

// The draft of one clip in the clip sheet; without `clipID` it is a clip still to be added.
struct ClipEditorDraft {
    QUuid id = QUuid::createUuid();
    std::optional<QUuid> clipID;
    double startTime = 0;
    double endTime = 0;
    QString text;
    QString translation;
    QString note;
    ClipStatus status = ClipStatus::new_;

    // Tidies the draft on Save: a start that is negative or not a number becomes 0, an end before
    // start + 0.05 (or not a number) becomes start + 0.05, texts are trimmed.
    void normalize();
    ClipEditorDraft normalized() const
    {
        ClipEditorDraft copy = *this;
        copy.normalize();
        return copy;
    }

    // The sheet's title, in English in every language: "Add clip" or "Edit clip".
    QString title() const { return clipID ? QStringLiteral("Edit clip") : QStringLiteral("Add clip"); }

    // A time field's text: two decimals in `locale`.
    static QString timeText(double seconds, const QLocale& locale);
    // A typed time: the number when the whole text reads as a finite number in `locale`, else
    // nothing (the field keeps its value).
    static std::optional<double> parseTimeText(const QString& text, const QLocale& locale);

    friend bool operator==(const ClipEditorDraft&, const ClipEditorDraft&) = default;
};

} // namespace lumaro
