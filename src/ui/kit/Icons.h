#pragma once

#include "support/LumaroLanguage.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace lumaro {

// The symbols of the interface ("xmark", "play.fill", …) drawn as single-colour icons: most come
// from the Adwaita theme's symbolic icons, recoloured; the few without a counterpart are drawn here.
class LumaroIcons {
public:
    LumaroIcons() = delete;

    // Every symbol the interface uses, in a stable order.
    static QStringList knownSymbols();
    static bool isKnownSymbol(const QString& symbol);
    // The Adwaita icon name of a symbol ("window-close" for "xmark"), empty for a symbol drawn here
    // or one that is unknown.
    static QString adwaitaName(const QString& symbol);
    static bool hasOwnDrawing(const QString& symbol);
    // The SVG file the symbol is drawn from, empty when none is installed or it is drawn here.
    static QString svgPath(const QString& symbol);

    // Side of the square box a symbol takes beside text of the given pixel size.
    static double boxForFontSize(double pixelSize);
    // That box, centred on `centre`.
    static QRectF boxAround(QPointF centre, double pixelSize);

    // Draws the symbol fitted and centred in `box` in one colour. Unknown symbols, and theme icons
    // that are not installed, draw nothing.
    static void paint(QPainter& painter, const QRectF& box, const QString& symbol, const QColor& color);
    static QPixmap pixmap(const QString& symbol, const QSize& size, const QColor& color, qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString& symbol, const QColor& color);

    // What a screen reader calls a control that shows only this symbol, in `language` (as the
    // platform's symbols carry names of their own); empty for a symbol without one. Controls
    // with a title of their own use the title.
    static QString accessibilityLabel(const QString& symbol, LumaroLanguage language);
    // The English original of that name: a text of the translation tables, or one of the kit's
    // own ("Success", "Warning", "Error").
    static QString accessibilityLabelKey(const QString& symbol);

    // Folder holding the theme (defaults to /usr/share/icons/Adwaita).
    static void setThemeRoot(const QString& path);
};

} // namespace lumaro
