#pragma once
// Return and Enter press the button that has the keyboard, as Space does, in the windows where
// operators work with buttons. Qt's push buttons take Return only inside a dialog (and there a
// dialog passes Return on a button that is not a default candidate to the default button), tool
// buttons never: in a window set up with this function a focused push or tool button takes
// Return and Enter itself, once per press (a held key does not repeat it), and nothing else
// sees the key. Return on any other control keeps its own meaning (a dialog's default button
// among them). Windows not set up keep Qt's behaviour: the prompt dialog, whose Enter answers
// with its default button whatever has the focus, stays so.
class QWidget;

namespace platform {

void returnPressesFocusedButton(QWidget *window);

}  // namespace platform
