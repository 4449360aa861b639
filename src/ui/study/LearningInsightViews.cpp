#include "ui/study/LearningInsightViews.h"

#include "support/Uuid.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/HoverTip.h"
#include "ui/kit/Icons.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/study/StudyPanelRules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace lumaro {

QLabel* makeStudyLabel(const QString& text, const QFont& font, QWidget* parent, int maxLines)
{
    auto* label = new QLabel(text, parent);
    // Lines, analyses and notes come from files, services and the learner: never rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    if (maxLines > 0)
        label->setMaximumHeight(QFontMetrics(font).lineSpacing() * maxLines + 2);
    return label;
}

BusySpinner::BusySpinner(int side, QWidget* parent)
    : QWidget(parent)
    , m_side(side)
    , m_timer(new QTimer(this))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusySpinner::showEvent(QShowEvent*)
{
    m_timer->start();
}

void BusySpinner::hideEvent(QHideEvent*)
{
    m_timer->stop();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::WindowText), std::max(1.5, m_side / 8.0), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.drawArc(r, -m_angle * 16, 270 * 16);
}

LearningPronunciationButton::LearningPronunciationButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_spinner(new BusySpinner(14, this))
{
    setFixedSize(30, 28);
    setAttribute(Qt::WA_Hover);
    m_spinner->move((30 - 14) / 2, (28 - 14) / 2);
    m_spinner->hide();
    QPalette p = m_spinner->palette();
    p.setColor(QPalette::WindowText, LumaroStyle::accent());
    m_spinner->setPalette(p);
}

void LearningPronunciationButton::setActive(bool active)
{
    m_active = active;
    setEnabled(!active);
    m_spinner->setVisible(active);
    update();
}

bool LearningPronunciationButton::hitButton(const QPoint& pos) const
{
    const QPointF c = QRectF(rect()).center();
    const double radius = std::min(width(), height()) / 2.0;
    const QPointF d = QPointF(pos) - c;
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

void LearningPronunciationButton::enterEvent(QEnterEvent* event)
{
    m_hovered = isEnabled();
    update();
    QAbstractButton::enterEvent(event);
}

void LearningPronunciationButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void LearningPronunciationButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        m_hovered = false;
    QAbstractButton::changeEvent(event);
}

void LearningPronunciationButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    const bool pressed = isDown();
    const bool hovered = isEnabled() && m_hovered && !pressed;
    double opacity = (m_active || isEnabled()) ? (pressed ? 0.72 : 1.0) : 0.34;
    painter.setOpacity(opacity);
    const double scale = pressed ? 0.94 : (hovered ? 1.06 : 1.0);
    const QPointF c = QRectF(rect()).center();
    painter.translate(c);
    painter.scale(scale, scale);
    painter.translate(-c);
    const double side = std::min(width(), height());
    const QRectF circle(c.x() - side / 2, c.y() - side / 2, side, side);
    if (hovered) {
        paintCachedShadow(
            painter, circle, GlassShape::circle(), { 6, 0, LumaroStyle::withOpacity(LumaroStyle::accent(), 0.16) });
        painter.setPen(Qt::NoPen);
        painter.setBrush(LumaroStyle::withOpacity(LumaroStyle::selectedRow(scheme), 0.34));
        painter.drawEllipse(circle);
    }
    if (m_active)
        return; // the spinner draws itself
    const QColor color = (m_active || hovered) ? LumaroStyle::accent() : LumaroStyle::mutedStrong(scheme);
    LumaroIcons::paint(painter, QRectF(c.x() - 13, c.y() - 12, 26, 24).adjusted(5, 5, -5, -5),
        QStringLiteral("speaker.wave.2.fill"), color);
}

StudyTextBlock::StudyTextBlock(const QString& title, const QString& value, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* titleLabel = makeStudyLabel(title, LumaroStyle::font(TextStyle::caption, QFont::Medium), this);
    QPalette p = titleLabel->palette();
    p.setColor(QPalette::WindowText, LumaroStyle::secondaryText(LumaroStyle::colorScheme(this)));
    titleLabel->setPalette(p);
    m_value = makeStudyLabel(value, LumaroStyle::font(TextStyle::callout), this, 3);
    column->addWidget(titleLabel);
    column->addWidget(m_value);
    column->addStretch(1);
}

LearningInsightPanel::LearningInsightPanel(const LearningWordItem& item,
    const std::optional<AIProviderConfig>& ttsProvider, bool isSpeaking, std::function<void()> onSpeak,
    LumaroLanguage language, QWidget* parent)
    : QWidget(parent)
{
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* headRow = new QHBoxLayout;
    headRow->setSpacing(10);
    auto* headword = makeStudyLabel(
        StudyPanelRules::headword(item), LumaroStyle::font(TextStyle::title2, QFont::DemiBold), this, 2);
    headword->setObjectName(QStringLiteral("headword"));
    headRow->addWidget(headword, 0, Qt::AlignBaseline);
    if (!item.reading.isEmpty()) {
        auto* chip = new QLabel(item.reading, this);
        chip->setObjectName(QStringLiteral("readingChip"));
        chip->setTextFormat(Qt::PlainText);
        chip->setFont(LumaroStyle::font(TextStyle::subheadline, QFont::DemiBold));
        chip->setContentsMargins(10, 5, 10, 5);
        chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 11px; }")
                                .arg(LumaroStyle::chip(scheme).name(QColor::HexArgb)));
        headRow->addWidget(chip, 0, Qt::AlignVCenter);
    }
    m_button = new LearningPronunciationButton(this);
    m_button->setActive(isSpeaking);
    const QString tip = StudyPanelRules::pronounceTip(ttsProvider, language);
    m_button->setToolTip(tip);
    m_button->setAccessibleName(tip);
    lumaroHoverTip(m_button, tip, LumaroHoverTipPlacement::above);
    connect(m_button, &QAbstractButton::clicked, this, [onSpeak = std::move(onSpeak)] {
        if (onSpeak)
            onSpeak();
    });
    headRow->addWidget(m_button, 0, Qt::AlignVCenter);
    headRow->addStretch(1);
    column->addLayout(headRow);

    if (!item.meaning.isEmpty() || !item.usageNote.isEmpty()) {
        auto* explanation = new QHBoxLayout;
        explanation->setSpacing(18);
        if (!item.meaning.isEmpty())
            explanation->addWidget(
                new StudyTextBlock(localized(language, "Meaning in this line"), item.meaning, this), 1);
        if (!item.usageNote.isEmpty())
            explanation->addWidget(new StudyTextBlock(localized(language, "Also used as"), item.usageNote, this), 1);
        column->addLayout(explanation);
    }
    if (!item.examples.isEmpty()) {
        auto* examples = new QVBoxLayout;
        examples->setSpacing(5);
        auto* title = makeStudyLabel(
            localized(language, "Examples"), LumaroStyle::font(TextStyle::caption, QFont::Medium), this);
        title->setObjectName(QStringLiteral("examplesTitle"));
        examples->addWidget(title);
        for (const LearningUsageExample& example : item.examples)
            examples->addWidget(
                makeStudyLabel(StudyPanelRules::exampleLine(example), LumaroStyle::font(TextStyle::callout), this));
        column->addLayout(examples);
    }
}

void LearningInsightPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), LumaroStyle::hairline(LumaroStyle::colorScheme(this)));
}

LearningSentenceDetailsView::LearningSentenceDetailsView(const ClipLearningAnalysis& analysis,
    const std::function<std::optional<AIProviderConfig>(const LearningWordItem&)>& ttsProviderForItem,
    const QString& speakingItemIDString, const QString& speechError,
    const std::function<void(const LearningWordItem&)>& onSpeak, LumaroLanguage language, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (const LearningWordItem& item : analysis.items) {
        auto* panel = new LearningInsightPanel(
            item, ttsProviderForItem ? ttsProviderForItem(item) : std::nullopt,
            speakingItemIDString == uuidText(item.id),
            [onSpeak, item] {
                if (onSpeak)
                    onSpeak(item);
            },
            language, this);
        m_panels << panel;
        column->addWidget(panel);
    }
    if (!speechError.isEmpty()) {
        auto* error = makeStudyLabel(speechError, LumaroStyle::font(TextStyle::caption), this, 2);
        error->setObjectName(QStringLiteral("speechError"));
        QPalette p = error->palette();
        p.setColor(QPalette::WindowText, LumaroStyle::danger(LumaroStyle::colorScheme(this)));
        error->setPalette(p);
        column->addWidget(error);
    }
}

} // namespace lumaro
