#pragma once

class QWidget;

namespace platform {

// Keeps a Qt::Tool window out of the task bar and the pager. Qt::Tool alone does on
// Windows; on X11 the window also needs the EWMH states, which this adds before each show
// when Qt runs on its xcb platform. Elsewhere it does nothing.
void keepOffTaskBar(QWidget *window);

} // namespace platform
