/*
 * Shows, over its parent window, why changes can't be saved. The reason comes from one
 * process-wide storage problem, held in a function-local static, which wins over the store's last
 * save failure. Every line listens both to a shared notifier object and to its own store's
 * lastErrorChanged, and either signal runs refresh. refresh hides the line when there is no
 * message; otherwise it sets the wrapped text, places the line and raises it. place centres the
 * line at the inset from the chosen edge, and the event filter on the parent places it again on
 * resize or layout requests.
 */
#include "ui/main/SaveFailureLine.h"

#include "store/ProjectStore.h"
#include "ui/kit/LineBreaks.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace lumaro {

namespace {

// Built on first use and shared by every line; setStorageProblem writes it and message reads it.
QString& storedProblem()
{
    static QString problem;
    return problem;
}

// Every line follows a change of the storage problem.
class ProblemNotifier : public QObject {
    Q_OBJECT
public:
    static ProblemNotifier& instance()
    {
        static ProblemNotifier notifier;
        return notifier;
    }
Q_SIGNALS:
    void changed();
};

constexpr int maximumLineWidth = 560;

} // namespace

// Starts hidden; the refresh at the end decides whether it shows. The event filter and the store
// connection are made only when their objects exist.
SaveFailureLine::SaveFailureLine(
    ProjectStore* store, std::function<LumaroLanguage()> language, Edge edge, int inset, QWidget* parent)
    : QLabel(parent)
    , m_store(store)
    , m_language(std::move(language))
    , m_edge(edge)
    , m_inset(inset)
{
    setObjectName(QStringLiteral("saveFailureLine"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(LumaroStyle::font(TextStyle::footnote, QFont::Medium));
    setContentsMargins(14, 9, 14, 9);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, LumaroStyle::danger(LumaroStyle::colorScheme(parent)));
    setPalette(colours);
    // Clicks pass through to whatever lies under the line, so it never blocks the window it
    // covers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    if (parent)
        parent->installEventFilter(this);
    if (m_store)
        connect(m_store, &ProjectStore::lastErrorChanged, this, &SaveFailureLine::refresh);
    connect(&ProblemNotifier::instance(), &ProblemNotifier::changed, this, &SaveFailureLine::refresh);
    refresh();
}

void SaveFailureLine::setStorageProblem(const QString& problem)
{
    storedProblem() = problem;
    // Lines that already exist refresh now; a line made later reads the stored problem in its own
    // first refresh.
    Q_EMIT ProblemNotifier::instance().changed();
}

QString SaveFailureLine::storageProblem()
{
    return storedProblem();
}

std::optional<QString> SaveFailureLine::message(const ProjectStore& store, LumaroLanguage language)
{
    // The folder's own reason says more than the failed save it causes.
    QString reason = storedProblem();
    // The store's error is used only when it is a save failure, and only when no storage problem
    // is set.
    if (reason.isEmpty() && store.lastErrorIsSaveFailure())
        reason = *store.lastError();
    if (reason.isEmpty())
        return std::nullopt;
    return format(language, "Changes can’t be saved. %@", { reason });
}

void SaveFailureLine::setInset(int inset)
{
    if (m_inset == inset)
        return;
    m_inset = inset;
    place();
}

void SaveFailureLine::refresh()
{
    // Without a store, or once the guarded store is gone, no text is made, so even a storage
    // problem stays hidden. Without a language function the text is composed in English.
    const auto text = m_store ? message(*m_store, m_language ? m_language() : LumaroLanguage::english) : std::nullopt;
    if (!text) {
        hide();
        return;
    }
    setWrappedText(this, *text);
    place();
    show();
    raise();
}

void SaveFailureLine::place()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    // Column width: 48 px less than the host, clamped to 120…560. A host of 400 gives 352, one of
    // 100 gives 120, and one of 1000 gives 560.
    const int width = std::min(maximumLineWidth, std::max(120, host->width() - 48));
    // Wrapped lines at that width, and no wider than the text needs.
    const int padding = contentsMargins().left() + contentsMargins().right();
    // The single-line width of the text plus the side margins and 2 px. A 200 px text gives 230,
    // so a short reason gets a narrow line instead of a 560 px one.
    const int natural = fontMetrics().horizontalAdvance(text()) + padding + 2;
    const int lineWidth = std::min(width, natural);
    // Word wrap is on, so this is the height of the text wrapped at lineWidth.
    const int lineHeight = heightForWidth(lineWidth);
    const int y = m_edge == Edge::top ? m_inset : host->height() - m_inset - lineHeight;
    setGeometry((host->width() - lineWidth) / 2, y, lineWidth, lineHeight);
    raise();
}

bool SaveFailureLine::eventFilter(QObject* watched, QEvent* event)
{
    // Only a visible line follows the parent's size; a hidden one is placed again by refresh when
    // it shows.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
        && !isHidden())
        place();
    // A newly added sibling would stack above the line, so the line is raised again.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && !isHidden())
        raise();
    return QLabel::eventFilter(watched, event);
}

void SaveFailureLine::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset keeps the 1 px border stroke inside the widget's rectangle.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const ColorScheme scheme = LumaroStyle::colorScheme(this);
        painter.fillPath(shape, LumaroStyle::elevatedSurface(scheme));
        painter.setPen(QPen(LumaroStyle::withOpacity(LumaroStyle::danger(scheme), 0.45), 1));
        painter.drawPath(shape);
    }
    QLabel::paintEvent(event);
}

} // namespace lumaro

#include "SaveFailureLine.moc"
