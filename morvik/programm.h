#pragma once
// Morvik from its start-up to its end: the program, and the benchmark that runs it with a
// delayed start armed.
#include <QStringList>
#include <functional>

#include "zkinit.h"

class TFoAnlagenstatus;

// Runs the start-up (settings, single-instance lock), creates the window for the line's
// identifier (the first argument) and the data module, shows the window and asks for its first
// activation, then runs `laufen` (the event loop) and ends the window, the data module and the
// database client. Returns 1 when the start-up or the window refuses the start, else what
// `laufen` returns.
int morvikAusfuehren(const ZKInitOptions &optionen, const QStringList &argumente,
                     const std::function<int(TFoAnlagenstatus &)> &laufen);
