#pragma once

#include "model/ClipEntry.h"
#include "model/ClipProject.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

namespace lumaro {

// What the player bar shows and enables, from its inputs alone.
struct PlayerBarRules {
    struct Range {
        double lower = 0;
        double upper = 1;
        friend bool operator==(const Range&, const Range&) = default;
    };

    // The slider's range: the clip's span (cut at the media's end once the duration is known,
    // never shorter than 0.05 s), or the whole media (at least 1 s) for the full version.
    static Range timelineBounds(const std::optional<ClipEntry>& clip, bool isFullVersionSelected, double duration);
    // The thumb's value: the time raised to the lower bound, then lowered to the upper one.
    static double clampedValue(double currentTime, const Range& range);

    static bool isPreviousEnabled(bool isFullVersionSelected, bool canMovePrevious);
    static bool isNextEnabled(bool isFullVersionSelected, int clipCount, bool canMoveNext);
    // English key of the next button's tip.
    static QString nextTitle(bool isFullVersionSelected);

    static ProjectSettings withAutoRepeat(const ProjectSettings& settings, bool enabled);
    static ProjectSettings withRate(const ProjectSettings& settings, double rate);
};

// The speed button's menu: five speeds, titles that are never translated.
struct SpeedMenuRules {
    static QList<double> options() { return { 0.5, 0.75, 1.0, 1.25, 1.5 }; }
    // "1x", "0.5x", "1.5x", else two decimals ("0.75x", "0.80x").
    static QString speedTitle(double speed);
    static bool isSelected(double selectedSpeed, double option);
    // Where the menu's top-left corner goes (global coordinates): `leftShift` left of the button
    // and `gap` below it when the menu fits there inside the window and the screen; otherwise
    // above the button, as a popup menu near the bottom edge opens; with room on neither side of
    // the window, wherever it fits on the screen, below first.
    static QPoint popupTopLeft(const QRect& button, const QSize& menu, const QRect& window, const QRect& screen,
        int leftShift, int gap);
};

// Hover bookkeeping of the speed button.
struct SpeedControlHoverState {
    bool isMenuOpen = false;
    bool isHoverSuppressedAfterSelection = false;

    void buttonPressed() { *this = { true, false }; }
    void speedChosen() { isHoverSuppressedAfterSelection = true; }
    void menuClosed() { isMenuOpen = false; }
    void hoverChanged(bool inside)
    {
        if (!inside && !isMenuOpen)
            isHoverSuppressedAfterSelection = false;
    }
    bool suppressesHover() const { return isMenuOpen || isHoverSuppressedAfterSelection; }
    friend bool operator==(const SpeedControlHoverState&, const SpeedControlHoverState&) = default;
};

// Open and closed states of the volume capsule. A close scheduled when the pointer leaves acts
// only if, when it runs, the capsule is still the same opening and the pointer is still away.
struct VolumeControlState {
    static constexpr int closeDelayMs = 120;

    bool isVolumeControlVisible = false;
    bool isVolumeControlHovering = false;
    int volumeOpenNonce = 0;

    void toggle()
    {
        if (isVolumeControlVisible) {
            isVolumeControlVisible = false;
            isVolumeControlHovering = false;
        } else {
            ++volumeOpenNonce;
            isVolumeControlHovering = true;
            isVolumeControlVisible = true;
        }
    }
    // Returns the nonce a delayed close must find, or nothing when no close is due.
    std::optional<int> hoverChanged(bool inside)
    {
        isVolumeControlHovering = inside;
        if (inside || !isVolumeControlVisible)
            return std::nullopt;
        return volumeOpenNonce;
    }
    void delayedClose(int nonce)
    {
        if (isVolumeControlVisible && !isVolumeControlHovering && volumeOpenNonce == nonce)
            isVolumeControlVisible = false;
    }
    void closeForSpeedMenu() { isVolumeControlVisible = false; }
    // The slashed speaker up to this volume.
    static bool isMuted(double volume) { return volume <= 0.01; }
};

} // namespace lumaro
