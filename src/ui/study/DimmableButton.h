#pragma once

#include "ui/kit/Buttons.h"

namespace lumaro {

// A kit button drawn at a lower opacity (icon, ring and hover look together) while staying
// clickable, as the caption-editor button is without media. The opacity is part of the button's
// own drawing, so it shows in every rendering of the window, grabs included.
template <class Button> class DimmableButton : public Button {
public:
    using Button::Button;

    void setOpacity(double opacity)
    {
        if (m_opacity == opacity)
            return;
        m_opacity = opacity;
        this->update();
    }
    double opacity() const { return m_opacity; }

protected:
    ButtonVisual visualFor(const ButtonState& state, ColorScheme scheme) const override
    {
        ButtonVisual visual = Button::visualFor(state, scheme);
        visual.opacity *= m_opacity;
        return visual;
    }

private:
    double m_opacity = 1.0;
};

using DimmableBackHoverIconButton = DimmableButton<LumaroBackHoverIconButton>;
using DimmableToolbarCircleButton = DimmableButton<LumaroToolbarCircleButton>;

} // namespace lumaro
