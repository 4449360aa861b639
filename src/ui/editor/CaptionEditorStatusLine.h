#pragma once

#include "ui/editor/CaptionEditorController.h"

#include <QWidget>

namespace lumaro {

// One line above the timeline, aligned right: the failure, else the first validation problem, with its symbol.
class CaptionEditorStatusLine : public QWidget {
    Q_OBJECT
public:
    explicit CaptionEditorStatusLine(QWidget* parent = nullptr);
    void setMessage(const QString& message, CaptionEditorMessageKind kind);
    QString message() const { return m_message; }
    CaptionEditorMessageKind messageKind() const { return m_kind; }
    QSize sizeHint() const override { return { 400, 24 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_message;
    CaptionEditorMessageKind m_kind = CaptionEditorMessageKind::status;
};

} // namespace lumaro
