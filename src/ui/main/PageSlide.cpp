#include "ui/main/PageSlide.h"

#include "ui/kit/LumaroStyle.h"
#include "ui/kit/NavigationMotion.h"
#include "ui/main/MainNavigation.h"
#include "ui/study/ClipListPanel.h"
#include "ui/study/ProjectDetailsView.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

namespace lumaro {

namespace {

// Longest a ghost waits for its last frame (a hidden window draws none).
constexpr int ghostLastFrameWaitMs = 100;
// Turns of the event loop the new page gets to settle (its queued calls, the calls those queue,
// its layouts) before the slide takes its picture.
constexpr int slidePictureTurns = 3;

} // namespace

// A picture of the page that just went, faded out or slid away over the new one. With a picture
// of the new page underneath the ghost is opaque: each frame of the motion is two pictures, not a
// repaint of the live page.
class PageGhost : public QWidget {
public:
    PageGhost(const QPixmap& picture, QWidget* parent)
        : QWidget(parent)
        , m_picture(picture)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("pageGhost"));
    }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }
    void setOffset(int offset)
    {
        m_offset = offset;
        update();
    }
    // Deleted once the frame that draws it next has been drawn, and so the rest of the page
    // in the frame after.
    void goAfterNextPaint()
    {
        m_goesAfterPaint = true;
        QTimer::singleShot(ghostLastFrameWaitMs, this, &QObject::deleteLater);
    }
    // The page coming in, under the leaving one: in place, or from the side at `offset`.
    void setUnderlay(const QPixmap& picture)
    {
        m_underlay = picture;
        setProperty("holdsNewPage", true);
        update();
    }
    void setUnderlayOffset(int offset)
    {
        m_underlayOffset = offset;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_goesAfterPaint)
            deleteLater();
        QPainter p(this);
        // Opaque from the start: until the new page's picture is in, the leaving one covers the
        // live page whole.
        p.fillRect(rect(), LumaroStyle::color(LumaroStyle::Token::libraryContentBackground, this));
        if (!m_underlay.isNull())
            p.drawPixmap(m_underlayOffset, 0, m_underlay);
        if (m_opacity <= 0)
            return;
        p.setOpacity(m_opacity);
        p.drawPixmap(m_offset, 0, m_picture);
    }

private:
    QPixmap m_picture;
    QPixmap m_underlay;
    int m_underlayOffset = 0;
    double m_opacity = 1;
    int m_offset = 0;
    bool m_goesAfterPaint = false;
};

PageSlide::PageSlide(QWidget* pane, ShownPage shownPage)
    : m_pane(pane)
    , m_shownPage(std::move(shownPage))
{
}

QWidget* PageSlide::cover(QWidget& leaving) const
{
    auto* ghost = new PageGhost(leaving.grab(), m_pane);
    ghost->setGeometry(leaving.geometry());
    return ghost;
}

void PageSlide::run(QWidget* cover, DetailPage previous, DetailPage page) const
{
    // The leaving picture covers the new page until the new page's own picture is taken.
    cover->show();
    cover->raise();
    start(static_cast<PageGhost*>(cover), previous, page, slidePictureTurns);
}

void PageSlide::start(PageGhost* ghost, DetailPage previous, DetailPage page, int turnsLeft) const
{
    // What the new page queued for itself while it was built (the study screen fills its status
    // row on the next turn) runs in the event loop first, with whatever that queues in turn, so
    // the picture holds the page as it will stand when the live page takes over. The loop runs it:
    // a queued call may delete parts of the page, or the page itself.
    QTimer::singleShot(0, ghost, [this, ghost, previous, page, turnsLeft, shown = QPointer<QWidget>(m_shownPage())] {
        if (!shown || shown != m_shownPage()) {
            // Another page came meanwhile, with a ghost of its own over this one.
            ghost->deleteLater();
            return;
        }
        if (turnsLeft > 1) {
            start(ghost, previous, page, turnsLeft - 1);
            return;
        }
        ghost->setUnderlay(shown->grab());
        // The frames of the motion draw two pictures; the live page (the study screen's list still
        // placing its rows) is painted only when the motion ends.
        if (auto* study = qobject_cast<ProjectDetailsView*>(shown.data()))
            study->contentsPanel()->holdRowPlacementFor(lumaroNavigationSlideDurationMs());
        auto* animation = new QVariantAnimation(ghost);
        animation->setDuration(lumaroNavigationSlideDurationMs());
        animation->setEasingCurve(lumaroNavigationSlideCurve());
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        const bool slideOut = previous == DetailPage::project && page != DetailPage::project;
        const bool slideIn = page == DetailPage::project;
        const int width = m_pane->width();
        const Qt::LayoutDirection direction = shown->layoutDirection();
        const auto place = [ghost, slideOut, slideIn, width, direction](double progress) {
            if (slideOut) {
                ghost->setOffset(int(std::lround(projectDetailOffsetX(width, progress, false, direction))));
                return;
            }
            ghost->setOpacity(1 - progress);
            if (slideIn)
                ghost->setUnderlayOffset(int(std::lround(projectDetailOffsetX(width, progress, true, direction))));
        };
        place(0);
        QObject::connect(
            animation, &QVariantAnimation::valueChanged, ghost, [place](const QVariant& v) { place(v.toDouble()); });
        // The live page is first drawn when the ghost (by now its picture) goes: it goes in two
        // halves a frame apart, so no frame draws the whole page at once.
        QObject::connect(animation, &QVariantAnimation::finished, ghost, [ghost] {
            const QRect whole = ghost->geometry();
            ghost->setGeometry(QRect(whole.topLeft(), QSize(whole.width() / 2, whole.height())));
            ghost->goAfterNextPaint();
        });
        animation->start();
    });
}

} // namespace lumaro
