#pragma once

class QWidget;

namespace platform {

// The window's own context menu (its actions) opened from the keyboard wherever the focus
// is in it: the Menu key and Shift+F10 on any of its controls open the window's menu, never
// a field's own, beside the focused control. The mouse keeps each control's menu.
void openMenuFromKeyboard(QWidget *window);

} // namespace platform
