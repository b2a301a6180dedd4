// The keyboard: a focus that moves through the four buttons, and keys that do what the mouse
// does. Decided as a function of plain values; the dialog carries it out (ui/keyboard.cpp).
#pragma once

#include "platform/framework.h"

namespace dorvex {

enum class KeyAction {
    None,     // not ours: the dialog's own keyboard handling goes on
    Consumed, // ours, and nothing happens (Esc, Enter, Alt+F4; Space without a focus)
    Next,     // the focus moves to the next button, wrapping after button 4
    Previous, // ... to the previous one, wrapping before button 1
    Press,    // exactly a click on the focused button
    Menu,     // the context menu at the focused button, as a right click would open it
};

// What the key message `message` (WM_KEYDOWN or WM_SYSKEYDOWN) with `key` does, with Shift
// held or not, and the focus on `focus` (1..4, 0 for none yet).
KeyAction DecideKey(UINT message, WPARAM key, bool shift, int focus);

// The button the focus lands on: from none, Next starts at 1 and Previous at 4.
int MoveFocus(int focus, KeyAction move);

} // namespace dorvex
