#pragma once

#include <QProxyStyle>

class QApplication;

namespace lumaro {

// The kit's look for Qt's own controls, application-wide: thin scroll bars without arrow buttons
// (a rounded thumb over a clear track), drawn the same in every window; everything else is
// Fusion's, coloured by the kit's palette.
class LumaroProxyStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int scrollBarThickness = 10;
    static constexpr int scrollBarMinimumThumb = 32;

    LumaroProxyStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
        const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& point,
        const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
};

// Gives the whole application the kit's style and palette (accent highlights in menus, lists and
// sliders), and makes every tooltip the kit's hover tip: a control shows one tip, never Qt's
// yellow one beside it. Call once, after the QApplication exists.
void lumaroApplyApplicationLook(QApplication* application);

} // namespace lumaro
