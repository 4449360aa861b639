#pragma once

#include <QWidget>

class QHBoxLayout;
class QSlider;

namespace lumaro {

class CaptionEditorController;
class LumaroPlayerControlButton;
class LumaroMusicPlayerBarBackground;
class LumaroToolbarCircleButton;

// Under the timeline: the transport (play/pause, position, volume, zoom) and the draft actions (undo, redo,
// add one caption, add captions). It holds no state; it shows the editor's audio and zoom.
class CaptionEditorBottomControls : public QWidget {
    Q_OBJECT
public:
    explicit CaptionEditorBottomControls(CaptionEditorController* controller, QWidget* parent = nullptr);

    LumaroPlayerControlButton* playButton() const { return m_play; }
    QSlider* positionSlider() const { return m_position; }
    LumaroPlayerControlButton* volumeButton() const { return m_volumeButton; }
    QSlider* volumeSlider() const { return m_volume; }
    LumaroPlayerControlButton* resetZoomButton() const { return m_resetZoom; }
    QSlider* zoomSlider() const { return m_zoom; }
    LumaroMusicPlayerBarBackground* transportBar() const { return m_transportBar; }
    LumaroToolbarCircleButton* undoButton() const { return m_undo; }
    LumaroToolbarCircleButton* redoButton() const { return m_redo; }
    LumaroToolbarCircleButton* addCaptionButton() const { return m_addCaption; }
    LumaroToolbarCircleButton* addCaptionsButton() const { return m_addCaptions; }

    // Slider steps across the position range.
    static constexpr int positionSteps = 100000;

Q_SIGNALS:
    void addCaptionsRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

public:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    bool isSideBySide() const { return m_sideBySide; }
    // Room between the bar's edges and what it draws; the transport's shadow and the buttons' hover growth reach
    // into it. By default the transport's shadow margins.
    void setInsets(const QMargins& insets);
    QMargins insets() const { return m_insets; }

private:
    // The transport's width and its sliders' widths; a narrow window takes from the sliders.
    static constexpr int capsuleWidth = 640;
    static constexpr int positionWidth = 288;
    static constexpr int sliderWidth = 84;
    static constexpr int minimumPositionWidth = 64;
    static constexpr int minimumSliderWidth = 56;
    int fullTransportWidth() const;
    int minimumTransportWidth() const;

    struct Arrangement {
        bool sideBySide = true;
        int height = 0;
        QRect capsule; // the transport as drawn
        QList<QRect> buttons;
    };
    Arrangement arrangement(int width) const;
    void applyArrangement();
    QList<LumaroToolbarCircleButton*> actionButtons() const;

private:
    void retranslate();
    void refreshAudio();
    void refreshHistory();
    void refreshZoom();
    double positionUpperBound() const;

    CaptionEditorController* m_controller;
    LumaroPlayerControlButton* m_play;
    QSlider* m_position;
    LumaroPlayerControlButton* m_volumeButton;
    QSlider* m_volume;
    LumaroPlayerControlButton* m_resetZoom;
    QSlider* m_zoom;
    LumaroToolbarCircleButton* m_undo;
    LumaroToolbarCircleButton* m_redo;
    LumaroToolbarCircleButton* m_addCaption;
    LumaroToolbarCircleButton* m_addCaptions;
    LumaroMusicPlayerBarBackground* m_transportBar;
    QHBoxLayout* m_transport;
    QMargins m_insets;
    bool m_sideBySide = true;
    bool m_updating = false;
};

} // namespace lumaro
