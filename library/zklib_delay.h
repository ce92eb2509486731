#pragma once
// Waits that keep the program's events flowing, and the identity form of Translate.
#include <QString>
#include <cstdint>

// Waits until more than `us` microseconds have passed on the performance counter while the
// program keeps processing events (it sleeps in the event loop, it does not spin).
void WaitMicroseconds(double us);
// 0 returns at once; otherwise WaitMicroseconds(ms * 1000).
void DelayMs(uint16_t ms);

// The library passes its fixed texts through Translate. Programs without a translator use the
// identity form; a translator installs its own function.
using TranslateFunction = QString (*)(const QString &text, bool add);
TranslateFunction SetTranslateFunction(TranslateFunction f);  // gives the previous one
QString Translate(const QString &text, bool add = false);
