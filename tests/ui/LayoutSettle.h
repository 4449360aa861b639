#pragma once

// Whether a screen's layout settles: every resize and layout request the application delivers is
// counted per object. A widget that is resized without end (two layouts that answer each other, in one
// call stack or turn after turn) passes the limit: from then on its resizes and layout requests are
// dropped, which breaks the loop, and it is named, so the test fails where it would otherwise overflow
// its stack or spin.
#include "ui/kit/TextLines.h"
#include "ui/study/LearningInsightViews.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace lumaro::test {

class LayoutSettleGuard : public QObject {
public:
    // A screen laid out once and again for a new size resizes each widget a few times at most.
    explicit LayoutSettleGuard(int limit = 60)
        : m_limit(limit)
    {
        qApp->installEventFilter(this);
    }
    ~LayoutSettleGuard() override { qApp->removeEventFilter(this); }

    // Starts counting anew (a new size, a new text).
    void reset()
    {
        m_counts.clear();
        m_runaway.clear();
    }
    // The widgets that passed the limit since the last reset.
    const QStringList& runaway() const { return m_runaway; }
    int resizes() const { return m_resizes; }

    // Turns the event loop until `quietTurns` turns in a row resize nothing; false when that does not
    // come within `limitMs` (generous: a busy machine and the sanitizers are slow) or a widget ran away.
    bool settle(int limitMs = 20000, int quietTurns = 3)
    {
        QElapsedTimer clock;
        clock.start();
        int quiet = 0;
        while (clock.elapsed() < limitMs && m_runaway.isEmpty()) {
            const int before = m_resizes;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            quiet = m_resizes == before ? quiet + 1 : 0;
            if (quiet >= quietTurns)
                return true;
            QTest::qWait(5);
        }
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Resize && event->type() != QEvent::LayoutRequest)
            return false;
        if (event->type() == QEvent::Resize) {
            ++m_resizes;
            if (qEnvironmentVariableIsSet("LUMARO_SETTLE_DEBUG"))
                qDebug() << "resize" << describe(watched) << static_cast<QResizeEvent*>(event)->size();
        }
        int& count = m_counts[watched];
        if (++count <= m_limit)
            return false;
        if (count == m_limit + 1)
            m_runaway << describe(watched);
        return true;
    }

private:
    static QString describe(QObject* object)
    {
        QStringList path;
        for (QObject* o = object; o && path.size() < 6; o = o->parent())
            path.prepend(QString::fromLatin1(o->metaObject()->className())
                + (o->objectName().isEmpty() ? QString() : QLatin1Char('#') + o->objectName()));
        return path.join(QLatin1Char('/'));
    }

    int m_limit;
    int m_resizes = 0;
    QHash<QObject*, int> m_counts;
    QStringList m_runaway;
};

// The labels of `root` that cut their text bare: a shown text that needs more room than the label has,
// so its end (or its lower lines) is clipped without an ellipsis to say so. Labels wholly scrolled or
// clipped out of their window's view count too: what they draw is what a scroll brings into view.
inline QStringList labelsCutBare(QWidget* root)
{
    QStringList found;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty() || label->textFormat() == Qt::RichText)
            continue;
        const QRect box = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
            -label->margin());
        if (box.width() <= 0 || box.height() <= 0)
            continue; // draws nothing
        int flags = int(label->alignment());
        if (label->wordWrap())
            flags |= Qt::TextWordWrap;
        QRect needed
            = QFontMetrics(label->font()).boundingRect(QRect(0, 0, box.width(), 1 << 20), flags, label->text());
        // A fitted label (and a usage record's clip text) draws its lines itself, each emoji one picture of the emoji font: as wide as the kit
        // measures them.
        if (qobject_cast<lumaro::FittedTextLabel*>(label) || label->inherits("lumaro::UsageClipTextLabel")) {
            double widest = 0;
            for (const QString& line : label->text().split(QLatin1Char('\n')))
                widest = std::max(widest, lumaro::TextLines::naturalWidth(line, label->font()));
            needed.setWidth(int(std::ceil(widest)));
        }
        // A pixel of rounding across; down, a line that is missing (a fallback font's taller line
        // spacing is not a cut).
        const int line = QFontMetrics(label->font()).lineSpacing();
        if (needed.width() > box.width() + 1 || (needed.height() > line * 3 / 2 && needed.height() > box.height() + line / 2))
            found << QStringLiteral("%1 \"%2\": needs %3x%4, has %5x%6")
                         .arg(QString::fromLatin1(label->metaObject()->className())
                             + (label->objectName().isEmpty() ? QString() : QLatin1Char('#') + label->objectName()))
                         .arg(label->text().left(40))
                         .arg(needed.width())
                         .arg(needed.height())
                         .arg(box.width())
                         .arg(box.height());
    }
    return found;
}

} // namespace lumaro::test
