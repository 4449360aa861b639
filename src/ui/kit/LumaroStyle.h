#pragma once

#include "support/LumaroLanguage.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <optional>

class QPainter;
class QPainterPath;
class QRectF;
class QWidget;

namespace lumaro {

// Light or dark window. Qt 6.4 has no colour-scheme query, so a window counts as dark when its
// palette's window colour is dark; `LumaroStyle::palette()` builds the palette for either.
enum class ColorScheme { light, dark };

// Interface text styles, in pixels (device-independent, set with QFont::setPixelSize).
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2,
};

// The one palette of the application. Every token is resolved against a colour scheme; the
// overloads taking a widget resolve it against that widget's window.
class LumaroStyle {
public:
    enum class Token {
        canvas,
        surface,
        elevatedSurface,
        sidebar,
        libraryContentBackground,
        detailContentBackground,
        accent,
        onAccent,
        chip,
        mutedStrong,
        success,
        warning,
        processing,
        danger,
        hairline,
        selectedRow,
        glassControlHover,
        toolbarCircleButtonDarkFill,
        toolbarCircleButtonLightFill,
        toolbarCircleButtonDarkHoverFill,
        toolbarCircleButtonLightHoverFill,
        searchSurface,
        contentsPanelBackground,
        // Not a token of its own elsewhere: the main window's library backdrop.
        libraryChromeBackdrop,
        // Text colours standing in for the platform's label hierarchy.
        primaryText,
        secondaryText,
        tertiaryText,
        // Translucent fill standing in for the platform's regular material (no blur behind windows here).
        regularMaterial,
    };

    LumaroStyle() = delete;

    static QColor color(Token token, ColorScheme scheme);
    static QColor color(Token token, const QWidget* widget);

    static ColorScheme colorScheme(const QPalette& palette);
    static ColorScheme colorScheme(const QWidget* widget);
    static bool isDark(const QWidget* widget) { return colorScheme(widget) == ColorScheme::dark; }

    // A window palette whose roles follow the tokens: Window = canvas, Base = surface,
    // Text/WindowText = primaryText, Highlight = accent.
    static QPalette palette(ColorScheme scheme);

    // Named tokens.
    static QColor canvas(ColorScheme s) { return color(Token::canvas, s); }
    static QColor surface(ColorScheme s) { return color(Token::surface, s); }
    static QColor elevatedSurface(ColorScheme s) { return color(Token::elevatedSurface, s); }
    static QColor sidebar(ColorScheme s) { return color(Token::sidebar, s); }
    static QColor libraryContentBackground(ColorScheme s) { return color(Token::libraryContentBackground, s); }
    static QColor detailContentBackground(ColorScheme s) { return color(Token::detailContentBackground, s); }
    static QColor accent() { return color(Token::accent, ColorScheme::light); }
    static QColor onAccent() { return color(Token::onAccent, ColorScheme::light); }
    static QColor chip(ColorScheme s) { return color(Token::chip, s); }
    static QColor mutedStrong(ColorScheme s) { return color(Token::mutedStrong, s); }
    static QColor success(ColorScheme s) { return color(Token::success, s); }
    static QColor warning(ColorScheme s) { return color(Token::warning, s); }
    static QColor processing(ColorScheme s) { return color(Token::processing, s); }
    static QColor danger(ColorScheme s) { return color(Token::danger, s); }
    static QColor hairline(ColorScheme s) { return color(Token::hairline, s); }
    static QColor selectedRow(ColorScheme s) { return color(Token::selectedRow, s); }
    static QColor glassControlHover() { return color(Token::glassControlHover, ColorScheme::light); }
    static QColor toolbarCircleButtonDarkFill() { return color(Token::toolbarCircleButtonDarkFill, ColorScheme::dark); }
    static QColor toolbarCircleButtonLightFill()
    {
        return color(Token::toolbarCircleButtonLightFill, ColorScheme::light);
    }
    static QColor toolbarCircleButtonDarkHoverFill()
    {
        return color(Token::toolbarCircleButtonDarkHoverFill, ColorScheme::dark);
    }
    static QColor toolbarCircleButtonLightHoverFill()
    {
        return color(Token::toolbarCircleButtonLightHoverFill, ColorScheme::light);
    }
    static QColor searchSurface(ColorScheme s) { return color(Token::searchSurface, s); }
    static QColor contentsPanelBackground(ColorScheme s) { return color(Token::contentsPanelBackground, s); }
    static QColor libraryChromeBackdrop(ColorScheme s) { return color(Token::libraryChromeBackdrop, s); }
    static QColor primaryText(ColorScheme s) { return color(Token::primaryText, s); }
    static QColor secondaryText(ColorScheme s) { return color(Token::secondaryText, s); }
    static QColor tertiaryText(ColorScheme s) { return color(Token::tertiaryText, s); }
    static QColor regularMaterial(ColorScheme s) { return color(Token::regularMaterial, s); }

    // `base` with its alpha multiplied by `factor` (the framework's opacity modifier).
    static QColor withOpacity(QColor base, double factor);
    // The colour `t` of the way from `a` to `b` (0: a, 1: b), alpha included: a look easing in.
    static QColor mixed(const QColor& a, const QColor& b, double t);

    // Text styles.
    static int pixelSize(TextStyle style);
    static QFont::Weight defaultWeight(TextStyle style);
    static QFont font(TextStyle style);
    static QFont font(TextStyle style, QFont::Weight weight);
    // The system font at an explicit pixel size (symbol and label sizes the components fix).
    static QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);
    // Han characters and full-width punctuation take Japanese glyph forms when the interface is
    // Japanese, Chinese ones otherwise. Set by the language service, before the first paint and on
    // every change; widgets and the application whose font came from here are given the new forms.
    static void setPrefersJapaneseGlyphs(bool japanese);
    // Han characters in the forms of the text's own language: a text with kana is Japanese; a
    // text without takes its project's forms (`projectForms`, from projectHanForms()); failing
    // that, the interface language's when it is Chinese or Japanese, else Chinese.
    enum class HanForms { chinese, japanese };
    static bool containsKana(const QString& text);
    // Japanese when any line has kana, Chinese when lines have Han characters but no kana, else
    // none (the lines don't tell).
    static std::optional<HanForms> projectHanForms(const QStringList& lines);
    // What one line tells: Japanese with kana, Chinese with Han characters but no kana, else none.
    static std::optional<HanForms> lineHanForms(const QString& line);
    static HanForms hanFormsFor(const QString& text, std::optional<HanForms> projectForms = std::nullopt);
    // A kit font drawing Han characters in `forms`, keeping its size and weight.
    static QFont withHanForms(const QFont& font, HanForms forms);
    static QFont fontForText(
        const QFont& font, const QString& text, std::optional<HanForms> projectForms = std::nullopt)
    {
        return withHanForms(font, hanFormsFor(text, projectForms));
    }
    // The interface language as the language service last applied it: its glyph forms, and the
    // language of the few texts the kit makes itself (names of symbols for screen readers).
    static void setInterfaceLanguage(LumaroLanguage language);
    static LumaroLanguage interfaceLanguage();
    // A kit font (from font() or systemFont()) redone in the current glyph forms, keeping its size
    // and weight; any other font comes back unchanged.
    static QFont withCurrentGlyphForms(const QFont& font);

    // Whether focus that came for `reason` was reached by Tab or Shift+Tab.
    static bool isTabFocus(Qt::FocusReason reason);
    // The keyboard focus ring: a band of `focusRing` just inside the control's edge, lined on its
    // inner side by `focusRingHalo`, so it stands at least 3:1 against the surroundings and
    // against whatever fill the control has.
    static QColor focusRing(ColorScheme scheme);
    static QColor focusRingHalo(ColorScheme scheme);
    static constexpr double focusRingWidth = 2;
    static constexpr double focusRingHaloWidth = 1.5;
    // On the accent (a selected row, the bar of a multiple selection) neither scheme's ring stands out: a control
    // that lies there draws a dark ring lined with white, in either scheme.
    static QColor focusRingOnAccent();
    static QColor focusRingHaloOnAccent();
    // Marks `area` as painted on the accent: the kit's controls inside it draw the ring above.
    static void setLiesOnAccent(QWidget* area, bool onAccent);
    static bool liesOnAccent(const QWidget* widget);
    static void paintFocusRing(QPainter& painter, const QPainterPath& outline, ColorScheme scheme);
    static void paintFocusRing(QPainter& painter, const QRectF& bounds, double cornerRadius, ColorScheme scheme);
    // In the colours for `widget`: its scheme's, or those for the accent when it lies on it.
    static void paintFocusRing(QPainter& painter, const QPainterPath& outline, const QWidget* widget);
    // As above, in the scheme of the widget painted on (light for any other device).
    static void paintFocusRing(QPainter& painter, const QRectF& bounds, double cornerRadius);

    // WCAG relative luminance of an opaque colour, and the contrast ratio of two (1 … 21).
    static double relativeLuminance(const QColor& color);
    static double contrastRatio(const QColor& a, const QColor& b);

    // Hover and press changes animate this long with an ease-out curve.
    static constexpr int hoverAnimationMs = 120;
};

} // namespace lumaro
