#pragma once
// The application object's set-up at start: its name and icon.
#include <QString>

// Sets the application's name to title and its window icon. No display
// name is set: the window system integration would append it to every
// window's caption.
void SetUpApplication(const QString& title);
