/*
 * TextFontRecorder owns a private Engine that keeps a raw pointer back to it. itemsOf renders a
 * widget and its children onto a recorder of the widget's size. QPainter takes the Engine from
 * paintEngine(). The Engine discards every drawing call except drawTextItem, which appends the
 * text and font to the recorder's list in paint order. metric describes a fixed 96 DPI, 32-bit
 * device with a pixel ratio of 1, so fonts are laid out at a known resolution. The list is
 * returned by value before the local recorder is destroyed.
 */
#pragma once
// A paint device that draws nothing and keeps each text item painted on it with its font, so a
// test can tell which font a widget drew a given text in.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QTextItem>
#include <QWidget>

#include <memory>

namespace lumaro::test {

class TextFontRecorder : public QPaintDevice {
public:
    struct Item {
        QString text;
        QFont font;
    };

    explicit TextFontRecorder(QSize size)
        : m_size(size)
        , m_engine(std::make_unique<Engine>(this))
    {
    }
    ~TextFontRecorder() override = default;

    // What `widget` paints, recorded.
    static QList<Item> itemsOf(QWidget* widget)
    {
        // The recorder is local, so the items must be copied out before it goes out of scope; the
        // Engine's pointer back to it dies with it.
        TextFontRecorder recorder(widget->size());
        // A null offset and an empty region render the whole widget. DrawChildren is set without
        // DrawWindowBackground, so only the widget and its children paint.
        widget->render(&recorder, QPoint(), QRegion(), QWidget::DrawChildren);
        return recorder.m_items;
    }

    QPaintEngine* paintEngine() const override { return m_engine.get(); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The scaled ratio is the ratio times devicePixelRatioFScale(), so a ratio of 1 gives
            // the scale itself.
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        // Declaring AllFeatures tells QPainter the engine handles every feature itself. Text
        // therefore arrives in drawTextItem rather than being emulated through other calls.
        explicit Engine(TextFontRecorder* owner)
            : QPaintEngine(QPaintEngine::AllFeatures)
            , m_owner(owner)
        {
        }
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override { }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { }
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { }
        void drawPath(const QPainterPath&) override { }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
        void drawRects(const QRectF*, int) override { }
        void drawLines(const QLineF*, int) override { }
        void drawEllipse(const QRectF&) override { }
        void drawPoints(const QPointF*, int) override { }
        void drawTextItem(const QPointF&, const QTextItem& item) override
        {
            // item.font() is the font the painter used for this text item, which is what the tests
            // compare.
            m_owner->m_items.append({ item.text(), item.font() });
        }
        Type type() const override { return QPaintEngine::User; }

    private:
        // The recorder owns this engine through a unique_ptr, so the engine never outlives the
        // pointer it holds.
        TextFontRecorder* m_owner;
    };

    QSize m_size;
    std::unique_ptr<Engine> m_engine;
    QList<Item> m_items;
};

} // namespace lumaro::test
