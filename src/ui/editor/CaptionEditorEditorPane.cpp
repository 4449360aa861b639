#include "ui/editor/CaptionEditorEditorPane.h"

#include "ui/editor/CaptionEditorBottomControls.h"
#include "ui/editor/CaptionEditorController.h"
#include "ui/editor/CaptionEditorStatusLine.h"
#include "ui/editor/CaptionSegmentListView.h"
#include "ui/editor/CaptionTimelineCanvas.h"

#include "ui/kit/LumaroStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace lumaro {

CaptionEditorEditorPane::CaptionEditorEditorPane(
    CaptionEditorController* controller, const QString& windowToken, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_status(new CaptionEditorStatusLine(this))
    , m_timeline(new CaptionTimelineCanvas(controller, windowToken, this))
    , m_bottom(new CaptionEditorBottomControls(controller, this))
    , m_list(new CaptionSegmentListView(controller, windowToken, this))
{
    // Status line and timeline 18 in from the sides; the bottom controls draw 18 in from the sides, 12 under the
    // timeline and 14 above the window's edge, with their shadows reaching into that room.
    auto* top = new QVBoxLayout;
    top->setContentsMargins(18, 0, 18, 0);
    top->setSpacing(0);
    m_status->setFixedHeight(24);
    top->addWidget(m_status);
    top->addWidget(m_timeline, 1);
    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addLayout(top, 1);
    m_bottom->setInsets(QMargins(18, 12, 18, 14));
    left->addWidget(m_bottom);
    auto* leftColumn = new QWidget(this);
    leftColumn->setLayout(left);
    // No wider minimum than its parts need (the transport narrows): on a small screen the list keeps off the
    // timeline.

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedWidth(1);
    m_list->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 1, 0, 0);
    row->setSpacing(0);
    row->addWidget(leftColumn, 1);
    row->addWidget(divider);
    row->addWidget(m_list);

    connect(controller, &CaptionEditorController::statusChanged, this, &CaptionEditorEditorPane::refreshStatus);
    refreshStatus();
}

void CaptionEditorEditorPane::paintEvent(QPaintEvent*)
{
    // The hairline along the top edge, over the window's background.
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), LumaroStyle::hairline(LumaroStyle::colorScheme(this)));
}

void CaptionEditorEditorPane::refreshStatus()
{
    m_status->setMessage(m_controller->editorStatusMessage(), m_controller->editorStatusMessageKind());
}

} // namespace lumaro
