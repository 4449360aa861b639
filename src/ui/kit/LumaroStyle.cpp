/*
 * Resolves the kit's colour tokens, window palette, fonts and keyboard focus rings through static
 * functions. The only shared state is two process-wide values: the Japanese glyph-form flag and
 * the applied interface language. A colour scheme is read from the lightness of a palette's window
 * colour, and a widget's scheme comes from its window's palette. Fonts are built from the
 * installed kit families plus a style strategy that marks the glyph form, and
 * setPrefersJapaneseGlyphs re-resolves fonts it recognises as kit fonts in the old form. Focus
 * rings are two bands clipped inside an outline, coloured by scheme, or by an accent marker found
 * up the parent chain.
 */
#include "ui/kit/LumaroStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace lumaro {

namespace {

// Channels are 0–255 but alpha is a fraction: rgb255(249, 248, 250, 0.82) is an opaque-looking
// colour at 82% alpha.
QColor rgb255(int r, int g, int b, double alpha = 1.0)
{
    QColor c(r, g, b);
    c.setAlphaF(float(alpha));
    return c;
}

QColor rgbF(double r, double g, double b, double alpha = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(alpha));
}

QColor white(double alpha)
{
    return rgbF(1, 1, 1, alpha);
}
QColor black(double alpha)
{
    return rgbF(0, 0, 0, alpha);
}

// Fixed stand-ins for the platform's system colours, light and dark.
QColor windowBackground(ColorScheme s)
{
    return s == ColorScheme::dark ? rgb255(50, 50, 50) : rgb255(236, 236, 236);
}
QColor controlBackground(ColorScheme s)
{
    return s == ColorScheme::dark ? rgb255(30, 30, 30) : rgb255(255, 255, 255);
}
QColor textBackground(ColorScheme s)
{
    return s == ColorScheme::dark ? rgb255(30, 30, 30) : rgb255(255, 255, 255);
}
QColor label(ColorScheme s, double alphaLight, double alphaDark)
{
    return s == ColorScheme::dark ? white(alphaDark) : black(alphaLight);
}
QColor underPageBackground(ColorScheme s)
{
    return s == ColorScheme::dark ? rgb255(40, 40, 40) : rgb255(150, 150, 150);
}

// A function-local static, returned by reference so setPrefersJapaneseGlyphs can write it; it
// reads false until set.
bool& japaneseGlyphForms()
{
    static bool japanese = false;
    return japanese;
}

const QString& japaneseFamily()
{
    static const QString name = QStringLiteral("Noto Sans CJK JP");
    return name;
}

const QString& chineseFamily()
{
    static const QString name = QStringLiteral("Noto Sans CJK SC");
    return name;
}

QStringList fontFamilies(bool japanese)
{
    // Built once, on the first call, in the order Inter, Chinese, Japanese, keeping only families
    // present in the font database; fonts installed later are never seen. With none present it
    // falls back to the application font's family, so the list is never empty.
    static const QStringList installed = [] {
        QStringList list;
        const QStringList families = QFontDatabase::families();
        for (const QString& name : { QStringLiteral("Inter"), chineseFamily(), japaneseFamily() }) {
            if (families.contains(name))
                list << name;
        }
        if (list.isEmpty())
            list << QGuiApplication::font().family();
        return list;
    }();
    QStringList list = installed;
    // Japanese forms move the Japanese family ahead of the Chinese one: {Inter, SC, JP} becomes
    // {Inter, JP, SC}. Without the Chinese family it goes back at the end. Without the Japanese
    // family removeOne fails and both forms share one list, differing only in style strategy.
    if (japanese && list.removeOne(japaneseFamily()))
        list.insert(list.indexOf(chineseFamily()) >= 0 ? list.indexOf(chineseFamily()) : list.size(), japaneseFamily());
    return list;
}

// Qt caches the merged font of a request by its primary family and attributes, not by the
// fallback families: whichever order was resolved first for "Inter" at a size and weight would
// serve every later request of that size. Each glyph form therefore carries its own style strategy
// (neither changes how outline fonts are drawn), which gives it a cache entry of its own.
QFont::StyleStrategy glyphFormStrategy(bool japanese)
{
    return japanese ? QFont::PreferQuality : QFont::PreferOutline;
}

bool isKitFont(const QFont& font, bool japanese)
{
    // Both the exact family list and the strategy must match; size and weight are not compared, so
    // a font whose families were changed by hand is never treated as a kit font.
    return font.families() == fontFamilies(japanese) && font.styleStrategy() == glyphFormStrategy(japanese);
}

double linearChannel(double c)
{
    // The sRGB transfer inverse, from 0–1 to linear light: 0.5 gives about 0.214.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

QColor LumaroStyle::withOpacity(QColor base, double factor)
{
    // Multiplies the existing alpha rather than replacing it: the hairline token's 0.10 label
    // alpha times 0.72 gives 0.072.
    base.setAlphaF(float(base.alphaF() * factor));
    return base;
}

QColor LumaroStyle::mixed(const QColor& a, const QColor& b, double t)
{
    // Straight per-channel interpolation of unpremultiplied components, alpha included: mixing
    // opaque black and white at t = 0.25 gives a 25% grey.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
        float(a.greenF() + (b.greenF() - a.greenF()) * t), float(a.blueF() + (b.blueF() - a.blueF()) * t),
        float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor LumaroStyle::color(Token token, ColorScheme s)
{
    // The switch names every Token, so the trailing empty (invalid) QColor is reached only for a
    // value outside the enum. Tokens such as accent ignore the scheme.
    const bool dark = s == ColorScheme::dark;
    switch (token) {
    case Token::canvas:
        return windowBackground(s);
    case Token::surface:
    case Token::searchSurface:
        return controlBackground(s);
    case Token::elevatedSurface:
        return textBackground(s);
    case Token::sidebar:
        return dark ? rgb255(28, 28, 31) : rgb255(244, 242, 247);
    case Token::libraryContentBackground:
    case Token::detailContentBackground:
        return dark ? rgb255(39, 37, 36) : windowBackground(s);
    case Token::accent:
        return rgbF(0.64, 0.45, 0.96);
    case Token::onAccent:
        return white(1);
    case Token::chip:
        // A 0.10 label colour at 0.16 opacity ends with alpha 0.016.
        return withOpacity(label(s, 0.10, 0.10), 0.16);
    case Token::mutedStrong:
    case Token::secondaryText:
        return label(s, 0.50, 0.55);
    case Token::success:
        return dark ? rgb255(50, 215, 75) : rgb255(40, 205, 65);
    case Token::warning:
        return dark ? rgb255(255, 159, 10) : rgb255(255, 149, 0);
    case Token::processing:
        return dark ? rgb255(10, 132, 255) : rgb255(0, 122, 255);
    case Token::danger:
        return dark ? rgb255(255, 69, 58) : rgb255(255, 59, 48);
    case Token::hairline:
        return withOpacity(label(s, 0.10, 0.10), 0.72);
    case Token::selectedRow:
        return dark ? rgb255(70, 70, 70) : rgb255(220, 220, 220);
    case Token::glassControlHover:
        return white(0.24);
    case Token::toolbarCircleButtonDarkFill:
        return rgb255(33, 32, 32);
    case Token::toolbarCircleButtonLightFill:
        return white(1);
    case Token::toolbarCircleButtonDarkHoverFill:
        return white(0.08);
    case Token::toolbarCircleButtonLightHoverFill:
        return black(0.08);
    case Token::contentsPanelBackground:
        return dark ? withOpacity(underPageBackground(s), 0.88) : rgb255(249, 248, 250, 0.82);
    case Token::libraryChromeBackdrop:
        return dark ? rgb255(39, 37, 36) : white(1);
    case Token::primaryText:
        return label(s, 0.85, 0.85);
    case Token::tertiaryText:
        return label(s, 0.26, 0.25);
    case Token::regularMaterial:
        return dark ? rgb255(44, 44, 46, 0.86) : rgb255(246, 246, 248, 0.86);
    }
    return {};
}

ColorScheme LumaroStyle::colorScheme(const QPalette& palette)
{
    // The threshold keeps palette() and this function in agreement: the dark canvas (50, 50, 50)
    // has lightness about 0.196 and reads dark, the light one (236) about 0.925 and reads light.
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
}

ColorScheme LumaroStyle::colorScheme(const QWidget* widget)
{
    // With no widget the application palette decides.
    if (!widget)
        return colorScheme(QGuiApplication::palette());
    const QWidget* window = widget->window();
    return colorScheme((window ? window : widget)->palette());
}

QColor LumaroStyle::color(Token token, const QWidget* widget)
{
    return color(token, colorScheme(widget));
}

QPalette LumaroStyle::palette(ColorScheme s)
{
    // Roles take opaque text so stock widgets stay legible on any surface.
    const QColor opaqueText = s == ColorScheme::dark ? rgb255(223, 223, 223) : rgb255(38, 38, 38);
    const QColor disabledText = s == ColorScheme::dark ? rgb255(120, 120, 120) : rgb255(160, 160, 160);
    // A default QPalette; roles not set below keep their default values.
    QPalette p;
    p.setColor(QPalette::Window, canvas(s));
    p.setColor(QPalette::WindowText, opaqueText);
    p.setColor(QPalette::Base, surface(s));
    p.setColor(QPalette::AlternateBase, s == ColorScheme::dark ? rgb255(38, 38, 38) : rgb255(245, 245, 245));
    p.setColor(QPalette::Text, opaqueText);
    p.setColor(QPalette::Button, s == ColorScheme::dark ? rgb255(66, 66, 66) : rgb255(255, 255, 255));
    p.setColor(QPalette::ButtonText, opaqueText);
    p.setColor(QPalette::BrightText, white(1));
    p.setColor(QPalette::Highlight, accent());
    p.setColor(QPalette::HighlightedText, onAccent());
    p.setColor(QPalette::ToolTipBase, regularMaterial(s));
    p.setColor(QPalette::ToolTipText, opaqueText);
    p.setColor(QPalette::PlaceholderText, label(s, 0.26, 0.25));
    p.setColor(QPalette::Link, accent());
    p.setColor(QPalette::Light, s == ColorScheme::dark ? rgb255(90, 90, 90) : white(1));
    p.setColor(QPalette::Midlight, s == ColorScheme::dark ? rgb255(74, 74, 74) : rgb255(228, 228, 228));
    p.setColor(QPalette::Mid, s == ColorScheme::dark ? rgb255(60, 60, 60) : rgb255(200, 200, 200));
    p.setColor(QPalette::Dark, s == ColorScheme::dark ? rgb255(20, 20, 20) : rgb255(160, 160, 160));
    p.setColor(QPalette::Shadow, black(1));
    // The setColor calls above fill every colour group, Disabled included, so these overrides must
    // come after them or would be overwritten.
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

int LumaroStyle::pixelSize(TextStyle style)
{
    // The switch covers every TextStyle; the 13 after it is only for out-of-enum values.
    switch (style) {
    case TextStyle::largeTitle:
        return 26;
    case TextStyle::title:
        return 22;
    case TextStyle::title2:
        return 17;
    case TextStyle::title3:
        return 15;
    case TextStyle::headline:
    case TextStyle::body:
        return 13;
    case TextStyle::callout:
        return 12;
    case TextStyle::subheadline:
        return 11;
    case TextStyle::footnote:
    case TextStyle::caption:
    case TextStyle::caption2:
        return 10;
    }
    return 13;
}

QFont::Weight LumaroStyle::defaultWeight(TextStyle style)
{
    // Headline and body share 13 px, so weight is the only thing that separates them.
    return style == TextStyle::headline ? QFont::Bold : QFont::Normal;
}

QFont LumaroStyle::font(TextStyle style)
{
    return systemFont(pixelSize(style), defaultWeight(style));
}

QFont LumaroStyle::font(TextStyle style, QFont::Weight weight)
{
    return systemFont(pixelSize(style), weight);
}

// Only what tells Japanese from Chinese: the katakana middle dot and prolonged sound mark also
// stand in Chinese text.
bool LumaroStyle::containsKana(const QString& text)
{
    // Every range lies below the surrogate area, so single UTF-16 code units are enough here.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3041 && u <= 0x30FF && u != 0x30FB && u != 0x30FC) || (u >= 0x31F0 && u <= 0x31FF)
            || (u >= 0xFF66 && u <= 0xFF9D))
            return true;
    }
    return false;
}

namespace {
bool containsHan(const QString& text)
{
    // Surrogate pairs are joined so Han ideographs outside the Basic Multilingual Plane are found;
    // a high surrogate at the very end is looked up as its own code unit.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t u = text.at(i).isHighSurrogate() && i + 1 < text.size()
            ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
            : text.at(i).unicode();
        if (QChar::script(u) == QChar::Script_Han)
            return true;
    }
    return false;
}
} // namespace

namespace {
// Kana and Han start at U+2E80 (surrogates lie above it): a line with nothing from there up holds
// neither. Without an early exit the loop is vectorized; a project's lines may run to millions of
// characters.
bool mayHoldKanaOrHan(const QString& text)
{
    // An empty string leaves highest at 0 and returns false.
    char16_t highest = 0;
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        highest = std::max(highest, units[i]);
    return highest >= 0x2E80;
}
} // namespace

std::optional<LumaroStyle::HanForms> LumaroStyle::lineHanForms(const QString& line)
{
    // Order matters: kana wins even when Han is present, so a line mixing Han and hiragana is
    // Japanese, one with Han alone is Chinese, and plain Latin text tells nothing.
    if (!mayHoldKanaOrHan(line))
        return std::nullopt;
    if (containsKana(line))
        return HanForms::japanese;
    return containsHan(line) ? std::optional(HanForms::chinese) : std::nullopt;
}

std::optional<LumaroStyle::HanForms> LumaroStyle::projectHanForms(const QStringList& lines)
{
    std::optional<HanForms> forms;
    // The first Japanese line ends the scan, so one line with kana makes the whole project
    // Japanese; otherwise any line with Han makes it Chinese. An empty list gives none.
    for (const QString& line : lines) {
        const auto told = lineHanForms(line);
        if (told == HanForms::japanese)
            return told;
        if (told)
            forms = told;
    }
    return forms;
}

LumaroStyle::HanForms LumaroStyle::hanFormsFor(const QString& text, std::optional<HanForms> projectForms)
{
    // Precedence is the text's own kana, then the project's forms, then the interface language.
    // Unlike lineHanForms, a text with no Han at all still gets a form.
    if (containsKana(text))
        return HanForms::japanese;
    if (projectForms)
        return *projectForms;
    return interfaceLanguage() == LumaroLanguage::japanese ? HanForms::japanese : HanForms::chinese;
}

QFont LumaroStyle::withHanForms(const QFont& font, HanForms forms)
{
    const bool japanese = forms == HanForms::japanese;
    // Only a kit font in the opposite form is rebuilt; a font already in the requested form, or
    // any other font, comes back as it is. Size and weight survive because only families and
    // strategy are replaced.
    if (!isKitFont(font, !japanese))
        return font;
    QFont f = font;
    f.setFamilies(fontFamilies(japanese));
    f.setStyleStrategy(glyphFormStrategy(japanese));
    return f;
}

void LumaroStyle::setPrefersJapaneseGlyphs(bool japanese)
{
    // Repeating the current value does nothing, so repeated calls cost no widget walk.
    if (japaneseGlyphForms() == japanese)
        return;
    japaneseGlyphForms() = japanese;
    // The flag is stored even without a QApplication, so later systemFont calls pick it up; only
    // existing widgets are skipped.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Fonts set from the kit before the change keep the old forms until they are redone.
    const QFont appFont = QApplication::font();
    // The application font is redone first so widgets that inherit it receive the new font through
    // Qt's font propagation.
    if (isKitFont(appFont, !japanese))
        QApplication::setFont(withCurrentGlyphForms(appFont));
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        // Only widgets with their own kit font in the old form get a new font; every other widget
        // is just repainted, which lets widgets that build fonts while painting pick up the new
        // forms.
        if (widget->testAttribute(Qt::WA_SetFont) && isKitFont(widget->font(), !japanese))
            widget->setFont(withCurrentGlyphForms(widget->font()));
        else
            widget->update();
    }
}

static LumaroLanguage& appliedLanguage()
{
    // English until the language service first calls setInterfaceLanguage.
    static LumaroLanguage language = LumaroLanguage::english;
    return language;
}

void LumaroStyle::setInterfaceLanguage(LumaroLanguage language)
{
    // Stored before the glyph switch, so the language and the glyph flag agree once this returns;
    // every language other than Japanese selects Chinese forms.
    appliedLanguage() = language;
    setPrefersJapaneseGlyphs(language == LumaroLanguage::japanese);
}

LumaroLanguage LumaroStyle::interfaceLanguage()
{
    return appliedLanguage();
}

QFont LumaroStyle::withCurrentGlyphForms(const QFont& font)
{
    return withHanForms(font, japaneseGlyphForms() ? HanForms::japanese : HanForms::chinese);
}

QFont LumaroStyle::systemFont(int pixelSize, QFont::Weight weight)
{
    const bool japanese = japaneseGlyphForms();
    QFont f;
    f.setFamilies(fontFamilies(japanese));
    f.setStyleStrategy(glyphFormStrategy(japanese));
    // Sizes of zero or below become 1 px, so a computed size of -3 still yields a usable font.
    f.setPixelSize(pixelSize > 0 ? pixelSize : 1);
    f.setWeight(weight);
    return f;
}

bool LumaroStyle::isTabFocus(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
}

QColor LumaroStyle::focusRing(ColorScheme s)
{
    // The accent's hue, deepened for light surfaces and lightened for dark ones: the accent itself
    // measures under 3:1 against the light window background and against its own fill.
    return s == ColorScheme::dark ? rgb255(196, 170, 255) : rgb255(98, 54, 196);
}

QColor LumaroStyle::focusRingHalo(ColorScheme s)
{
    // The halo takes the scheme's extreme, black on dark and white on light, so the ring is
    // separated from whatever lies inside it.
    return s == ColorScheme::dark ? rgb255(0, 0, 0) : rgb255(255, 255, 255);
}

QColor LumaroStyle::focusRingOnAccent()
{
    return rgb255(38, 16, 92);
}

QColor LumaroStyle::focusRingHaloOnAccent()
{
    return rgb255(255, 255, 255);
}

namespace {

// Stored as a dynamic property on the marked widget and read back by liesOnAccent.
constexpr char liesOnAccentProperty[] = "lumaroLiesOnAccent";

void paintRing(QPainter& painter, const QPainterPath& outline, const QColor& ring, const QColor& halo)
{
    // Both bands lie inside the outline, so the ring needs no room beyond the control; the halo
    // keeps the ring apart from any fill (an accent capsule included).
    painter.save();
    // A pen is centred on the path and the clip keeps only its inner half, so the widths are
    // doubled. The halo pen of 2 × (2 + 1.5) = 7 leaves 3.5 inside, the ring pen of 4 leaves 2,
    // and 1.5 of halo shows inside the ring. The halo must be drawn first. save/restore keep the
    // clip, pen, brush and hint from leaking to the caller.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(outline, Qt::IntersectClip);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(halo, 2 * (LumaroStyle::focusRingWidth + LumaroStyle::focusRingHaloWidth)));
    painter.drawPath(outline);
    painter.setPen(QPen(ring, 2 * LumaroStyle::focusRingWidth));
    painter.drawPath(outline);
    painter.restore();
}

} // namespace

void LumaroStyle::setLiesOnAccent(QWidget* area, bool onAccent)
{
    area->setProperty(liesOnAccentProperty, onAccent);
}

bool LumaroStyle::liesOnAccent(const QWidget* widget)
{
    // Walks up to and including the window, so a marker on any ancestor counts, and false on a
    // child cannot cancel a true ancestor. A null widget gives false.
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->property(liesOnAccentProperty).toBool())
            return true;
    return false;
}

void LumaroStyle::paintFocusRing(QPainter& painter, const QPainterPath& outline, ColorScheme scheme)
{
    paintRing(painter, outline, focusRing(scheme), focusRingHalo(scheme));
}

void LumaroStyle::paintFocusRing(QPainter& painter, const QPainterPath& outline, const QWidget* widget)
{
    // A null widget is never on the accent and falls through to the application palette's scheme.
    if (liesOnAccent(widget))
        paintRing(painter, outline, focusRingOnAccent(), focusRingHaloOnAccent());
    else
        paintFocusRing(painter, outline, colorScheme(widget));
}

void LumaroStyle::paintFocusRing(QPainter& painter, const QRectF& bounds, double cornerRadius, ColorScheme scheme)
{
    QPainterPath path;
    // The radius is limited to half the shorter side, so a 40 × 20 rect asked for 15 gets 10, a
    // capsule; a negative radius gives square corners.
    const double r = std::clamp(cornerRadius, 0.0, std::min(bounds.width(), bounds.height()) / 2);
    path.addRoundedRect(bounds, r, r);
    paintFocusRing(painter, path, scheme);
}

void LumaroStyle::paintFocusRing(QPainter& painter, const QRectF& bounds, double cornerRadius)
{
    // Only a painter working on a widget yields a scheme; painting into a pixmap or image uses the
    // light colours even for a dark window.
    const auto* widget = dynamic_cast<const QWidget*>(painter.device());
    paintFocusRing(painter, bounds, cornerRadius, widget ? colorScheme(widget) : ColorScheme::light);
}

double LumaroStyle::relativeLuminance(const QColor& color)
{
    // Other colour specs are converted to RGB first; alpha is ignored, so translucent colours are
    // measured as if opaque. White gives 1, black 0.
    const QColor c = color.toRgb();
    return 0.2126 * linearChannel(c.redF()) + 0.7152 * linearChannel(c.greenF()) + 0.0722 * linearChannel(c.blueF());
}

double LumaroStyle::contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // Symmetric in its arguments: white against black gives 1.05 / 0.05 = 21, and any colour
    // against itself gives 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace lumaro
