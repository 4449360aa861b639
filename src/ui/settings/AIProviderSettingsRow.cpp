/*
 * Qt widgets for the AI providers settings section: a card background, a divider, a spinner, an
 * accent symbol and the provider row itself. Each of the small widgets paints itself in
 * `paintEvent`, using the colour scheme that `LumaroStyle` reports for the widget at paint time.
 * The row lays out three elided text lines, an optional spinner and four icon buttons. Each button
 * calls the matching callback in `Actions`. The row has no setters, so its provider, testing
 * state, language and colours are fixed when it is built.
 */
#include "ui/settings/AIProviderSettingsRow.h"

#include "support/Uuid.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/Icons.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/settings/AIProviderSettingsText.h"
#include "ui/settings/SettingsControls.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace lumaro {

namespace {

void setTextColor(QWidget* widget, const QColor& color)
{
    // Sets only the `WindowText` role on the widget's own palette; the label draws its text in
    // that colour.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

SettingsCard::SettingsCard(QWidget* parent)
    : QWidget(parent)
{
}

void SettingsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    // The half-pixel inset centres the one-pixel outline on whole pixels inside the widget, so the
    // stroke is not clipped at the edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = glassShapePath(box, GlassShape::rounded(18));
    painter.fillPath(path, SettingsLayout::cardBackground(scheme));
    // The outline is the hairline colour at 32% opacity.
    painter.setPen(QPen(LumaroStyle::withOpacity(LumaroStyle::hairline(scheme), 0.32), 1));
    painter.drawPath(path);
}

SettingsDivider::SettingsDivider(int inset, QWidget* parent)
    : QWidget(parent)
    , m_inset(inset)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The width is clamped to zero, so an inset of 16 on a 10-pixel-wide widget draws nothing
    // instead of a negative rectangle.
    painter.fillRect(
        QRect(m_inset, 0, std::max(0, width() - m_inset), 1), LumaroStyle::hairline(LumaroStyle::colorScheme(this)));
}

SettingsSpinner::SettingsSpinner(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setFixedSize(24, 24);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(360.0);
    // One full turn every 900 ms, repeated forever (a loop count of -1); each new value triggers a
    // repaint.
    m_animation->setDuration(900);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_animation->start();
    setAccessibleName(QStringLiteral("progress"));
}

void SettingsSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 6-pixel inset leaves a 12×12 circle inside the 24×24 widget.
    const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -6);
    painter.setPen(QPen(LumaroStyle::withOpacity(LumaroStyle::secondaryText(LumaroStyle::colorScheme(this)), 0.25), 2));
    painter.drawEllipse(box);
    QPen arc(LumaroStyle::secondaryText(LumaroStyle::colorScheme(this)), 2);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // QPainter angles are in sixteenths of a degree and run counter-clockwise, so the angle is
    // negated to turn clockwise. At 90°, the arc starts at -1440; its span of 1600 covers 100°.
    const int start = int(-m_animation->currentValue().toDouble() * 16);
    painter.drawArc(box, start, 100 * 16);
}

SettingsSymbol::SettingsSymbol(const QString& systemImage, int width, int symbolSize, QWidget* parent)
    : QWidget(parent)
    , m_systemImage(systemImage)
    , m_symbolSize(symbolSize)
{
    // The height is the icon box for the symbol size plus 2 pixels; the width is the caller's.
    setFixedSize(width, int(LumaroIcons::boxForFontSize(symbolSize)) + 2);
}

void SettingsSymbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    LumaroIcons::paint(
        painter, LumaroIcons::boxAround(QRectF(rect()).center(), m_symbolSize), m_systemImage, LumaroStyle::accent());
}

AIProviderSettingsRow::AIProviderSettingsRow(const AIProviderConfig& provider, bool isTesting, LumaroLanguage language,
    Actions actions, ColorScheme scheme, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(48, 14, 14, 14);
    row->setSpacing(12);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    // Names, models and addresses come from the learner: one line each, as wide as the row allows.
    const auto line = [&](const QString& text, const QFont& font, Qt::TextElideMode mode, const QColor& colour) {
        LumaroLabel* label = plainLabel(text, font, this, { .elide = mode });
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextColor(label, colour);
        texts->addWidget(label);
        return label;
    };
    m_name = line(provider.displayName(), LumaroStyle::font(TextStyle::callout, QFont::DemiBold), Qt::ElideRight,
        LumaroStyle::primaryText(scheme));
    m_badge = line(providerBadgeSummary(provider, language), LumaroStyle::font(TextStyle::caption), Qt::ElideRight,
        LumaroStyle::secondaryText(scheme));
    // The address's host and path both matter: cut in the middle.
    m_detail = line(settingsDetailText(provider, language), LumaroStyle::font(TextStyle::caption), Qt::ElideMiddle,
        LumaroStyle::tertiaryText(scheme));
    // A stretch of 1 gives the texts all the leftover width, while the spinner and buttons keep
    // their own sizes.
    row->addLayout(texts, 1);

    // The spinner exists only while testing; otherwise `spinner()` returns null.
    if (isTesting) {
        m_spinner = new SettingsSpinner(this);
        row->addWidget(m_spinner);
    }

    const QString id = uuidText(provider.id);
    auto addButton = [&](const QString& name, const QString& title, const QString& symbol, bool destructive,
                         const std::function<void()>& action) {
        auto* button = new AIProviderActionIconButton(title, symbol, destructive, this);
        // An object name such as "test:<uuid>" identifies each button by action and provider.
        button->setObjectName(name + u':' + id);
        // Every row has these buttons: a screen reader hears which provider each acts on.
        button->setAccessibleName(format(language, "%@ (%@)", { title, provider.displayName() }));
        // The callback is captured by copy; an empty callback leaves the button without effect
        // when clicked.
        connect(button, &QAbstractButton::clicked, this, [action] {
            if (action)
                action();
        });
        row->addWidget(button);
        return button;
    };
    m_makeDefault = addButton(QStringLiteral("makeDefault"), makeDefaultTitle(provider.purpose, language),
        provider.isDefault ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("checkmark.circle"), false,
        actions.onSetDefault);
    // A provider that is already the default shows the filled check and a disabled button.
    m_makeDefault->setEnabled(!provider.isDefault);
    m_test = addButton(QStringLiteral("test"), localized(language, "Test Connection"), QStringLiteral("network"), false,
        actions.onTest);
    // The test button stays disabled while the test runs, so the same provider cannot be tested
    // twice at once.
    m_test->setEnabled(!isTesting);
    m_edit = addButton(
        QStringLiteral("edit"), localized(language, "Edit Provider"), QStringLiteral("pencil"), false, actions.onEdit);
    // Only the delete button is marked destructive.
    m_delete = addButton(QStringLiteral("delete"), localized(language, "Delete Provider"), QStringLiteral("trash"),
        true, actions.onDelete);
}

} // namespace lumaro
