/*
 * Tells whether the widget holding the keyboard focus takes typed text.
 */
#include "ui/study/TextInputFocus.h"

#include "ui/kit/KeyboardAccess.h"

#include <QApplication>

namespace lumaro {

bool textInputHasFocus()
{
    return isTextInput(QApplication::focusWidget());
}

} // namespace lumaro
